// Weapons turn fire orders into aimed bursts: the rounds each fire mode
// asks for, counted by the shooter, and the slots of the fire queue that
// aiming weapons hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/aimer.h"

namespace {

using Actor::eWeapon;
using Actor::eWeaponry;

class Weapon : public ItemsTests::WeaponsTest {};

// The carbine's aim range (300 metres) in world units; its bursts are 3
// (short) and 10 (long) rounds.
constexpr float kRange = 6000.0f;

TEST_F(Weapon, EachFireModeFiresItsRoundsAndEndsTheBurst) {
  struct eCase {
    const char* name;
    int32_t mode;
    float distance;  // along x from the sight, at its height
    int32_t shots;
  };
  // The last three rows let the distance choose, measured against the aim range of 6000: at 7200
  // one round, at 3000 a short burst of 3, at 1800 a long one of 10.
  const eCase cases[] = {
      {"default", eWeapon::ModeDefault, 0.5f * kRange, 1},
      {"single", eWeapon::ModeSingle, 0.5f * kRange, 1},
      {"short burst", eWeapon::ModeShortBurst, 0.5f * kRange, 3},
      {"long burst", eWeapon::ModeLongBurst, 0.5f * kRange, 10},
      {"by distance, beyond the range", eWeapon::ModeByDistance, 1.2f * kRange, 1},
      {"by distance, half the range", eWeapon::ModeByDistance, 0.5f * kRange, 3},
      {"by distance, near", eWeapon::ModeByDistance, 0.3f * kRange, 10},
  };
  for (const eCase& c : cases) {
    // Each case arms a new actor, so the shot count starts from zero and no finished burst carries
    // over.
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    eWeapon& weapon = *WeaponryOf(*actor).GetCurrentWeapon();
    ASSERT_TRUE(weapon.IsReadyToAim()) << c.name;
    // The sight stands at x 5 and height 10, so 5 is added to make the distance count from the
    // sight: half the range puts the target at x 3005.
    weapon.Fire(PointAt(Vec3(5.0f + c.distance, 0.0f, 10.0f)), c.mode, eWeapon::SourceOrder);
    // Twenty quanta are more than the ten rounds of the longest burst need, so an exact count also
    // shows that firing ended by itself.
    RunQuants(*actor, 20);
    EXPECT_EQ(ShooterOf(weapon).GetShotCount(), c.shots) << c.name;
    EXPECT_TRUE(weapon.Has(eWeapon::BurstDone)) << c.name;
    EXPECT_FALSE(weapon.IsAiming()) << c.name;
    // A weapon that holds no slot of the fire queue reports -1.
    EXPECT_EQ(weapon.GetSlot(), -1) << c.name;
    EXPECT_FALSE(ShooterOf(weapon).IsFiring()) << c.name;
  }
}

TEST_F(Weapon, ContinuousFireGoesOnUntilStopped) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "mg"}})");
  eWeapon& weapon = *WeaponryOf(*actor).GetCurrentWeapon();
  weapon.Fire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::ModeContinuous, eWeapon::SourceBrain);
  RunQuants(*actor, 30);
  // The machine gun fires one round in each quantum, and continuous fire sets no limit to them.
  EXPECT_EQ(ShooterOf(weapon).GetShotCount(), 30);
  EXPECT_TRUE(weapon.IsAiming());
  // The fire was given by the brain, so stopping what came from an order must leave it alone.
  WeaponryOf(*actor).StopBySource(eWeapon::SourceOrder);
  EXPECT_TRUE(weapon.IsAiming());
  WeaponryOf(*actor).StopBySource(eWeapon::SourceBrain);
  RunQuants(*actor, 5);
  EXPECT_EQ(ShooterOf(weapon).GetShotCount(), 30);
  // The flag marks a burst that used up its rounds. Fire that was stopped from outside does not
  // set it.
  EXPECT_FALSE(weapon.Has(eWeapon::BurstDone));
}

TEST_F(Weapon, AFireOnAWeaponNotReadyToAimIsIgnoredAndABareAimDoesNotFire) {
  tRef<eGameEntity> actor =
      MakeArmed(R"({Place "gun" {Foresight "nothing"} {Weapon "carbine"}} {Place "mg" {Weapon "mg"}})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  eWeapon& blind = *weaponry.GetWeapons()[0];
  // The same carbine is ready to aim in the fire mode test. What differs is the foresight
  // "nothing" that the place asks for.
  EXPECT_FALSE(blind.IsReadyToAim());
  blind.Fire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::ModeSingle, eWeapon::SourceOrder);
  EXPECT_FALSE(blind.IsAiming());
  eWeapon& mg = *weaponry.GetWeapons()[1];
  mg.SetTarget(PointAt(Vec3(1000.0f, 0.0f, 10.0f)));
  RunQuants(*actor, 5);
  EXPECT_TRUE(mg.IsAiming());
  // SetTarget is given no source and the aim counts as the player's.
  EXPECT_EQ(mg.GetSource(), eWeapon::SourcePlayer);
  EXPECT_EQ(ShooterOf(mg).GetShotCount(), 0);
  // The current place's weapon cannot aim; the machine gun's can.
  EXPECT_FALSE(weaponry.IsAiming());
  // The weaponry answers for its current place only, so moving to index 1 changes the answer
  // without any weapon changing.
  weaponry.SetCurrentPlace(1);
  EXPECT_TRUE(weaponry.IsAiming());
}

TEST_F(Weapon, AimingWeaponsTakeTheLowestFreeSlots) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  eWeapon& first = *weaponry.GetWeapons()[0];
  eWeapon& second = *weaponry.GetWeapons()[1];
  first.Aim(PointAt(Vec3(1000.0f, 0.0f, 10.0f)));
  second.Aim(PointAt(Vec3(1000.0f, 50.0f, 10.0f)));
  EXPECT_EQ(first.GetSlot(), 0);
  EXPECT_EQ(second.GetSlot(), 1);
  // Bit n stands for slot n: slots 0 and 1 give 0x3, and after the first weapon stops only bit 1
  // is left, 0x2.
  EXPECT_EQ(weaponry.GetFireQueue(), 0x3u);
  first.Stop(true);
  EXPECT_EQ(weaponry.GetFireQueue(), 0x2u);
  EXPECT_EQ(weaponry.FirstFreeFireSlot(), 0);
  first.Aim(PointAt(Vec3(1000.0f, 0.0f, 10.0f)));
  // The lowest free slot is taken again, although the second weapon still holds the higher one.
  EXPECT_EQ(first.GetSlot(), 0);
}

TEST_F(Weapon, AThirtyThirdAimWaitsUnaimedForTheFirstSlotFreed) {
  std::string places;
  // Makes places p0 to p32, one more than the 32 bits of the fire queue can hold.
  for (int i = 0; i < 33; ++i) places += R"({Place "p)" + std::to_string(i) + R"(" {Weapon "carbine"}} )";
  tRef<eGameEntity> actor = MakeArmed(places);
  eWeaponry& weaponry = WeaponryOf(*actor);
  ASSERT_EQ(weaponry.GetWeapons().size(), 33u);
  for (eWeapon* weapon : weaponry.GetWeapons()) weapon->Aim(PointAt(Vec3(1000.0f, 0.0f, 10.0f)));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(weaponry.GetWeapons()[static_cast<size_t>(i)]->GetSlot(), i);
  EXPECT_EQ(weaponry.GetFireQueue(), 0xFFFFFFFFu);
  eWeapon& last = *weaponry.GetWeapons()[32];
  EXPECT_EQ(last.GetSlot(), -1);
  // Without a slot the weapon still keeps its target and counts as aiming, but its aimer has not
  // locked the chain.
  EXPECT_TRUE(last.IsAiming());
  EXPECT_FALSE(last.GetAimer()->IsChainLocked());
  weaponry.GetWeapons()[5]->Stop(true);
  // The freed slot is picked up by the waiting weapon when the next quantum runs. It takes bit 5,
  // and the queue is full again.
  RunQuants(*actor, 1);
  EXPECT_EQ(last.GetSlot(), 5);
  EXPECT_EQ(weaponry.GetFireQueue(), 0xFFFFFFFFu);
}

TEST_F(Weapon, TheBurstRoundsFollowTheActorsModifiers) {
  // Only values of kind 6 are doubled. All others pass through unchanged, so the result below can
  // be put down to that one kind.
  Actor::Weapon::ActorCalls().modifyParameter.Bind(
      [](eGameEntity*, int32_t kind, float value) { return kind == 6 ? value * 2.0f : value; });
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  eWeapon& weapon = *WeaponryOf(*actor).GetCurrentWeapon();
  weapon.Fire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::ModeShortBurst, eWeapon::SourceOrder);
  // 3.5 rounds doubled, truncated.
  EXPECT_EQ(weapon.GetStopCount(), 7);
  Actor::Weapon::ActorCalls().modifyParameter.Unbind();
}

// A fire of mode 0 asks for its one round; an aim without fire holds the
// target from its source and shoots nothing.
TEST_F(Weapon, AFireOfModeZeroShootsOneRoundAndAnAimWithoutFireNone) {
  for (const bool fire : {true, false}) {
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
    eWeapon& weapon = *WeaponryOf(*actor).GetCurrentWeapon();
    if (fire) {
      weapon.Fire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::ModeDefault, eWeapon::SourceOrder);
    } else {
      weapon.AimWithoutFire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::SourceOrder);
    }
    // Ten quanta leave room for further rounds, so a count of one shows that the fire ended and a
    // count of zero that the aim never shot.
    RunQuants(*actor, 10);
    EXPECT_EQ(ShooterOf(weapon).GetShotCount(), fire ? 1 : 0) << fire;
    EXPECT_EQ(weapon.IsAiming(), !fire) << "the one round ends the fire; the aim holds";
    if (!fire) {
      EXPECT_EQ(weapon.GetSource(), eWeapon::SourceOrder);
    }
  }
}

TEST_F(Weapon, OnlyTheCurrentWeaponAsksForItsPrepareStateAndAimsOnceThere) {
  std::vector<std::string> asked;
  std::vector<std::string> cancelled;
  bool prepared = false;
  Actor::Weapon::eActorCalls& calls = Actor::Weapon::ActorCalls();
  // Refuses "prepare_rpg" until the test sets the flag, which is captured by reference, and grants
  // any other state. Only requests of kind 1 are written down.
  calls.fsmRequest.Bind([&](eGameEntity*, int32_t kind, const eTag& state, const char*) {
    if (kind == 1) asked.push_back(state.GetText());
    return state == eTag("prepare_rpg") ? prepared : true;
  });
  calls.fsmCancel.Bind([&](eGameEntity*, const char* text) { cancelled.push_back(text); });
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "bazooka"}} {Place "spare" {Weapon "bazooka"}})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  eWeapon& gun = *weaponry.GetWeapons()[0];
  eWeapon& spare = *weaponry.GetWeapons()[1];
  gun.Fire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::ModeSingle, eWeapon::SourceOrder);
  spare.Fire(PointAt(Vec3(1000.0f, 0.0f, 10.0f)), eWeapon::ModeSingle, eWeapon::SourceOrder);
  RunQuants(*actor, 2);
  // Two quanta give two requests, one each, all from the current weapon. Had the spare asked as
  // well, there would be four.
  EXPECT_EQ(asked, (std::vector<std::string>{"prepare_rpg", "prepare_rpg"}));
  EXPECT_EQ(weaponry.GetPreparedWeapon(), &gun);
  EXPECT_EQ(gun.GetAimer()->GetState(), eWeaponry::StatusNotPrepared);
  EXPECT_EQ(spare.GetAimer()->GetState(), eWeaponry::StatusNotPrepared);
  EXPECT_EQ(ShooterOf(gun).GetShotCount(), 0);
  // Prepared: both aim (asking for their Aim state) and fire their round.
  prepared = true;
  // Cleared so that the front entry is the first request made after the preparation was granted.
  asked.clear();
  RunQuants(*actor, 3);
  EXPECT_EQ(asked.front(), "aim_rpg");
  EXPECT_EQ(ShooterOf(gun).GetShotCount(), 1);
  // The spare never asked for the state itself, but it fires too once the current weapon's request
  // is granted.
  EXPECT_EQ(ShooterOf(spare).GetShotCount(), 1);
  // The burst done, the prepared weapon's request is withdrawn.
  EXPECT_EQ(cancelled, (std::vector<std::string>{"none"}));
  EXPECT_EQ(weaponry.GetPreparedWeapon(), nullptr);
  // Both lambdas refer to locals of this test, so they have to be unbound before it returns.
  calls.fsmRequest.Unbind();
  calls.fsmCancel.Unbind();
}

}  // namespace
