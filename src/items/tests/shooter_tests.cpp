// Shooters turn a pulled trigger into shots: barrels in turn, bursts paced
// and spread, the ammunition asked for rounds and reloads, fuel used by a
// flame thrower; and the spread of one shot with its exact draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/services.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/tests/inventory_test_support.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/aimer.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon_bindings.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eWeapon;
using Actor::Weapon::eBulletShooter;
using Actor::Weapon::eFlameShooter;

// A fake ammunition: loaded rounds, the reloads asked for.
struct eAmmoDouble {
  // Looked up when the double is built, so in a fixture test the double belongs after SetUp, which
  // loads the tree that defines "round".
  const eStuff* round = Stuff::Get(std::string("round"));
  int32_t loaded = 100;
  int32_t reloads = 0;
  int32_t consumed = 0;
  // Each lambda holds this double's address in a table shared by the whole process. The double
  // must therefore stay where it was built and outlive the shots that ask it. A second double
  // built later takes the calls over from the first.
  eAmmoDouble() {
    auto& calls = Actor::Weapon::AmmoCalls();
    calls.getLoadedCount.Bind([this](const eWeapon*) { return loaded; });
    calls.getLoadedStuff.Bind([this](const eWeapon*) { return round; });
    calls.reload.Bind([this](eWeapon*) { ++reloads; });
    // Every shot is counted, but the load stops at 0, so a shooter that asks again after the last
    // round still reads 0 and not a negative count.
    calls.consumeRound.Bind([this](eWeapon*) {
      ++consumed;
      if (loaded > 0) --loaded;
    });
  }
  // The lambdas point into this object, so they are taken out before it goes. BindAmmoCalls then
  // puts the regular ammunition calls back for whatever runs next.
  ~eAmmoDouble() {
    auto& calls = Actor::Weapon::AmmoCalls();
    calls.getLoadedCount.Unbind();
    calls.getLoadedStuff.Unbind();
    calls.reload.Unbind();
    calls.consumeRound.Unbind();
    Actor::Weapon::BindAmmoCalls();
  }
};

// A state machine that never reaches the Fire state, so the shooter's
// request stays pending; the requests it withdraws are recorded.
struct ePendingFireState {
  std::vector<std::string> cancelled;
  ePendingFireState() {
    auto& calls = Actor::Weapon::ActorCalls();
    // The answer false is what keeps the request pending: the shooter goes on waiting for a state
    // that is never entered.
    calls.fsmRequest.Bind([](eGameEntity*, int32_t, const eTag&, const char*) { return false; });
    calls.fsmCancel.Bind([this](eGameEntity*, const char* text) { cancelled.push_back(text); });
  }
  ~ePendingFireState() {
    auto& calls = Actor::Weapon::ActorCalls();
    calls.fsmRequest.Unbind();
    calls.fsmCancel.Unbind();
  }
  // A copy would not be known to the bound lambdas, yet its destructor would unbind them, so
  // copying is ruled out.
  ePendingFireState(const ePendingFireState&) = delete;
  ePendingFireState& operator=(const ePendingFireState&) = delete;
};

class Shooter : public ItemsTests::WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    // The real shooters, not the weapon tests' double.
    shooters_.reset();
    // The texts are in metres and seconds, while the checks work in units and milliseconds at 20
    // units to the metre. Speed 700 becomes 700 * 20 / 1000 = 14, and Range 300 becomes 6000. The
    // tests below depend on these values, so a change here moves their expected numbers.
    LoadTree({{"round", R"({bullet {Tag "bullet"}})"},
              {"longgun", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round"} {Burst {Min 4}} {Spreading 1}})"},
              {"burster", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round"} {Spreading 1 {BurstAccuracy 100 90 50} {BurstRecoveryTime 0.5}}})"},
              {"walker", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round"} {Spreading 1 {BurstSpreadCount 4} {BurstSpreadDelta 0.5}
                  {BurstSpreadWidth 0.1} {BurstRecoveryTime 1}}})"},
              {"pending", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Burst {Min 4}} {Spreading 1} {States {Fire "fire_rifle"}}})"},
              {"flamer", R"({weapon_flame {Range 30 40} {Speed 20} {Foresight "sight"} {RecoveryTime 0}})"},
              {"tank", R"({item {Tag "balloon"} {Inventory {Size 1 1}}})"},
              {"bomber", R"({weapon_bombing {Range 50 100} {Filling "round"}})"}},
             true);
    // The tests seed g_GameRandom and expect the shooter to draw from it, so it has to be the
    // current generator. TearDown points back at g_InterfaceRandom.
    Core::g_CurrentRandom = &Core::g_GameRandom;
    // Units with a side fire at their targets.
    Entity::ActorCalls().getActorFlags.Bind([](const eGameEntity*) { return uint32_t{0x100}; });
  }
  void TearDown() override {
    // Bullets in flight are global. Left in place, they would show up in the next test's Launches
    // and shift its indices.
    Actor::Bullets::Clear();
    Entity::ActorCalls().getActorFlags.Unbind();
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    WeaponsTest::TearDown();
  }

  // Builds an actor with the given weapon places and hands back its current weapon with its bones
  // set up. The actor lives in actor_, which the next call replaces, so a weapon reference from an
  // earlier call must not be used after that. ASSERT macros need a void function, so the checks
  // here record a failure and carry on.
  eWeapon& Armed(const std::string& places, const std::string& extra = "") {
    actor_ = MakeArmed(places, extra);
    eWeapon* weapon = WeaponryOf(*actor_).GetCurrentWeapon();
    EXPECT_NE(weapon, nullptr);
    EXPECT_NE(weapon->GetShooter(), nullptr) << places;
    weapon->SetupBones();
    return *weapon;
  }
  // Fits only weapons made from weapon_bullet stuff. For another kind of shooter the cast gives
  // null, and there is nothing to refer to.
  static eBulletShooter& BulletShooter(eWeapon& weapon) { return *dynamic_cast<eBulletShooter*>(weapon.GetShooter()); }

  tRef<eGameEntity> actor_;
};

// The launch points of the bullets in flight, in launch order.
std::vector<Vec3> Launches() {
  // Reads where each bullet started rather than where it is now, so the result tells which bone a
  // shot left from even after bullets have moved.
  std::vector<Vec3> points;
  for (const Actor::eBullet* bullet : Actor::Bullets::Active()) points.push_back(bullet->GetStart());
  return points;
}

// Each SetFiring(true) gives one shot here without the clock moving, so four pulls are enough to
// go round three barrels and come back to the first. The second half asks for four barrels on a
// model that has bones for three.
TEST_F(Shooter, ThreeBarrelsFireInTurnAndAMissingOneWarns) {
  eAmmoDouble ammo;
  eWeapon& weapon = Armed(R"({Place "gun" {Barrels 3} {Weapon "longgun"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  for (int i = 0; i < 4; ++i) weapon.GetShooter()->SetFiring(true);
  const std::vector<Vec3> points = Launches();
  ASSERT_EQ(points.size(), 4u);
  // The sideways offset identifies the barrel. The fourth value repeats the first because the
  // barrel index wraps from 2 to 0.
  const float expectedY[] = {0.0f, 1.0f, -1.0f, 0.0f};  // shooter00, 01, 02, 00
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, 6.0f, 1e-4f) << i;
    EXPECT_NEAR(points[i].y, expectedY[i], 1e-4f) << i;
  }

  // Without this the four earlier bullets would still be listed, and index 3 below would be the
  // first gun's last shot.
  Actor::Bullets::Clear();
  // The capture starts before the weapon is built, so the warning is caught whether it comes from
  // setting up the bones or from the shot.
  CoreTests::eConsoleLines lines({"con_warnings"});
  eWeapon& four = Armed(R"({Place "gun" {Barrels 4} {Weapon "longgun"}})");
  four.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  for (int i = 0; i < 4; ++i) four.GetShooter()->SetFiring(true);
  ASSERT_EQ(Launches().size(), 4u);
  // The barrels end at x 6 and the aim bone lies at x 5, so this one number shows that the shot
  // fell back to the aim bone instead of being dropped.
  EXPECT_NEAR(Launches()[3].x, 5.0f, 1e-4f) << "the fourth shot leaves from the aim bone";
  bool warned = false;
  for (const std::string& line : lines.Lines()) warned |= line.find("Can't find bone shooter03 in entity") != std::string::npos;
  EXPECT_TRUE(warned);
}

// The burst index is the number of shots already fired in the burst, and the next shot reads its
// accuracy at that index. The main shooter checks the counting and the pause, while separate
// probes check the factor at each index.
TEST_F(Shooter, BurstAccuracyFallsOverABurstAndAPauseRestartsIt) {
  eAmmoDouble ammo;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "burster"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  eBulletShooter& shooter = BulletShooter(weapon);
  EXPECT_FLOAT_EQ(shooter.GetSpread().burstRecoveryTime, 0.5f);
  // Each factor is the share missing from full accuracy: 100 gives 0, 90 gives 0.1 and 50 gives
  // 0.5. The list has three entries, so the fourth shot keeps the last one.
  const float expected[] = {0.0f, 0.1f, 0.5f, 0.5f};
  // Each factor as the shot of that index reads it.
  for (int shot = 0; shot < 4; ++shot) {
    shooter.SetFiring(true);
    EXPECT_EQ(shooter.GetBurstIndex(), shot + 1);
  }
  for (int index = 0; index < 4; ++index) {
    // A fresh shooter for each index starts its own burst at 0. The probes share the weapon but
    // leave the main shooter's index at 4.
    auto probe = std::make_unique<eBulletShooter>();
    probe->Init(&weapon);
    for (int i = 0; i < index; ++i) {
      // Steps of 10 ms stay far below the 500 ms recovery, so the probe's burst is not broken. In
      // all, the probes move the clock by 0 + 10 + 20 + 30 = 60 ms.
      Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 10);
      probe->SetFiring(true);
    }
    EXPECT_NEAR(probe->AccuracyFactor(), expected[index], 1e-6f) << index;
  }
  // Within the recovery time the burst goes on; after it, it restarts.
  Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 400);
  // With the probes' 60 ms, 460 ms have passed since the four shots, still under 500. Longer probe
  // steps could push this past the limit and fail the next check.
  shooter.SetFiring(true);
  EXPECT_EQ(shooter.GetBurstIndex(), 5);
  // 600 ms is more than the recovery time. The shot is fired as index 0 of a new burst, which
  // leaves the index at 1.
  Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 600);
  shooter.SetFiring(true);
  EXPECT_EQ(shooter.GetBurstIndex(), 1);
}

// The walk's limit and step are random, so the test runs many seeds. For each it checks the range
// of the limit, the length of the step, and that the second shot moves the centre by exactly that
// step.
TEST_F(Shooter, ABurstWalksTwoOrThreeShotsByItsDelta) {
  eAmmoDouble ammo;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "walker"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  eBulletShooter& shooter = BulletShooter(weapon);
  bool seen[4] = {false, false, false, false};
  // 39 seeds at two shots each use 78 of the double's 100 rounds. A longer loop would need more
  // rounds, or the weapon would run empty midway.
  for (uint32_t seed = 1; seed < 40; ++seed) {
    Core::g_GameRandom.SetSeed(seed * 7919u);
    // Init follows the seeding, so that what the shooter draws from here on depends on this seed
    // and not on the one before.
    shooter.Init(&weapon);
    shooter.SetFiring(true);
    const int32_t limit = shooter.GetWalkLimit();
    ASSERT_GE(limit, 2);
    ASSERT_LE(limit, 3);
    // The two assertions above also keep this index inside the array.
    seen[limit] = true;
    // Only the length is fixed, 0.5 m * 20 = 10 units. The direction differs with the seed, so the
    // two parts are combined before comparing.
    const float step = std::hypot(shooter.GetWalkStep()[0], shooter.GetWalkStep()[1]);
    EXPECT_NEAR(step, 10.0f, 1e-3f) << "BurstSpreadDelta 0.5 m";
    // Copied now because the next shot moves the centre. Comparing against the getter afterwards
    // would always give a difference of zero.
    const float before[2] = {shooter.GetWalkCentre()[0], shooter.GetWalkCentre()[1]};
    shooter.SetFiring(true);
    EXPECT_NEAR(shooter.GetWalkCentre()[0] - before[0], shooter.GetWalkStep()[0], 1e-3f);
    EXPECT_NEAR(shooter.GetWalkCentre()[1] - before[1], shooter.GetWalkStep()[1], 1e-3f);
  }
  EXPECT_TRUE(seen[2] && seen[3]) << "both limits occur";
}

// Two cases with their own ammunition. With nothing loaded, a pull only asks for a reload and the
// trigger is not taken. An actor tagged as a vehicle asks for its reload as soon as the last round
// has gone, without a further pull.
TEST_F(Shooter, AnEmptyWeaponReloadsAndAVehicleReloadsAfterItsLastRound) {
  eAmmoDouble ammo;
  ammo.loaded = 0;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "longgun"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  weapon.GetShooter()->SetFiring(true);
  EXPECT_EQ(ammo.reloads, 1);
  EXPECT_EQ(weapon.GetShooter()->GetShotCount(), 0);
  EXPECT_FALSE(weapon.GetShooter()->IsFiring());
  EXPECT_TRUE(Actor::Bullets::Active().empty());

  // This double replaces the first one's bindings, so from here the shooter's questions reach this
  // one. It has to be built before the pulls on the second gun.
  eAmmoDouble loaded;
  loaded.loaded = 2;
  eWeapon& gun = Armed(R"({Place "gun" {Weapon "longgun"}})", R"({Tag "vehicle"})");
  gun.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  gun.GetShooter()->SetFiring(true);
  // One of the two rounds is still loaded, so it is too early for a reload.
  EXPECT_EQ(loaded.reloads, 0);
  gun.GetShooter()->SetFiring(true);
  EXPECT_EQ(gun.GetShooter()->GetShotCount(), 2);
  EXPECT_EQ(loaded.reloads, 1) << "after the last round, by itself";
  // The burst asks for at least 4 shots but only 2 rounds were there. Running dry ends the burst
  // instead of leaving 2 shots owed after the reload.
  EXPECT_EQ(BulletShooter(gun).GetRoundsLeft(), 0);
}

TEST_F(Shooter, ABurstWhoseFireStateIsStillPendingEndsWithItsLastRound) {
  eAmmoDouble ammo;
  // The request stays pending through the whole burst.
  ePendingFireState fsm;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "pending"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  for (int i = 0; i < 4; ++i) weapon.GetShooter()->SetFiring(true);
  EXPECT_EQ(weapon.GetShooter()->GetShotCount(), 4);
  EXPECT_EQ(BulletShooter(weapon).GetRoundsLeft(), 0);
  EXPECT_FALSE(weapon.GetShooter()->IsFireRequestPending());
  // One withdrawal for the whole burst, and its text is "fire", not the state's own name
  // "fire_rifle".
  EXPECT_EQ(fsm.cancelled, std::vector<std::string>{"fire"});
}

// The same when the trigger was never taken: pulled with nothing loaded
// (a reload asked for, the burst's rounds counted, the shooter not firing),
// the burst fires once rounds are loaded, and its end still withdraws the
// pending request.
TEST_F(Shooter, ABurstPulledBeforeItsRoundsWereLoadedEndsItsPendingFireStateToo) {
  eAmmoDouble ammo;
  ammo.loaded = 0;
  ePendingFireState fsm;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "pending"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 10.0f)));
  weapon.GetShooter()->SetFiring(true);
  EXPECT_EQ(ammo.reloads, 1);
  // The count is set from the burst's minimum even though no shot was possible, and the pulls
  // below work it off.
  EXPECT_EQ(BulletShooter(weapon).GetRoundsLeft(), 4);
  ammo.loaded = 100;
  for (int i = 0; i < 4; ++i) weapon.GetShooter()->SetFiring(true);
  EXPECT_FALSE(weapon.GetShooter()->IsFiring());
  EXPECT_EQ(weapon.GetShooter()->GetShotCount(), 4);
  EXPECT_EQ(BulletShooter(weapon).GetRoundsLeft(), 0);
  EXPECT_FALSE(weapon.GetShooter()->IsFireRequestPending());
  EXPECT_EQ(fsm.cancelled, std::vector<std::string>{"fire"});
}

// No ammunition double here: the fuel comes from a tank in the actor's inventory. The first two
// shots are free, then every second shot takes one unit, starting with the third.
TEST_F(Shooter, AFlameThrowerUsesFuelOnItsThirdFifthAndSeventhShots) {
  eWeapon& weapon =
      Armed(R"({Place "gun" {Weapon "flamer"}})", ItemsTests::SoldierInventory(R"({item "tank" {cell 0 0}})"));
  auto& flame = *dynamic_cast<eFlameShooter*>(weapon.GetShooter());
  Inventory::eItem* tank = nullptr;
  // Keeps the last item found. The inventory text puts just the tank in the box, so that is the
  // one.
  for (Inventory::eItem* item : Inventory::GetManager(actor_.Get()).GetBox()->GetItems()) tank = item;
  ASSERT_NE(tank, nullptr);
  EXPECT_FALSE(flame.IsReady()) << "an empty tank is no fuel";
  tank->SetFillingAmount(10);
  ASSERT_TRUE(flame.IsReady());
  std::vector<int32_t> content;
  for (int shot = 1; shot <= 7; ++shot) {
    // Shoot is called directly, so each pass is one shot whatever the trigger and the recovery
    // time would allow.
    flame.Shoot();
    content.push_back(tank->GetData().fillingAmount);
  }
  EXPECT_EQ(content, (std::vector<int32_t>{10, 10, 9, 9, 8, 8, 7}));
}

TEST_F(Shooter, UnknownKindsAndBombsWithoutALaunchBoneAreReported) {
  // The aimer refuses an unknown kind first; the weapon keeps the item's
  // stuff, which the shooter registry does not know either.
  tRef<eStuffWeaponBullet> laser(new eStuffWeaponBullet(), kAdoptRef);
  laser->SetKind(eTag("weapon_laser"));
  Inventory::eItem item(eStuffObject{laser.Get(), 1});
  // Declared after the item and the stuff it is mounted from, so it is destroyed before them.
  eWeapon bare(nullptr);
  EXPECT_EQ(CoreTests::FatalMessage([&] { bare.Mount(&item, false); }), "Unknown aimer weapon_laser");
  ASSERT_EQ(bare.GetStuff(), laser.Get());
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Actor::Weapon::CreateShooter(&bare); }), "Unknown shooter weapon_laser");

  CoreTests::eConsoleLines lines({"con_warnings"});
  eWeapon& bomber = Armed(R"({Place "bay" {Foresight "nothing"} {Weapon "bomber"}})");
  auto* bombs = dynamic_cast<Actor::Weapon::eBombShooter*>(bomber.GetShooter());
  ASSERT_NE(bombs, nullptr);
  // The shot must come back normally: a place without a launch bone produces a console warning,
  // not a fatal error like the unknown kinds above.
  bombs->Shoot();
  bool warned = false;
  for (const std::string& line : lines.Lines()) warned |= line.find("No launch bone in") != std::string::npos;
  EXPECT_TRUE(warned);
}

// --- The spread of one shot ----------------------------------------------------------------

// The shared generator's steps, written out independently.
struct eDraws {
  uint32_t seed;
  uint32_t Next() {
    // Unsigned arithmetic wraps at 32 bits, which the sequence relies on, so the type must not
    // change. The top 24 bits are the draw: from seed 0 the state becomes 715136305 and the draw
    // 2793501.
    seed = seed * 2147001325u + 715136305u;
    return seed >> 8;
  }
  // 24 bits fit a float exactly, so the result runs from 0 up to but not including 1. The draw
  // 2793501 gives about 0.1665.
  float Unit() { return static_cast<float>(Next()) * (1.0f / 16777216.0f); }
};

// Repeats the spread with its own generator and formula and compares each part of the velocity.
// The number and the order of the draws matter as much as the angles, since the generator is
// shared and one draw too many would change every later result.
TEST_F(Shooter, AShotSpreadsInItsConeWithTwoDrawsInOrder) {
  eAmmoDouble ammo;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "longgun"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 0.0f)));
  eBulletShooter& shooter = BulletShooter(weapon);
  // The cone lies around this axis. With the axis along x, the x part of the velocity is the
  // cosine of the deviation, and y and z hold the turn around it.
  const Vec3 axis = weapon.GetAimer()->GetAimAxis();
  ASSERT_NEAR(axis.x, 1.0f, 1e-5f);
  // R = 300 m, d = 150 m, SpreadRadius 1 m: f = 0.5.
  const float thetaMax = std::atan2(20.0f * 0.5f, 6000.0f);
  // 700 m/s * 20 units / 1000 ms = 14 units per millisecond.
  const float speed = 14.0f;
  for (uint32_t seed : {1u, 12345u, 0xDEADBEEFu, 0x7FFFFFFFu}) {
    Core::g_GameRandom.SetSeed(seed);
    const uint32_t before = Core::g_GameRandom.GetCount();
    const Vec3 v = shooter.ShotVelocity();
    EXPECT_EQ(Core::g_GameRandom.GetCount() - before, 2u) << seed;
    eDraws draws{seed};
    // The first draw sets how far the shot strays and the second sets the direction, so these two
    // statements cannot be swapped. The square root spreads shots evenly over the disc: a draw of
    // 0.25 gives half the largest angle, and the inner half of the radius is a quarter of the
    // area.
    const float theta = std::pow(draws.Unit(), 0.5f) * thetaMax;  // SpreadPower 1
    const float phi = draws.Unit() * 6.2831855f;
    EXPECT_NEAR(v.x, speed * std::cos(theta), 1e-4f) << seed;
    EXPECT_NEAR(v.y, speed * std::cos(phi) * std::sin(theta), 1e-5f) << seed;
    EXPECT_NEAR(v.z, speed * std::sin(phi) * std::sin(theta), 1e-5f) << seed;
    // Rounding can put the ratio a little above 1, where acos gives NaN, hence the cap.
    EXPECT_LE(std::acos(std::min(v.x / speed, 1.0f)), thetaMax + 1e-5f);
  }
}

TEST_F(Shooter, ForcedFireWidensTheRangeAndAccuracyNarrowsTheCone) {
  eAmmoDouble ammo;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "longgun"}})");
  // 1200 m away, twice the 800 m... the aim range is 300 m: forced fire
  // takes R = 2d = 2400 m, so f = 0.5 and the cone is atan2(10, 48000).
  weapon.Aim(PointAt(Vec3(24000.0f, 0.0f, 0.0f)));
  weapon.SetFlag(eWeapon::ForcedFire, true);
  eBulletShooter& shooter = BulletShooter(weapon);
  const float forcedMax = std::atan2(10.0f, 48000.0f);
  for (uint32_t seed : {3u, 99u, 4242u}) {
    Core::g_GameRandom.SetSeed(seed);
    const Vec3 v = shooter.ShotVelocity();
    eDraws draws{seed};
    const float theta = std::pow(draws.Unit(), 0.5f) * forcedMax;
    EXPECT_NEAR(std::acos(std::min(v.x / 14.0f, 1.0f)), theta, 2e-4f) << seed;
  }
  // Cleared before the accuracy checks, so that they run at the ordinary range.
  weapon.SetFlag(eWeapon::ForcedFire, false);

  // A better accuracy divides the radius by the factor raised to 0.3: for 2 that is 20 / 1.231,
  // about 16.25 units.
  shooter.ApplyAccuracy(2.0f);
  EXPECT_NEAR(shooter.GetSpread().spreadRadius, 20.0f / std::pow(2.0f, 0.3f), 1e-4f);
  // The radius is back at 20 and not at 16.25, so each call starts from the weapon's own spread
  // and factors do not build up.
  shooter.ApplyAccuracy(0.0f);
  EXPECT_FLOAT_EQ(shooter.GetSpread().spreadRadius, 20.0f) << "a factor of 0 leaves the spread as it is";
  // A negative number raised to 0.3 is NaN, and 0 would end in a division by zero. Such factors
  // must not reach the formula, which the finite velocity shows.
  for (float a : {0.0f, -1.0f}) {
    shooter.ApplyAccuracy(a);
    const Vec3 v = shooter.ShotVelocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << a;
  }
}

// The spread depends on the distance divided by the range, so a range of 0 is the case where
// infinity or NaN could slip in. Just finiteness is checked, not a particular angle.
TEST_F(Shooter, ARangeOfZeroStillGivesAFiniteShot) {
  LoadTree({{"zero", R"({weapon_bullet {Range 0 0} {Speed 700} {Foresight "sight"} {Filling "round"} {Spreading 1}})"}},
           false);
  eAmmoDouble ammo;
  eWeapon& weapon = Armed(R"({Place "gun" {Weapon "zero"}})");
  weapon.Aim(PointAt(Vec3(3000.0f, 0.0f, 0.0f)));
  for (uint32_t seed : {1u, 77u}) {
    Core::g_GameRandom.SetSeed(seed);
    const Vec3 v = BulletShooter(weapon).ShotVelocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << seed;
  }
}

// The predicted path of a shot or a throw over flat ground 20 units below
// the unit (400 x 400 units around the origin, the scene area as large): the points
// the probe reaches, each on the arc from the launch point at the launch
// velocity under the projectile's gravity, worked out here in double, and
// its end where that arc comes down to the ground.
class ShooterPath : public Shooter {
 protected:
  void SetUp() override {
    Shooter::SetUp();
    // The terrain files have to be written and described before the terrain types are loaded from
    // them, and the territory has to exist before its heightmap can be read.
    Write("set/interaction_terrain/terrains.set", SceneTests::kTerrainsSet);
    Write("set/interaction_terrain/textures.set", SceneTests::kTexturesSet);
    Describe();
    Scene::LoadTerrainTypes();
    const Box3 map(Vec3(-1000, -1000, -2000), Vec3(1000, 1000, 5000));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::CreateTerritory();
    // 40 cells a side starting at -200 cover the 400 units at 10 units a cell, each at the same
    // height, so the ground is one flat plane.
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40, [](int, int) { return SceneTests::eNetCell{kGround, 1, 1}; },
                                            {{1, "ground"}}, {{1, "ground"}}, -200.0f, -200.0f));
    // Same bounds as the ground, so a path that runs off the terrain also leaves the scene area
    // and ends there.
    Scene::Clippers().Common().world = Box2(Vec2(-200, -200), Vec2(200, 200));
  }
  // Storages, territory, terrain types and clip regions are shared by the process, so all are put
  // back before the base fixture takes down the rest.
  void TearDown() override {
    Scene::Clippers().Reset();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    Scene::ReleaseTerritory();
    Scene::ClearTerrainTypes();
    Shooter::TearDown();
  }

  static constexpr int kGround = -20;

  // Checks the path against the arc from `start` at `velocity` under
  // `gravity`: every point on it, and the last where it meets the ground
  // (a hit) or outside the area.
  static void ExpectArc(const std::vector<Vec3>& path, bool hit, const Vec3& start, const Vec3& velocity,
                        double gravity) {
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front().x, start.x);
    EXPECT_EQ(path.front().y, start.y);
    EXPECT_EQ(path.front().z, start.z);
    // The speed over the ground. It turns horizontal distance into flight time, so the launch must
    // not be straight up or down.
    const double across = std::hypot(static_cast<double>(velocity.x), static_cast<double>(velocity.y));
    const auto heightAt = [&](const Vec3& p) {
      const double t = std::hypot(p.x - static_cast<double>(start.x), p.y - static_cast<double>(start.y)) / across;
      return start.z + velocity.z * t - 0.5 * gravity * t * t;
    };
    for (size_t i = 0; i < path.size(); ++i) {
      // On the vertical plane of the launch, and at the arc's height.
      const double side = (path[i].x - start.x) * velocity.y - (path[i].y - start.y) * velocity.x;
      // The cross product divided by the ground speed is the point's distance in units from the
      // vertical plane of the launch.
      EXPECT_NEAR(side / across, 0.0, 0.01) << i;
      // Points along the way must lie on the arc almost exactly. The last one is cut short by the
      // ground or the border, so it gets 2 units of play.
      EXPECT_NEAR(path[i].z, heightAt(path[i]), i + 1 < path.size() ? 0.01 : 2.0) << i;
    }
    const Vec3& end = path.back();
    if (hit) {
      // Where the arc comes down to the ground, on its way down.
      const double a = -0.5 * gravity, b = velocity.z, c = start.z - kGround;
      // Since a is negative, taking the root with a minus gives the later crossing, on the way
      // down. A level launch 20 units up under a gravity of 2 has a = -1 and c = 20, so t =
      // sqrt(80) / 2, about 4.47. Without gravity the path is a line, which reaches the ground
      // only if it points downwards.
      const double t = gravity > 0.0 ? (-b - std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a) : -c / b;
      EXPECT_NEAR(end.x, start.x + velocity.x * t, 2.0 * velocity.x / across + 0.5);
      EXPECT_NEAR(end.y, start.y + velocity.y * t, 2.0 * velocity.y / across + 0.5);
      EXPECT_NEAR(end.z, kGround, 0.5f);
    } else {
      EXPECT_TRUE(std::fabs(end.x) > 200.0f || std::fabs(end.y) > 200.0f || end.z < -1024.0f) << end.x << " " << end.y;
    }
  }
};

// The mortar lobs its shot onto the ground. The long gun has gravity 0 and a level aim, so its
// path leaves the area without a hit. The solve must come before the prediction, because the aimer
// keeps the speed and the gravity factor it found.
TEST_F(ShooterPath, AShotsPredictedPathIsItsArcUnderItsRoundsGravity) {
  const struct {
    const char* weapon;
    bool hits;
  } cases[] = {{"mortar", true}, {"longgun", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weapon);
    eWeapon& weapon = Armed(std::string(R"({Place "gun" {Weapon ")") + c.weapon + R"("}})");
    Actor::Weapon::eAimer& aimer = *weapon.GetAimer();
    // A curved solve for a point 150 away sets the mortar's speed and its
    // lowered gravity factor.
    Vec3 solved;
    (void)aimer.SolveDirection(solved, Vec3(150, 0, 0), PointAt(Vec3(150, 0, 0)), aimer.GetAimPosition(),
                               aimer.GetAimPosition());
    const auto* stuff = Stuff::AsWeaponBullet(weapon.GetStuff());
    const float speed = aimer.Speed() > 0.0f ? aimer.Speed() : stuff->GetSpeed();
    // A factor of 0 is a valid answer from the aimer, so here only a negative one falls back to
    // the stuff. For the speed above, 0 already counts as not set.
    const double factor = aimer.GravityFactor() >= 0.0f ? aimer.GravityFactor() : stuff->GetGravity();
    Vec3 velocity = aimer.GetAimAxis();
    velocity.ScaleToLength(speed);
    std::vector<Vec3> path;
    const bool hits = weapon.GetShooter()->PredictPath(path, 0);
    EXPECT_EQ(hits, c.hits);
    // 9.81 m/s² times 20 units per metre, divided by 1e6 for square milliseconds, is 1.962e-4
    // units per ms², then scaled by the round's factor.
    ExpectArc(path, c.hits, aimer.GetAimPosition(), velocity, 9.81 * 20.0 / 1e6 * factor);
    if (c.hits) {
      EXPECT_GT(path.size(), 3u) << "a curve, not a straight leg";
    }
  }
}

TEST_F(ShooterPath, AThrowsPredictedPathIsItsArcUnderTheWorldsGravity) {
  eWeapon& carbine = Armed(R"({Place "gun" {Weapon "carbine"}})",
                           R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_right}})");
  (void)carbine;
  Inventory::eItem* held = New("grenade", 1);
  held->AttachToHolder(Inventory::GetManager(actor_.Get()).FindHolder(std::string("hand_right")));
  // The hand's weapon is made from what the hand holds, so the rebuild has to follow the
  // attaching.
  WeaponryOf(*actor_).RebuildWeapons();
  eWeapon* thrower = WeaponryOf(*actor_).GetHandWeapon();
  ASSERT_NE(thrower, nullptr);
  thrower->SetupBones();
  Actor::Weapon::eAimer& aimer = *thrower->GetAimer();
  ASSERT_GT(aimer.Speed(), 0.0f);
  Vec3 velocity = aimer.GetAimAxis();
  velocity.ScaleToLength(aimer.Speed());
  std::vector<Vec3> path;
  EXPECT_TRUE(thrower->GetShooter()->PredictPath(path, 0));
  ExpectArc(path, true, aimer.GetAimPosition(), velocity, 9.81 * 20.0 / 1e6);
  EXPECT_GT(path.size(), 3u) << "a curve, not a straight leg";
  // The item was made by this test. It leaves the hand before it is deleted, so that the holder
  // does not keep a dead pointer.
  held->Detach();
  delete held;
}

// A throw takes the item in the right hand out of the inventory and sends
// its world entity flying under the physics: from the launch point at the
// throw's velocity with a tumble, "onThrow" raised on it; the left hand's
// item is asked to come into the emptied right hand. Of a stack in the hand
// one unit flies and the rest stays.
TEST_F(ShooterPath, AThrownItemLeavesTheHandAndFliesUnderThePhysics) {
  LoadTree({{"stone", R"({bullet {Entity "sack"} {Tag "throwable" "stackable"} {Throw {Range 30} {StartAngle 45}}
                          {Inventory {Size 1 1}}})"}},
           false);
  // The scene keeps what the items spawn into the world.
  std::vector<tRef<eEntity>> spawned;
  Entity::SceneCalls().registerEntity.Bind([&spawned](eEntity* entity, bool) {
    spawned.emplace_back(entity);
    // The list has already grown, so ids start at 1 and differ for each spawned entity.
    entity->SetId(static_cast<uint16_t>(spawned.size()));
  });
  // With one stone the hand is emptied and the other hand's item is called for. With three, two
  // remain and no swap is due.
  const struct {
    int32_t held;
    bool swaps;
  } cases[] = {{1, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    ItemsTests::eOperationsDouble operations;
    // Filled by the lambda below through a reference, and new for each case. The call is therefore
    // unbound before the end of the loop body.
    std::vector<std::pair<std::string, eGameEntity*>> raised;
    Physics::InteractionCalls().raise.Bind([&](Interaction::eInfo& info, const eTag& effect) {
      raised.emplace_back(effect.GetText(), dynamic_cast<eGameEntity*>(info.GetEntity()));
    });
    (void)Armed(R"({Place "gun" {Weapon "carbine"}})",
                R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_left} {hand_right}})");
    Inventory::eManager& inventory = Inventory::GetManager(actor_.Get());
    Inventory::eItem* stone = New("stone", c.held);
    stone->AttachToHolder(inventory.FindHolder(std::string("hand_right")));
    Inventory::eItem* pistol = New("pistol", 1);
    pistol->AttachToHolder(inventory.FindHolder(std::string("hand_left")));
    WeaponryOf(*actor_).RebuildWeapons();
    eWeapon* hand = WeaponryOf(*actor_).GetHandWeapon();
    ASSERT_NE(hand, nullptr);
    hand->SetupBones();
    Actor::Weapon::eAimer& aimer = *hand->GetAimer();
    ASSERT_GT(aimer.Speed(), 0.0f);
    // Start and velocity are read before the launch, which takes the item away that this weapon
    // was built for.
    const Vec3 start = aimer.GetAimPosition();
    Vec3 velocity = aimer.GetAimAxis();
    velocity.ScaleToLength(aimer.Speed());

    dynamic_cast<Actor::Weapon::eThrowingShooter&>(*hand->GetShooter()).LaunchBullet();

    Inventory::eItem* left = Inventory::GetRightHand(actor_.Get())->GetItem();
    // A single stone flies itself. From a stack a separate unit flies, and its pointer is not
    // known here, so null skips the identity check below.
    Inventory::eItem* flown = c.held == 1 ? stone : nullptr;
    if (c.held == 1) {
      EXPECT_EQ(left, nullptr) << "the hand is empty";
      EXPECT_EQ(stone->GetHolder(), nullptr);
      EXPECT_TRUE(stone->GetUser().IsEmpty());
    } else {
      ASSERT_EQ(left, stone) << "the rest stays in the hand";
      EXPECT_EQ(stone->GetAmount(), c.held - 1);
    }
    // Tags read in lower case.
    const auto onThrow = std::find_if(raised.begin(), raised.end(), [](const auto& r) { return r.first == "onthrow"; });
    ASSERT_NE(onThrow, raised.end());
    EXPECT_EQ(std::count_if(raised.begin(), raised.end(), [](const auto& r) { return r.first == "onthrow"; }), 1);
    eGameEntity* entity = onThrow->second;
    ASSERT_NE(entity, nullptr);
    if (flown) {
      EXPECT_EQ(flown->GetEntity(), entity);
    }
    // Reached through the entity and not through the stone, so this check covers both cases,
    // including the unit split off the stack.
    const Entity::eStuffExtender* holder =
        dynamic_cast<const Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1));
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->GetItem(), nullptr);
    EXPECT_EQ(holder->GetItem()->GetAmount(), 1) << "one unit flies";
    EXPECT_FALSE(entity->IsLinked());
    EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagSimulated));
    EXPECT_NEAR(entity->GetPosition().x, start.x, 1e-3f);
    EXPECT_NEAR(entity->GetPosition().y, start.y, 1e-3f);
    EXPECT_NEAR(entity->GetPosition().z, start.z, 1e-3f);
    ASSERT_NE(entity->GetSimulator(), nullptr);
    const Vec3 v = entity->GetVelocity();
    EXPECT_NEAR(v.x, velocity.x, 1e-5f);
    EXPECT_NEAR(v.y, velocity.y, 1e-5f);
    EXPECT_NEAR(v.z, velocity.z, 1e-5f);
    // Only the size of the tumble is checked, since its axis is not expected to have a set
    // direction.
    EXPECT_NEAR(entity->GetSimulator()->GetBody().GetAngularVelocity().Length(), 0.004f, 1e-6f);
    const bool swapped =
        std::find(operations.created.begin(), operations.created.end(), "SwapHands") != operations.created.end();
    EXPECT_EQ(swapped, c.swaps);
    Physics::InteractionCalls().raise.Unbind();
    // A single stone has gone off with its world entity. Only the rest of a stack is still in the
    // hand and has to be removed by the test.
    if (c.held != 1) {
      stone->Detach();
      delete stone;
    }
    pistol->Detach();
    delete pistol;
  }
  // The lambda refers to the local list, so it is unbound first. The entities were kept alive by
  // that list until this point and are now shut down one by one.
  Entity::SceneCalls().registerEntity.Unbind();
  for (const tRef<eEntity>& entity : spawned) entity->Shutdown();
}

TEST(ShooterMaths, ABombFallTimeNeedsGravity) {
  float t = -1.0f;
  EXPECT_TRUE(Actor::Weapon::BombFallTime(100.0f, 0.0f, 0.0002f, t));
  // From rest the time is sqrt(2 * 100 / 0.0002) = sqrt(1000000) = 1000 ms.
  EXPECT_NEAR(t, 1000.0f, 1e-2f);
  EXPECT_FALSE(Actor::Weapon::BombFallTime(100.0f, 0.0f, 0.0f, t));
  EXPECT_FALSE(Actor::Weapon::BombFallTime(100.0f, 0.0f, -1.0f, t));
  // The height is below zero, so the value under the root is negative. This still counts as an
  // answer, with a time of 0, unlike missing or negative gravity, which is refused.
  EXPECT_TRUE(Actor::Weapon::BombFallTime(-100.0f, 0.0f, 0.0002f, t));
  EXPECT_EQ(t, 0.0f) << "no real root: 0";
}

}  // namespace

namespace {

// The plain shooter's trigger.
struct ePlainShooter : Actor::Weapon::eShooter {};

// Pulling and releasing the trigger against every answer of the
// ammunition: the trigger follows only when the ammunition is idle (and
// loaded, to pull), and only a pull on an empty, idle weapon reloads.
TEST(ShooterTrigger, FollowsTheAmmunitionsAnswersForEveryCase) {
  // The low four bits of the counter stand for already firing, the new trigger position, busy, and
  // loaded, so 16 passes cover every combination.
  eAmmoDouble ammo;
  bool busy = false;
  // The ammunition double leaves this question alone, so it is bound here. The lambda refers to a
  // local, which is why it is unbound at the end of the test.
  Actor::Weapon::AmmoCalls().isBusy.Bind([&busy](const eWeapon*) { return busy; });
  for (int c = 0; c < 16; ++c) {
    const bool firing = (c & 1) != 0, on = (c & 2) != 0;
    busy = (c & 4) != 0;
    const int32_t loaded = (c & 8) != 0 ? 3 : 0;
    ePlainShooter shooter;
    // To start from a held trigger the pull has to succeed, so the ammunition is made idle and
    // loaded for that moment, and the case's busy answer is put back afterwards.
    if (firing) {
      const bool wasBusy = busy;
      busy = false;
      ammo.loaded = 3;
      shooter.SetFiring(true);
      busy = wasBusy;
    }
    ASSERT_EQ(shooter.IsFiring(), firing) << c;
    ammo.loaded = loaded;
    ammo.reloads = 0;
    shooter.SetFiring(on);
    // Case 2 pulls an idle, empty weapon: the trigger stays released and one reload is asked for.
    // Case 10 has rounds and the trigger follows. Case 5 releases while busy and stays firing.
    // Case 3 pulls again while firing with nothing loaded: the trigger stays held, yet a reload is
    // asked for.
    const bool follows = on != firing && !busy && !(on && loaded == 0);
    EXPECT_EQ(shooter.IsFiring(), follows ? on : firing) << c;
    EXPECT_EQ(ammo.reloads, on && loaded == 0 && !busy ? 1 : 0) << c;
  }
  Actor::Weapon::AmmoCalls().isBusy.Unbind();
  Actor::Weapon::BindAmmoCalls();
}

}  // namespace
