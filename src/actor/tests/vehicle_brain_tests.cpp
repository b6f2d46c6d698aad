// The vehicle brain on the tank fixture: the weapon records and their
// ammunition, the targets and their weapons, firing, the engage distance
// and the detour time, the attack range; the danger check and the gunners
// hidden in it, the ally-died signal, the crew alarm and the crew threats,
// the cannon's still period; the brain block's keyword and property.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cannon_extender.h"
#include "actor/cannon_orders.h"
#include "actor/target_ammo.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/vehicle_fixture.h"
#include "actor/vehicle_brain.h"
#include "core/quant_control.h"
#include "entity/placement/placer.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "scene/play/signal.h"
#include "scene/scene_record.h"

namespace VehicleBrainTests {

namespace {

using Actor::eVehicleBrain;
using Actor::eWeapon;
using ActorTests::eBlocksFixtures;

class VehicleBrain : public ActorTests::VehicleFixture {
 protected:
  int32_t Now() const { return Core::GetQuantControl().GetTime(); }
  // An unknown name is reported as a failure but null is still returned, so the test goes on and
  // the name appears in its output.
  const eStuff* S(const char* names) const {
    const eStuff* stuff = Stuff::Get(std::string(names));
    EXPECT_NE(stuff, nullptr) << names;
    return stuff;
  }
  // The enemy of the class at the point, as the only unit the tank senses.
  eActor* SenseOnly(const char* targetClass, const Vec3& at) {
    eActor* enemy = Enemy(targetClass, at);
    // The whole memory is replaced, so enemies sensed earlier in the same test are forgotten and
    // cannot compete for the weapons.
    Memory() = {Seen(enemy, at)};
    return enemy;
  }
  static eTarget Point(const Vec3& at) {
    eTarget target;
    target.SetPoint(at);
    return target;
  }
  // Place 1 holds the machine gun and place 0 the cannon. Disabling a place is how the tests leave
  // the tank with a single ready weapon.
  void EnableMachineGun(bool on) { Weaponry().GetPlaces()[1]->SetFlag(Actor::Weapon::ePlace::FlagEnabled, on); }
  // Record refreshes over the time (the danger check runs twice a second).
  void RefreshFor(int32_t ms) {
    // Each step refreshes first and advances afterwards. A call for 500 ms is thus long enough for
    // one danger check, whatever the phase at which it starts.
    for (int32_t t = 0; t < ms; t += kStep) {
      Brain().RefreshWeaponRecords();
      world_.Advance(kStep);
    }
  }
  size_t CannonOrders() {
    size_t count = 0;
    const Order::eComplexOrder& queue = Brain().GetQueue();
    for (size_t i = 0; i < queue.Count(); ++i) {
      // Orders of another kind give a null cast and add nothing. Of the cannon orders, those with
      // target state 0 are counted, and just those that stand directly in the queue.
      const auto* order = dynamic_cast<const Order::eCannonState*>(queue.GetChild(i));
      count += order && order->GetTargetState() == 0 ? 1 : 0;
    }
    return count;
  }
};

std::string SlotNames(const eVehicleBrain::WeaponRecord& record) {
  std::string names;
  // Reading stops at SlotCount, since slots beyond it are not in use.
  for (size_t i = 0; i < record.SlotCount(); ++i) names += (i ? "," : "") + record.slots[i].stuff->GetNames();
  return names;
}

std::string AllSlots(const eVehicleBrain& brain) {
  std::string text;
  for (const eVehicleBrain::WeaponRecord& record : brain.GetWeaponRecords()) {
    // A record without slots still adds its separator, so a text ending in " | " means that the
    // last weapon has a record but no ammunition.
    text += (text.empty() ? "" : " | ") + SlotNames(record);
  }
  return text;
}

// --- Records --------------------------------------------------------------------------------

TEST_F(VehicleBrain, RecordsHoldTheReadyWeaponsWithLoadedRoundsFirstThenTheBoxUpToFourKinds) {
  struct eCase {
    const char* name;
    std::string box;
    const char* loaded;
    bool machineGun;
    const char* slots;
  };
  const eCase cases[] = {
      {"the box in its order", kBox, nullptr, true, "shell ap,shell he | belt"},
      {"loaded rounds first", kBox, "shell he", true, "shell he,shell ap | belt"},
      {"a disabled place has no record", kBox, nullptr, false, "shell ap,shell he"},
      {"a fifth kind is passed over",
       R"({item "shell smoke" {cell 0 0}} {item "shell ap" {cell 1 0}} {item "shell ap" {cell 2 0}}
          {item "shell hv" {cell 3 0}} {item "shell he" {cell 4 0}} {item "shell canister" {cell 5 0}})",
       nullptr, true, "shell smoke,shell ap,shell hv,shell he | "},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tank for each case, so rounds filled into the cannon or a disabled place do not carry
    // over.
    MakeTank("", "tank vehicle", c.box);
    // The loaded kind moves to the front and is not listed a second time when the box holds it
    // too: "shell he" comes first and "shell ap" follows.
    if (c.loaded) Cannon().GetItem()->Fill(S(c.loaded), 1);
    EnableMachineGun(c.machineGun);
    Brain().RefreshWeaponRecords();
    EXPECT_EQ(AllSlots(Brain()), c.slots);
    ASSERT_FALSE(Brain().GetWeaponRecords().empty());
    EXPECT_EQ(Brain().GetWeaponRecords()[0].weapon, &Cannon());
  }
  // The slot of a box item remembers where it lies; the loaded one does not.
  Brain().RefreshWeaponRecords();
  const eVehicleBrain::WeaponRecord& cannon = Brain().GetWeaponRecords()[0];
  // The tank of the last case is still in use. Its box holds "shell ap" twice, which gave one
  // slot, in second place behind the smoke shells.
  EXPECT_EQ(cannon.slots[1].location.GetItem()->GetStuff(), S("shell ap"));
}

TEST_F(VehicleBrain, AWeaponThatStaysKeepsItsNextFireTimeAndANewOneWaitsATenth) {
  MakeTank();
  Brain().RefreshWeaponRecords();
  ASSERT_EQ(Brain().GetWeaponRecords().size(), 2u);
  // A new record may fire 100 ms after the refresh that made it. The later refreshes must leave
  // this time alone, or a weapon would put off its shot at each refresh.
  EXPECT_EQ(Brain().GetWeaponRecords()[0].nextFire, kStart + 100);
  world_.Advance(1000);
  EnableMachineGun(false);
  Brain().RefreshWeaponRecords();
  EXPECT_EQ(Brain().GetWeaponRecords().size(), 1u);
  EXPECT_EQ(Brain().GetWeaponRecords()[0].nextFire, kStart + 100);
  world_.Advance(1000);
  EnableMachineGun(true);
  Brain().RefreshWeaponRecords();
  ASSERT_EQ(Brain().GetWeaponRecords().size(), 2u);
  EXPECT_EQ(Brain().GetWeaponRecords()[0].nextFire, kStart + 100);
  // The record was dropped while the place was disabled, and the machine gun came back 2000 ms
  // after the start, so its time is 2000 + 100.
  EXPECT_EQ(Brain().GetWeaponRecords()[1].nextFire, kStart + 2100) << "it came back: a new record";
}

// --- Choosing weapons ------------------------------------------------------------------------

TEST_F(VehicleBrain, TheStrictlyHighestPreferenceTakesATargetAndTiesKeepTheEarlierWeapon) {
  MakeTank();
  Brain().RefreshWeaponRecords();
  struct eCase {
    const char* targetClass;
    bool cannon;
    int32_t preference;
    const char* ammo;
  };
  const eCase cases[] = {
      {"tank", true, 1, "shell ap"},
      {"human", false, 1, "belt"},
      {"truck", true, -1, "shell ap"},
  };
  // For the truck neither weapon has more than the catch-all, so both offer -1. The cannon wins as
  // the earlier record, because a later one must be strictly better to replace it.
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.targetClass);
    const Actor::Sensor::eEntry subject = Seen(Enemy(c.targetClass, Vec3(1000, 0, 0)), Vec3(1000, 0, 0));
    eVehicleBrain::eWeaponChoice choice;
    ASSERT_TRUE(Brain().ChooseWeapon(subject, 0, choice));
    EXPECT_EQ(choice.record->weapon, c.cannon ? &Cannon() : &MachineGun());
    ASSERT_NE(choice.entry, nullptr);
    EXPECT_EQ(choice.entry->preference, c.preference);
    ASSERT_NE(choice.slot, nullptr);
    EXPECT_EQ(choice.slot->stuff, S(c.ammo));
    EXPECT_EQ(Brain().SelectWeapon(subject), choice.record->weapon);
  }
}

TEST_F(VehicleBrain, AWeaponAimedByThePlayerOrAnOrderIsNeverRetargeted) {
  struct eCase {
    int32_t source;
    bool retargeted;
  };
  for (const eCase c : {eCase{eWeapon::SourcePlayer, false}, eCase{eWeapon::SourceOrder, false},
                        eCase{eWeapon::SourceBrain, true}}) {
    SCOPED_TRACE(c.source);
    MakeTank();
    // With the machine gun out of the way the enemy can be given to the cannon alone, so an
    // untouched aim means that it was spared and not that another weapon took the target.
    EnableMachineGun(false);
    Cannon().AimWithoutFire(Point(Vec3(0, 3000, 0)), c.source);
    SenseOnly("tank", Vec3(1000, 0, 0));
    Pass();
    ASSERT_TRUE(Cannon().IsAiming());
    // The first aim has x at 0 and the enemy stands at x 1000, so this coordinate tells whether
    // the brain moved the aim.
    EXPECT_EQ(Cannon().GetTarget().GetPoint().x == 1000.0f, c.retargeted);
    EXPECT_EQ(Cannon().GetSource(), c.source);
  }
}

TEST_F(VehicleBrain, WithTwoWeaponsATargetWhoseBestEntryIsNegativeIsLeftAlone) {
  // The truck's best preference is -1, the catch-all. A lone weapon takes such a target all the
  // same, while two ready weapons both leave it.
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "one weapon" : "two weapons");
    MakeTank();
    EnableMachineGun(!single);
    SenseOnly("truck", Vec3(1000, 0, 0));
    Pass();
    EXPECT_EQ(Cannon().IsAiming(), single);
    EXPECT_FALSE(MachineGun().IsAiming());
  }
}

TEST_F(VehicleBrain, AWeaponWithoutItsItemIsChosenAtOnceAndFiresShortAtThePoint) {
  MakeTank();
  Inventory::eItem* item = Cannon().GetItem();
  // The weapon keeps its place and record but counts as being without its item. The last line of
  // the test puts it back.
  Cannon().SetItem(item, false);
  Brain().RefreshWeaponRecords();
  const Actor::Sensor::eEntry subject = Seen(Enemy("human", Vec3(1000, 0, 0)), Vec3(1000, 0, 0));
  eVehicleBrain::eWeaponChoice choice;
  ASSERT_TRUE(Brain().ChooseWeapon(subject, 0, choice));
  EXPECT_EQ(choice.record->weapon, &Cannon()) << "before the machine gun's better belt";
  EXPECT_EQ(choice.entry, nullptr);
  EXPECT_EQ(choice.slot, nullptr);
  // Burst 0 without the item, at the subject's position.
  SenseOnly("human", Vec3(1000, 0, 0));
  // The first pass comes before the record's fire time of 100 ms after the start, so it just
  // points; the second falls on that time and fires.
  Pass();
  Pass();
  EXPECT_EQ(Cannon().GetSource(), eWeapon::SourceBrain);
  EXPECT_EQ(Cannon().GetMode(), eWeapon::ModeDefault);
  EXPECT_EQ(Cannon().GetTarget().GetKind(), eTarget::kPoint);
  EXPECT_EQ(Brain().GetLastFireTime(), kStart + kStep);
  Cannon().SetItem(item, true);
}

// A weapon without its item after one with ammunition for the subject is
// still taken at once, and the choice carries no other weapon's ammunition
// (which the fire control would otherwise load into it).
TEST_F(VehicleBrain, AWeaponWithoutItsItemAfterAnArmedOneCarriesNoAmmunitionOfTheOther) {
  MakeTank();
  Inventory::eItem* item = MachineGun().GetItem();
  MachineGun().SetItem(item, false);
  Brain().RefreshWeaponRecords();
  const Actor::Sensor::eEntry subject = Seen(Enemy("tank", Vec3(1000, 0, 0)), Vec3(1000, 0, 0));
  eVehicleBrain::eWeaponChoice choice;
  // The search meets the cannon first and finds a fitting shell for a tank, then reaches the
  // machine gun without its item. What was noted for the cannon has to be cleared when the choice
  // changes.
  ASSERT_TRUE(Brain().ChooseWeapon(subject, 0, choice));
  EXPECT_EQ(choice.record->weapon, &MachineGun()) << "after the cannon's armour-piercing shells";
  EXPECT_EQ(choice.entry, nullptr);
  EXPECT_EQ(choice.slot, nullptr);
  MachineGun().SetItem(item, true);
}

TEST_F(VehicleBrain, ADueWeaponFiresALongBurstAtTheSelectedTargetAndAnEarlyOneOnlyPoints) {
  MakeTank();
  Cannon().GetItem()->Fill(S("shell ap"), 2);
  eActor* enemy = SenseOnly("tank", Vec3(1000, 0, 0));
  // Both passes see the same enemy and the same loaded rounds; the difference is the time. The
  // weapon is pointed early so that it is already turning when its shot falls due.
  Pass();
  EXPECT_EQ(Cannon().GetTarget().GetKind(), eTarget::kPoint) << "not due: pointed";
  EXPECT_EQ(Cannon().GetMode(), eWeapon::ModeDefault);
  EXPECT_EQ(Brain().GetLastFireTime(), 0);
  Pass();
  EXPECT_EQ(Cannon().GetTarget().GetActor(), enemy) << "the ground point of the ammunition entry";
  EXPECT_EQ(Cannon().GetMode(), eWeapon::ModeLongBurst);
  EXPECT_EQ(Cannon().GetSource(), eWeapon::SourceBrain);
  EXPECT_EQ(Brain().GetLastFireTime(), kStart + kStep);
  EXPECT_EQ(Brain().GetDetourTime(), 0);
  EXPECT_FALSE(MachineGun().IsAiming()) << "the target is taken";
}

TEST_F(VehicleBrain, ALoadedKindOtherThanTheChosenOneReloadsFromTheBox) {
  for (const char* loaded : {"shell he", "shell ap"}) {
    SCOPED_TRACE(loaded);
    MakeTank();
    Cannon().GetItem()->Fill(S(loaded), 1);
    SenseOnly("tank", Vec3(1000, 0, 0));
    Pass();
    const Actor::Weapon::eAmmo& ammo = Cannon().GetAmmo();
    // With "shell he" loaded the tank calls for "shell ap", so loading starts. With "shell ap"
    // already in the gun there is nothing to change and no loading may begin.
    const bool reloads = std::string(loaded) != "shell ap";
    EXPECT_EQ(ammo.Has(Actor::Weapon::eAmmo::Loading), reloads);
    if (reloads) {
      EXPECT_EQ(ammo.GetLoading().stuff, S("shell ap"));
    }
  }
}

TEST_F(VehicleBrain, ThePrimaryTargetBeyondTheRangeGivesTheEngageDistanceAndNoShot) {
  struct eCase {
    float distance;
    float engage;
    bool aiming;
  };
  // The machine gun's range is 2000, and the limit is exclusive: at 2000 the brain reports the
  // distance to close in on and does not aim, while at 1999 it aims and the engage distance is -1,
  // meaning none.
  for (const eCase c : {eCase{2000.0f, 2000.0f, false}, eCase{1999.0f, -1.0f, true}}) {
    SCOPED_TRACE(c.distance);
    MakeTank();
    SenseOnly("human", Vec3(c.distance, 0, 0));
    Pass();
    EXPECT_EQ(Brain().GetEngageDistance(), c.engage);
    EXPECT_EQ(MachineGun().IsAiming(), c.aiming);
    EXPECT_FALSE(Cannon().IsAiming()) << "the target is the machine gun's";
    EXPECT_EQ(Brain().GetDetourTime(), 0);
  }
}

TEST_F(VehicleBrain, NoShotMadeAtThePrimaryTargetSetsADetourTwoToFourSecondsAhead) {
  MakeTank();
  MachineGun().GetItem()->Fill(S("belt"), 50);
  SenseOnly("human", Vec3(1000, 0, 0));
  Pass();
  EXPECT_EQ(Brain().GetDetourTime(), 0);
  // Read after the first pass and before the second, so this is the moment at which the shot falls
  // due and from which the detour is reckoned.
  const int32_t due = Now();
  Pass();
  const int32_t detour = Brain().GetDetourTime();
  EXPECT_GE(detour, due + 2000);
  EXPECT_LE(detour, due + 4000);
  EXPECT_EQ(MachineGun().GetTarget().GetKind(), eTarget::kPoint) << "an entity without volumes: only pointed";
  EXPECT_EQ(Brain().GetLastFireTime(), 0);
  Pass();
  // The delay is drawn from a span, so drawing again at each pass would keep moving it. While one
  // is pending the value has to stay the same.
  EXPECT_EQ(Brain().GetDetourTime(), detour) << "a pending detour stays";
}

TEST_F(VehicleBrain, TheAttackRangeIsTheLargestRangeOfTheReadyWeapons) {
  MakeTank();
  EXPECT_EQ(Brain().GetAttackRange(), 6000.0f);
  // Switching off the cannon's place leaves the machine gun's 2000 as the largest. With both off
  // there is no range left, and the result is 0.
  Weaponry().GetPlaces()[0]->SetFlag(Actor::Weapon::ePlace::FlagEnabled, false);
  EXPECT_EQ(Brain().GetAttackRange(), 2000.0f);
  EnableMachineGun(false);
  EXPECT_EQ(Brain().GetAttackRange(), 0.0f);
  tRef<eActor> bare = world_.NewActor(false);
  bare->SetBrain(Actor::CreateBrain<eVehicleBrain>());
  EXPECT_EQ(bare->GetBrain()->GetAttackRange(), 0.0f) << "no weaponry";
}

// --- Danger and the crew ---------------------------------------------------------------------

TEST_F(VehicleBrain, DangerComesFromTheThreatAnAlarmOrASingleOccupant) {
  MakeTank();
  Board();
  struct eCase {
    const char* name;
    float threat;
    int32_t alarmIn;
    size_t occupants;
    bool danger;
  };
  // The threat must exceed 4, so exactly 4.0 is still calm. An alarm counts while its time lies
  // ahead, and one occupant means danger where two or three do not.
  const eCase cases[] = {
      {"threat 4.01", 4.01f, 0, 2, true},  {"threat 4.0", 4.0f, 0, 2, false},
      {"alarm ahead", 0.0f, 1000, 2, true}, {"alarm passed", 0.0f, -1, 2, false},
      {"one occupant", 0.0f, 0, 1, true},  {"three occupants", 0.0f, 0, 3, false},
  };
  Entity::ePlacer& placer = Tank().GetPlacer();
  const char* const seats[] = {"driver", "gunner", "commander"};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    threat = Vec2(c.threat, 0.0f);
    // An offset of 0 stands for no alarm. The alarm ahead lies 1000 ms away, more than the 500 ms
    // of refreshes below, so it has not run out when the danger is read.
    Brain().SetAlarmUntil(c.alarmIn ? Now() + c.alarmIn : 0);
    for (size_t i = 0; i < 3; ++i) {
      // The tank is kept from case to case, so the crew is adjusted, not boarded anew: a missing
      // member within the count takes its seat and a seated one beyond it leaves. A negative index
      // means not aboard.
      const int16_t index = placer.FindPlaceIndexOf(Crew(i).GetId());
      if (i < c.occupants && index < 0) {
        EXPECT_TRUE(placer.TakePlace(&Crew(i), placer.FindPlaceIndexByTag(eTag(seats[i]))));
      } else if (i >= c.occupants && index >= 0) {
        (void)placer.FreePlace(index);
      }
    }
    RefreshFor(500);
    EXPECT_EQ(Brain().IsInDanger(), c.danger);
  }
}

TEST_F(VehicleBrain, InDangerTheBrainsWeaponAtAManedTurretIsStopped) {
  MakeTank();
  Board();
  for (const bool danger : {false, true}) {
    SCOPED_TRACE(danger ? "in danger" : "safe");
    threat = Vec2(danger ? 5.0f : 0.0f, 0.0f);
    // Both weapons are aimed anew in each round and belong to the brain, so a stopped cannon is
    // the work of the danger check in this round.
    Cannon().AimWithoutFire(Point(Vec3(1000, 0, 0)), eWeapon::SourceBrain);
    MachineGun().AimWithoutFire(Point(Vec3(1000, 0, 0)), eWeapon::SourceBrain);
    RefreshFor(500);
    EXPECT_EQ(Brain().IsInDanger(), danger);
    EXPECT_EQ(Cannon().IsAiming(), !danger) << "its gunner ducks inside";
    EXPECT_TRUE(MachineGun().IsAiming()) << "no gunner place";
  }
  // A weapon the player aims is left to the player.
  Cannon().AimWithoutFire(Point(Vec3(1000, 0, 0)), eWeapon::SourcePlayer);
  // The threat is still the 5.0 of the last round, so the danger persists and the aim's source is
  // what spares the cannon here.
  RefreshFor(500);
  EXPECT_TRUE(Cannon().IsAiming());
}

TEST_F(VehicleBrain, AnAllySeenDeadRaisesTheAlarmForTenToThirtySeconds) {
  MakeTank();
  Scene::eSignalInfo other;
  other.type = 5;
  // A signal of another type must change nothing, which also proves that the values checked
  // further down come from the second signal.
  Brain().OnSignal(other);
  EXPECT_FALSE(Brain().HasAllyDied());
  EXPECT_EQ(Brain().GetAlarmUntil(), 0);
  Scene::eSignalInfo died;
  died.type = 6;
  Brain().OnSignal(died);
  EXPECT_TRUE(Brain().HasAllyDied());
  EXPECT_TRUE(Brain().HasCrewAlarm());
  EXPECT_GE(Brain().GetAlarmUntil(), Now() + 10000);
  EXPECT_LE(Brain().GetAlarmUntil(), Now() + 30000);
}

TEST_F(VehicleBrain, AnAttackedCrewMemberAtAVisorRaisesTheCrewAlarmAndAttackersAreCollectedNearestFirst) {
  MakeTank();
  Board();
  eActor* far = Enemy("human", Vec3(300, 0, 0));
  eActor* near = Enemy("human", Vec3(100, 0, 0));
  Attack(0, Vec3(300, 0, 0), far);
  // The flag says whether attackers are collected. With false the alarm is still judged, but the
  // list stays empty.
  Brain().RefreshCrewThreats(false);
  EXPECT_FALSE(Brain().HasCrewAlarm()) << "the driver has no visor";
  EXPECT_EQ(Brain().GetAlarmUntil(), 0);
  EXPECT_TRUE(Brain().GetCrewThreats().empty()) << "not collected";
  Attack(1, Vec3(100, 0, 0), near);
  // The driver's attack is still in force, so this one call finds both attackers. The driver comes
  // first in the crew but his attacker is farther away, so the order must come from the distance.
  Brain().RefreshCrewThreats(true);
  EXPECT_TRUE(Brain().HasCrewAlarm()) << "the gunner looks through the visor";
  EXPECT_GE(Brain().GetAlarmUntil(), Now() + 10000);
  EXPECT_LE(Brain().GetAlarmUntil(), Now() + 20000);
  // This is a reference to the brain's own list, so its contents follow later refreshes; the last
  // check of the test finds it empty.
  const std::vector<eVehicleBrain::eCrewThreat>& threats = Brain().GetCrewThreats();
  ASSERT_EQ(threats.size(), 2u);
  EXPECT_EQ(threats[0].entity.Get(), near);
  EXPECT_EQ(threats[1].entity.Get(), far);
  EXPECT_EQ(threats[1].point.x, 300.0f);
  // The copies stay when the crew member's sensor forgets.
  CrewSensor(1).memory[1].clear();
  EXPECT_EQ(threats[0].point.x, 100.0f);
  // Both members must lose the status, because one of them still attacked would keep entries in
  // the list.
  Crew(0).GetBrain()->SetStatus(Actor::eBrain::StatusAttacked, false);
  Crew(1).GetBrain()->SetStatus(Actor::eBrain::StatusAttacked, false);
  Brain().RefreshCrewThreats(true);
  EXPECT_FALSE(Brain().HasCrewAlarm());
  EXPECT_TRUE(Brain().GetCrewThreats().empty());
}

TEST_F(VehicleBrain, AGunStandingStillForFourSecondsIsOrderedToFire) {
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moving" : "still");
    MakeTank("", "cannon");
    Tank().SetActorState(eActor::StateOperatable, true);
    Chassis().motion = moving ? 0x10u : 0u;
    // Orders pile up instead of running.
    Brain().SetStatus(Actor::eBrain::StatusQueueRuns, false);
    // Sets the start of the still period to the present, so that the steps below are counted from
    // here.
    Brain().RestartCannonTimer();
    // 39 steps make 3.9 s, one step short of the limit. The next brings it to 4.0 s and gives the
    // first order.
    for (int i = 0; i < 39; ++i) {
      world_.Advance(kStep);
      Brain().UpdateStateOrder();
    }
    EXPECT_EQ(CannonOrders(), 0u);
    world_.Advance(kStep);
    Brain().UpdateStateOrder();
    EXPECT_EQ(CannonOrders(), moving ? 0u : 1u);
    // Both courses restart the timer: a moving gun at each update, which is why it never reaches
    // four seconds, and a still one when its order is given, which spaces the orders evenly.
    EXPECT_EQ(Brain().GetCannonTimer(), Now()) << "restarted by the motion or by the order";
    for (int i = 0; i < 40; ++i) {
      world_.Advance(kStep);
      Brain().UpdateStateOrder();
    }
    EXPECT_EQ(CannonOrders(), moving ? 0u : 2u) << "again 4 s later";
  }
}

TEST_F(VehicleBrain, AGunTankWithoutTheCannonTagGetsNoCannonOrders) {
  MakeTank();
  Tank().SetActorState(eActor::StateOperatable, true);
  Brain().SetStatus(Actor::eBrain::StatusQueueRuns, false);
  // Fifty steps are five seconds, past the period after which a gun with the tag would have been
  // ordered to fire.
  for (int i = 0; i < 50; ++i) {
    world_.Advance(kStep);
    Brain().UpdateStateOrder();
  }
  EXPECT_EQ(CannonOrders(), 0u);
}

TEST_F(VehicleBrain, SwitchingTheCannonsStateRestartsTheStillPeriod) {
  MakeTank("{Extender \"cannon\"}", "cannon");
  Tank().SetState(eEntity::StateSpawned, true);
  Entity::eCannonExtender* cannon = Entity::eCannonExtender::Of(&Tank());
  ASSERT_NE(cannon, nullptr);
  // The clock moves on before the switch, so a timer left at its old value would differ from the
  // present time.
  world_.Advance(2500);
  cannon->SetState(Entity::eCannonExtender::eState::Move);
  EXPECT_EQ(Brain().GetCannonTimer(), Now());
}

// --- The brain block --------------------------------------------------------------------------

TEST_F(VehicleBrain, LookAroundIsReadBareAsTrueAndWithZeroAsFalseAndNeverWritten) {
  MakeTank();
  eBlocksFixtures::ReadBrainText(Tank(), "{LookAround}");
  EXPECT_TRUE(Brain().IsLookAround());
  eBlocksFixtures::ReadBrainText(Tank(), "{LookAround 0}");
  EXPECT_FALSE(Brain().IsLookAround());
  eBlocksFixtures::ReadBrainText(Tank(), "{LookAround 1} {HoldFire}");
  EXPECT_TRUE(Brain().IsLookAround());
  EXPECT_EQ(Brain().GetFireMode(), Actor::FireHold) << "the base brain's keywords still read";
  // The search is case-sensitive, so it looks for the keyword alone and would not find the
  // separate look_around property.
  EXPECT_EQ(eBlocksFixtures::WriteBrain(Tank()).find("LookAround"), std::string::npos);
}

TEST_F(VehicleBrain, TheLookAroundPropertyIsSavedWhereItDiffersFromTheTankTag) {
  struct eCase {
    const char* tags;
    bool lookAround;
    bool written;
  };
  // Looking around is the default of a tank and standing still that of other vehicles. Of the four
  // combinations, the two that depart from their default are written.
  for (const eCase c : {eCase{"tank", true, false}, eCase{"tank", false, true}, eCase{"car", true, true},
                        eCase{"car", false, false}}) {
    SCOPED_TRACE(std::string(c.tags) + (c.lookAround ? " looking" : " still"));
    MakeTank("", c.tags);
    Brain().SetLookAround(c.lookAround);
    EXPECT_EQ(eBlocksFixtures::WriteBrain(Tank()).find("look_around") != std::string::npos, c.written);
  }
}

TEST_F(VehicleBrain, AVehicleMovesNormallyAndItsWorldSetUpSetsLookAroundByTheTankTag) {
  MakeTank("", "car");
  // The mode is read afresh at each call, so the check at the end of the test sees the modes as
  // they are after the brain block was read.
  const auto movement = [this] {
    return (Brain().GetModes() & Actor::eBrain::ModeMovementModeMask) >> Actor::eBrain::ModeMovementModeShift;
  };
  EXPECT_EQ(movement(), 1u) << "the base brain's is 3";
  eVehicleBrain::ResetLookAroundCount();
  EXPECT_EQ(eVehicleBrain::NextLookAroundCount(), 1u);
  EXPECT_EQ(eVehicleBrain::NextLookAroundCount(), 2u);
  for (const char* tags : {"tank", "car"}) {
    SCOPED_TRACE(tags);
    eTags list;
    list.FromString(tags, ' ');
    Tank().SetTags(list);
    // The flag starts as the opposite of what the tag asks for. An unchanged value after the first
    // CheckWeapons then shows that nothing was done, and a flipped one after the second that the
    // tag was applied.
    Brain().SetLookAround(std::string(tags) != "tank");
    Brain().CheckWeapons();
    EXPECT_EQ(Brain().IsLookAround(), std::string(tags) != "tank") << "only while the world is set up";
    // The scene's state is global, so it is saved, set to loading for a single call and put back
    // before anything is checked.
    const int32_t state = Scene::Record().state;
    Scene::Record().state = Scene::StateLoading;
    Brain().CheckWeapons();
    Scene::Record().state = state;
    EXPECT_EQ(Brain().IsLookAround(), std::string(tags) == "tank");
    // The earlier calls had already moved the count on, so a result of 1 shows that the set-up
    // reset it for both kinds of vehicle.
    EXPECT_EQ(eVehicleBrain::NextLookAroundCount(), 1u) << "the shared count starts again";
  }
  // A description's block reads into the vehicle brain.
  eBlocksFixtures::ReadBrainText(Tank(), "{LookAround}");
  EXPECT_EQ(movement(), 1u);
}

}  // namespace

}  // namespace VehicleBrainTests
