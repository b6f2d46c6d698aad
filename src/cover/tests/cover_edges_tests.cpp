// Obstacle edge covers over scenes of placed collision objects: the cover
// height from the seven probes, the runs and rows along an edge with corner
// spots at open ends, short edges and small circles, the scene covers that
// switch a spot off or bias it, and the automatic scene covers that follow
// their entity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/mission/cover_record.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "cover/cover_edges.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"

namespace {

// Lengths in these tests are world units at 20 to the metre: a 3 m wall is 60 units long and runs
// from y = -30 to 30, and a thickness of 10 is half a metre.
constexpr float kEdgeM = Cover::kMetre;

// Collision objects standing on flat ground without a terrain, in the
// storages over -1000..1000; each may carry an obstacle area.
class EdgeCovers : public testing::Test {
 protected:
  // Both storages are global, so they have to be laid out before a test places its first object;
  // AddArea checks that its zone got registered.
  void SetUp() override {
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
  }
  // The order matters: entities are unregistered while entities_ still holds them, then released,
  // and only then are the storages cleared that their areas were registered in.
  void TearDown() override {
    Cover::ClearSceneCovers();
    for (const tRef<eGameEntity>& entity : entities_) {
      // Only RegisterAll enters entities in the id registry, so tests that never call it have
      // nothing to take out here.
      if (registered_) Scene::RegisterEntity(entity.Get(), false);
    }
    entities_.clear();
    prototypes_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
  }

  // A box of solid hit volume (sizes x, y, z) standing at the point.
  eGameEntity* Block(const Vec3& at, float x, float y, float z) {
    // The box is centred on its own position, so it is raised by half its height to stand on z =
    // 0: a 36 unit block has its centre at 18.
    const std::string body = "{Skeleton {Bone \"hull\"}} {Volume \"hull\" {Bone \"hull\"} {Box " + std::to_string(x) +
                             " " + std::to_string(y) + " " + std::to_string(z) + "} {Position 0 0 " +
                             std::to_string(z / 2.0f) + "} {able clear {bullet}}}";
    // The sizes are part of the description text, so each block needs a prototype of its own.
    prototypes_.push_back(EntityTests::ParseGameEntity("{game_entity " + body + "}"));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    entities_.push_back(entity);
    // The pointer is borrowed: entities_ owns the block until TearDown.
    return entity.Get();
  }
  // The entity's obstacle area: the shape, in the obstacle storage.
  static eSpatialStorage::eHandle& AddArea(eGameEntity& entity, std::unique_ptr<eBoundingObject> shape) {
    // The zone rotates with its entity and takes its shape in the entity's own coordinates, so
    // callers pass shapes centred on (0, 0).
    auto zone = std::make_unique<eGameEntityZone>();
    zone->SetKind(eGameEntityZone::KindObstacle)
        .SetMotion(eGameEntityZone::MotionRotate)
        .SetMasks(eGameEntityZone::MaskObstacle, 0)
        .SetCopyFlags(true, true)
        .SetBounding(std::move(shape))
        .Attach(&entity);
    // The reference is taken before the move because the unique_ptr is empty afterwards, while the
    // zone itself stays where it is.
    eGameEntityZone& added = *zone;
    entity.AddZone(std::move(zone));
    entity.UpdateZone(added);
    EXPECT_TRUE(added.GetHandle().IsRegistered());
    return added.Handle();
  }
  // A wall along y (thickness x) centred on the point with its box area.
  eGameEntity* Wall(const Vec2& at, float length, float height, float thickness = 10.0f) {
    eGameEntity* wall = Block(Vec3(at.x, at.y, 0.0f), thickness, length, height);
    // The oriented box takes half sizes along its axis and across it: a 10 by 60 wall gives 5 and
    // 30, so its long faces lie at x = -5 and x = 5.
    AddArea(*wall, std::make_unique<eBoundingObb2>(Vec2(0, 0), Vec2(1, 0), thickness / 2.0f, length / 2.0f));
    return wall;
  }
  // This takes the zone added last, which is the obstacle area as long as AddArea was the last to
  // add one.
  static eSpatialStorage::eHandle& AreaOf(eGameEntity& entity) { return entity.GetZones().back()->Handle(); }

  // The spots of the area, for a request without a unit.
  static std::vector<Cover::eSpot> EdgeSpots(eGameEntity& entity, bool includeOff = false) {
    Cover::eRequest request;
    request.options.includeOff = includeOff;
    request.AddEdgeCovers(AreaOf(entity));
    return request.results;
  }
  // Call it after all blocks are made: TearDown unregisters every entity once the flag is set,
  // including any added later.
  void RegisterAll() {
    registered_ = true;
    uint16_t id = 0x120;
    for (const tRef<eGameEntity>& entity : entities_) {
      // The id is set before registering; ids count up from 0x120 in the order the blocks were
      // made.
      entity->SetId(id++);
      Scene::RegisterEntity(entity.Get(), true);
    }
  }

  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> entities_;
  bool registered_ = false;
};

TEST(CoverHeights, LevelsAndKindsOfACoverHeight) {
  struct eCase {
    float metres;
    int32_t kind;
  };
  // The pairs bracket the steps: 0.85 m and 1.26 m still give the same kind, while 1.35 m already
  // gives the next one.
  const eCase cases[] = {{0.2f, Cover::KindOpenLie},     {0.3f, Cover::KindOpenLie},     {0.7f, Cover::KindSquatLie},
                         {0.85f, Cover::KindSnipeCover}, {1.26f, Cover::KindSnipeCover}, {1.35f, Cover::KindHideSquat},
                         {1.64f, Cover::KindHideStand}};
  for (const eCase& c : cases) EXPECT_EQ(Cover::GetKindForHeight(c.metres * kEdgeM), c.kind) << c.metres;
  EXPECT_EQ(Cover::GetHideLevelForHeight(0.69f * kEdgeM), 0);
  EXPECT_EQ(Cover::GetHideLevelForHeight(1.26f * kEdgeM), 2);
}

TEST_F(EdgeCovers, TheProbesMeasureFromTheFirstFreeHeight) {
  struct eCase {
    float blockMetres;  // the height of a low block
    float cover;        // metres measured
    int32_t kind;
  };
  // The measured cover is one of a few fixed steps and not the block's height: a 0.5 m block
  // measures 0.7 m, a 1.0 m block 0.85 m.
  const eCase cases[] = {
      {0.2f, 0.0f, Cover::KindNone},         {0.35f, 0.3f, Cover::KindOpenLie},
      {0.5f, 0.7f, Cover::KindSquatLie},     {1.0f, 0.85f, Cover::KindSnipeCover},
      {1.5f, 1.35f, Cover::KindHideSquat},   {1.8f, 1.64f, Cover::KindHideStand},
  };
  // Blocks stand 200 apart from x = -800 to 200, so each probe box, 50 to either side, holds only
  // its own block.
  float x = -800.0f;
  for (const eCase& c : cases) {
    Block(Vec3(x, 0, 0), 10.0f, 40.0f, c.blockMetres * kEdgeM);
    Cover::eProbeSet probes;
    probes.Init(Box3(Vec3(x - 50, -50, 0), Vec3(x + 50, 50, 40)), nullptr, false);
    // The probe line crosses the block, whose faces are at x - 5 and x + 5: it starts 7 units
    // before the near face and ends 13 beyond the far one.
    const float h = probes.GetCoverHeight(Vec2(x + 12, 0), Vec2(x - 18, 0));
    EXPECT_NEAR(h, c.cover * kEdgeM, 1e-3f) << c.blockMetres;
    // The lowest block measures 0, which its row lists as KindNone; the kind is compared only from
    // 0.3 m up, where a height stands for a usable cover.
    if (h >= 0.3f * kEdgeM) {
      EXPECT_EQ(Cover::GetKindForHeight(h), c.kind) << c.blockMetres;
    }
    // At 0.1 m, 2 units up, even the lowest block of 4 units is in the way.
    EXPECT_FALSE(probes.IsFreeAt(Vec2(x + 12, 0), Vec2(x - 18, 0), 0.1f * kEdgeM)) << c.blockMetres;
    x += 200.0f;
  }
}

TEST_F(EdgeCovers, AFullWallGivesSevenSpotsInTwoRowsWithCornersAtItsOpenEnds) {
  eGameEntity* wall = Wall(Vec2(0, 0), 3.0f * kEdgeM, 1.8f * kEdgeM);
  eSpatialStorage::eHandle& area = AreaOf(*wall);
  const std::vector<Cover::eSpot> spots = EdgeSpots(*wall);
  EXPECT_TRUE(area.IsEnabled()) << "the scan puts the area back";
  // The two long faces give seven each; the 0.5 m ends none.
  ASSERT_EQ(spots.size(), 14u);
  // Along the face, the two spots nearest each open end look round the corner and the three
  // between them hide behind the wall.
  const int32_t kinds[7] = {Cover::KindLookLeft, Cover::KindLookLeft,  Cover::KindHideStand, Cover::KindHideStand,
                            Cover::KindHideStand, Cover::KindLookRight, Cover::KindLookRight};
  // The front row stands 0.35 m off the face, at x = 12. The back row is further out by the height
  // of an equilateral triangle with 0.7 m sides, 12.12 units, so at about x = 24.12.
  const float row1 = 5.0f + 0.35f * kEdgeM + 0.7f * kEdgeM * std::sqrt(3.0f) / 2.0f;
  // Seven spots share the 3 m face with 0.25 m left free at both ends: the step is 2.5 m / 6 =
  // 0.41667 m, so y goes from -25 to 25.
  for (int j = 0; j < 7; ++j) {
    const Cover::eSpot& spot = spots[static_cast<size_t>(j)];
    // The face x = 5 runs from y = -30 to 30.
    EXPECT_NEAR(spot.position.y + 30.0f, (0.25f + static_cast<float>(j) * 0.41667f) * kEdgeM, 0.02f) << j;
    // Rows alternate along the edge, which puts four spots in front and three behind.
    EXPECT_EQ(spot.row, j % 2) << j;
    EXPECT_NEAR(spot.position.x, j % 2 == 0 ? 5.0f + 0.35f * kEdgeM : row1, 1e-3f) << j;
    EXPECT_EQ(spot.kind, kinds[j]) << j;
    EXPECT_TRUE(spot.directional);
    // Each spot carries the whole face as its cover line, not just the piece before it.
    EXPECT_NEAR(spot.a.y, -30.0f, 1e-3f);
    EXPECT_NEAR(spot.b.y, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(spot.evaluation.quality, 0.5f);
    EXPECT_EQ(spot.link.entity, static_cast<int16_t>(wall->GetId()));
  }
  // The far face mirrors it.
  for (size_t j = 7; j < 14; ++j) EXPECT_LT(spots[j].position.x, -5.0f) << j;
}

TEST_F(EdgeCovers, AnAxisAlignedFootprintGivesTheSpotsOfItsOrientedBox) {
  eGameEntity* oriented = Wall(Vec2(0, 0), 3.0f * kEdgeM, 1.8f * kEdgeM);
  const std::vector<Cover::eSpot> expected = EdgeSpots(*oriented);
  // The same wall far off, its area the axis-aligned rectangle of its footprint.
  eGameEntity* aligned = Block(Vec3(1000.0f, 0.0f, 0.0f), 10.0f, 3.0f * kEdgeM, 1.8f * kEdgeM);
  // The corners span the same 10 by 60 footprint as the oriented box, so the spots may differ only
  // by the shift of 1000 along x.
  AddArea(*aligned, std::make_unique<eBoundingBox2>(Vec2(-5.0f, -1.5f * kEdgeM), Vec2(5.0f, 1.5f * kEdgeM)));
  const std::vector<Cover::eSpot> spots = EdgeSpots(*aligned);
  ASSERT_EQ(spots.size(), expected.size());
  // Two empty lists would also agree, so the comparison needs at least one spot.
  ASSERT_FALSE(spots.empty());
  for (size_t i = 0; i < spots.size(); ++i) {
    EXPECT_NEAR(spots[i].position.x, expected[i].position.x + 1000.0f, 1e-3f) << i;
    EXPECT_NEAR(spots[i].position.y, expected[i].position.y, 1e-3f) << i;
    EXPECT_EQ(spots[i].kind, expected[i].kind) << i;
    EXPECT_EQ(spots[i].row, expected[i].row) << i;
  }
}

TEST_F(EdgeCovers, ShortEdgesAndSmallCirclesGiveNothing) {
  // The wall is much longer than the edges tried, so there is full cover behind them and only the
  // edge length decides.
  eGameEntity* wall = Wall(Vec2(0, 0), 10.0f * kEdgeM, 1.8f * kEdgeM);
  struct eCase {
    float metres;
    size_t spots;
  };
  for (const eCase& c : {eCase{0.3f, 0}, eCase{0.5f, 0}, eCase{0.7f, 1}}) {
    // Each case gets a fresh request, since results add up within one.
    Cover::eRequest request;
    Cover::eProbeSet probes;
    probes.Init(Box3(Vec3(-100, -300, 0), Vec3(100, 300, 40)), nullptr, false);
    Cover::eEdgeScanner scanner(request, *wall, probes);
    scanner.ScanEdge(Vec2(5, 0), Vec2(5, c.metres * kEdgeM));
    ASSERT_EQ(request.results.size(), c.spots) << c.metres;
    if (c.spots == 1) {
      // The single spot of a 0.7 m edge stands at its middle, 7 units from the start.
      EXPECT_NEAR(request.results[0].position.y, 0.35f * kEdgeM, 1e-3f);
    }
  }
  // A post: circles of circumference up to 3 x 0.7 m give nothing, a 1 m
  // radius eight spots with 0.6 m lines.
  eGameEntity* post = Block(Vec3(300, 0, 0), 40.0f, 40.0f, 1.8f * kEdgeM);
  AddArea(*post, std::make_unique<eBoundingCircle2>(Vec2(0, 0), 20.0f));
  std::vector<Cover::eSpot> spots = EdgeSpots(*post);
  ASSERT_EQ(spots.size(), 8u);
  for (const Cover::eSpot& spot : spots) {
    EXPECT_TRUE(spot.directional);
    EXPECT_NEAR(std::hypot(spot.b.x - spot.a.x, spot.b.y - spot.a.y), 0.6f * kEdgeM, 1e-3f);
    // The spots ring the post 0.35 m off its side: 20 + 7 = 27 units from the centre.
    EXPECT_NEAR(std::hypot(spot.position.x - 300.0f, spot.position.y), 20.0f + 0.35f * kEdgeM, 1e-3f);
  }
  // Circumferences of 2 m and just under 3 x 0.7 m: no spots; 2.3 m: four.
  for (const auto& [metres, count] :
       {std::pair{2.0f, size_t{0}}, std::pair{2.099f, size_t{0}}, std::pair{2.3f, size_t{4}}}) {
    eGameEntity* thin = Block(Vec3(-300, 0, 0), 12.0f, 12.0f, 1.8f * kEdgeM);
    // The radius comes from the circumference: 2.3 m is 46 units, which gives about 7.32.
    AddArea(*thin, std::make_unique<eBoundingCircle2>(Vec2(0, 0), metres * kEdgeM / 6.2831853f));
    EXPECT_EQ(EdgeSpots(*thin).size(), count) << metres;
  }
}

TEST_F(EdgeCovers, AMatchingSceneCoverSwitchesItsSpotOffOrBiasesIt) {
  eGameEntity* wall = Wall(Vec2(0, 0), 3.0f * kEdgeM, 1.8f * kEdgeM);
  const std::vector<Cover::eSpot> plain = EdgeSpots(*wall);
  ASSERT_EQ(plain.size(), 14u);
  Cover::eRecord off;
  off.flags = Cover::eRecord::kAutomatic | Cover::eRecord::kOff;
  // The record names its spot by the link, the entity's id and the offset, copied from a spot that
  // the scan itself gave.
  off.entity = static_cast<uint16_t>(plain[2].link.entity);
  off.offsetX = plain[2].link.offset.x;
  off.offsetY = plain[2].link.offset.y;
  off.x = plain[2].position.x;
  off.y = plain[2].position.y;
  // The copy keeps the entity and the position of spot 2 but takes the offset of spot 9, on the
  // far face. That spot 9 gets the bias shows that the link decides the match, not the position.
  Cover::eRecord priority = off;
  priority.flags = Cover::eRecord::kAutomatic;
  priority.priority = 5;
  priority.offsetX = plain[9].link.offset.x;
  priority.offsetY = plain[9].link.offset.y;
  Cover::SetSceneCovers({off, priority});
  const std::vector<Cover::eSpot> kept = EdgeSpots(*wall);
  ASSERT_EQ(kept.size(), 13u);
  for (const Cover::eSpot& spot : kept) {
    EXPECT_FALSE(spot.link.Matches(plain[2].link));
    // The priority of 5 arrives as the bias of the one matching spot; the others keep 0.
    EXPECT_FLOAT_EQ(spot.criteria.bias, spot.link.Matches(plain[9].link) ? 5.0f : 0.0f);
  }
  EXPECT_EQ(EdgeSpots(*wall, true).size(), 14u) << "include off keeps it";
}

TEST_F(EdgeCovers, NamedAutomaticCoversFollowTheirEntityAndTheEditorListsTheRest) {
  eGameEntity* wall = Wall(Vec2(0, 0), 3.0f * kEdgeM, 1.8f * kEdgeM);
  // The record refers to the wall by id, so the wall needs its id before the spots and the record
  // are made.
  RegisterAll();
  const std::vector<Cover::eSpot> before = EdgeSpots(*wall);
  ASSERT_EQ(before.size(), 14u);
  // Position, kind and direction are left unset here; ResolveSceneLinks has to fill them from the
  // matching spot.
  Cover::eRecord named;
  named.name = eTag("corner");
  named.flags = Cover::eRecord::kAutomatic;
  named.entity = wall->GetId();
  named.offsetX = before[0].link.offset.x;
  named.offsetY = before[0].link.offset.y;
  Cover::SetSceneCovers({named});
  // The wall moves 100 units along x: set-up finds its spot there.
  const Vec3 moved(100, 0, 0);
  wall->SetPlacement(&moved, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  wall->NotifyTransform();
  wall->Refresh();
  // The obstacle area has to follow the wall before the links are resolved, or the scan would
  // still work from the old place.
  wall->UpdateZones();
  Cover::ResolveSceneLinks();
  const Cover::eRecord* found = Cover::FindSceneCover(eTag("corner"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetKind(), Cover::KindLookLeft);
  EXPECT_NEAR(found->x, before[0].position.x + 100.0f, 1e-2f);
  EXPECT_NEAR(found->y, before[0].position.y, 1e-2f);
  // The wall only slides, so the direction stays as it was.
  EXPECT_NEAR(found->direction, before[0].GetAngle(), 1e-5f);
  // The entity's own request gives the same spots the scan gave.
  Cover::eEntityRequest request(nullptr, wall);
  EXPECT_TRUE(request.AddEntityCovers());
  EXPECT_EQ(request.results.size(), 14u);
}

}  // namespace
