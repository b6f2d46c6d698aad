// The occluders built from game entities' hit volumes: the thin wall's line
// of cells, the sampled box with its inner cut, the fallback cell, the small
// occluder that never touches the grid, and the entity entries that keep an
// occluder in the grid while its entity rests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/trace_volume_box.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "perception/occluder.h"
#include "perception/tests/grid_world.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"
#include "platform/counted_ref.h"
#include "view/particle/particle.h"
#include "view/particle/particle_mover.h"
#include "view/services.h"
#include "view/tests/particle_test_support.h"

namespace {

using PerceptionTests::eGridTest;
using PerceptionTests::Snapshot;

// These bits go straight into a volume's flags, so they must match what the occluder build tests.
// In the cases below a volume without kVisible yields no cells, kObstacle or kContact makes a
// wall's cells blocking (kind 1), and kVisible alone makes them screening (kind 2).
constexpr uint16_t kVisible = 0x0001;
constexpr uint16_t kObstacle = 0x0008;
constexpr uint16_t kContact = 0x0010;
// kInner marks the volume that does the cutting and kCut the one that is cut; the cut case below
// sets them on two separate boxes.
constexpr uint16_t kInner = 0x0100;
constexpr uint16_t kCut = 0x0200;

// The flat ground at 0 makes an expected level depend on the volume's top alone, and gives the
// snapshots a bare grid to return to.
class Occluders : public eGridTest {
 protected:
  void SetUp() override {
    eGridTest::SetUp();
    MakeFlat();  // 57 x 57 cells from the origin, the ground at 0
  }

  // A game entity at the position (no volumes yet).
  static tRef<eGameEntity> Entity(const Vec3& at) {
    tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    // Only the entity's own position is set here. Box gives its volume a world placement of its
    // own, so the two can differ, which the fallback-cell case relies on.
    entity->WorldMatrix().T = at;
    return entity;
  }
  // A box volume of the size centred at the point, turned by yaw (radians)
  // about z.
  static Entity::eVolume& Box(eGameEntity& entity, const Vec3& size, const Vec3& at, uint16_t flags, float yaw = 0.0f) {
    // The set takes over the volume, so the reference returned below is good only while the entity
    // lives.
    Entity::eVolume* volume = entity.GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("box")));
    volume->traceVolume = tRef<TraceVolume::eObject>(new TraceVolume::eBox(size), kAdoptRef);
    volume->flags = flags;
    Mat34 placement = Mat34::Identity;
    Mat3::RotationZ(placement, yaw);
    // The position goes in after the rotation, so filling in the rotation cannot disturb it.
    placement.T = at;
    volume->world = placement;
    // The inverse has to match the world placement, so both are set together. This is an EXPECT
    // because a gtest ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(InvertMat34(volume->inverse, placement));
    return *volume;
  }
  // Expected heights go through the grid's own conversion, so they are rounded just as stamped
  // ones are. It needs the grid made in SetUp.
  static uint8_t Level(float z) { return static_cast<uint8_t>(Visibility::GetHeightmap().ToLevel(z)); }

  // A plain copy of a patch cell. The defaulted comparison covers all four fields, so a wrong kind
  // fails a case just as a wrong position does.
  struct eCell {
    int x, y;
    uint8_t level;
    int kind;
    bool operator==(const eCell&) const = default;
  };
  // The build's order is kept, and vectors compare element by element, so the cases pin the order
  // of the cells as well as their values.
  static std::vector<eCell> Cells(const Visibility::eOccluder& occluder) {
    std::vector<eCell> cells;
    for (const Visibility::ePatchCell& c : occluder.cells) cells.push_back({c.x, c.y, c.level, c.kind});
    return cells;
  }
  // Gives a failed case readable cells, where gtest would print the struct's raw bytes. The level,
  // a uint8_t, comes out of to_string as a number and not as a character.
  static std::string Describe(const std::vector<eCell>& cells) {
    std::string text;
    for (const eCell& c : cells) {
      text += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + " L" + std::to_string(c.level) + " k" +
              std::to_string(c.kind) + ")";
    }
    return text;
  }
  // Both ends are included: 11 to 17 gives seven cells.
  static std::vector<eCell> Row(int x0, int x1, int y, uint8_t level, int kind) {
    std::vector<eCell> cells;
    for (int x = x0; x <= x1; ++x) cells.push_back({x, y, level, kind});
    return cells;
  }
};

// Each entity's patch, cell by cell (the grid's cells are 7 units from the
// origin; a wall's line takes the cell nearest each unit along its top).
TEST_F(Occluders, ThePatchFollowsTheVolumesShapeAndFlags) {
  // The volumes come from a function because Box needs a live entity, and each case gets a fresh
  // one.
  struct eCase {
    const char* what;
    std::function<void(eGameEntity&)> volumes;
    std::vector<eCell> cells;
    uint8_t small = 0;
  };
  // A quarter turn in radians, which lays the box's 40-unit side along y.
  constexpr float kQuarter = 1.5707964f;
  const eCase cases[] = {
      {"a box 40 long and 4 wide: one line along its top, blocking for the obstacle flag",
       [](eGameEntity& e) { Box(e, Vec3(40, 4, 20), Vec3(100, 100, 10), kVisible | kObstacle); },
       Row(11, 17, 14, Level(20), 1)},
      {"the same wall screening without a blocking flag",
       [](eGameEntity& e) { Box(e, Vec3(40, 4, 20), Vec3(100, 100, 10), kVisible); }, Row(11, 17, 14, Level(20), 2)},
      {"the contact flag blocks too",
       [](eGameEntity& e) { Box(e, Vec3(40, 4, 20), Vec3(100, 100, 10), kVisible | kContact); },
       Row(11, 17, 14, Level(20), 1)},
      {"the wall turned along y gives a column",
       [](eGameEntity& e) { Box(e, Vec3(40, 4, 20), Vec3(100, 100, 10), kVisible | kObstacle, kQuarter); },
       [] {
         // The turned wall runs from y 80 to 120. 80 / 7 is about 11.4 and 120 / 7 about 17.1, so
         // the nearest cells are 11 to 17, in the column 100 / 7 rounds to, 14.
         std::vector<eCell> cells;
         for (int y = 11; y <= 17; ++y) cells.push_back({14, y, Level(20), 1});
         return cells;
       }()},
      {"a half width of exactly 7 is sampled as a box: the samples inside it",
       [](eGameEntity& e) { Box(e, Vec3(40, 14, 20), Vec3(100, 100, 10), kVisible | kObstacle); },
       [] {
         // The box covers x 80 to 120 and y 93 to 107. The multiples of 7 inside are 84 to 119
         // (cells 12 to 17) and 98 and 105 (rows 14 and 15). Cell 11, at 77, lies outside, though
         // a line would have taken it as the nearest to 80.
         std::vector<eCell> cells = Row(12, 17, 14, Level(20), 1);
         for (const eCell& c : Row(12, 17, 15, Level(20), 1)) cells.push_back(c);
         return cells;
       }()},
      {"a wall cut by its inner volume is sampled, lowered to the inner volume's bottom where the line meets it",
       [](eGameEntity& e) {
         // Only row 14 (y 98) falls within y 97 to 103. The inner box covers x 96 to 106, so it
         // meets the samples at 98 and 105, and cells 14 and 15 drop from 40 to its bottom, 25 - 5
         // = 20.
         Box(e, Vec3(40, 6, 40), Vec3(100, 100, 20), kVisible | kObstacle | kCut);
         Box(e, Vec3(10, 10, 10), Vec3(101, 100, 25), kInner);
       },
       {{12, 14, Level(40), 1},
        {13, 14, Level(40), 1},
        {14, 14, Level(20), 1},
        {15, 14, Level(20), 1},
        {16, 14, Level(40), 1},
        {17, 14, Level(40), 1}}},
      {"two volumes: the higher top and any blocking one decide",
       [](eGameEntity& e) {
         // The first box covers x 95 to 107 and holds the samples at 98 and 105; the second covers
         // 101 to 111 and holds only 105. Cell 15 therefore takes the top of 30 and the blocking
         // kind, while cell 14 stays a screen of 10.
         Box(e, Vec3(12, 10, 10), Vec3(101, 100, 5), kVisible);
         Box(e, Vec3(10, 10, 30), Vec3(106, 100, 15), kVisible | kObstacle);
       },
       {{14, 14, Level(10), 2}, {15, 14, Level(30), 1}}},
      {"volumes between the samples: one blocking cell at the entity's position with the box's top",
       [](eGameEntity& e) { Box(e, Vec3(5, 5, 12), Vec3(101.5f, 101.5f, 6), kVisible); },
       {{14, 14, Level(12), 1}}},
      {"no occluding volume: nothing",
       [](eGameEntity& e) { Box(e, Vec3(40, 40, 20), Vec3(100, 100, 10), kObstacle); },
       {}},
      {"a wall reaching past the grid's edge keeps its cells on the grid",
       [](eGameEntity& e) { Box(e, Vec3(40, 4, 20), Vec3(-5, 100, 10), kVisible | kObstacle); },
       Row(0, 2, 14, Level(20), 1)},
      {"narrower than half a cell both ways: small",
       [](eGameEntity& e) { Box(e, Vec3(3, 3, 10), Vec3(100, 100, 5), kVisible); },
       {{14, 14, Level(10), 1}},
       1},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The position matters only when no sample falls inside a volume. The fallback case's box
    // covers 99 to 104, between the samples at 98 and 105, so its one cell comes from here.
    tRef<eGameEntity> entity = Entity(Vec3(101.5f, 101.5f, 0));
    c.volumes(*entity);
    // Built but never applied, so the grid stays bare and no case affects the next. Declared after
    // the entity, the occluder is destroyed before it.
    Visibility::eOccluder occluder(entity.Get());
    occluder.Build(*entity);
    EXPECT_EQ(Cells(occluder), c.cells) << Describe(Cells(occluder));
    EXPECT_EQ(occluder.small, c.small);
    if (!c.cells.empty()) {
      // Both starting values lie outside the 57-cell grid, so the first cell replaces them.
      int minX = 1000, maxX = -1;
      for (const eCell& cell : c.cells) {
        minX = std::min(minX, cell.x);
        maxX = std::max(maxX, cell.x);
      }
      EXPECT_EQ(occluder.minX, minX);
      EXPECT_EQ(occluder.maxX, maxX);
    }
  }
}

TEST_F(Occluders, ASmallOccluderNeverTouchesTheGridAndARebuildTakesThePatchOut) {
  const PerceptionTests::eGridSnapshot before = Snapshot();
  tRef<eGameEntity> post = Entity(Vec3(100, 100, 0));
  Box(*post, Vec3(3, 3, 10), Vec3(100, 100, 5), kVisible);
  Visibility::eOccluder small(post.Get());
  small.Build(*post);
  small.Apply();
  // Applied is the occluder's own state and does not prove that the grid changed: a small one
  // reports it while the snapshot stays equal.
  EXPECT_TRUE(small.IsApplied());
  EXPECT_EQ(Snapshot(), before);
  small.Remove();

  tRef<eGameEntity> wall = Entity(Vec3(100, 100, 0));
  Box(*wall, Vec3(40, 4, 20), Vec3(100, 100, 10), kVisible | kObstacle);
  Visibility::eOccluder occluder(wall.Get());
  occluder.Build(*wall);
  occluder.Apply();
  EXPECT_EQ(Visibility::GetHeightmap().GetLevel(14, 14), Level(20));
  // Build on a stamped occluder takes the old patch out and leaves the new one unstamped, so a
  // caller has to apply it again. Rebuild, below, does both.
  occluder.Build(*wall);
  EXPECT_FALSE(occluder.IsApplied());
  EXPECT_EQ(Snapshot(), before);
  // A rebuild of an occluder in the grid puts it back.
  occluder.Apply();
  occluder.Rebuild();
  EXPECT_TRUE(occluder.IsApplied());
  EXPECT_EQ(Visibility::GetHeightmap().GetLevel(14, 14), Level(20));
  occluder.Remove();
  EXPECT_EQ(Snapshot(), before);
}

// Through the entity's own calls, as the entity layer makes them.
TEST_F(Occluders, AnEntityIsInTheGridWhileItRestsAndLosesItsPatchWhenItDiesOrGoes) {
  const PerceptionTests::eGridSnapshot before = Snapshot();
  tRef<eGameEntity> wall = Entity(Vec3(100, 100, 0));
  Box(*wall, Vec3(40, 4, 20), Vec3(100, 100, 10), kVisible | kObstacle);
  // The entity keeps the occluder and the pointer is only borrowed. Creating it stamps nothing;
  // the patch waits for an update at rest.
  Visibility::eOccluder* occluder = wall->CreateOccluder();
  ASSERT_NE(occluder, nullptr);
  EXPECT_EQ(occluder->owner, wall.Get());
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();

  // Not resting: out of the grid.
  EXPECT_TRUE(wall->UpdateOccluder(true));
  EXPECT_EQ(Snapshot(), before);
  // Resting: its patch appears at the next update.
  wall->SetFlag(eGameEntity::FlagResting, true);
  EXPECT_TRUE(wall->UpdateOccluder(false));
  EXPECT_EQ(grid.GetLevel(14, 14), Level(20));
  EXPECT_EQ(grid.GetKind(14, 14), 1);
  // A forced rebuild at rest keeps it stamped.
  EXPECT_TRUE(wall->UpdateOccluder(true));
  EXPECT_TRUE(occluder->IsApplied());
  EXPECT_EQ(grid.GetLevel(14, 14), Level(20));
  // While occluder updates are held nothing changes.
  Visibility::SetOccludersSuspended(true);
  wall->SetState(eEntity::StateHidden, true);
  // Even a forced update leaves the patch alone while updates are held, yet it still returns true,
  // so the result does not tell whether the grid changed.
  EXPECT_TRUE(wall->UpdateOccluder(true));
  EXPECT_EQ(grid.GetLevel(14, 14), Level(20));
  // The hold is global and not tied to this wall, so it has to be lifted before the next update
  // can act on the hidden state.
  Visibility::SetOccludersSuspended(false);
  // Dead (hidden): the patch goes at the next update.
  EXPECT_TRUE(wall->UpdateOccluder(false));
  EXPECT_FALSE(occluder->IsApplied());
  EXPECT_EQ(Snapshot(), before);
  // Back, and then freed while stamped: its destruction takes it out.
  wall->SetState(eEntity::StateHidden, false);
  EXPECT_TRUE(wall->UpdateOccluder(false));
  EXPECT_EQ(grid.GetLevel(14, 14), Level(20));
  // This drops the test's reference and frees the wall. The occluder pointer dangles from here on,
  // so the checks that follow look only at the grid.
  wall = nullptr;
  EXPECT_EQ(Snapshot(), before);
  // The blocks list occluders by pointer. Restored levels alone would not reveal an entry left
  // behind for a freed occluder.
  for (int by = 0; by < grid.GetBlocksY(); ++by) {
    for (int bx = 0; bx < grid.GetBlocksX(); ++bx) EXPECT_TRUE(grid.GetBlock(bx, by).empty());
  }

  // An entity without an occluding volume gets no occluder.
  tRef<eGameEntity> plain = Entity(Vec3(100, 100, 0));
  // The obstacle flag blocks only in a volume that also has kVisible, so this wall of the same
  // size counts for nothing.
  Box(*plain, Vec3(40, 4, 20), Vec3(100, 100, 10), kObstacle);
  EXPECT_EQ(plain->CreateOccluder(), nullptr);
}

TEST_F(Occluders, ASightTestLiftsTheTargetsOccluderAndPutsItBack) {
  tRef<eGameEntity> hut = Entity(Vec3(200, 100, 0));
  Box(*hut, Vec3(28, 28, 40), Vec3(200, 100, 20), kVisible | kObstacle);
  hut->SetFlag(eGameEntity::FlagResting, true);
  Visibility::eOccluder* occluder = hut->CreateOccluder();
  ASSERT_NE(occluder, nullptr);
  (void)hut->UpdateOccluder(true);
  ASSERT_TRUE(occluder->IsApplied());
  // Taken with the hut already stamped, unlike the other tests' snapshots, so the comparison at
  // the end shows that the whole patch came back.
  const PerceptionTests::eGridSnapshot stamped = Snapshot();
  // The eye stands at height 10, 100 units west of the hut and looking east, so the hut is well
  // within the range of 400. The cone stays open for the sight test and is closed by EndCone.
  Visibility::BeginCone(Eye(Vec3(100, 100, 10), Vec3(1, 0, 0), 90.0f), 400.0f, nullptr);
  // The hut's own cells would hide its centre from an eye below its top.
  EXPECT_TRUE(Visibility::IsEntityInCone(*hut));
  Visibility::EndCone(nullptr);
  EXPECT_TRUE(occluder->IsApplied());
  EXPECT_EQ(Snapshot(), stamped);
}

TEST_F(Occluders, TheStandInReportNoLongerListsTheOccluderEntries) {
  const std::string report = Core::DescribeStandIns(Entity::VisibilityCalls());
  // The search is for exact text, so these names must be spelt as the report prints them.
  for (const char* name : {"Visibility::eOccluder::Create", "Visibility::eOccluder::Delete",
                           "Visibility::eOccluder::Rebuild", "Visibility::eOccluder::Insert",
                           "Visibility::AreOccludersSuspended"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

// A particle that collides with objects falls onto the top of a wall that
// stands stamped in the grid, and beside it onto the ground.
TEST_F(Occluders, AParticleFallingOverAStampedWallRestsOnItsTop) {
  tRef<eGameEntity> wall = Entity(Vec3(100, 100, 0));
  Box(*wall, Vec3(40, 4, 30), Vec3(100, 100, 15), kVisible | kObstacle);
  wall->SetFlag(eGameEntity::FlagResting, true);
  ASSERT_NE(wall->CreateOccluder(), nullptr);
  (void)wall->UpdateOccluder(true);
  // A named object keeps the binding alive through the steps below; a temporary would be gone at
  // the end of this statement.
  const ViewTests::eBoundService<decltype(View::SceneCalls().hasScene)> scene(View::SceneCalls().hasScene,
                                                                               [] { return true; });
  tRef<ParticleSystem::eMover> mover =
      ViewTests::PartOf<ParticleSystem::eMover>("{Collisions {Objects} {Restitution 0} {Once}} {NoDependOnWind} {Gravity {Value 10}}");
  // The grid stores levels and not heights, so the particle rests on 30 after its round trip
  // through a level, which need not be exactly 30.
  const float top = Visibility::GetHeightmap().ToHeight(Level(30));
  // The wall ends at x 120, so 100 falls on it and 160 on open ground.
  for (const float x : {100.0f, 160.0f}) {
    SCOPED_TRACE(x);
    ParticleSystem::eParticle particle;
    particle.position = Vec3(x, 100, 80);
    ParticleSystem::eQuantMotion quant;
    quant.step = 20;
    quant.dt = 20.0f;
    quant.hasScene = true;
    // The limit of 500 steps turns a particle that never stops into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 500 && !particle.Has(ParticleSystem::eParticle::FlagStopped); ++i) mover->Step(particle, quant);
    EXPECT_TRUE(particle.Has(ParticleSystem::eParticle::FlagStopped));
    EXPECT_FLOAT_EQ(particle.position.z, x == 100.0f ? top : 0.0f);
  }
  // Keeps the two landings distinct: were the converted top near 0, resting on the wall would look
  // like resting on the ground.
  EXPECT_GT(top, 28.0f);
}

}  // namespace
