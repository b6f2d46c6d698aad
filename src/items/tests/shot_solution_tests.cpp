// The shot solution of an actor's current weapon: nothing without a target;
// what the predicted shot meets first, or the target struck when the aim is
// on it; the last kind of strike held half a second; the range class of the
// smoothed impact point; whether the weapon could fire at once.
//
// The armed actor's sight stands at (5, 0, 10) and looks along x; the
// shooter double's path is the predicted shot, traced against the scene.
#include "items/weapons/shot_solution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "geometry/spatial_storage.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_bindings.h"
#include "items/weapons/weapon_place.h"
#include "scene/actor_services.h"
#include "scene/scene_storage.h"

namespace {

using Actor::eWeapon;
using Actor::Weapon::eShotSolution;

const Vec3 kSight(5.0f, 0.0f, 10.0f);

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 0.01f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class ShotSolution : public ItemsTests::WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    const Box3 map(Vec3(-2000, -2000, -100), Vec3(2000, 2000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    // Actors are their entities here.
    Scene::ActorCalls().toEntity.Bind([](eActor* actor) { return reinterpret_cast<eEntity*>(actor); });
    gunner_ = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    solution_.Init(false);
  }
  void TearDown() override {
    gunner_ = nullptr;
    placed_.clear();
    Scene::ActorCalls().toEntity.Unbind();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    WeaponsTest::TearDown();
  }

  eWeapon& Gun() { return *WeaponryOf(*gunner_).GetCurrentWeapon(); }
  ItemsTests::eShooterDouble& Shooter() { return ShooterOf(Gun()); }
  // A soldier standing at the point whose body (10 x 10 x 40) stands
  // `ahead` units further along x than his position.
  eGameEntity* Soldier(const Vec3& at, float ahead) {
    tRef<eGameEntity> entity = MakeEntity(R"({game_entity {Skeleton {Bone "hull"}} {Volume "body" {Bone "hull"}
        {Box 10 10 40} {Position )" + std::to_string(ahead) +
                                          R"( 0 20} {able clear {bullet}}}})");
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    placed_.push_back(entity);
    return entity.Get();
  }
  static eTarget TargetOn(eGameEntity* soldier) {
    eTarget target;
    target.SetEntity(reinterpret_cast<eActor*>(soldier), eTag());
    return target;
  }
  static void At(int32_t time) { Core::GetQuantControl().SetTime(time); }
  // One update at the game time.
  bool UpdateAt(int32_t time) {
    At(time);
    return solution_.Update(gunner_.Get());
  }

  tRef<eGameEntity> gunner_;
  std::vector<tRef<eGameEntity>> placed_;
  eShotSolution solution_;
};

TEST_F(ShotSolution, WithoutATargetThereIsNothingToShowAndOnlyTheHitKindAndReadinessChange) {
  EXPECT_FALSE(solution_.Update(nullptr));
  EXPECT_FALSE(UpdateAt(1000)) << "no target";

  Gun().SetTarget(PointAt(Vec3(205, 0, 10)));
  Shooter().path = {kSight, Vec3(1000, 0, 10)};
  Soldier(Vec3(500, 0, 0), -20.0f);
  ASSERT_TRUE(UpdateAt(1000));
  ASSERT_EQ(solution_.GetHitKind(), 4);
  const Vec3 smoothed = solution_.GetSmoothedPoint();
  const int32_t holdUntil = solution_.GetHoldUntil();

  Gun().Stop(true);
  ASSERT_EQ(Gun().GetTarget().GetKind(), eTarget::kNone);
  EXPECT_FALSE(UpdateAt(1100));
  EXPECT_EQ(solution_.GetHitKind(), 0);
  EXPECT_EQ(solution_.GetLastHitKind(), 4);
  EXPECT_EQ(solution_.GetHistory().size(), 1u);
  EXPECT_EQ(solution_.GetHoldUntil(), holdUntil);
  ExpectNear(solution_.GetSmoothedPoint(), smoothed);
  EXPECT_EQ(solution_.GetRangeClass(), eShotSolution::RangeWithin);

  solution_.Reset();
  EXPECT_FALSE(solution_.IsValid());
  EXPECT_EQ(solution_.GetHistory().size(), 0u);
  EXPECT_EQ(solution_.GetLastHitKind(), 0);
}

// The soldier stands at x = 500 (his position on the ground); his body's
// near face lies 20 units behind or before that.
TEST_F(ShotSolution, AnAimWithinThreeDegreesOfAStruckTargetShowsTheStrikeOnTheTarget) {
  struct eCase {
    const char* name;
    Vec3 soldier;
    float ahead;
    Vec3 pathEnd;
    Vec3 impact;
  };
  const eCase cases[] = {
      // The body beyond the target's position: the target itself is struck.
      {"on the aim, struck beyond the position", Vec3(500, 0, 0), 20.0f, Vec3(1000, 0, 10), Vec3(500, 0, 0)},
      // The body before it: the strike is where the line meets the body.
      {"on the aim, struck before the position", Vec3(500, 0, 0), -20.0f, Vec3(1000, 0, 10), Vec3(475, 0, 10)},
      // Six degrees off the aim: where the line meets the body.
      {"off the aim", Vec3(500, 52, 0), 20.0f, Vec3(1005, 100, 10), Vec3(515, 51, 10)},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    placed_.clear();
    solution_.Init(false);
    Gun().SetTarget(TargetOn(Soldier(c.soldier, c.ahead)));
    Shooter().path = {kSight, c.pathEnd};
    ASSERT_TRUE(UpdateAt(1000));
    EXPECT_EQ(solution_.GetHitKind(), 4);
    EXPECT_EQ(solution_.GetLastHitKind(), 4);
    ExpectNear(solution_.GetImpactPoint(), c.impact, 0.6f);
    ExpectNear(solution_.GetSmoothedPoint(), solution_.GetImpactPoint());
  }
}

TEST_F(ShotSolution, TheLastKindOfStrikeIsHeldHalfASecondThenCleared) {
  eGameEntity* soldier = Soldier(Vec3(500, 0, 0), -20.0f);
  Gun().SetTarget(TargetOn(soldier));
  Shooter().path = {kSight, Vec3(1000, 0, 10)};
  ASSERT_TRUE(UpdateAt(1000));
  ASSERT_EQ(solution_.GetHitKind(), 4);
  EXPECT_EQ(solution_.GetHoldUntil(), 1500);

  // The line of fire meets nothing any more: the mark keeps the strike.
  Shooter().path.clear();
  for (int32_t time : {1100, 1300, 1499}) {
    ASSERT_TRUE(UpdateAt(time));
    EXPECT_EQ(solution_.GetHitKind(), 0) << time;
    EXPECT_EQ(solution_.GetLastHitKind(), 4) << time;
    ExpectNear(solution_.GetImpactPoint(), Vec3(475, 0, 10), 0.6f);
  }
  ASSERT_TRUE(UpdateAt(1500));
  EXPECT_EQ(solution_.GetHitKind(), 0);
  EXPECT_EQ(solution_.GetLastHitKind(), 0);
  EXPECT_EQ(solution_.GetHoldUntil(), 0);
  ExpectNear(solution_.GetImpactPoint(), Vec3(500, 0, 0));
}

// The carbine's range is 300 m, its maximum range 800 m (20 units a metre);
// nothing is met, so the mark stands on the point aimed at.
TEST_F(ShotSolution, TheRangeClassComesFromTheDistanceToTheSmoothedPoint) {
  struct eCase {
    float metres;  // from the sight
    int32_t range;
  };
  const eCase cases[] = {{200.0f, eShotSolution::RangeWithin},
                         {299.0f, eShotSolution::RangeWithin},
                         {300.0f, eShotSolution::RangeMax},
                         {500.0f, eShotSolution::RangeMax},
                         {800.0f, eShotSolution::RangeMax},
                         {801.0f, eShotSolution::RangeBeyond},
                         {900.0f, eShotSolution::RangeBeyond}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.metres);
    solution_.Init(false);
    const Vec3 aimed(kSight.x + c.metres * 20.0f, 0.0f, kSight.z);
    Gun().SetTarget(PointAt(aimed));
    ASSERT_TRUE(UpdateAt(1000));
    EXPECT_EQ(solution_.GetHitKind(), 0);
    ExpectNear(solution_.GetSmoothedPoint(), aimed, 0.01f);
    EXPECT_EQ(solution_.GetRangeClass(), c.range);
    EXPECT_EQ(solution_.IsValid(), c.range != eShotSolution::RangeBeyond);
    EXPECT_NEAR(solution_.GetDistance(), c.metres, 0.001f);
  }
}

TEST_F(ShotSolution, TheMarkIsTheTimeWeightedMeanOfTheLastImpactsAndTheNewestWhileTheGameStandsStill) {
  const Vec3 a(105, 0, 10), b(305, 0, 10), c(505, 0, 10);
  Gun().SetTarget(PointAt(a));
  ASSERT_TRUE(UpdateAt(1000));
  Gun().SetTarget(PointAt(b));
  ASSERT_TRUE(UpdateAt(1100));
  ExpectNear(solution_.GetSmoothedPoint(), Vec3(205, 0, 10));
  EXPECT_EQ(solution_.GetHistory().size(), 2u);
  // Over 300 ms the mean is taken first, then the entries older than 150 ms
  // go: 100 ms of (a + b) / 2, 200 ms of (b + c) / 2.
  Gun().SetTarget(PointAt(c));
  ASSERT_TRUE(UpdateAt(1300));
  ExpectNear(solution_.GetSmoothedPoint(), Vec3((100.0f * 205 + 200.0f * 405) / 300.0f, 0, 10));
  ASSERT_EQ(solution_.GetHistory().size(), 1u);
  EXPECT_EQ(solution_.GetHistory()[0].time, 1300);

  // Paused: every entry at one game time. The newest point is the mark.
  const Vec3 d(255, 0, 10);
  Gun().SetTarget(PointAt(d));
  ASSERT_TRUE(UpdateAt(1300));
  ExpectNear(solution_.GetSmoothedPoint(), d);
  EXPECT_EQ(solution_.GetRangeClass(), eShotSolution::RangeWithin);
  EXPECT_TRUE(solution_.IsValid());
  // One millisecond on is still too short to weigh.
  Gun().SetTarget(PointAt(a));
  ASSERT_TRUE(UpdateAt(1301));
  ExpectNear(solution_.GetSmoothedPoint(), a);
}

TEST_F(ShotSolution, TheTraceOptionAndTheAimTracesReachThePrediction) {
  Core::eConsoleVariable& traces = *Core::FindVariable("v_aimTraces");
  const int before = traces.GetInt();
  Gun().SetTarget(PointAt(Vec3(205, 0, 10)));
  Shooter().path = {kSight, Vec3(1000, 0, 10)};
  Gun().GetAimPath() = {Vec3(1, 2, 3)};

  traces.SetInt(0);
  ASSERT_TRUE(UpdateAt(1000));
  EXPECT_EQ(Shooter().lastFlags, 0u);
  EXPECT_TRUE(Gun().GetAimPath().empty());

  traces.SetInt(1);
  solution_.Init(true);
  ASSERT_TRUE(UpdateAt(1100));
  EXPECT_EQ(Shooter().lastFlags, 8u);
  ASSERT_EQ(Gun().GetAimPath().size(), 2u);
  ExpectNear(Gun().GetAimPath()[0], kSight);
  ExpectNear(Gun().GetAimPath()[1], Vec3(1000, 0, 10));
  EXPECT_TRUE(solution_.GetTraceOption());
  solution_.Reset();
  EXPECT_TRUE(solution_.GetTraceOption());
  traces.SetInt(before);
}

class ShotSolutionReadiness : public ShotSolution {
 protected:
  void SetUp() override {
    ShotSolution::SetUp();
    Actor::Weapon::BindAmmoCalls();
    LoadTree({{"round762", R"({bullet {Tag "cal762" "stackable"} {Inventory {Size 1 1} {Weight 0.1}}})"},
              {"rifle762", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round762" 30} {RechargeTime 2} {RecoveryTime 0.5}})"},
              {"quick762", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round762" 30} {RecoveryTime 0.15}})"}},
             true);
  }
};

TEST_F(ShotSolutionReadiness, AWeaponIsNotReadyWhileEmptyLoadingOrWaitingLongerThanAShortMoment) {
  struct eCase {
    const char* name;
    const char* weapon;
    bool fire;
    bool reload;
    bool notReady;
  };
  const eCase cases[] = {
      {"loaded", R"({Weapon "rifle762" filling "round762" 5})", false, false, false},
      {"empty", R"({Weapon "rifle762"})", false, false, true},
      {"recovering 0.5 s after a shot", R"({Weapon "rifle762" filling "round762" 5})", true, false, true},
      {"recovering 0.15 s after a shot", R"({Weapon "quick762" filling "round762" 5})", true, false, false},
      {"reloading", R"({Weapon "rifle762" filling "round762" 5})", false, true, true},
      {"a weapon taking no rounds", R"({Weapon "carbine"})", false, false, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    gunner_ = MakeArmed(std::string(R"({Place "gun" )") + c.weapon + "}");
    solution_.Init(false);
    Gun().SetTarget(PointAt(Vec3(205, 0, 10)));
    if (c.fire) Gun().GetAmmo().ConsumeRound();
    if (c.reload) {
      ASSERT_TRUE(Gun().GetAmmo().Reload());
    }
    ASSERT_TRUE(UpdateAt(1000));
    EXPECT_EQ(solution_.IsNotReady(), c.notReady);
  }
}

}  // namespace
