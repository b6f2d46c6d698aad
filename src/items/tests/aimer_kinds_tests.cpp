// The aim solutions of the aimer kinds: elevations of curved and adaptive
// fire, straight and ballistic direct fire with its 45-degree fallback, the
// intercept lead, the launch speed for an elevation against a flight
// simulated step by step, and the choice of kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/unit_constants.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/aimer_kinds.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_special.h"
#include "items/weapons/stuff_weapon.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::Weapon::eBulletAim;
using Actor::Weapon::InterceptLead;
using Actor::Weapon::SolveBulletDirection;
using Actor::Weapon::SpeedForElevation;

constexpr float kDegree = 0.017453292f;

float ElevationOf(const Vec3& direction) { return std::asin(std::clamp(direction.z, -1.0f, 1.0f)); }

TEST(AimSolution, CurvedAndAdaptiveFireChooseTheirElevationAndGravityByDistance) {
  struct eCase {
    const char* name;
    int32_t aimType;
    float distance;
    float elevation;  // degrees
    float k;          // gravity factor applied
  };
  const eCase cases[] = {
      {"curved at the minimum range", eStuffWeaponBullet::kAimCurved, 100.0f, 85.0f, 1.0f},
      {"curved at full range", eStuffWeaponBullet::kAimCurved, 1100.0f, 50.0f, 0.3f},
      {"curved beyond", eStuffWeaponBullet::kAimCurved, 1500.0f, 50.0f, 0.3f},
      {"curved half way", eStuffWeaponBullet::kAimCurved, 600.0f, 67.5f, 0.65f},
      {"adaptive at half range", eStuffWeaponBullet::kAimAdaptive, 500.0f, 22.5f, 1.0f},
  };
  for (const eCase& c : cases) {
    eBulletAim aim;
    aim.aimType = c.aimType;
    aim.gravity = 1.0f;
    aim.range = 1000.0f;
    aim.minimumRange = c.aimType == eStuffWeaponBullet::kAimCurved ? 100.0f : 0.0f;
    Vec3 out;
    float speed = -1.0f;
    float gravityFactor = -1.0f;
    const Vec3 point(c.distance * 0.6f, c.distance * 0.8f, -5.0f);
    EXPECT_TRUE(SolveBulletDirection(out, speed, gravityFactor, aim, point, Vec3(), Vec3())) << c.name;
    EXPECT_NEAR(ElevationOf(out), c.elevation * kDegree, 0.0005f) << c.name;
    EXPECT_NEAR(gravityFactor, c.k * aim.gravity, 1e-4f) << c.name << ": the gravity the speed is worked out for";
    Vec3 expected;
    EXPECT_NEAR(speed, SpeedForElevation(expected, point, c.elevation * kDegree, c.k * Core::Gravity), speed * 0.001f)
        << c.name;
    EXPECT_NEAR(out.y / out.x, 0.8f / 0.6f, 0.001f) << c.name << ": towards the target";
  }
}

TEST(AimSolution, DirectFireAimsStraightWithoutGravityAndFallsBackWhenOutOfReach) {
  eBulletAim aim;
  aim.aimType = eStuffWeaponBullet::kAimDirect;
  aim.gravity = 0.0f;
  Vec3 out;
  float speed = 0.0f;
  float gravityFactor = 0.0f;
  EXPECT_TRUE(SolveBulletDirection(out, speed, gravityFactor, aim, Vec3(30, 40, 0), Vec3(), Vec3()));
  EXPECT_NEAR(out.x, 0.6f, 1e-6f);
  EXPECT_NEAR(out.y, 0.8f, 1e-6f);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
  // With gravity, a slow projectile cannot reach a far point: 45 degrees up
  // towards it from the chain base.
  aim.gravity = 1.0f;
  aim.gravityFactor = 1.0f;
  aim.speed = 0.01f;
  EXPECT_FALSE(SolveBulletDirection(out, speed, gravityFactor, aim, Vec3(3000, 4000, 0), Vec3(), Vec3()));
  EXPECT_NEAR(out.x, 0.6f * 0.70710677f, 1e-5f);
  EXPECT_NEAR(out.y, 0.8f * 0.70710677f, 1e-5f);
  EXPECT_NEAR(out.z, 0.70710677f, 1e-6f);
  // Within reach: the flat arc.
  aim.speed = 1.0f;
  EXPECT_TRUE(SolveBulletDirection(out, speed, gravityFactor, aim, Vec3(1000, 0, 0), Vec3(), Vec3()));
  EXPECT_GT(out.z, 0.0f);
  EXPECT_LT(ElevationOf(out), 45.0f * kDegree);
  // A curved weapon without a range aims as at full range, never with NaN.
  eBulletAim curved;
  curved.aimType = eStuffWeaponBullet::kAimCurved;
  curved.range = 0.0f;
  EXPECT_TRUE(SolveBulletDirection(out, speed, gravityFactor, curved, Vec3(100, 0, 0), Vec3(), Vec3()));
  EXPECT_NEAR(ElevationOf(out), 50.0f * kDegree, 0.0005f);
}

// The shot starts from the aim bone when the point lies beyond the minimum
// range from the chain base, else from the chain base (straight fire shows
// which: the direction runs from the start to the point).
TEST(AimSolution, TheShotStartsFromTheAimBoneOnlyBeyondTheMinimumRange) {
  struct eCase {
    const char* name;
    Vec3 point;
    bool fromAimBone;
  };
  const Vec3 chainBase(0, 0, 0);
  const Vec3 aimBone(0, 10, 0);
  const eCase cases[] = {
      {"beyond", Vec3(300, 0, 0), true},
      {"within", Vec3(50, 0, 0), false},
      {"at the minimum range itself", Vec3(0, 0, 100), false},
      {"just beyond it", Vec3(0, 0, std::nextafter(100.0f, 200.0f)), true},
  };
  for (const eCase& c : cases) {
    eBulletAim aim;
    aim.aimType = eStuffWeaponBullet::kAimDirect;
    aim.gravity = 0.0f;
    aim.minimumRange = 100.0f;
    Vec3 out;
    float speed = 0.0f;
    float gravityFactor = 0.0f;
    EXPECT_TRUE(SolveBulletDirection(out, speed, gravityFactor, aim, c.point, chainBase, aimBone)) << c.name;
    const Vec3 start = c.fromAimBone ? aimBone : chainBase;
    Vec3 d(c.point.x - start.x, c.point.y - start.y, c.point.z - start.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_EQ(out.x, d.x / length) << c.name;
    EXPECT_EQ(out.y, d.y / length) << c.name;
    EXPECT_EQ(out.z, d.z / length) << c.name;
  }
}

TEST(AimSolution, TheLeadInterceptsOrAddsNothing) {
  // A negative discriminant: a target faster than the shot crossing away
  // from it is never met; no lead.
  const Vec3 none = InterceptLead(Vec3(100, 0, 0), Vec3(0.5f, 2, 0), 1.0f);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  // Running straight away faster than the shot, both roots lie in the past:
  // no lead either, rather than one aimed where the target was.
  EXPECT_EQ(InterceptLead(Vec3(100, 0, 0), Vec3(2, 0, 0), 1.0f).x, 0.0f);
  // Equal speeds: the linear root, |d|^2 / (-2 d.V) ahead when it lies ahead.
  const Vec3 lead = InterceptLead(Vec3(100, 0, 0), Vec3(-1, 0, 0), 1.0f);
  EXPECT_NEAR(lead.x, -50.0f, 1e-3f);
  EXPECT_EQ(InterceptLead(Vec3(100, 0, 0), Vec3(1, 0, 0), 1.0f).x, 0.0f);
  EXPECT_EQ(InterceptLead(Vec3(100, 0, 0), Vec3(0, 0, 0), 1.0f).x, 0.0f);
  // Random slower targets: shot and target meet.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const Vec3 d(unit(random) * 500.0f, unit(random) * 500.0f, unit(random) * 50.0f);
    const Vec3 v(unit(random) * 0.5f, unit(random) * 0.5f, 0.0f);
    const float s = 1.0f;
    const Vec3 l = InterceptLead(d, v, s);
    const float t = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z) / std::sqrt(v.x * v.x + v.y * v.y);
    const Vec3 meet(d.x + l.x, d.y + l.y, d.z + l.z);
    const float reach = std::sqrt(meet.x * meet.x + meet.y * meet.y + meet.z * meet.z);
    EXPECT_NEAR(reach, s * t, 0.01f * reach + 0.01f) << i;
  }
}

// The launch speed against a flight integrated in small steps.
TEST(AimSolution, TheSpeedForAnElevationCarriesTheProjectileThroughThePoint) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int checked = 0;
  for (int i = 0; i < 300; ++i) {
    Vec3 offset(unit(random) * 2000.0f, unit(random) * 2000.0f, unit(random) * 300.0f);
    if (i % 10 == 0) offset.x = 0.0f;  // along y only
    const float elevation = (unit(random) * 0.5f + 0.5f) * 85.0f * kDegree;
    Vec3 direction;
    const float speed = SpeedForElevation(direction, offset, elevation, Core::Gravity);
    const float horizontal = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    const float line = horizontal * std::tan(elevation);
    if (offset.z >= line) {
      EXPECT_EQ(speed, -1.0f) << i << ": on or above the straight line";
      continue;
    }
    ASSERT_GT(speed, 0.0f) << i;
    // Fly until the horizontal distance is covered.
    const double vh = speed * std::cos(elevation);
    const double time = horizontal / vh;
    const double z = speed * std::sin(elevation) * time - 0.5 * Core::Gravity * time * time;
    EXPECT_NEAR(z, offset.z, 0.002 * horizontal + 0.01) << i;
    EXPECT_NEAR(direction.x * offset.y, direction.y * offset.x, 0.01f * horizontal) << i << ": bearing";
    ++checked;
  }
  EXPECT_GT(checked, 100);
  Vec3 direction;
  EXPECT_EQ(SpeedForElevation(direction, Vec3(100, 0, 0), 0.0f, Core::Gravity), -1.0f) << "h = 0";
  EXPECT_EQ(SpeedForElevation(direction, Vec3(100, 0, -10), 0.3f, 0.0f), -1.0f) << "no gravity";
  EXPECT_EQ(SpeedForElevation(direction, Vec3(0, 0, -10), 1.5707964f, Core::Gravity), -1.0f) << "straight up";
}

class AimerKind : public ItemsTests::WeaponsTest {};

TEST(AimSolution, AThrowNearerThanTheMinimumDistanceLandsAtIt) {
  using Actor::Weapon::KeepThrowDistance;
  struct eCase {
    Vec3 point;
    float minimum;
    Vec3 kept;
  };
  const Vec3 start(10.0f, 10.0f, 5.0f);
  const eCase cases[] = {
      {Vec3(13, 14, 0), 20.0f, Vec3(22, 26, 0)},    // 5 away: moved out along its bearing
      {Vec3(13, 14, 0), 5.0f, Vec3(13, 14, 0)},     // at the minimum: kept
      {Vec3(40, 10, -3), 20.0f, Vec3(40, 10, -3)},  // beyond: kept
      {Vec3(10, 10, 0), 20.0f, Vec3(30, 10, 0)},    // straight below: along x
      {Vec3(13, 14, 0), 0.0f, Vec3(13, 14, 0)},     // no minimum
  };
  for (const eCase& c : cases) {
    const Vec3 kept = KeepThrowDistance(c.point, start, c.minimum);
    EXPECT_NEAR(kept.x, c.kept.x, 1e-4f) << c.point.x << " " << c.minimum;
    EXPECT_NEAR(kept.y, c.kept.y, 1e-4f) << c.point.y << " " << c.minimum;
    EXPECT_EQ(kept.z, c.kept.z);
  }
}

TEST_F(AimerKind, TheHandThrowAimsAtTheMinimumDistanceOfTheStuffInTheRightHand) {
  auto* grenade = const_cast<eStuff*>(S("grenade"));
  const_cast<Stuff::eThrowable*>(grenade->GetThrow())->minimumDistance = 20.0f;
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})",
                                      R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_right}})");
  Inventory::eItem* held = New("grenade", 1);
  held->AttachToHolder(Inventory::GetManager(actor.Get()).FindHolder(std::string("hand_right")));
  WeaponryOf(*actor).RebuildWeapons();
  Actor::eWeapon* thrower = WeaponryOf(*actor).GetHandWeapon();
  ASSERT_NE(thrower, nullptr);
  const Vec3 start(0.0f, 0.0f, 10.0f);
  Vec3 near;
  Vec3 atMinimum;
  (void)thrower->GetAimer()->SolveDirection(near, Vec3(5, 0, 0), PointAt(Vec3(5, 0, 0)), start, start);
  const float nearSpeed = thrower->GetAimer()->Speed();
  (void)thrower->GetAimer()->SolveDirection(atMinimum, Vec3(20, 0, 0), PointAt(Vec3(20, 0, 0)), start, start);
  EXPECT_EQ(near.x, atMinimum.x);
  EXPECT_EQ(near.y, atMinimum.y);
  EXPECT_EQ(near.z, atMinimum.z);
  EXPECT_EQ(nearSpeed, thrower->GetAimer()->Speed());
  // Without a minimum the near throw is slower.
  const_cast<Stuff::eThrowable*>(grenade->GetThrow())->minimumDistance = 0.0f;
  (void)thrower->GetAimer()->SolveDirection(near, Vec3(5, 0, 0), PointAt(Vec3(5, 0, 0)), start, start);
  EXPECT_LT(thrower->GetAimer()->Speed(), nearSpeed);
  held->Detach();
  delete held;
}

// A bullet aimer of each aim type solves as the bullet solve does with
// its weapon's own (scaled) range, the stuff's aim, the aimer's speed and
// gravity: the same direction, answer and speed to the bit, for points
// near and far (inside the range, beyond it, above and below) and one on
// the chain base itself.
TEST_F(AimerKind, ABulletAimerSolvesAsTheBulletSolveWithItsWeaponsRange) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-400.0f, 400.0f);
  for (const char* name : {"carbine", "mortar", "launcher"}) {
    tRef<eGameEntity> actor = MakeArmed(std::string(R"({Place "gun" {Weapon ")") + name + R"("}})");
    Actor::eWeapon& weapon = *WeaponryOf(*actor).GetWeapons()[0];
    weapon.ScaleAimRange(1.7f);
    auto* stuff = dynamic_cast<const eStuffWeaponBullet*>(weapon.GetStuff());
    ASSERT_NE(stuff, nullptr) << name;
    Actor::Weapon::eAimer& aimer = *weapon.GetAimer();
    for (int i = 0; i < 200; ++i) {
      const Vec3 base(0.0f, 0.0f, 10.0f);
      const Vec3 point = i == 0 ? base : Vec3(across(random), across(random), 0.1f * across(random));
      const Vec3 start(5.0f, 0.0f, 10.0f);
      eBulletAim aim;
      aim.aimType = stuff->GetAimType();
      aim.gravity = stuff->GetGravity();
      aim.itemSpeed = stuff->GetSpeed();
      aim.range = weapon.GetRange();
      aim.speed = aimer.Speed();
      aim.gravityFactor = aimer.GravityFactor();
      float wantSpeed = aimer.Speed();
      float wantGravityFactor = aimer.GravityFactor();
      Vec3 want;
      const bool wantSolved = SolveBulletDirection(want, wantSpeed, wantGravityFactor, aim, point, base, start);
      Vec3 out;
      const bool solved = aimer.SolveDirection(out, point, PointAt(point), base, start);
      ASSERT_EQ(solved, wantSolved) << name << " " << i;
      ASSERT_EQ(std::memcmp(&out, &want, sizeof(Vec3)), 0) << name << " " << i;
      if (aim.aimType != eStuffWeaponBullet::kAimDirect) {
        ASSERT_EQ(aimer.Speed(), wantSpeed) << name << " " << i;
        ASSERT_EQ(aimer.GravityFactor(), wantGravityFactor) << name << " " << i;
      }
    }
  }
}

// Where a shell leaves at the launch velocity under the gravity: flown in
// steps of a millisecond in double, each step exact for a constant pull,
// until it comes down through the point's height; the horizontal point
// reached there.
Vec3 LandingPoint(const Vec3& start, const Vec3& velocity, double gravity, double height) {
  double x = start.x, y = start.y, z = start.z;
  double vz = velocity.z;
  for (int step = 0; step < 10000000; ++step) {
    const double nz = z + vz - 0.5 * gravity;
    if (vz - gravity < 0.0 && nz <= height && z > height) {
      // Within the step: the time the height is met, from the same parabola.
      const double a = -0.5 * gravity, b = vz, c = z - height;
      const double t = (-b - std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
      return Vec3(static_cast<float>(x + velocity.x * t), static_cast<float>(y + velocity.y * t),
                  static_cast<float>(height));
    }
    x += velocity.x;
    y += velocity.y;
    z = nz;
    vz -= gravity;
  }
  return Vec3(1e30f, 1e30f, 1e30f);
}

// A mortar aimed by its curved solve, its shell launched as the shooter
// launches it (the aimer's speed along the solved direction, under the
// aimer's gravity factor), lands on the point it was aimed at.
TEST_F(AimerKind, ACurvedShellLandsOnItsAimPoint) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "mortar"}})");
  Actor::eWeapon& weapon = *WeaponryOf(*actor).GetWeapons()[0];
  Actor::Weapon::eAimer& aimer = *weapon.GetAimer();
  ASSERT_EQ(weapon.GetRange(), 1000.0f);
  const Vec3 base(0.0f, 0.0f, 10.0f);
  const Vec3 start(2.0f, 0.0f, 12.0f);
  const struct {
    float distance;
    float height;  // of the point above the start
  } cases[] = {{1000, 0}, {500, 0}, {250, 0}, {100, 0}, {750, -40}, {400, 60}, {1300, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " away, " << c.height << " up");
    const Vec3 point(start.x + c.distance * 0.6f, start.y + c.distance * 0.8f, start.z + c.height);
    Vec3 direction;
    ASSERT_TRUE(aimer.SolveDirection(direction, point, PointAt(point), base, start));
    ASSERT_GT(aimer.Speed(), 0.0f);
    Actor::eBullet* shell = Actor::Bullets::New(actor.Get(), Stuff::AsBullet(S("grenade")));
    shell->SetWeapon(Stuff::AsWeaponBullet(weapon.GetStuff()));
    shell->Launch(start, Vec3(direction.x * aimer.Speed(), direction.y * aimer.Speed(), direction.z * aimer.Speed()),
                  aimer.GravityFactor());
    const Vec3 landed = LandingPoint(start, shell->GetStartVelocity(), shell->GetGravity(), point.z);
    const float miss = std::hypot(landed.x - point.x, landed.y - point.y);
    EXPECT_LE(miss, 0.005f * c.distance) << "landed at " << landed.x << ", " << landed.y;
  }
  Actor::Bullets::Clear();
}

TEST_F(AimerKind, EachWeaponKindGetsItsAimerAndAnotherKindIsFatal) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}} {Place "bombs" {Weapon "bombs"}})");
  Actor::eWeaponry& weaponry = WeaponryOf(*actor);
  EXPECT_NE(dynamic_cast<Actor::Weapon::eBulletAimer*>(weaponry.GetWeapons()[0]->GetAimer()), nullptr);
  Actor::Weapon::eAimer* bomb = weaponry.GetWeapons()[1]->GetAimer();
  ASSERT_NE(dynamic_cast<Actor::Weapon::eBombAimer*>(bomb), nullptr);
  Vec3 out;
  EXPECT_TRUE(bomb->SolveDirection(out, Vec3(10, 0, -10), eTarget(), Vec3(), Vec3()));
  EXPECT_NEAR(out.x, 0.70710677f, 1e-6f);
  EXPECT_NEAR(out.z, -0.70710677f, 1e-6f);
  EXPECT_EQ(bomb->Speed(), -1.0f);

  tRef<eStuffWeaponBullet> laser(new eStuffWeaponBullet(), kAdoptRef);
  laser->SetKind(eTag("weapon_laser"));
  Actor::eWeapon weapon(weaponry.GetPlaces()[0].Get());
  auto* item = new Inventory::eItem(eStuffObject{laser.Get(), 1});
  EXPECT_EQ(CoreTests::FatalMessage([&] { weapon.Mount(item, false); }), "Unknown aimer weapon_laser");
  delete item;
}

}  // namespace
