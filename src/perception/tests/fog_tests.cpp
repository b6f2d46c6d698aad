// The fog of war over a small scene of actors with visors and mission
// zones: who clears fog and how, the grid rasterised from the sectors, the
// point, sphere and entity questions, the throttled updates, the zones and
// the actors' fog-zone flag, the sector pools, and the bound entries of the
// scene, the views, the entities, the rules and the mission commands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "geometry/interaction_info.h"
#include "geometry/trace_volume_box.h"
#include "interaction/action.h"
#include "math/mat34.h"
#include "geometry/polygon2.h"
#include "mission/commands/services.h"
#include "mission/remapable_id.h"
#include "perception/fog_manager.h"
#include "perception/fog_sectors.h"
#include "perception/occluder.h"
#include "perception/sensor.h"
#include "perception/tests/fog_world.h"
#include "perception/tests/grid_world.h"
#include "perception/vision.h"
#include "platform/counted_ref.h"
#include "rules/conditions/condition_registry.h"
#include "rules/services.h"
#include "scene/files/scene_manager.h"
#include "scene/id_registries.h"
#include "scene/play/fog_of_war.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_record.h"
#include "scene/services.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/services.h"

namespace FogTests {

namespace {

using FogTests::kDegree;
using FogTests::kPlayer;

// A flat territory of 400 x 400 units, the fog laid over it, the current
// player 0 and its scene actors.
class Fog : public PerceptionTests::eGridTest {
 protected:
  // The clock is set to 10000 so that a test can predict the due time of the throttled updates,
  // and the scene state to running because the sphere question answers false in other states. A
  // test that needs full cones, another radius or another state changes it after this.
  void SetUp() override {
    eGridTest::SetUp();
    MakeFlat();
    ReadFogVisions();
    Core::GetQuantControl().SetTime(10000);
    Scene::SetCurrentPlayer(Scene::ePlayerId(kPlayer));
    Scene::FogOfWar::Reset();
    Visibility::FogSimple().SetBool(true);
    Visibility::FogCircleRadius().SetFloat(5.0f);  // 100 units
    Scene::Record().state = Scene::StateRunning;
    // The entries bound for the views and the entities take the fog into account only while this
    // probe reports play, so the fixture reports it by default and one test replaces the probe to
    // see the other answer.
    Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
      facts.playing = true;
      return true;
    });
  }
  // The manager goes first, because its sectors point at the units (keyPointer in a circle, unit
  // in a cone) that the loop then takes apart. Each sensor is reset and detached before its actor
  // is let go, and the visions are released only after that. The stamped occluders come out before
  // the base fixture is torn down.
  void TearDown() override {
    Visibility::GetFogManager().Done();
    for (const tRef<eActor>& actor : actors_) {
      if (auto* sensor = Actor::AsSensor(actor->GetSensor())) sensor->Reset();
      Scene::RegisterActor(actor.Get(), false);
      actor->SetSensor(tRef<eResource>());
    }
    actors_.clear();
    for (Visibility::eOccluder& occluder : stamps_) occluder.Remove();
    Actor::ReleaseVisions();
    Scene::SetManager(nullptr);
    eGridTest::TearDown();
  }

  // A unit of the player at the point with a head bone 15 up that looks at
  // the heading (degrees), and a visor on it of the profile ("": no
  // sensor and no skeleton).
  eActor& Unit(const Vec3& at, float headingDegrees = 0.0f, const std::string& vision = "cone",
               uint8_t player = kPlayer) {
    tRef<eActor> actor = NewFogUnit(at, headingDegrees, vision, player);
    // No scene hands out identifiers here: each unit brings its own.
    actor->SetMid(static_cast<uint16_t>(100 + actors_.size()));
    Scene::RegisterActor(actor.Get(), true);
    actors_.push_back(actor);
    // The reference stays good when more units are added: the vector moves its counted references
    // as it grows, not the actors they hold.
    return *actor;
  }
  static Visibility::eFogManager& Manager() { return Visibility::GetFogManager(); }
  // The box matches the flat territory and gives a fog grid of 6 by 6 cells, each 66.7 units wide.
  // Init already gathers the registered units, so a test that adds its units first sees their
  // sectors without an Update; what is added or changed later needs an Update or a due Tick.
  static void Lay() { Manager().Init(Box2(Vec2(0, 0), Vec2(400, 400))); }
  // This only sets the variable. Sectors already laid keep their kind until the next Init or
  // Update makes them anew.
  static void Full() { Visibility::FogSimple().SetBool(false); }
  static size_t Count(Visibility::eSectorFog::eKind kind) {
    size_t count = 0;
    for (const auto& sector : Manager().GetSectors()) count += sector->GetKind() == kind;
    return count;
  }
  // The index counts visor sectors only, in the order of the manager's list. When there is none at
  // that index, the test is marked as failed and a default cone, made once and kept, is returned
  // so that the caller still has a valid reference to read.
  static const Visibility::eSectorVisor& Cone(size_t index = 0) {
    size_t seen = 0;
    for (const auto& sector : Manager().GetSectors()) {
      if (sector->GetKind() != Visibility::eSectorFog::KindVisor) continue;
      if (seen++ == index) return static_cast<const Visibility::eSectorVisor&>(*sector);
    }
    ADD_FAILURE() << "no cone " << index;
    static const Visibility::eSectorVisor* none = new Visibility::eSectorVisor();
    return *none;
  }
  // A grid value of 0 means a cell that is seen; a fogged cell holds something else.
  static size_t SeenCells() {
    size_t seen = 0;
    for (const uint8_t cell : Manager().GetGrid()) seen += cell == 0;
    return seen;
  }
  // Apply runs on the element inside the vector, the one that TearDown later removes. A test that
  // keeps a reference to a stamp has to reserve room first, since another push_back could move the
  // elements.
  void Stamp(const std::vector<tPoint2<int>>& cells, uint8_t level) {
    stamps_.push_back(Occluder(cells, level, 1));
    stamps_.back().Apply();
  }

  // Members are built before SetUp and destroyed after TearDown, so these take their values before
  // the fixture changes the clock and the variables.
  const CoreTests::eQuantControlState time_;
  const CoreTests::eSavedVariable simple_{Visibility::FogSimple()};
  const CoreTests::eSavedVariable radius_{Visibility::FogCircleRadius()};
  std::vector<tRef<eActor>> actors_;
  std::vector<Visibility::eOccluder> stamps_;
  // The state is read when the fixture is built and written back in the destructor, after
  // TearDown, so the states set by SetUp and by single tests do not reach the next test.
  struct eStatePutBack {
    int32_t state;
    ~eStatePutBack() { Scene::Record().state = state; }
  } statePutBack_{Scene::Record().state};
};

TEST_F(Fog, TheGridHasCellsOfSixtyUnitsAndOneWhereTheMapIsNarrower) {
  struct eCase {
    Box2 map;
    int32_t columns, rows;
  };
  // The count along each side is the length divided by 60, rounded down, and at least 1. So 400
  // gives 6 (6.67), 600 gives 10, 4000 gives 66 (66.67) and 130 gives 2, while 50, 59 and 30 give
  // 1. The cells then stretch to fill the map, which makes them 66.7 wide for a map of 400.
  const eCase cases[] = {
      {Box2(Vec2(0, 0), Vec2(400, 400)), 6, 6},
      {Box2(Vec2(-100, 0), Vec2(-50, 600)), 1, 10},
      {Box2(Vec2(0, 0), Vec2(59, 30)), 1, 1},
      {Box2(Vec2(0, 0), Vec2(4000, 130)), 66, 2},
  };
  for (const eCase& c : cases) {
    Manager().Init(c.map);
    EXPECT_EQ(Manager().GetColumns(), c.columns);
    EXPECT_EQ(Manager().GetRows(), c.rows);
    EXPECT_FLOAT_EQ(Manager().GetCellWidth(), (c.map.max.x - c.map.min.x) / static_cast<float>(c.columns));
    EXPECT_EQ(Manager().GetGrid().size(), static_cast<size_t>(c.columns * c.rows));
    EXPECT_EQ(SeenCells(), 0u) << "no unit: all is fogged";
  }
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(-500, 0, 0))) << "off the grid";
}

TEST_F(Fog, SimpleModeHoldsUnlessTheDifficultyIsTactics) {
  // There is no manager yet to hold a difficulty, and the variable is true from SetUp.
  EXPECT_TRUE(Visibility::IsFogSimple()) << "no manager";
  Scene::CreateManager("default", true);
  struct eCase {
    bool simple;
    const char* difficulty;
    bool expected;
  };
  // Simple mode needs the variable to be true and the difficulty to be something other than
  // tactics. The capitals here and the small letters further down both lead to full mode, so the
  // match does not depend on case.
  for (const eCase c : {eCase{true, "", true}, eCase{true, "easy", true}, eCase{true, "TACTICS", false},
                        eCase{false, "easy", false}}) {
    Visibility::FogSimple().SetBool(c.simple);
    Scene::GetManager()->SetDifficulty(eTag(c.difficulty));
    EXPECT_EQ(Visibility::IsFogSimple(), c.expected) << c.simple << " " << c.difficulty;
  }
  // Under tactics the units' cones are made, not circles.
  Visibility::FogSimple().SetBool(true);
  Scene::GetManager()->SetDifficulty(eTag("tactics"));
  Unit(Vec3(200, 200, 0));
  Lay();
  EXPECT_EQ(Count(Visibility::eSectorFog::KindVisor), 1u);
  EXPECT_EQ(Count(Visibility::eSectorFog::KindCircle), 0u);
}

// Who clears fog, in both modes.
TEST_F(Fog, OnlyTheCurrentPlayersLivingSelectableUnitsWithWorkingSensorsClearFog) {
  struct eCase {
    const char* name;
    void (*change)(eActor& unit);
    bool clears;
  };
  const eCase cases[] = {
      {"a unit of the player", [](eActor&) {}, true},
      {"a dead unit", [](eActor& unit) { unit.SetState(eEntity::StateHidden, true); }, false},
      {"another player's unit", [](eActor& unit) { unit.SetPlayer(1); }, false},
      {"a unit without select", [](eActor& unit) { unit.SetTaggedFlag(eTag("select"), false); }, false},
      {"a switched-off sensor", [](eActor& unit) { Actor::AsSensor(unit.GetSensor())->SetDisabled(true); }, false},
      {"a physics-simulated human",
       [](eActor& unit) {
         // Simulation alone does not stop a unit from clearing fog, as the vehicle case shows; it
         // takes the human tag as well. The tag is added to a copy of the unit's tags, which is
         // then set back, so the others, such as select, stay.
         unit.SetFlag(eGameEntity::FlagSimulated, true);
         eTags tags = unit.GetTags();
         tags.Add(eTag("human"));
         unit.SetTags(tags);
       },
       false},
      {"a physics-simulated vehicle", [](eActor& unit) { unit.SetFlag(eGameEntity::FlagSimulated, true); }, true},
  };
  // The point asked about, (270, 200), lies in a cell whose centre is about 105 units from the
  // unit. The fixture's circle of 100 would not reach that centre; 7.5 makes a circle of 150,
  // which does.
  Visibility::FogCircleRadius().SetFloat(7.5f);
  for (const bool simple : {true, false}) {
    Visibility::FogSimple().SetBool(simple);
    for (const eCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (simple ? " (simple)" : " (full)"));
      // Every case gets a fresh unit, changed before the fog is laid, so the change already counts
      // when Init gathers the sectors.
      eActor& unit = Unit(Vec3(200, 200, 0));
      c.change(unit);
      Lay();
      EXPECT_EQ(Manager().GetSectors().size(), c.clears ? 1u : 0u);
      EXPECT_EQ(Manager().IsPointFogged(Vec3(270, 200, 0)), !c.clears);
      EXPECT_EQ(SeenCells() > 0, c.clears);
      // The unit has to leave the scene, or the next Lay would find it too and the sector count
      // would be wrong. The fixture still owns it until TearDown.
      Scene::RegisterActor(&unit, false);
    }
  }
}

TEST_F(Fog, ACircleAndAConeTakeTheirShapeFromTheUnitAndItsVisor) {
  eActor& unit = Unit(Vec3(100, 200, 0), 90.0f);
  Lay();
  ASSERT_EQ(Count(Visibility::eSectorFog::KindCircle), 1u);
  const Visibility::eSectorFog& circle = *Manager().GetSectors()[0];
  EXPECT_EQ(circle.centre.x, 100.0f);
  EXPECT_EQ(circle.centre.y, 200.0f);
  EXPECT_FLOAT_EQ(circle.radius, 100.0f);
  EXPECT_EQ(circle.keyPointer, &unit);
  // The circle records the skeleton's change counter as it stood when the sector was made.
  EXPECT_EQ(circle.revision, unit.GetSkeleton()->GetChangeCounter());

  Full();
  // This update swaps the circle for a cone, so the reference to the circle must not be used after
  // it.
  Manager().Update();
  ASSERT_EQ(Count(Visibility::eSectorFog::KindVisor), 1u);
  const Visibility::eSectorVisor& cone = Cone();
  // The eye is at the head bone, 15 above the unit's position on the ground, not at the position
  // itself.
  EXPECT_NEAR(cone.centre.z, 15.0f, 1e-4f);
  EXPECT_FLOAT_EQ(cone.radius, 400.0f);
  EXPECT_FLOAT_EQ(cone.rangeSq, 160000.0f);
  EXPECT_NEAR(cone.heading, std::numbers::pi_v<float> / 2.0f, 1e-5f);
  // The profile gives the full angle of 90 degrees; the sector keeps half of it, in radians.
  EXPECT_NEAR(cone.halfFov, 45.0f * kDegree, 1e-6f);
  EXPECT_EQ(cone.power, 0.0f) << "a plain wedge";
  EXPECT_EQ(cone.unit.Get(), &unit);
  EXPECT_EQ(cone.keyNumber, Actor::FindVision(eTag("cone"))->GetSerial());
  // The wedge: ahead within range and the half angle.
  EXPECT_TRUE(cone.Contains(Vec3(100, 500, 0)));
  // From the eye the point is 80 to the side and 100 ahead, about 39 degrees off the heading. The
  // next point is 120 to the side and 100 ahead, about 50 degrees, and the one beyond the range is
  // 401 away against a radius of 400.
  EXPECT_TRUE(cone.Contains(Vec3(180, 300, 0)));
  EXPECT_FALSE(cone.Contains(Vec3(220, 300, 0))) << "outside 45 degrees";
  EXPECT_FALSE(cone.Contains(Vec3(100, 100, 0))) << "behind";
  EXPECT_FALSE(cone.Contains(Vec3(100, 601, 0))) << "beyond the range";
  // These two questions go through the grid, not the wedge: the answer is that of the cell the
  // point falls in. The centre of the first cell is (100, 366.7), straight ahead of the eye, and
  // that of the second is (100, 33.3), straight behind.
  EXPECT_FALSE(Manager().IsPointFogged(Vec3(100, 380, 0)));
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(100, 60, 0)));
}

// h_fov of a half turn or more is a plain wedge even for a wide vision; a
// narrower wide vision has a curved front.
TEST_F(Fog, AConeOfAHalfTurnOrMoreIsAPlainWedgeEvenWhenWide) {
  Full();
  Unit(Vec3(100, 100, 0), 0.0f, "curved");
  Unit(Vec3(300, 300, 0), 0.0f, "round");
  Lay();
  ASSERT_EQ(Count(Visibility::eSectorFog::KindVisor), 2u);
  const Visibility::eSectorVisor& curved = Cone(0);
  const Visibility::eSectorVisor& round = Cone(1);
  EXPECT_FLOAT_EQ(curved.power, 2.0f);
  // curve = |r cos 45| / |r sin 45|^2
  const float r = 400.0f;
  const float s = std::sin(45.0f * kDegree);
  // The factor makes the front pass through the far corners of the cone. With r = 400 and 45
  // degrees both distances are 282.8, so the curve is 282.8 / 282.8^2, about 0.00354. At 80 to the
  // side the front is then 22.6 ahead of the eye, so a point 30 ahead is inside; at 100 to the
  // side it is 35.4 ahead, so a point 10 ahead is outside.
  EXPECT_NEAR(curved.curve, std::fabs(r * std::cos(45.0f * kDegree)) / (r * s * r * s), 1e-7f);
  EXPECT_TRUE(curved.Contains(Vec3(300, 100, 0)));
  EXPECT_TRUE(curved.Contains(Vec3(130, 180, 0))) << "69 degrees off: wider than a wedge near the eye";
  EXPECT_FALSE(curved.Contains(Vec3(110, 200, 0))) << "beside the curve";
  // The range still limits a curved cone: the point is 400 ahead and 50 to the side, about 403
  // from the eye.
  EXPECT_FALSE(curved.Contains(Vec3(500, 150, 0))) << "beyond the range";
  // At a half angle of 90 degrees the far corners are no longer ahead of the eye, since r cos is
  // zero there and negative beyond, so no curve opening forward could pass through them.
  EXPECT_EQ(round.power, 0.0f);
  EXPECT_TRUE(round.Contains(Vec3(300, 500, 0))) << "100 degrees off the heading";
  EXPECT_FALSE(round.Contains(Vec3(100, 300, 0))) << "straight behind";
}

// The cone's box holds every point the cone contains, whatever its
// heading, width and front (a brute-force sweep of random cones; the box of
// the apex and the far corners alone misses the sides of a turned cone).
TEST_F(Fog, AConesBoxHoldsEveryPointItContains) {
  // The fixed seed gives the same sequence of numbers in every run, so a cone that fails can be
  // met again.
  std::mt19937 random(7u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // The centres lie between 0 and 100 and the radii between 50 and 350, so each cone stays within
  // -350 to 450 on both axes. This bound is far larger and cannot be what limits the box.
  const Box2 everywhere(Vec2(-1e6f, -1e6f), Vec2(1e6f, 1e6f));
  for (int i = 0; i < 200; ++i) {
    Visibility::eSectorVisor cone;
    cone.centre = Vec3(unit(random) * 100.0f, unit(random) * 100.0f, 0.0f);
    cone.radius = 50.0f + unit(random) * 300.0f;
    cone.rangeSq = cone.radius * cone.radius;
    cone.heading = (unit(random) * 2.0f - 1.0f) * std::numbers::pi_v<float>;
    cone.halfFov = unit(random) * std::numbers::pi_v<float>;
    // Every fourth cone gets a boundary angle that random numbers would hardly ever hit: exactly a
    // quarter turn to each side when i is a multiple of 8, and exactly a half turn to each side,
    // the full circle, for the others.
    if (i % 4 == 0) cone.halfFov = (i % 8 == 0 ? 0.5f : 1.0f) * std::numbers::pi_v<float>;
    // Only a half angle below a quarter turn puts the far corners ahead of the eye, which the
    // curve needs. The plain wedge remains for the rest, with the default power.
    if (i % 4 == 1 && cone.halfFov < std::numbers::pi_v<float> / 2.0f) {
      // A curved front through the far corners, as a wide vision gives.
      cone.power = 1.5f + unit(random) * 3.0f;
      cone.curve = std::fabs(cone.radius * std::cos(cone.halfFov)) /
                   std::pow(std::fabs(cone.radius * std::sin(cone.halfFov)), cone.power);
    }
    const Box2 box = cone.GetBox(everywhere);
    for (int k = 0; k < 300; ++k) {
      // The points come from the square of side twice the radius round the eye, which encloses the
      // whole reach of the cone. Those outside the cone prove nothing about the box and are
      // skipped.
      const Vec3 p(cone.centre.x + (unit(random) * 2.0f - 1.0f) * cone.radius,
                   cone.centre.y + (unit(random) * 2.0f - 1.0f) * cone.radius, 0.0f);
      if (!cone.Contains(p)) continue;
      EXPECT_TRUE(p.x >= box.min.x - 1e-3f && p.x <= box.max.x + 1e-3f && p.y >= box.min.y - 1e-3f &&
                  p.y <= box.max.y + 1e-3f)
          << "cone " << i << " at " << cone.centre.x << "," << cone.centre.y << " r " << cone.radius << " heading "
          << cone.heading << " half " << cone.halfFov << " point " << p.x << "," << p.y << " box " << box.min.x << ","
          << box.min.y << " " << box.max.x << "," << box.max.y;
    }
  }
}

TEST_F(Fog, ASectorSmallerThanACellClearsNoCellYetTheSphereQuestionSeesThroughIt) {
  Visibility::FogCircleRadius().SetFloat(1.0f);  // 20 units, a third of a cell
  Unit(Vec3(200, 200, 0));
  Lay();
  ASSERT_EQ(Manager().GetSectors().size(), 1u);
  // The unit stands where four cells meet, so the nearest cell centres are about 47 units away,
  // well outside the circle of 20.
  EXPECT_EQ(SeenCells(), 0u);
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(200, 200, 0)));
  // The sphere question looks at the sectors themselves, not at the cells. The sphere is 5 units
  // from the unit, inside the circle; the next one is 60 away and, with its radius of 2, does not
  // touch it.
  EXPECT_FALSE(Visibility::IsSphereFogged(Vec3(205, 200, 0), 2.0f));
  EXPECT_TRUE(Visibility::IsSphereFogged(Vec3(260, 200, 0), 2.0f));
}

TEST_F(Fog, TheSphereQuestionIsFalseWhileTheSceneIsNotRunning) {
  Lay();
  // There is no unit and so no sector, and the sphere would be fogged if the scene were running,
  // as the last check shows. Only the state can make the answer false here.
  for (const int32_t state : {Scene::StateNone, Scene::StateLoading, Scene::StateDestroying}) {
    Scene::Record().state = state;
    EXPECT_FALSE(Visibility::IsSphereFogged(Vec3(200, 200, 0), 5.0f)) << state;
  }
  Scene::Record().state = Scene::StateRunning;
  EXPECT_TRUE(Visibility::IsSphereFogged(Vec3(200, 200, 0), 5.0f));
}

TEST_F(Fog, UpdatesComeAtMostEveryFifthOfASecond) {
  eActor& unit = Unit(Vec3(100, 100, 0));
  Lay();
  Manager().Tick();  // due at once after the set-up
  // The due time is the time of the update plus 200, here 10000 + 200.
  EXPECT_EQ(Manager().GetNextUpdate(), 10200);
  const Vec3 away(300, 300, 0);
  unit.SetPlacement(&away, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  struct eStep {
    int32_t time;
    bool moved;  // the grid shows the unit where it went
  };
  // 10199 is still too early and 10200 is already due, so the limit itself counts. The unit moved
  // before the first step, yet the grid keeps showing the old place until the update that comes
  // due.
  for (const eStep step : {eStep{10100, false}, eStep{10199, false}, eStep{10200, true}}) {
    Core::GetQuantControl().SetTime(step.time);
    Manager().Tick();
    EXPECT_EQ(Manager().IsPointFogged(Vec3(310, 310, 0)), !step.moved) << step.time;
    EXPECT_EQ(Manager().IsPointFogged(Vec3(100, 100, 0)), step.moved) << step.time;
  }
  EXPECT_EQ(Manager().GetNextUpdate(), 10400);
}

TEST_F(Fog, AZoneOpensOnceClosesOnceAndSetsTheFogZoneFlagInTheSameUpdate) {
  // Neither unit has a sensor and both belong to another player, which shows that the fog-zone
  // flag does not depend on an actor clearing fog.
  Unit(Vec3(100, 100, 0), 0.0f, "", 1);  // another player's: no sector, but a flag
  eActor& outside = Unit(Vec3(350, 350, 0), 0.0f, "", 1);
  eActor& inside = *actors_.front();
  Lay();
  const eBoundingCircle2 camp(Vec2(120, 120), 80.0f);
  const Helper::eRemapableId name("camp");
  Manager().SetZoneOpen(camp, name, true);
  Manager().SetZoneOpen(camp, name, true);
  // The second open under the same name adds nothing. The sector is there at once, but the grid
  // and the actors' flags follow only with the next update.
  EXPECT_EQ(Count(Visibility::eSectorFog::KindArea), 1u);
  EXPECT_FALSE(inside.HasActorState(eActor::StateInFogZone)) << "not before the update";
  Manager().Update();
  EXPECT_TRUE(inside.HasActorState(eActor::StateInFogZone));
  // The zone has a radius of 80 round (120, 120). The first unit is about 28 units from that
  // point, this one about 325.
  EXPECT_FALSE(outside.HasActorState(eActor::StateInFogZone));
  EXPECT_FALSE(Manager().IsPointFogged(Vec3(120, 120, 0)));
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(300, 300, 0)));
  // Another zone's close changes nothing; this one's takes the sector out.
  Manager().SetZoneOpen(camp, Helper::eRemapableId("other"), false);
  // A zone is found by its name: closing the same area under another name leaves the sector in
  // place.
  EXPECT_EQ(Count(Visibility::eSectorFog::KindArea), 1u);
  Manager().SetZoneOpen(camp, name, false);
  Manager().SetZoneOpen(camp, name, false);
  EXPECT_EQ(Count(Visibility::eSectorFog::KindArea), 0u);
  Manager().Update();
  EXPECT_FALSE(inside.HasActorState(eActor::StateInFogZone));
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(120, 120, 0)));
}

TEST_F(Fog, TheZonesSectorFollowsItsPolygonAndStaysOverUpdatesUntilDone) {
  Lay();
  eBoundingPolygon2 yard;
  const Vec2 points[4] = {{200, 200}, {390, 200}, {390, 390}, {200, 390}};
  yard.outline.Init(points, Vec2(295, 295));
  Manager().SetZoneOpen(yard, Helper::eRemapableId("yard"), true);
  Manager().Update();
  // An update makes the sectors of the units anew but must neither drop nor double those of the
  // zones, so two in a row still leave exactly one.
  Manager().Update();
  ASSERT_EQ(Manager().GetSectors().size(), 1u);
  const Visibility::eSectorFog& zone = *Manager().GetSectors()[0];
  EXPECT_NEAR(zone.centre.x, 295.0f, 1e-3f);
  // The square has sides of 190 round (295, 295), so its corners are 95 * sqrt(2), about 134.4,
  // from the centre. That distance is the radius of the sector.
  EXPECT_NEAR(zone.radius, std::sqrt(2.0f) * 95.0f, 0.5f);
  EXPECT_FALSE(Manager().IsPointFogged(Vec3(300, 300, 0)));
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(100, 300, 0)));
  Manager().Done();
  EXPECT_TRUE(Manager().GetSectors().empty());
}

// A wall stamped between the unit and the target hides the target from
// every cone; the target's own stamped volumes never hide it.
TEST_F(Fog, AnEntityIsFoggedBehindAStampedWallAndNeverByItsOwnVolumes) {
  Full();
  Unit(Vec3(50, 200, 0), 0.0f);
  Lay();
  tRef<eGameEntity> target(new eGameEntity(), kAdoptRef);
  target->SetState(eEntity::StatePrototype, false);
  const Vec3 at(300, 200, 0);
  target->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  // The target's own patch: cells round it 40 high, over its centre (20).
  stamps_.reserve(4);
  // The indices go far past the six columns of the fog grid: the patch is stamped into the height
  // grid that sight lines are tested against. The line from the eye at 15 to the centre at 20
  // stays well below 40, so the patch blocks it.
  Stamp(Rect(40, 26, 45, 31), static_cast<uint8_t>(Visibility::GetHeightmap().ToLevel(40.0f)));
  // This reference must outlive the stamping of the wall below. The room reserved before the first
  // stamp keeps that push_back from moving the elements.
  Visibility::eOccluder& own = stamps_.back();
  const Vec3 centre(300, 200, 20);
  // Only the sight test sees the target's own occluder as its own.
  const auto fogged = [&](Visibility::eOccluder* its) {
    // The lift lasts for the scope of the lambda: the question is answered while the occluder is
    // out, and the destructor puts it back before the caller goes on. With null nothing is lifted.
    const Visibility::eLift lifted(its);
    return Manager().IsEntityFogged(*target, centre);
  };
  EXPECT_TRUE(fogged(nullptr)) << "its own patch hides it when not lifted";
  EXPECT_FALSE(fogged(&own)) << "lifted: a clear line";
  // A wall halfway, higher than the eye and the target.
  Stamp(Rect(24, 24, 25, 33), static_cast<uint8_t>(Visibility::GetHeightmap().ToLevel(60.0f)));
  EXPECT_TRUE(fogged(&own));
  EXPECT_TRUE(own.IsApplied()) << "put back";
}

// The target of an entity is the top of its skeleton box, and the entity's
// own occluder is the one lifted.
TEST_F(Fog, TheEntityQuestionLiftsTheEntitysOwnOccluder) {
  Full();
  Unit(Vec3(50, 200, 0), 0.0f);
  Lay();
  tRef<eGameEntity> hut(new eGameEntity(), kAdoptRef);
  hut->SetState(eEntity::StatePrototype, false);
  hut->WorldMatrix().T = Vec3(300, 200, 20);
  Entity::eVolume* volume = hut->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("box")));
  volume->traceVolume = tRef<TraceVolume::eObject>(new TraceVolume::eBox(Vec3(28, 28, 40)), kAdoptRef);
  volume->flags = 0x0001 | 0x0008;
  Mat34 placement = Mat34::Identity;
  placement.T = Vec3(300, 200, 20);
  // The world placement and its inverse are both set by hand here and have to describe the same
  // pose, so both come from one matrix.
  volume->world = placement;
  ASSERT_TRUE(InvertMat34(volume->inverse, placement));
  hut->SetFlag(eGameEntity::FlagResting, true);
  Visibility::eOccluder* occluder = hut->CreateOccluder();
  ASSERT_NE(occluder, nullptr);
  (void)hut->UpdateOccluder(true);
  // The hut's own volume must really be stamped, or the clear line found below would say nothing
  // about lifting.
  ASSERT_TRUE(occluder->IsApplied());
  // The first form is given the target point and the second works it out from the entity. Both
  // have to lift the occluder and put it back, which the check after them confirms.
  EXPECT_FALSE(Visibility::IsEntityFogged(*hut, Vec3(300, 200, 20)));
  EXPECT_FALSE(Visibility::IsEntityFogged(*hut));
  EXPECT_TRUE(occluder->IsApplied());
  // Out of every cone, or with only circles, it is fogged.
  Visibility::FogSimple().SetBool(true);
  Manager().Update();
  EXPECT_TRUE(Visibility::IsEntityFogged(*hut));
}

TEST_F(Fog, ConesComeFromPoolsThatReuseTheirRecords) {
  Full();
  for (int i = 0; i < 5; ++i) Unit(Vec3(50.0f + 60.0f * static_cast<float>(i), 200, 0));
  Lay();
  const Visibility::eSectorPoolStats laid = Visibility::GetSectorPoolStats();
  // At least five rather than exactly five, since the statistics cover the cones of the whole
  // program, not just those of this manager.
  EXPECT_GE(laid.used, 5u);
  for (int i = 0; i < 10; ++i) Manager().Update();
  // Each update makes the five cones again, so an unchanged count shows that the old records went
  // back to the pool.
  const Visibility::eSectorPoolStats again = Visibility::GetSectorPoolStats();
  EXPECT_EQ(again.used, laid.used);
  EXPECT_EQ(again.pools, laid.pools) << "no pool grows while the count stays";
  // More than a pool holds opens a second one; freed records are reused.
  std::vector<std::unique_ptr<Visibility::eSectorVisor>> many;
  for (int i = 0; i < 1100; ++i) many.push_back(std::make_unique<Visibility::eSectorVisor>());
  EXPECT_GE(Visibility::GetSectorPoolStats().pools, 2u);
  const void* last = many.back().get();
  // The address is kept only for comparison and is never read through. Freeing one cone and making
  // another at once must give the same record back.
  many.pop_back();
  many.push_back(std::make_unique<Visibility::eSectorVisor>());
  EXPECT_EQ(many.back().get(), last) << "the latest freed record first";
  const size_t pools = Visibility::GetSectorPoolStats().pools;
  many.clear();
  EXPECT_EQ(Visibility::GetSectorPoolStats().used, laid.used);
  EXPECT_EQ(Visibility::GetSectorPoolStats().pools, pools) << "pools live for the program";
}

// --- The bound entries ------------------------------------------------------------------------

TEST_F(Fog, TheSceneTicksTheFogAndTheViewsAndEntitiesAskIt) {
  Unit(Vec3(100, 100, 0));
  Lay();
  Core::GetQuantControl().SetTime(20000);
  // 20000 is long past the due time, so the bound entry updates at once and the next update is due
  // 200 later.
  Scene::PerceptionCalls().updateSectorFog();
  EXPECT_EQ(Manager().GetNextUpdate(), 20200);
  EXPECT_FALSE(View::PerceptionCalls().isPointFogged(Vec3(100, 100, 0)));
  EXPECT_TRUE(View::PerceptionCalls().isPointFogged(Vec3(350, 350, 0)));
  EXPECT_FALSE(Entity::VisibilityCalls().isSphereFogged(Vec3(100, 100, 10), 5.0f));
  EXPECT_TRUE(Entity::VisibilityCalls().isSphereFogged(Vec3(350, 350, 10), 5.0f));
  Scene::FogOfWar::SetBase(0);
  EXPECT_FALSE(Entity::VisibilityCalls().isFogOfWarOn());
  Scene::FogOfWar::SetBase(1);
  EXPECT_TRUE(Entity::VisibilityCalls().isFogOfWarOn());
  // Outside play (the map editor) the fog hides nothing.
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.playing = false;
    return true;
  });
  EXPECT_FALSE(Entity::VisibilityCalls().isFogOfWarOn());
  // The same point was fogged a few lines above while the probe reported play, so the probe alone
  // changes the answer.
  EXPECT_FALSE(View::PerceptionCalls().isPointFogged(Vec3(350, 350, 0)));
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.playing = true;
    return true;
  });
  // The actors' occluder sphere question is the fog's.
  eActor& near = Unit(Vec3(110, 100, 0), 0.0f, "", 1);
  eActor& far = Unit(Vec3(350, 350, 0), 0.0f, "", 1);
  EXPECT_FALSE(Actor::SensorCalls().isHiddenByOccluder(&near));
  EXPECT_TRUE(Actor::SensorCalls().isHiddenByOccluder(&far));
}

TEST_F(Fog, TheFogInZoneCommandsEntryOpensAndClosesTheZonesSector) {
  Lay();
  const eBoundingCircle2 camp(Vec2(120, 120), 80.0f);
  // The zone goes in and out through the entry that the mission commands call, not through the
  // manager, yet the effect is read from the manager: both have to reach the same sectors.
  Helper::VisibilityCalls().setZoneOpen(camp, Helper::eRemapableId("camp"), true);
  Manager().Update();
  EXPECT_EQ(Count(Visibility::eSectorFog::KindArea), 1u);
  EXPECT_FALSE(Manager().IsPointFogged(Vec3(120, 120, 0)));
  Helper::VisibilityCalls().setZoneOpen(camp, Helper::eRemapableId("camp"), false);
  Manager().Update();
  EXPECT_EQ(Count(Visibility::eSectorFog::KindArea), 0u);
  EXPECT_TRUE(Manager().IsPointFogged(Vec3(120, 120, 0)));
}

// The condition word "fogged" over the bound entries: behind a stamped
// wall from every cone, and not in a cone's clear sight, the entity's own
// stamped volumes never hiding it.
TEST_F(Fog, TheConditionFoggedIsTrueBehindAWallFromEveryConeAndFalseInClearSight) {
  Full();
  // In this state the sphere question answers false, so a true result of the condition can only
  // come from the sight test of the cones.
  Scene::Record().state = Scene::StateLoading;  // the sphere question stays out of it
  Unit(Vec3(50, 200, 0), 0.0f);
  // From here the hut is 250 along x and -100 along y, about 22 degrees below the x axis and 269
  // units away. The heading of -20 degrees puts it almost in the middle of this second cone.
  Unit(Vec3(50, 300, 0), -20.0f);
  Lay();
  ASSERT_EQ(Count(Visibility::eSectorFog::KindVisor), 2u);
  tRef<eGameEntity> hut(new eGameEntity(), kAdoptRef);
  hut->SetState(eEntity::StatePrototype, false);
  hut->WorldMatrix().T = Vec3(300, 200, 20);
  Entity::eVolume* volume = hut->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("box")));
  volume->traceVolume = tRef<TraceVolume::eObject>(new TraceVolume::eBox(Vec3(28, 28, 40)), kAdoptRef);
  volume->flags = 0x0001 | 0x0008;
  Mat34 placement = Mat34::Identity;
  placement.T = Vec3(300, 200, 20);
  volume->world = placement;
  ASSERT_TRUE(InvertMat34(volume->inverse, placement));
  hut->SetFlag(eGameEntity::FlagResting, true);
  ASSERT_NE(hut->CreateOccluder(), nullptr);
  (void)hut->UpdateOccluder(true);

  IoTests::eTextReader reader("fogged");
  const std::unique_ptr<Interaction::eCondition> fogged = Interaction::FindCondition(*reader);
  reader->Close();
  ASSERT_TRUE(fogged);
  // The same info serves both checks, so the wall stamped in between is the only thing that can
  // change the answer.
  const Interaction::eInfo info(hut.Get());
  EXPECT_FALSE(fogged->Check(info)) << "both cones see it over the open ground";
  // A wall before the hut, across both lines of sight.
  stamps_.reserve(2);
  // The two sight lines start 100 units apart in y and meet at the hut, so this wall is longer
  // than the one that blocks a single cone. One open line would be enough to make the condition
  // false.
  Stamp(Rect(30, 20, 31, 48), static_cast<uint8_t>(Visibility::GetHeightmap().ToLevel(80.0f)));
  EXPECT_TRUE(fogged->Check(info));
  // The condition lifts the hut's own occluder for its sight test, and it has to be in place again
  // afterwards.
  EXPECT_TRUE(hut->GetOccluder()->IsApplied());
}

TEST_F(Fog, TheStandInReportNoLongerListsTheFogsEntries) {
  // The texts of six service tables are joined, so a name is looked for in all of them at once,
  // whichever table its entry belongs to.
  const std::string report =
      Core::DescribeStandIns(Scene::PerceptionCalls()) + Core::DescribeStandIns(View::PerceptionCalls()) +
      Core::DescribeStandIns(Entity::VisibilityCalls()) + Core::DescribeStandIns(Rules::PerceptionCalls()) +
      Core::DescribeStandIns(Helper::VisibilityCalls()) + Core::DescribeStandIns(Actor::SensorCalls());
  for (const char* name : {"Visibility::UpdateSectorFog", "Visibility::IsPointFogged", "Visibility::IsSphereFogged",
                           "Visibility::IsFogOfWarOn", "Visibility::IsPointUnseen",
                           "Visibility::eFogManager::SetZoneOpen", "Visibility::IsSphereClear"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

}  // namespace

}  // namespace FogTests
