// Aimers bend the actor's turret chain towards the target: near targets by
// the point itself, far ones by the kind's direction; they hold the aim
// unsettled for the relaxation time, average the sight's motion, answer
// whether a shot would hit, and give up a chain still claimed when they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/random.h"
#include "core/unit_constants.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "geometry/spatial_storage.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/aimer.h"
#include "items/weapons/aimer_kinds.h"
#include "items/weapons/stuff_special.h"
#include "items/weapons/weapon_place.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/players.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"

namespace {

using Actor::eWeapon;
using Actor::Weapon::eAimer;

class Aimer : public ItemsTests::WeaponsTest {
 protected:
  eWeapon& Gun(eGameEntity& actor) { return *WeaponryOf(actor).GetCurrentWeapon(); }
  static float TurretAngle(eGameEntity& actor) {
    auto* turret = dynamic_cast<eRevoluteBone*>(actor.GetSkeleton()->FindBone(eTag("turret")));
    return turret ? turret->GetValue() : -99.0f;
  }
};

TEST_F(Aimer, NearTargetsAreAimedAtThePointFarOnesByTheSolvedDirection) {
  struct eCase {
    const char* place;
    float distance;  // horizontally from the sight
    bool close;
    int32_t iterations;
  };
  const eCase cases[] = {
      {R"({Place "gun" {Weapon "carbine"}})", 70.0f, true, 1},
      {R"({Place "gun" {Weapon "carbine"}})", 90.0f, false, 2},
      {R"({Place "gun" {SequentialAim 0} {Weapon "carbine"}})", 90.0f, false, 1},
      // Only bullet and flame weapons aim at the point.
      {R"({Place "gun" {Weapon "bombs"}})", 70.0f, false, 2},
  };
  for (const eCase& c : cases) {
    tRef<eGameEntity> actor = MakeArmed(c.place);
    eWeapon& gun = Gun(*actor);
    ASSERT_TRUE(gun.IsReadyToAim()) << c.place;
    // To the side: the turret turns a quarter.
    gun.Fire(PointAt(Vec3(0.0f, 5.0f + c.distance, 10.0f)), eWeapon::ModeSingle, eWeapon::SourceOrder);
    RunQuants(*actor, 1);
    eAimer& aimer = *gun.GetAimer();
    EXPECT_EQ(aimer.WasCloseMode(), c.close) << c.place << " " << c.distance;
    EXPECT_EQ(aimer.GetLastIterations(), c.iterations) << c.place << " " << c.distance;
    EXPECT_NEAR(TurretAngle(*actor), 1.5707964f, 0.2f) << c.place << " " << c.distance;
  }
}

TEST_F(Aimer, WhileTheChassisTurnsForTheWeaponTheChainAimsAsIfTheActorFacedTheTarget) {
  struct eCase {
    bool turning;
    float turret;  // radians
    int32_t state;
  };
  // The target lies a quarter turn to the left of the actor, which faces x.
  const eCase cases[] = {
      {false, 1.5707964f, eAimer::StateAimed},
      // The chain keeps ahead, and the aim is not reported before the turn.
      {true, 0.0f, eAimer::StateAiming},
  };
  for (const eCase& c : cases) {
    Actor::Weapon::ActorCalls().isChassisTurningFor.Bind(
        [&c](const eGameEntity*, const eWeapon*) { return c.turning; });
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    eWeapon& gun = Gun(*actor);
    gun.Aim(PointAt(Vec3(0.0f, 1000.0f, 10.0f)));
    RunQuants(*actor, 3);
    EXPECT_NEAR(TurretAngle(*actor), c.turret, 0.05f) << c.turning;
    EXPECT_EQ(gun.GetAimer()->GetState(), c.state) << c.turning;
  }
  Actor::Weapon::ActorCalls().isChassisTurningFor.Unbind();
}

TEST(AimerTurn, ThePointTurnsAboutTheActorByWhatTheActorHasStillToTurn) {
  struct eCase {
    Vec3 point;
    Vec3 forward;
    Vec3 turned;
  };
  const Vec3 at(100.0f, 50.0f, 0.0f);
  const eCase cases[] = {
      {Vec3(100, 150, 7), Vec3(1, 0, 0), Vec3(200, 50, 7)},  // a quarter turn left
      {Vec3(100, -50, 7), Vec3(1, 0, 0), Vec3(200, 50, 7)},  // a quarter turn right
      {Vec3(0, 50, 7), Vec3(0, 1, 0), Vec3(100, 150, 7)},    // facing y, the point on its left
      {Vec3(200, 50, 7), Vec3(1, 0, 0), Vec3(200, 50, 7)},   // already faced
  };
  for (const eCase& c : cases) {
    const Vec3 turned = Actor::Weapon::TurnAsIfFacing(c.point, at, c.forward);
    EXPECT_NEAR(turned.x, c.turned.x, 1e-3f);
    EXPECT_NEAR(turned.y, c.turned.y, 1e-3f);
    EXPECT_EQ(turned.z, c.turned.z);
  }
}

TEST_F(Aimer, TheAimSettlesOnlyTheRelaxationTimeAfterTheLastLargeError) {
  // The turret turns 45 degrees a quant: a quarter turn takes two.
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "relaxed"}})", "", "{Speed2 450}");
  eWeapon& gun = Gun(*actor);
  gun.Aim(PointAt(Vec3(0.0f, 1000.0f, 10.0f)));
  std::vector<int32_t> states;
  std::vector<int32_t> times;
  for (int i = 0; i < 14; ++i) {
    times.push_back(Core::GetTime());
    RunQuants(*actor, 1);
    states.push_back(gun.GetAimer()->GetState());
  }
  // The first quant still misses (from 1000 ms on): aimed from 2000 ms.
  for (size_t i = 0; i < states.size(); ++i) {
    const int32_t expected = times[i] < 2000 ? eAimer::StateAiming : eAimer::StateAimed;
    EXPECT_EQ(states[i], expected) << "at " << times[i];
  }
  EXPECT_EQ(states[1], eAimer::StateAiming);
  EXPECT_TRUE(std::fabs(TurretAngle(*actor) - 1.5707964f) < 0.01f);
}

// The error a quant reports is the one of the pose the chain stepped to:
// a turret still on its way keeps aiming, one that arrived is aimed.
TEST_F(Aimer, TheErrorIsTheSteppedPosesWhetherTheTurretArrivedOrNot) {
  struct eCase {
    const char* speed;
    int32_t state;
  };
  const eCase cases[] = {
      {"{Speed2 450}", eAimer::StateAimed},   // a quarter turn in two quants
      {"{Speed2 45}", eAimer::StateAiming},  // a tenth of the way each quant
  };
  for (const eCase& c : cases) {
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})", "", c.speed);
    eWeapon& gun = Gun(*actor);
    gun.Aim(PointAt(Vec3(0.0f, 1000.0f, 10.0f)));
    RunQuants(*actor, 4);
    EXPECT_EQ(gun.GetAimer()->GetState(), c.state) << c.speed;
  }
}

TEST_F(Aimer, TheMotionOfAStandingSightAveragesToNothingAfterHalfASecond) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eWeapon& gun = Gun(*actor);
  // Carried along x at 0.1 units per ms for a second, then standing: the
  // sight follows its entity a quant later.
  for (int i = 0; i < 10; ++i) {
    actor->WorldMatrix().T.x += 10.0f;
    actor->NotifyTransform();
    RunQuants(*actor, 1);
  }
  EXPECT_NEAR(gun.GetAimer()->GetVelocity().x, 0.1f, 0.001f);
  RunQuants(*actor, 3);
  EXPECT_GT(gun.GetAimer()->GetVelocity().x, 0.0f);
  RunQuants(*actor, 4);
  EXPECT_EQ(gun.GetAimer()->GetVelocity().x, 0.0f);
  EXPECT_EQ(gun.GetAimer()->GetVelocity().y, 0.0f);
  EXPECT_EQ(gun.GetAimer()->GetVelocity().z, 0.0f);
}

// Two updates in one millisecond (a paused scene stepped, a weapon updated
// twice): the motion between them is not lost, nor do samples pile up.
TEST_F(Aimer, MotionWithinOneMillisecondCountsWithTheNextSample) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eAimer& aimer = *Gun(*actor).GetAimer();
  aimer.TrackMotion();
  actor->WorldMatrix().T.x += 10.0f;
  actor->NotifyTransform();
  for (int i = 0; i < 1000; ++i) aimer.TrackMotion();
  Core::GetQuantControl().SetTime(Core::GetTime() + 100);
  aimer.TrackMotion();
  // Half way up the trapezoid from 0 to 0.1 units per ms.
  EXPECT_NEAR(aimer.GetVelocity().x, 0.05f, 1e-6f);
}

// Whether an angle is below a limit, from its cosine, answers as the arc
// cosine does: cosines across the whole range and dense about the limit's
// own (thousands of floats either side), the ends, NaN; limits of every
// kind in turn (the bounds kept for one must not answer for the next);
// the inline answer as well, with bounds of its own.
TEST(AimerTolerance, ACosineAnswersAsItsArcCosineDoes) {
  const float limits[] = {0.0349066f, 0.0872665f, 1.0f,      1.5707964f, 0.0001f, 0.000100001f, 0.00009f, 3.1414927f,
                          3.1416f,    3.0f,       0.0f,      -0.0f,      -1.0f,   1e-30f,       INFINITY, NAN,
                          0.5f,       2.5f,       0.0349066f};
  std::mt19937 random(17);
  std::uniform_real_distribution<float> anywhere(-1.0f, 1.0f);
  Actor::Weapon::eAngleBounds bounds;
  Actor::Weapon::eAngleBounds inlineBounds;
  for (const float limit : limits) {
    std::vector<float> cosines = {1.0f, -1.0f, 0.0f, -0.0f, NAN};
    for (int i = 0; i < 2000; ++i) cosines.push_back(anywhere(random));
    float near = std::cos(limit);
    for (int i = 0; i < 3000; ++i) near = std::nextafter(near, 2.0f);
    for (int i = 0; i < 6000 && near > -1.0f; ++i) {
      cosines.push_back(near);
      near = std::nextafter(near, -2.0f);
    }
    for (const float cosine : cosines) {
      if (std::isfinite(cosine) && (cosine > 1.0f || cosine < -1.0f)) continue;
      ASSERT_EQ(Actor::Weapon::AngleBelow(cosine, limit, bounds), std::acos(cosine) < limit)
          << "cosine " << cosine << " limit " << limit;
      ASSERT_EQ(Actor::Weapon::AngleBelowInline(cosine, limit, inlineBounds), std::acos(cosine) < limit)
          << "inline: cosine " << cosine << " limit " << limit;
    }
  }
}

// The averaged motion to the bit as the whole history integrates it, sample
// by sample: random moves over random steps (none, one millisecond, up to
// past the history's half second).
TEST_F(Aimer, TheAveragedMotionIsTheHistorysTrapezoidsSummedInOrder) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eAimer& aimer = *Gun(*actor).GetAimer();
  struct eKept {
    int32_t time;
    Vec3 velocity;
  };
  std::vector<eKept> kept;
  Vec3 last;
  Vec3 want;
  std::mt19937 random(31);
  std::uniform_real_distribution<float> move(-30.0f, 30.0f);
  for (int i = 0; i < 3000; ++i) {
    const uint32_t draw = random() % 10;
    const int32_t step = draw < 2 ? 0 : draw < 4 ? 1 : static_cast<int32_t>(random() % 700);
    Core::GetQuantControl().SetTime(Core::GetTime() + step);
    actor->WorldMatrix().T = Vec3(move(random), move(random), move(random));
    actor->NotifyTransform();
    aimer.TrackMotion();
    // The integration as a whole.
    const Vec3 position = aimer.GetAimPosition();
    const int32_t now = Core::GetTime();
    if (!kept.empty() && now - kept.back().time <= 0) continue;
    Vec3 velocity;
    if (!kept.empty()) {
      const float dt = static_cast<float>(now - kept.back().time);
      velocity = Vec3((position.x - last.x) / dt, (position.y - last.y) / dt, (position.z - last.z) / dt);
    }
    kept.push_back({now, velocity});
    if (kept.size() == 1) {
      want = velocity;
    } else {
      Vec3 sum;
      int32_t covered = 0;
      for (size_t k = 1; k < kept.size(); ++k) {
        const int32_t dt = kept[k].time - kept[k - 1].time;
        const float half = 0.5f * static_cast<float>(dt);
        sum.x += half * (kept[k].velocity.x + kept[k - 1].velocity.x);
        sum.y += half * (kept[k].velocity.y + kept[k - 1].velocity.y);
        sum.z += half * (kept[k].velocity.z + kept[k - 1].velocity.z);
        covered += dt;
      }
      const float span = static_cast<float>(std::max(covered, 1));
      want = Vec3(sum.x / span, sum.y / span, sum.z / span);
    }
    last = position;
    while (!kept.empty() && now - kept.front().time > eAimer::kHistoryMs) kept.erase(kept.begin());
    ASSERT_EQ(std::memcmp(&aimer.GetVelocity(), &want, sizeof(Vec3)), 0) << "sample " << i;
  }
}

// A soldier 70 units ahead of the sight (close mode: the goal is the point
// itself) runs across at 5 units per ms; the carbine's shots fly at 14. The
// lead is taken when the aimer's one draw lies above 0.65.
TEST_F(Aimer, AMovingTargetIsLedByItsActorsVelocity) {
  struct eCase {
    const char* name;
    bool bound;  // the actor's velocity
    bool draw;   // above 0.65
    bool led;
  };
  const eCase cases[] = {
      {"the actor's velocity", true, true, true},
      {"a draw of 0.65 or less", true, false, false},
      {"unbound: a soldier not simulated stands", false, true, false},
  };
  CoreTests::eRandomState random;
  Scene::ActorCalls().toEntity.Bind([](eActor* actor) { return reinterpret_cast<eEntity*>(actor); });
  const Vec3 velocity(0.0f, 5.0f, 0.0f);
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const eGameEntity*> asked;
    if (c.bound) {
      Actor::Weapon::ActorCalls().getVelocity.Bind([&asked, velocity](const eGameEntity* actor) {
        asked.push_back(actor);
        return velocity;
      });
    }
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    tRef<eGameEntity> soldier = MakeEntity(R"({game_entity {Skeleton {Bone "hull"}}})");
    const Vec3 at(75.0f, 0.0f, 10.0f);
    soldier->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    eTarget target;
    target.SetEntity(reinterpret_cast<eActor*>(soldier.Get()), eTag());
    eWeapon& gun = Gun(*actor);
    gun.SetTarget(target);
    // The first seed whose draw lies on the case's side of 0.65.
    uint32_t seed = 0;
    while ((eRandom(seed, 0).Next() * (1.0f / 16777216.0f) > 0.65f) != c.draw) ++seed;
    Core::g_CurrentRandom->SetSeed(seed);
    const uint32_t draws = Core::g_CurrentRandom->GetCount();
    const Vec3 sight = gun.GetAimer()->GetAimPosition();
    (void)gun.GetAimer()->Update();
    EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 1) << "one draw";
    ASSERT_TRUE(gun.GetAimer()->WasCloseMode());
    const Vec3 lead = Actor::Weapon::InterceptLead(Difference(at, sight), velocity, 14.0f);
    ASSERT_GT(lead.y, 20.0f);
    const Vec3 goal = gun.GetAimer()->GetLastGoal();
    EXPECT_NEAR(goal.x, at.x, 1e-3f);
    EXPECT_NEAR(goal.y, c.led ? lead.y : 0.0f, 1e-3f);
    EXPECT_NEAR(goal.z, at.z, 1e-3f);
    if (c.bound && c.draw) {
      EXPECT_EQ(asked, std::vector<const eGameEntity*>{soldier.Get()});
    }
    Actor::Weapon::ActorCalls().getVelocity.Unbind();
  }
  Scene::ActorCalls().toEntity.Unbind();
}

TEST_F(Aimer, ManualAimingLeadsAVehicleOnlyWithAimAssistAnythingElseAlways) {
  struct eCase {
    const char* name;
    bool manual;
    bool assist;
    const char* props;  // the target's type tags
    bool led;
  };
  const eCase cases[] = {
      {"manual, no assist, a soldier", true, false, "", true},
      {"manual, no assist, a vehicle", true, false, R"({Props "vehicle"})", false},
      {"manual, assist, a vehicle", true, true, R"({Props "vehicle"})", true},
      {"not manual, a vehicle", false, false, R"({Props "vehicle"})", true},
  };
  CoreTests::eRandomState random;
  Scene::ActorCalls().toEntity.Bind([](eActor* actor) { return reinterpret_cast<eEntity*>(actor); });
  const Vec3 velocity(0.0f, 5.0f, 0.0f);
  Actor::Weapon::ActorCalls().getVelocity.Bind([velocity](const eGameEntity*) { return velocity; });
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    Actor::Weapon::ActorCalls().isAimAssistOn.Bind([&c] { return c.assist; });
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    if (c.manual) WeaponryOf(*actor).SetFlags(WeaponryOf(*actor).GetFlags() | Actor::eWeaponry::FlagManualAiming);
    tRef<eGameEntity> target = MakeEntity(std::string(R"({game_entity )") + c.props + R"( {Skeleton {Bone "hull"}}})");
    const Vec3 at(75.0f, 0.0f, 10.0f);
    target->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    eTarget aim;
    aim.SetEntity(reinterpret_cast<eActor*>(target.Get()), eTag());
    eWeapon& gun = Gun(*actor);
    gun.SetTarget(aim);
    uint32_t seed = 0;
    while (eRandom(seed, 0).Next() * (1.0f / 16777216.0f) <= 0.65f) ++seed;
    Core::g_CurrentRandom->SetSeed(seed);
    const Vec3 sight = gun.GetAimer()->GetAimPosition();
    (void)gun.GetAimer()->Update();
    ASSERT_TRUE(gun.GetAimer()->WasCloseMode());
    const Vec3 lead = Actor::Weapon::InterceptLead(Difference(at, sight), velocity, 14.0f);
    EXPECT_NEAR(gun.GetAimer()->GetLastGoal().y, c.led ? lead.y : 0.0f, 1e-3f);
    Actor::Weapon::ActorCalls().isAimAssistOn.Unbind();
  }
  Actor::Weapon::ActorCalls().getVelocity.Unbind();
  Scene::ActorCalls().toEntity.Unbind();
}

// A test shot at a target the turret has yet to turn to is the shot the
// solved aim would fire: the path is predicted with the chain on its
// solution (20 degrees round), and the chain stands as it stood afterwards.
TEST_F(Aimer, ATestShotIsPredictedFromTheSolvedAimAndThePoseIsPutBack) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})", "", "{Speed2 100000} {Limits -30 30}");
  eWeapon& gun = Gun(*actor);
  ItemsTests::eShooterDouble& shooter = ShooterOf(gun);
  shooter.path = {Vec3(5, 0, 10), Vec3(1880, 684, 10)};
  float predictedAt = -99.0f;
  shooter.whilePredicting = [&] { predictedAt = TurretAngle(*actor); };
  const float before = TurretAngle(*actor);
  EXPECT_EQ(gun.GetAimer()->TestShot(PointAt(Vec3(940, 342, 10)), 0, nullptr), eAimer::ShotHits);
  EXPECT_NEAR(predictedAt, std::atan2(342.0f, 940.0f), 0.02f) << "the path from the turned chain";
  EXPECT_EQ(TurretAngle(*actor), before) << "the real chain keeps its pose";
}

TEST_F(Aimer, ATestShotTellsWhetherTheShotWouldHitAndCanReachItsFirstAnswer) {
  struct eCase {
    const char* name;
    const char* place;
    Vec3 target;
    std::vector<Vec3> path;
    bool pathHits;
    int32_t result;
  };
  const eCase cases[] = {
      {"no aim bone",
       R"({Place "gun" {Foresight "none"} {Weapon "carbine"}})",
       Vec3(1000, 0, 10),
       {},
       false,
       eAimer::ShotNoBone},
      {"behind the limits",
       R"({Place "gun" {Weapon "carbine"}})",
       Vec3(-1000, 0, 10),
       {},
       false,
       eAimer::ShotOutOfReach},
      {"misses",
       R"({Place "gun" {Weapon "carbine"}})",
       Vec3(1000, 0, 10),
       {Vec3(5, 0, 10), Vec3(900, 200, 10)},
       false,
       eAimer::ShotMisses},
      {"passes near",
       R"({Place "gun" {Weapon "carbine"}})",
       Vec3(1000, 0, 10),
       {Vec3(5, 0, 10), Vec3(2000, 9, 10)},
       false,
       eAimer::ShotHits},
      {"reachable by turning",
       R"({Place "gun" {Weapon "carbine"}})",
       Vec3(940, 342, 10),
       {Vec3(5, 0, 10), Vec3(1880, 684, 10)},
       false,
       eAimer::ShotHits},
      {"stopped on the way",
       R"({Place "gun" {Weapon "carbine"}})",
       Vec3(1000, 0, 10),
       {Vec3(5, 0, 10), Vec3(500, 0, 10)},
       true,
       eAimer::ShotBlocked},
  };
  for (const eCase& c : cases) {
    tRef<eGameEntity> actor = MakeArmed(c.place, "", "{Speed2 100000} {Limits -30 30}");
    eWeapon& gun = Gun(*actor);
    ItemsTests::eShooterDouble& shooter = ShooterOf(gun);
    shooter.path = c.path;
    shooter.pathHits = c.pathHits;
    const float before = TurretAngle(*actor);
    // The reach alone: what the test shot answers before it judges the
    // shot, with no path predicted.
    bool predicted = false;
    shooter.whilePredicting = [&predicted] { predicted = true; };
    EXPECT_EQ(gun.GetAimer()->CanReach(PointAt(c.target)), c.result >= eAimer::ShotMisses) << c.name;
    EXPECT_FALSE(predicted) << c.name;
    EXPECT_EQ(TurretAngle(*actor), before) << c.name << ": CanReach keeps the pose";
    shooter.whilePredicting = nullptr;
    EXPECT_EQ(gun.GetAimer()->TestShot(PointAt(c.target), 0, nullptr), c.result) << c.name;
    EXPECT_EQ(TurretAngle(*actor), before) << c.name << ": the real chain keeps its pose";
    if (c.result >= eAimer::ShotMisses) {
      EXPECT_EQ(shooter.lastFlags, 0x80800u) << c.name;
    }
  }
}

TEST_F(Aimer, AChainStillClaimedWhenTheAimerGoesIsReleasedAfterAWarning) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eWeapon& gun = Gun(*actor);
  eBone* sight = actor->GetSkeleton()->FindBone(eTag("sight"));
  ASSERT_NE(sight, nullptr);
  std::unique_ptr<eAimer> aimer = Actor::Weapon::CreateAimer(&gun);
  aimer->SetupBones();
  aimer->Restart();
  ASSERT_TRUE(aimer->IsChainLocked());
  // Another owner of a weaker priority cannot take the claimed chain.
  const int other = 0;
  Bone::eIkTarget sideways{Vec3(0.0f, 1.0f, 0.0f), Bone::eIkTarget::Direction};
  sight->IK_ClaimChain(&other, 5);
  (void)sight->IK_SolveChain(sideways, &other, 0);
  sight->IK_ChainApply(0);
  EXPECT_NEAR(TurretAngle(*actor), 0.0f, 0.001f);
  {
    const CoreTests::eWarnings warnings;
    aimer.reset();
    EXPECT_EQ(warnings.Count("aimer chain in 'thing' still locked"), 1u);
  }
  sight->IK_ClaimChain(&other, 5);
  (void)sight->IK_SolveChain(sideways, &other, 0);
  sight->IK_ChainApply(0);
  EXPECT_NEAR(TurretAngle(*actor), 1.5707964f, 0.001f);
  sight->IK_ReleaseChain(&other);
}

// The line of fire runs from the turret joint to the sight (5 units): a
// pane or a wall placed across it at x = 2.5.
class LineOfFire : public Aimer {
 protected:
  void SetUp() override {
    Aimer::SetUp();
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Physics::InteractionCalls().raise.Bind([this](Interaction::eInfo& info, const eTag& effect) {
      raised_.push_back(effect.GetText() + (info.GetEntity() == pane_ ? " on the pane" : ""));
    });
  }
  void TearDown() override {
    Physics::InteractionCalls().raise.Unbind();
    placed_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    Aimer::TearDown();
  }
  eGameEntity* Across(const std::string& volumes) {
    tRef<eGameEntity> entity = MakeEntity(R"({game_entity {Skeleton {Bone "hull"}} )" + volumes + "}");
    const Vec3 at(2.5f, 0.0f, 0.0f);
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    placed_.push_back(entity);
    return entity.Get();
  }
  std::vector<tRef<eGameEntity>> placed_;
  std::vector<std::string> raised_;
  const void* pane_ = nullptr;
};

TEST_F(LineOfFire, AStrictLineBlockedOnlyByAWindowBreaksItAndCountsAsFree) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eAimer& aimer = *Gun(*actor).GetAimer();
  EXPECT_FALSE(aimer.IsLineOfFireBlocked(true));
  EXPECT_FALSE(aimer.IsLineOfFireBlocked(false));
  EXPECT_TRUE(raised_.empty());
  eGameEntity* pane =
      Across(R"({Volume "glass" {Bone "hull"} {Box 1 40 40} {Position 0 0 20} {able clear {bullet} {window}}})");
  pane_ = static_cast<Physics::eSimulatedEntity*>(pane);
  // The loose line leaves windows out; the strict one breaks the pane.
  EXPECT_FALSE(aimer.IsLineOfFireBlocked(false));
  EXPECT_TRUE(raised_.empty());
  EXPECT_FALSE(aimer.IsLineOfFireBlocked(true));
  EXPECT_EQ(raised_, (std::vector<std::string>{"break_window on the pane"}));
  // A wall behind the pane: blocked either way, nothing broken.
  raised_.clear();
  Across(R"({Volume "wall" {Bone "hull"} {Box 1 40 40} {Position 0 0 20} {able clear {bullet}}})");
  EXPECT_TRUE(aimer.IsLineOfFireBlocked(false));
  EXPECT_TRUE(aimer.IsLineOfFireBlocked(true));
  EXPECT_TRUE(raised_.empty());
}

// A grenade thrown from 10 units up at a point 25 units ahead; a wall 18
// units high stands across the path at x = 10, where the plain 45-degree
// arc is 14 units up. A 20-unit top is cleared by a steeper arc.
TEST_F(LineOfFire, AThrowBlockedByAnObstacleIsLobbedOverItOrReportsNoSolution) {
  struct eCase {
    const char* name;
    bool wall;
    int32_t volumeClass;
    float top;
    bool solved;
    bool steeper;
  };
  const eCase cases[] = {
      {"a free path", false, 0, 0.0f, true, false},
      {"a wall that is no obstacle to lob over", true, 0, 0.0f, false, false},
      {"an obstacle the arc can clear", true, 3, 20.0f, true, true},
      {"an obstacle too high for any arc", true, 3, 1e6f, false, false},
  };
  // The throws stay inside the scene's world area.
  Scene::Clippers().Common().world = Box2(Vec2(-1000, -1000), Vec2(1000, 1000));
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    Actor::Weapon::VolumeCalls().getVolumeClass.Bind(
        [&c](const eGameEntity*, const Entity::eVolume*) { return c.volumeClass; });
    Actor::Weapon::VolumeCalls().getVolumeTop.Bind(
        [&c](const eGameEntity*, const Entity::eVolume*, const Vec3&) { return c.top; });
    placed_.clear();
    if (c.wall) {
      tRef<eGameEntity> wall = MakeEntity(
          R"({game_entity {Skeleton {Bone "hull"}} {Volume "wall" {Bone "hull"} {Box 1 400 18} {Position 0 0 9}
            {able clear {bullet}}}})");
      const Vec3 at(10.0f, 0.0f, 0.0f);
      wall->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
      wall->NotifyTransform();
      wall->Refresh();
      placed_.push_back(wall);
    }
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})",
                                        R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_right}})");
    auto* grenade = New("grenade", 1);
    grenade->AttachToHolder(Inventory::GetManager(actor.Get()).FindHolder(std::string("hand_right")));
    WeaponryOf(*actor).RebuildWeapons();
    eWeapon* thrower = WeaponryOf(*actor).GetHandWeapon();
    ASSERT_NE(thrower, nullptr);
    eAimer& aimer = *thrower->GetAimer();

    const Vec3 start(0.0f, 0.0f, 10.0f);
    const Vec3 point(25.0f, 0.0f, 0.0f);
    Vec3 free;
    // The direction of the plain throw, before any check.
    (void)Actor::Weapon::SpeedForElevation(free, Difference(point, start), S("grenade")->GetThrow()->startAngle,
                                           Core::Gravity);
    Vec3 out;
    EXPECT_EQ(aimer.SolveDirection(out, point, PointAt(point), start, start), c.solved);
    if (c.steeper) {
      EXPECT_GT(out.z, free.z + 0.01f);
    } else {
      EXPECT_NEAR(out.z, free.z, 1e-5f);
    }
    EXPECT_GT(aimer.Speed(), 0.0f);
    grenade->Detach();
    delete grenade;
  }
  Actor::Weapon::VolumeCalls().getVolumeClass.Unbind();
  Actor::Weapon::VolumeCalls().getVolumeTop.Unbind();
  Scene::Clippers().Reset();
}

// The predicted shot runs along x through a soldier standing at x = 500 to
// pass by the aimed point (1000, 0, 10) 5 units off.
TEST_F(LineOfFire, APredictedShotThroughAFriendOfAFightingSideIsFriendlyFire) {
  struct eCase {
    const char* name;
    uint8_t player;  // the shooter is player 1's
    uint32_t flags;  // the soldier's actor flags
    int32_t result;
  };
  const eCase cases[] = {
      {"a friend of a fighting side", 1, 0x100, eAimer::ShotFriendlyFire},
      {"an enemy", 2, 0x100, eAimer::ShotHits},
      {"a friend of no fighting side", 1, 0x0, eAimer::ShotHits},
  };
  std::map<const eEntity*, std::pair<uint8_t, uint32_t>> actors;
  Scene::ActorCalls().fromEntity.Bind([&actors](eEntity* entity) -> eActor* {
    return actors.count(entity) ? reinterpret_cast<eActor*>(entity) : nullptr;
  });
  auto record = [&actors](const eActor* actor) { return actors.at(reinterpret_cast<const eEntity*>(actor)); };
  Scene::ActorCalls().getPlayer.Bind([record](const eActor* actor) { return record(actor).first; });
  Scene::ActorCalls().getFlags.Bind([record](const eActor* actor) { return record(actor).second; });
  Scene::ActorCalls().isOperatable.Bind([](const eActor*) { return true; });
  int32_t& cell = Scene::Players().Cell(1, 2);
  const int32_t before = cell;
  cell = Scene::RelationEnemy;
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    actors.clear();
    placed_.clear();
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    actors[actor.Get()] = {1, 0x100};
    tRef<eGameEntity> soldier = MakeEntity(
        R"({game_entity {Skeleton {Bone "hull"}} {Volume "body" {Bone "hull"} {Box 10 10 40} {Position 0 0 20}
          {able clear {bullet}}}})");
    const Vec3 at(500.0f, 0.0f, 0.0f);
    soldier->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    soldier->NotifyTransform();
    soldier->Refresh();
    placed_.push_back(soldier);
    actors[soldier.Get()] = {c.player, c.flags};
    eWeapon& gun = Gun(*actor);
    ShooterOf(gun).path = {Vec3(5, 0, 10), Vec3(995, 5, 10)};
    EXPECT_EQ(gun.GetAimer()->TestShot(PointAt(Vec3(1000, 0, 10)), 0, nullptr), c.result);
  }
  cell = before;
  Scene::ActorCalls().fromEntity.Unbind();
  Scene::ActorCalls().getPlayer.Unbind();
  Scene::ActorCalls().getFlags.Unbind();
  Scene::ActorCalls().isOperatable.Unbind();
}

// A state machine double for the hold-back: the states reached, and the
// requests asked and withdrawn.
class HoldBack : public LineOfFire {
 protected:
  void SetUp() override {
    LineOfFire::SetUp();
    Actor::Weapon::ActorCalls().fsmRequest.Bind([this](eGameEntity*, int32_t kind, const eTag& state, const char*) {
      asked_.push_back(std::to_string(kind) + " " + state.GetText());
      return reached_.count(state.GetText()) != 0;
    });
    Actor::Weapon::ActorCalls().fsmCancel.Bind([this](eGameEntity*, const char* text) { withdrawn_.push_back(text); });
  }
  void TearDown() override {
    Actor::Weapon::ActorCalls().fsmRequest.Unbind();
    Actor::Weapon::ActorCalls().fsmCancel.Unbind();
    LineOfFire::TearDown();
  }
  // One quant of the human: the hold-back, then the game time moves on.
  void Step(eAimer& aimer, int count = 1) {
    for (int i = 0; i < count; ++i) {
      aimer.UpdateHoldBack();
      Core::GetQuantControl().SetTime(Core::GetTime() + 100);
    }
  }
  std::set<std::string> reached_;
  std::vector<std::string> asked_;
  std::vector<std::string> withdrawn_;
};

TEST_F(HoldBack, ABlockedLineHoldsTheWeaponBackAndAFreeOneForMoreThanAFifthOfASecondEndsIt) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eAimer& aimer = *Gun(*actor).GetAimer();
  eGameEntity* wall = Across(R"({Volume "wall" {Bone "hull"} {Box 1 40 40} {Position 0 0 20} {able clear {bullet}}})");
  Step(aimer);
  ASSERT_TRUE(aimer.IsFollowMode());
  EXPECT_TRUE(aimer.IsHoldingBack());
  ASSERT_NE(aimer.GetFollowSkeleton(), nullptr);
  EXPECT_NE(aimer.GetFollowSkeleton(), actor->GetSkeleton());
  // Until the state machine is in "hold-back" it is only asked.
  asked_.clear();
  Step(aimer, 2);
  EXPECT_EQ(asked_, (std::vector<std::string>{"3 hold-back", "3 hold-back"}));
  EXPECT_TRUE(aimer.IsHoldingBack());
  reached_ = {"hold-back"};
  Step(aimer);
  EXPECT_FALSE(aimer.IsHoldingBack());

  // Meanwhile the copy aims (still through the wall), and the real chain
  // follows its joints.
  eWeapon& gun = Gun(*actor);
  gun.Aim(PointAt(Vec3(1000.0f, 300.0f, 10.0f)));
  RunQuants(*actor, 2);
  auto* copied = dynamic_cast<eRevoluteBone*>(aimer.GetFollowSkeleton()->FindBone(eTag("turret")));
  ASSERT_NE(copied, nullptr);
  EXPECT_NEAR(copied->GetValue(), std::atan2(300.0f, 1000.0f), 0.02f);
  EXPECT_EQ(TurretAngle(*actor), copied->GetValue());

  // Still blocked: held; free for 0.2 s: still held; a quant more: released.
  Step(aimer, 3);
  EXPECT_TRUE(aimer.IsFollowMode());
  const Vec3 away(500.0f, 500.0f, 0.0f);
  wall->SetPlacement(&away, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  wall->NotifyTransform();
  wall->Refresh();
  Step(aimer, 2);
  EXPECT_TRUE(aimer.IsFollowMode());
  EXPECT_TRUE(withdrawn_.empty());
  Step(aimer);
  EXPECT_FALSE(aimer.IsFollowMode());
  EXPECT_EQ(aimer.GetFollowSkeleton(), nullptr);
  EXPECT_EQ(withdrawn_, (std::vector<std::string>{"hold-back"}));
  EXPECT_TRUE(aimer.IsStoppingHoldBack());
  asked_.clear();
  Step(aimer);
  reached_ = {"stop-hold-back"};
  Step(aimer);
  EXPECT_EQ(asked_, (std::vector<std::string>{"1 stop-hold-back", "1 stop-hold-back"}));
  EXPECT_FALSE(aimer.IsStoppingHoldBack());
}

TEST_F(HoldBack, OnceArmedOffAStrictLineBlockedWhileAimingForMoreThanAFifthOfASecondHoldsBack) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eAimer& aimer = *Gun(*actor).GetAimer();
  // The state machine has been through a hold-back before, and aims.
  reached_ = {"stop-hold-back", "none"};
  Step(aimer);
  EXPECT_FALSE(aimer.IsFollowMode());
  // A wall across the strict line: held back after more than 0.2 s.
  Across(R"({Volume "wall" {Bone "hull"} {Box 1 40 40} {Position 0 0 20} {able clear {bullet}}})");
  Step(aimer, 2);
  EXPECT_FALSE(aimer.IsFollowMode());
  Step(aimer);
  EXPECT_TRUE(aimer.IsFollowMode());
  EXPECT_TRUE(aimer.IsHoldingBack());
  // Leaving the weapon (Reset 2) leaves follow mode.
  aimer.Reset(2);
  EXPECT_FALSE(aimer.IsFollowMode());
  EXPECT_EQ(withdrawn_, (std::vector<std::string>{"hold-back"}));
}

}  // namespace

namespace {

class AimerEstimate : public ItemsTests::WeaponsTest {};

// The time to aim: the angle still to turn over the chain's slowest joint,
// and nothing once aimed at the very point.
TEST_F(AimerEstimate, TheAngleLeftOverTheSlowestJointAndNothingOnceAimed) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})", "", "{Speed2 45}");
  eWeapon& gun = *WeaponryOf(*actor).GetCurrentWeapon();
  eAimer& aimer = *gun.GetAimer();
  // A quarter turn to the left of the sight, which faces x.
  const Vec3 point(0.0f, 1000.0f, 10.0f);
  const Vec3 axis = aimer.GetAimAxis();
  const Vec3 to = Difference(point, aimer.GetAimPosition());
  const float angle = std::acos(DotProduct(axis, to) / std::sqrt(axis.LengthSquared() * to.LengthSquared()));
  const float radiansPerSecond = 45.0f * 3.14159265f / 180.0f;
  EXPECT_NEAR(aimer.EstimateAimTime(point), angle * 1000.0f / radiansPerSecond, 1.0f);
  EXPECT_GT(aimer.EstimateAimTime(point), 1900.0f) << "about two seconds at 45 degrees a second";
  gun.Aim(PointAt(point));
  for (int i = 0; i < 60 && aimer.GetState() != eAimer::StateAimed; ++i) RunQuants(*actor, 1);
  ASSERT_EQ(aimer.GetState(), eAimer::StateAimed);
  EXPECT_EQ(aimer.EstimateAimTime(point), 0.0f);
  EXPECT_GT(aimer.EstimateAimTime(Vec3(1000.0f, 0.0f, 10.0f)), 1000.0f) << "another point: the turn back";
}

}  // namespace
