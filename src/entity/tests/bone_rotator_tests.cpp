/*
 * Drives the bone_rotator extender, which spins listed bones at a fixed speed and turns one bone
 * to follow a moving target, either round a circle or along waypoints. Entities are parsed from
 * text and get one extender event per quant, while a watch is started through the registered
 * function object, as a mission would do it. The global quant step sets how much game time an
 * event stands for, so tests choose it before they count quants. Waypoints and actor state come
 * from bound calls that refer to test objects and are unbound when those go away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "dda/function.h"
#include "entity/class_registry.h"
#include "entity/extenders/bone_rotator.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Entity::eBoneRotatorExtender;
using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// Adds the actor kind to a plain game entity, so that the rotator asks the actor calls whether it
// is active or aiming.
class eRotatorTestActor : public eGameEntity {
 public:
  eRotatorTestActor() { SetKind(KindGameEntity | KindActor); }
};
// kAdoptRef hands the reference of the new object to the tRef instead of adding another one.
tRef<eEntity> CreateRotatorTestActor() { return tRef<eEntity>(new eRotatorTestActor(), kAdoptRef); }
// Registers the class under the name that descriptions use, so ParseGameEntity can build it from
// "{rotator_test_actor ...}".
const Entity::eClassRegistration g_rotatorTestActorClass("rotator_test_actor", &CreateRotatorTestActor);

// A model with a fan, a light on a post and a plain bone, the fan spinning
// and the light watching.
const char* const kRotatorBody =
    R"({Skeleton {Bone revolute "fan"} {Bone "post" {Position 0 0 5} {Bone revolute "light"}} {Bone "plain"}}
 {Extender "bone_rotator" {watchBone "Light"} {rotated {"FAN" {speed 10}} {"plain" {speed 10}}}})";

// The entity must carry a bone_rotator extender, because the result of the search is dereferenced
// without a check.
eBoneRotatorExtender& RotatorOf(eGameEntity& entity) {
  return *dynamic_cast<eBoneRotatorExtender*>(entity.FindExtender(eTag("bone_rotator")));
}

// Compares exactly on purpose: the tests use it to see whether a target was replaced, and a
// tolerance could hide a small move.
bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float Angle(eRevoluteBone* bone) { return bone->GetValue(); }

// The signed difference of two angles, into -pi..pi.
float AngleBetween(float a, float b) { return std::remainder(a - b, 2.0f * kPi); }

// One call is one quant, whose length is whatever step the quant control holds at the time.
void Quant(eGameEntity& entity) { entity.SendExtenderEvent(Entity::eExtender::EventQuant); }

// A waypoint table for the mission's calls: positions and the next name.
class eWaypoints {
 public:
  // The rotator treats a waypoint as an opaque pointer that it passes back to these calls, so a
  // pointer to a table entry can stand for one. An unknown name gives null.
  eWaypoints() {
    Entity::eMissionCalls& mission = Entity::MissionCalls();
    mission.findWaypoint.Bind([this](const eTag& name) -> const Helper::eWaypoint* {
      const auto found = points.find(name.GetText());
      return found == points.end() ? nullptr : reinterpret_cast<const Helper::eWaypoint*>(&found->second);
    });
    mission.getWaypointPosition.Bind(
        [](const Helper::eWaypoint* waypoint) { return reinterpret_cast<const eEntry*>(waypoint)->position; });
    mission.chooseNextWaypoint.Bind([](const Helper::eWaypoint* waypoint, const Helper::eWaypoint* previous) {
      // The watcher asks for the next waypoint without saying where it came from, and this holds
      // it to that.
      EXPECT_EQ(previous, nullptr);
      return eTag(reinterpret_cast<const eEntry*>(waypoint)->next);
    });
  }
  // The bound findWaypoint keeps a pointer to this object, so the calls must be unbound before it
  // is gone. Copying is disabled for the same reason: a copy would have its own table, but its
  // destructor would unbind the calls.
  ~eWaypoints() {
    for (const Core::eServiceBase* service : Entity::MissionCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
  eWaypoints(const eWaypoints&) = delete;
  eWaypoints& operator=(const eWaypoints&) = delete;

  struct eEntry {
    Vec3 position;
    std::string next;
  };
  // A std::map leaves its entries where they are when others are added, so pointers handed out as
  // waypoints stay valid.
  std::map<std::string, eEntry> points;
};

class BoneRotator : public testing::Test {
 protected:
  // A quant is a tenth of a second here, which the counts of quants in the tests below rely on.
  void SetUp() override { Core::GetQuantControl().SetQuantStep(100); }
  // A test may bind these calls to its own local variables, which no longer exist when the next
  // test runs.
  void TearDown() override {
    for (Core::eServiceBase* service : {static_cast<Core::eServiceBase*>(&Entity::ActorCalls().isActive),
                                        static_cast<Core::eServiceBase*>(&Entity::ActorCalls().isAiming)}) {
      service->Unbind();
    }
  }

  // A spawned copy of the description, its bones resolved.
  tRef<eGameEntity> Spawned(const std::string& body = kRotatorBody) {
    // The prototype is kept in the fixture because saving compares an entity with it.
    prototype_ = ParseGameEntity("{game_entity " + body + "}");
    tRef<eGameEntity> entity = GameCopyOf(*prototype_);
    entity->Spawn();
    return entity;
  }

  // Runs the registered function object, as mission commands do.
  static void Watch(eGameEntity& entity, int32_t mode, float radius, const std::string& waypoint) {
    // Goes through the function registry, so the registered name and its factory are tested along
    // with the watch itself.
    const DDA::eFunctionNode* node = DDA::FindFunction("bone_rotator/Watch");
    ASSERT_NE(node, nullptr);
    std::unique_ptr<DDA::eFunction> function(node->factory(*node));
    auto& watch = static_cast<Entity::eFunctionWatch&>(*function);
    watch.mode = mode;
    watch.radius = radius;
    watch.waypoint = waypoint;
    EXPECT_TRUE(DDA::ExecuteFunction(entity, function.get()));
  }

  // The watcher's targets, one per new target, while it watches (at most
  // `quants` quants).
  static std::vector<Vec3> Targets(eGameEntity& entity, int quants) {
    eBoneRotatorExtender::eItemWatcher& watcher = RotatorOf(entity).GetWatcher();
    std::vector<Vec3> targets;
    // A stopped watcher has counter -1 and a running one counts from 0, so -2 matches neither and
    // the first target is recorded.
    int32_t counter = -2;
    for (int i = 0; i < quants && watcher.active; ++i) {
      // New targets are told by the counter and not by position, so ten targets on the same
      // waypoint count as ten.
      if (watcher.counter != counter) targets.push_back(watcher.target);
      counter = watcher.counter;
      Quant(entity);
    }
    return targets;
  }

  const CoreTests::eQuantControlState quantState_;
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  tRef<eGameEntity> prototype_;
};

TEST_F(BoneRotator, ARotatedBoneTurnsItsSpeedInDegreesPerSecondOfGameTimeAtAnyQuantLength) {
  for (int32_t step : {10, 40, 100, 250}) {
    Core::GetQuantControl().SetQuantStep(step);
    const tRef<eGameEntity> entity = Spawned();
    eBoneRotatorExtender& rotator = RotatorOf(*entity);
    ASSERT_EQ(rotator.GetRotated().size(), 2u);
    eBoneRotatorExtender::eItemRotated& fan = *rotator.GetRotated()[0];
    EXPECT_EQ(fan.GetName(), "fan");
    ASSERT_NE(fan.bone, nullptr);
    EXPECT_EQ(rotator.GetRotated()[1]->bone, nullptr);  // not revolute: it does nothing
    // The four steps divide 1000 evenly, so this loop is exactly one second: 100 quants of 10, or
    // 4 of 250. At 10 degrees a second the fan stands at 10 degrees.
    for (int i = 0; i < 1000 / step; ++i) Quant(*entity);
    EXPECT_NEAR(Angle(fan.bone), 10.0f * kDegree, 1e-4f) << step;
    // Past half a turn the angle comes round from the other side.
    for (int i = 0; i < 18000 / step; ++i) Quant(*entity);
    // Another 18 seconds add 180 degrees. The sum of 190 is kept as 190 - 360 = -170.
    EXPECT_NEAR(Angle(fan.bone), -170.0f * kDegree, 1e-3f) << step;
    fan.active = false;
    Quant(*entity);
    EXPECT_NEAR(Angle(fan.bone), -170.0f * kDegree, 1e-3f) << step;
  }
}

TEST_F(BoneRotator, AnActorThatIsNotActiveOrWhoseWeaponAimsTurnsNothing) {
  bool active = true;
  bool aiming = false;
  Entity::ActorCalls().isActive.Bind([&active](const eGameEntity*) { return active; });
  Entity::ActorCalls().isAiming.Bind([&aiming](const eGameEntity*) { return aiming; });
  const tRef<eGameEntity> actor = ParseGameEntity(std::string("{rotator_test_actor ") + kRotatorBody + "}");
  // The actor is used as parsed, without a spawned copy. The bones of the rotated item and the
  // watcher are read after this refresh.
  actor->SendExtenderEvent(Entity::eExtender::EventRefresh);
  eBoneRotatorExtender& rotator = RotatorOf(*actor);
  Watch(*actor, eBoneRotatorExtender::WatchRadius, 5.0f, "");
  ASSERT_TRUE(rotator.GetWatcher().active);
  eRevoluteBone* fan = rotator.GetRotated()[0]->bone;
  eRevoluteBone* light = rotator.GetWatcher().bone;
  const struct {
    bool active, aiming, turns;
  } cases[] = {{false, false, false}, {true, true, false}, {false, true, false}, {true, false, true}};
  // The one case that turns comes last. Until then the light stays at angle 0, which the check on
  // the watcher depends on.
  for (const auto& c : cases) {
    active = c.active;
    aiming = c.aiming;
    const float fanBefore = Angle(fan);
    const Vec3 target = rotator.GetWatcher().target;
    for (int i = 0; i < 5; ++i) Quant(*actor);
    EXPECT_EQ(Angle(fan) != fanBefore, c.turns) << c.active << c.aiming;
    // The watcher counts as moving if it took a new target or turned its bone, since within five
    // quants it may have done just one of them.
    EXPECT_EQ(!Same(rotator.GetWatcher().target, target) || Angle(light) != 0.0f, c.turns) << c.active << c.aiming;
  }
}

TEST_F(BoneRotator, WatchingARadiusSweepsACircleOf32TargetsMovingOnOnlyWhenTheJointArrived) {
  scene_.height = 7.0f;
  const tRef<eGameEntity> entity = Spawned();
  const Vec3 at(30.0f, 40.0f, 0.0f);
  entity->MoveTo(&at, nullptr);
  eBoneRotatorExtender& rotator = RotatorOf(*entity);
  eBoneRotatorExtender::eItemWatcher& watcher = rotator.GetWatcher();
  Watch(*entity, eBoneRotatorExtender::WatchRadius, 5.0f, "");
  ASSERT_TRUE(watcher.active);
  ASSERT_NE(watcher.bone, nullptr);
  // The radius is given in metres and kept in units, 20 to the metre: 5 becomes 100.
  EXPECT_FLOAT_EQ(watcher.radius, 100.0f);

  // The default joint turns 30 degrees a second: 3 a quant.
  const float perQuant = 3.0f * kDegree;
  std::vector<int32_t> counters;
  Vec3 target = watcher.target;
  for (int i = 0; i < 200; ++i) {
    counters.push_back(watcher.counter);
    const float before = Angle(watcher.bone);
    Quant(*entity);
    if (Same(watcher.target, target)) continue;
    // The joint stood within a quant's turn of the old target.
    const Vec3 to = Difference(target, at);
    EXPECT_LE(std::fabs(AngleBetween(std::atan2(to.y, to.x), before)), perQuant + 1e-4f) << i;
    target = watcher.target;
    const Vec3 offset = Difference(target, at);
    EXPECT_NEAR(std::hypot(offset.x, offset.y), 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(target.z, 7.0f);  // the ground under the root
    // Target number n lies at n * 360 / 32 degrees, which is 11.25 degrees from one to the next.
    // At 3 degrees a quant that takes 3.75 quants on average.
    EXPECT_NEAR(AngleBetween(std::atan2(offset.y, offset.x), watcher.counter * 2.0f * kPi / 32.0f), 0.0f, 1e-4f);
  }
  // Each of the 32 targets took three or four quants, then the circle began
  // again.
  EXPECT_EQ(counters[0], 0);
  int32_t seen = 0;
  for (size_t i = 1; i < counters.size(); ++i) {
    if (counters[i] == counters[i - 1]) continue;
    EXPECT_EQ(counters[i], (counters[i - 1] + 1) % 32) << i;
    ++seen;
  }
  // More than 32 changes prove that the circle was begun again. 200 quants at about 3.75 each give
  // some 53 changes, and a target that takes at least three quants cannot give more than 66.
  EXPECT_GT(seen, 40);
  EXPECT_LT(seen, 200 / 3 + 1);

  Watch(*entity, eBoneRotatorExtender::WatchStop, 0.0f, "");
  EXPECT_FALSE(watcher.active);
  // Stopping also resets the counter to -1, so a later watch starts from its first target.
  EXPECT_EQ(watcher.counter, -1);
  // A radius of nothing watches nothing.
  Watch(*entity, eBoneRotatorExtender::WatchRadius, 0.0f, "");
  EXPECT_FALSE(watcher.active);
}

TEST_F(BoneRotator, AWaypointPathIsWalkedATenthOfALegATimeAndEndsWhereNoNextWaypointIs) {
  eWaypoints waypoints;
  waypoints.points = {{"a", {Vec3(100, 0, 0), "b"}}, {"b", {Vec3(100, 200, 0), ""}}, {"c", {Vec3(0, 50, 0), ""}}};
  const tRef<eGameEntity> entity = Spawned();
  eBoneRotatorExtender::eItemWatcher& watcher = RotatorOf(*entity).GetWatcher();

  Watch(*entity, eBoneRotatorExtender::WatchWaypoint, 0.0f, "a");
  ASSERT_TRUE(watcher.active);
  // The limit of 500 quants is there to end the loop if the path does not; the active check
  // afterwards tells the two apart.
  std::vector<Vec3> targets = Targets(*entity, 500);
  ASSERT_EQ(targets.size(), 10u);
  for (size_t k = 0; k < targets.size(); ++k) {
    EXPECT_NEAR(targets[k].x, 100.0f, 1e-3f) << k;
    // The leg from "a" to "b" is 200 units long, so a tenth is 20. The ten targets run from y = 0
    // to y = 180.
    EXPECT_NEAR(targets[k].y, 20.0f * static_cast<float>(k), 1e-3f) << k;
  }
  // The path ends before the second waypoint is aimed at.
  EXPECT_FALSE(watcher.active);
  EXPECT_EQ(watcher.counter, -1);
  EXPECT_TRUE(watcher.waypoint.IsEmpty());

  // A single waypoint is held for ten targets.
  Watch(*entity, eBoneRotatorExtender::WatchWaypoint, 0.0f, "c");
  targets = Targets(*entity, 500);
  ASSERT_EQ(targets.size(), 10u);
  for (const Vec3& target : targets) EXPECT_TRUE(Same(target, Vec3(0, 50, 0)));
  EXPECT_FALSE(watcher.active);

  // A name that is not in the table leaves the watcher inactive rather than aiming at nothing.
  Watch(*entity, eBoneRotatorExtender::WatchWaypoint, 0.0f, "nowhere");
  EXPECT_FALSE(watcher.active);
}

TEST_F(BoneRotator, ItemsAndTheWatchBoneAreSavedCopiedAndReadBack) {
  const tRef<eGameEntity> entity = Spawned();
  // The watch bone and the item names are written even though nothing differs from the prototype.
  // They come out in lower case, although the description says "Light" and "FAN".
  const std::string same = WrittenGame(*entity, *prototype_);
  EXPECT_NE(same.find("{watchBone light}"), std::string::npos) << same;
  EXPECT_NE(same.find("\"fan\""), std::string::npos) << same;

  eBoneRotatorExtender& rotator = RotatorOf(*entity);
  rotator.GetRotated()[0]->speed = 45.0f;
  rotator.GetRotated()[0]->active = false;
  const std::string changed = WrittenGame(*entity, *prototype_);
  const tRef<eGameEntity> again = GameCopyOf(*prototype_, changed);
  // Reading back restores the name of the watch bone; the pointer to the bone is checked after
  // spawning.
  again->Spawn();
  eBoneRotatorExtender& read = RotatorOf(*again);
  ASSERT_EQ(read.GetRotated().size(), 2u);
  EXPECT_EQ(read.GetRotated()[0]->speed, 45.0f);
  EXPECT_FALSE(read.GetRotated()[0]->active);
  EXPECT_EQ(read.GetWatcher().boneName.GetText(), "light");
  EXPECT_NE(read.GetWatcher().bone, nullptr);
  // Writing the copy gives the same text again, which shows that nothing was lost or added on the
  // way.
  EXPECT_EQ(WrittenGame(*again, *prototype_), changed);

  // Without a watch bone nothing of it is written.
  read.GetWatcher().boneName = eTag();
  EXPECT_EQ(WrittenGame(*again, *prototype_).find("watchBone"), std::string::npos);
}

TEST_F(BoneRotator, AStoredWatchCallReadsItsModeByNameAndOnlyTheArgumentsOfItsMode) {
  const tRef<eGameEntity> entity = Spawned();
  DDA::eFunctionHolder holder;
  // The name is found although the other tests spell it "Watch", and the mode is stored as a word
  // instead of its number.
  IoTests::eTextReader reader(R"("bone_rotator/watch" {mode radius} {radius 2.5})");
  DDA::UnpackFunction(*reader, holder);
  reader->Close();
  auto* watch = dynamic_cast<Entity::eFunctionWatch*>(holder.get());
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->mode, eBoneRotatorExtender::WatchRadius);
  EXPECT_TRUE(DDA::ExecuteFunction(*entity, watch));
  // 2.5 metres at 20 units each make 50.
  EXPECT_FLOAT_EQ(RotatorOf(*entity).GetWatcher().radius, 50.0f);
  EXPECT_TRUE(RotatorOf(*entity).GetWatcher().active);

  const std::string written = IoTests::Written([&](eSDLWriter& writer) { DDA::PackFunction(writer, watch); });
  EXPECT_NE(written.find("{mode radius}"), std::string::npos) << written;
  // A radius watch has no use for a waypoint, so that argument is left out of the written text.
  EXPECT_EQ(written.find("waypoint"), std::string::npos) << written;
  // The same function object is run again with another mode. Its radius is still 2.5, but stopping
  // ignores it.
  watch->mode = eBoneRotatorExtender::WatchStop;
  EXPECT_TRUE(DDA::ExecuteFunction(*entity, watch));
  EXPECT_FALSE(RotatorOf(*entity).GetWatcher().active);
}

}  // namespace
