// The ammunition of a mounted weapon: reloading from the inventory or, for
// the AI, from nowhere; unloading back; the recovery after a shot; the
// charger crew; the saved Ammo block.
#include "items/weapons/ammo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/files/descriptions.h"
#include "entity/placement/placement_services.h"
#include "entity/tests/entity_test_support.h"
#include "io/sdl_writer.h"
#include "items/grid_box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_bindings.h"
#include "items/weapons/weapon_place.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Actor::eWeapon;
using Inventory::eCell;
using Actor::Weapon::eAmmo;

// Drives the ammunition of a weapon on the place "gun" through the steps of a reload, an unload
// and a shot, and compares counts, flags and box contents before and after the wait. Each test
// builds an actor with Armed, fetches its weapon with Gun, starts an operation and lets RunQuants
// pass the time. PlayerControls chooses whether rounds must come from the actor's box; tests that
// never call it run as the AI. The bound calls are shared state outside the fixture, so TearDown
// unbinds them.
class Ammo : public ItemsTests::WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    Actor::Weapon::BindAmmoCalls();
    // The three weapons take up to 30 rounds of the same stuff and differ in one respect each: the
    // rifle names a Reload state, the mg is Automatic, and the last is AmmoLocked. Times are in
    // seconds here, while the tests read them back in milliseconds, so RechargeTime 2 becomes
    // 2000.
    LoadTree({{"round762", R"({bullet {Tag "cal762" "stackable"} {Inventory {Size 1 1} {Weight 0.1}}})"},
              {"rifle762", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round762" 30} {RechargeTime 2} {RecoveryTime 0.5} {States {Reload "reload_rifle"}}})"},
              {"mg762", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0} {Automatic}
                  {Filling "round762" 30} {RechargeTime 2} {RecoveryTime 0.5}})"},
              {"locked762", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
                  {Filling "round762" 30} {AmmoLocked}})"}},
             true);
  }
  // The first test binds a lambda that captures its own locals by reference. Those are gone once
  // the test body ends, so the binding must not outlive it.
  void TearDown() override {
    Entity::CrewCalls().isUserControlled.Unbind();
    Actor::Weapon::ActorCalls().fsmRequest.Unbind();
    WeaponsTest::TearDown();
  }

  // An actor with the weapon on place "gun" (the place's text inside) and
  // the extra description keys.
  tRef<eGameEntity> Armed(const std::string& weapon, const std::string& extra = "") {
    // The weapon text lands inside the place, so {Weapon "rifle762"} becomes {Place "gun" {Weapon
    // "rifle762"}}.
    return MakeArmed(R"({Place "gun" )" + weapon + "}", extra);
  }
  // A soldier's inventory whose 6 x 4 box holds the text's items.
  static std::string Inventory(const std::string& box = "") { return ItemsTests::SoldierInventory(box); }
  // Dereferences the place without a check, so the actor must have been built with a place "gun".
  static eWeapon& Gun(const eGameEntity& actor) {
    return *WeaponryOf(actor).FindPlace(eTag("gun"))->GetWeapon();
  }
  // The answer is the same for every entity, whichever one is asked about. A test that mixes AI
  // and player actors has to finish with the AI one before switching this on.
  static void PlayerControls(bool on) {
    Entity::CrewCalls().isUserControlled.Bind([on](const eGameEntity*) { return on; });
  }
  // The units of the stuff in the entity's box.
  static int32_t InBox(const eGameEntity& entity, const char* stuff) {
    // Sums over stacks, not items: two stacks of 10 and 50 rounds count as 60.
    int32_t units = 0;
    for (const Inventory::eItem* item : Inventory::GetBox(&entity)->GetItems()) {
      if (item->GetStuff() == S(stuff)) units += item->GetAmount();
    }
    return units;
  }
  // The scene's weaponry block read into the actor.
  static void Load(const eGameEntity& actor, const std::string& text) {
    IoTests::eTextReader reader(text);
    WeaponryOf(actor).LoadBlocks(*reader);
    reader->Close();
  }
  static void Put(const eGameEntity& entity, const char* stuff, int32_t amount, eCell cell) {
    Inventory::eBox* box = Inventory::GetBox(&entity);
    Inventory::eItem* rest = box->PutAt(New(stuff, amount), cell, amount);
    // A rest means the cell did not take the whole amount. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(rest, nullptr);
  }
};

// A reload ends only when two conditions hold together: the recharge time has passed and the state
// machine reports the Reload state. The test lets the time run out first and grants the state
// afterwards.
TEST_F(Ammo, APlayersSoldierFillsUpFromHisInventoryOnceTheReloadStateAndTheRechargeTimeHavePassed) {
  PlayerControls(true);
  bool reached = false;
  std::vector<std::string> states;
  // Stands in for the state machine: it records each request as "kind state text" and answers with
  // the current value of reached, which the test flips later.
  Actor::Weapon::ActorCalls().fsmRequest.Bind([&](eGameEntity*, int32_t kind, const eTag& state, const char* text) {
    states.push_back(std::to_string(kind) + " " + state.GetText() + " " + text);
    return reached;
  });
  tRef<eGameEntity> soldier = Armed(R"({Weapon "rifle762" filling "round762" 5})", Inventory());
  Put(*soldier, "round762", 100, eCell{0, 0});
  eWeapon& gun = Gun(*soldier);
  eAmmo& ammo = gun.GetAmmo();
  ASSERT_EQ(ammo.GetWeapon(), &gun);
  EXPECT_EQ(ammo.GetLoadedCount(), 5);

  // The weapon holds 5 of 30, so the reload takes 25 rounds and leaves 75 of the 100 in the box.
  ASSERT_TRUE(ammo.Reload());
  // The rounds leave the inventory at once; the weapon holds them later.
  EXPECT_EQ(InBox(*soldier, "round762"), 75);
  EXPECT_EQ(ammo.GetLoadedCount(), 5);
  EXPECT_TRUE(ammo.IsBusy());
  EXPECT_FALSE(gun.IsAmmoIdle());
  EXPECT_EQ(ammo.GetWaitDuration(), 2000);
  EXPECT_FALSE(ammo.Reload());  // busy

  // The recharge time passes while the state machine has not reached the
  // Reload state: still loading.
  RunQuants(*soldier, 25);
  EXPECT_EQ(ammo.GetLoadedCount(), 5);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), "1 reload_rifle none");
  // The lambda sees the change through its reference, so one more quant is enough to complete the
  // load.
  reached = true;
  RunQuants(*soldier, 1);
  EXPECT_EQ(ammo.GetLoadedCount(), 30);
  EXPECT_EQ(ammo.GetLoadedStuff(), S("round762"));
  EXPECT_TRUE(gun.IsAmmoIdle());
  EXPECT_FALSE(ammo.Has(eAmmo::ChargersReserved | eAmmo::ItemInUse));
  // Full: nothing to do.
  EXPECT_FALSE(ammo.Reload());
  EXPECT_EQ(InBox(*soldier, "round762"), 75);
}

// The location limits the source: 5 loaded plus the 10 in that cell give 15, and the weapon is not
// topped up to 30 from the stack of 50.
TEST_F(Ammo, AReloadFromALocationTakesOnlyFromThere) {
  PlayerControls(true);
  tRef<eGameEntity> soldier = Armed(R"({Weapon "rifle762" filling "round762" 5})", Inventory());
  Put(*soldier, "round762", 10, eCell{4, 0});
  Put(*soldier, "round762", 50, eCell{0, 0});
  eAmmo& ammo = Gun(*soldier).GetAmmo();
  Inventory::eLocation from;
  from.InitBoxCell(Inventory::GetBox(soldier.Get()), eCell{4, 0}, -1);
  ASSERT_TRUE(ammo.Reload(&from));
  RunQuants(*soldier, 21);
  EXPECT_EQ(ammo.GetLoadedCount(), 15);
  EXPECT_EQ(InBox(*soldier, "round762"), 50);
  EXPECT_EQ(Inventory::GetBox(soldier.Get())->GetItemAt(eCell{4, 0}), nullptr);

  // A location without matching rounds gives nothing.
  Put(*soldier, "coin", 3, eCell{4, 0});
  from.InitBoxCell(Inventory::GetBox(soldier.Get()), eCell{4, 0}, -1);
  // With 15 of 30 loaded there is still room, so the refusal comes from the coins in the cell and
  // not from a full weapon.
  EXPECT_FALSE(ammo.Reload(&from));
  EXPECT_EQ(InBox(*soldier, "coin"), 3);
  EXPECT_TRUE(Gun(*soldier).IsAmmoIdle());
}

TEST_F(Ammo, AnAiTankReloadsWithoutInventoryAndAPlayerWithoutRoundsCannot) {
  tRef<eGameEntity> tank = Armed(R"({Weapon "rifle762"})");
  eAmmo& ammo = Gun(*tank).GetAmmo();
  EXPECT_EQ(ammo.GetLoadedCount(), 0);
  ASSERT_TRUE(ammo.Reload());
  RunQuants(*tank, 21);
  EXPECT_EQ(ammo.GetLoadedCount(), 30);
  EXPECT_EQ(ammo.GetLoadedStuff(), S("round762"));

  // Switched on only after the tank has finished, because from here on every actor counts as a
  // player's.
  PlayerControls(true);
  tRef<eGameEntity> soldier = Armed(R"({Weapon "rifle762"})", Inventory());
  eAmmo& empty = Gun(*soldier).GetAmmo();
  EXPECT_FALSE(empty.Reload());
  EXPECT_TRUE(Gun(*soldier).IsAmmoIdle());
  EXPECT_FALSE(empty.Has(eAmmo::ChargersReserved));

  // A locked weapon never reloads.
  tRef<eGameEntity> locked = Armed(R"({Weapon "locked762"})");
  EXPECT_FALSE(Gun(*locked).GetAmmo().CanReload());
  EXPECT_FALSE(Gun(*locked).GetAmmo().Reload());
}

TEST_F(Ammo, TheFireButtonOnAnEmptyWeaponReloadsIt) {
  tRef<eGameEntity> tank = Armed(R"({Weapon "rifle762"})");
  Actor::eWeaponry& weaponry = WeaponryOf(*tank);
  ASSERT_EQ(weaponry.GetCurrentWeapon(), &Gun(*tank));
  // Pressing fire with nothing loaded starts the reload. Releasing the button on the next line
  // does not cancel it.
  weaponry.SetManualFire(true);
  EXPECT_TRUE(Gun(*tank).GetAmmo().Has(eAmmo::Loading));
  weaponry.SetManualFire(false);
  RunQuants(*tank, 21);
  EXPECT_EQ(Gun(*tank).GetAmmo().GetLoadedCount(), 30);
}

// Both cases unload 12 rounds. The empty box takes them all; the 1 x 1 box is already filled by a
// coin, so nothing goes in and one DropToGround operation is expected.
TEST_F(Ammo, UnloadingGivesAPlayersRoundsBackAndDropsWhatDoesNotFit) {
  PlayerControls(true);
  const struct {
    std::string inventory;
    int32_t inBox;
    std::vector<std::string> dropped;
  } cases[] = {
      {Inventory(), 12, {}},
      {R"({Extender "inventory" {box {size 1 1} {weight 10} {item "coin"}}})", 0, {"DropToGround"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inventory);
    // Created anew for each case, so the list of created operations holds nothing from the case
    // before.
    ItemsTests::eOperationsDouble operations;
    tRef<eGameEntity> soldier = Armed(R"({Weapon "rifle762" filling "round762" 12})", c.inventory);
    eAmmo& ammo = Gun(*soldier).GetAmmo();
    ASSERT_TRUE(ammo.Unload());
    EXPECT_TRUE(ammo.Has(eAmmo::Unloading));
    // The rounds stay in the weapon until the wait is over, the reverse of a reload, where they
    // leave the box at the start.
    EXPECT_EQ(ammo.GetLoadedCount(), 12);
    RunQuants(*soldier, 21);
    EXPECT_EQ(ammo.GetLoadedCount(), 0);
    EXPECT_EQ(InBox(*soldier, "round762"), c.inBox);
    EXPECT_EQ(operations.created, c.dropped);
    EXPECT_TRUE(Gun(*soldier).IsAmmoIdle());
    // Nothing loaded: unloading is done at once.
    EXPECT_TRUE(ammo.Unload());
    EXPECT_FALSE(ammo.IsBusy());
  }
}

// An AI actor needs no rounds, so the vacant "charger" place is what stops this reload.
TEST_F(Ammo, AnUnmannedChargerPlaceMakesTheReloadFailAndTheWeaponStaysEmpty) {
  Write("entity/loader.def", "{game_entity " + ItemsTests::ArmedSkeleton() +
                                 R"( {Placer {Crew} {Place "charger"} {Place "gunner"}}
                                     {Extender "weaponry" {Place "gun" {Weapon "rifle762"}}}})");
  Describe();
  eEntity* prototype = Entity::Raw::GetPrototype("loader");
  ASSERT_NE(prototype, nullptr);
  tRef<eGameEntity> tank = EntityTests::GameCopyOf(static_cast<eGameEntity&>(*prototype));
  made_.push_back(tank);
  WeaponryOf(*tank).SetActor(tank.Get());
  eAmmo& ammo = Gun(*tank).GetAmmo();
  EXPECT_FALSE(ammo.Reload());
  EXPECT_FALSE(ammo.Has(eAmmo::ChargersReserved));
  // The request was withdrawn again.
  EXPECT_TRUE(tank->GetPlacer().GetCrewRequests().empty());
  // Runs as long as a successful reload would take, to show that the refused one does not complete
  // later.
  RunQuants(*tank, 21);
  EXPECT_EQ(ammo.GetLoadedCount(), 0);
  EXPECT_TRUE(Gun(*tank).IsAmmoIdle());
}

// Forced fire spares the round for both weapons, 10 staying 10 instead of dropping to 9. Only the
// automatic weapon still recovers after it.
TEST_F(Ammo, AShotUsesARoundAndRecoversExceptAForcedSingleShot) {
  const struct {
    const char* weapon;
    bool forced;
    int32_t left;
    bool recovers;
  } cases[] = {
      {"rifle762", false, 9, true},
      {"rifle762", true, 10, false},
      {"mg762", false, 9, true},
      {"mg762", true, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.weapon) + (c.forced ? " forced" : ""));
    tRef<eGameEntity> actor = Armed(std::string(R"({Weapon ")") + c.weapon + R"(" filling "round762" 10})");
    eWeapon& gun = Gun(*actor);
    gun.SetFlag(eWeapon::ForcedFire, c.forced);
    eAmmo& ammo = gun.GetAmmo();
    // Goes through the bound call table rather than the ammo object, which also checks the binding
    // made in SetUp.
    Actor::Weapon::AmmoCalls().consumeRound(&gun);
    EXPECT_EQ(ammo.GetLoadedCount(), c.left);
    EXPECT_EQ(gun.IsAmmoIdle(), !c.recovers);
    EXPECT_EQ(Actor::Weapon::AmmoCalls().isBusy(&gun), c.recovers);
    if (c.recovers) {
      EXPECT_EQ(ammo.GetWaitDuration(), 500);
      // Six quants outlast the 500 ms of RecoveryTime 0.5.
      RunQuants(*actor, 6);
      EXPECT_TRUE(gun.IsAmmoIdle());
    }
  }
  // An empty weapon spends nothing.
  tRef<eGameEntity> actor = Armed(R"({Weapon "rifle762"})");
  Gun(*actor).GetAmmo().ConsumeRound();
  EXPECT_TRUE(Gun(*actor).IsAmmoIdle());
}

// The shared object is recognised by its address. Any weapon without a filling may refer to it, so
// it must stay empty and idle, and a weapon that needs state of its own gets a separate object.
TEST_F(Ammo, AWeaponThatNamesNoAmmunitionSharesTheEmptyOne) {
  tRef<eGameEntity> actor = Armed(R"({Weapon "carbine"})");
  eAmmo& ammo = Gun(*actor).GetAmmo();
  EXPECT_EQ(&ammo, &eAmmo::SharedEmpty());
  EXPECT_EQ(ammo.GetLoadedCount(), 0);
  EXPECT_FALSE(ammo.Reload());
  EXPECT_TRUE(Gun(*actor).IsAmmoIdle());
  // An Ammo block makes the weapon's own.
  Load(*actor, "{State {Ammo}}");
  // Fetched again on purpose, since the reference taken above still points to the shared object.
  EXPECT_NE(&Gun(*actor).GetAmmo(), &eAmmo::SharedEmpty());
}

TEST_F(Ammo, RecoveringAndLoadingRoundTripThroughTheAmmoBlock) {
  const char* const saved = R"({State {Ammo {Recovering 1.5} {Loading "round762" 25}}})";
  tRef<eGameEntity> tank = Armed(R"({Weapon "rifle762" filling "round762" 5})");
  Load(*tank, saved);
  eWeapon& gun = Gun(*tank);
  eAmmo& ammo = gun.GetAmmo();
  EXPECT_TRUE(ammo.Has(eAmmo::PendingLoad));
  // The block stores the time remaining, 1.5 seconds, while the deadline is a point in time: 1000
  // plus 1500 ms.
  EXPECT_EQ(ammo.GetDeadline(), 1000 + 1500);
  EXPECT_FALSE(gun.IsAmmoIdle());
  const auto written = [](const eGameEntity& entity) {
    return IoTests::Written([&](eSDLWriter& writer) { WeaponryOf(entity).Write(writer, nullptr); });
  };
  const std::string text = written(*tank);
  EXPECT_NE(text.find(R"({Ammo {Recovering 1.5}{Loading "round762" 25}})"), std::string::npos) << text;

  // Read back into another actor: the same text.
  tRef<eGameEntity> copy = Armed(R"({Weapon "rifle762" filling "round762" 5})");
  Load(*copy, text);
  // No quant runs between reading and writing, so the remaining time is still 1.5 and the texts
  // match exactly.
  EXPECT_EQ(written(*copy), text);

  // The pending loading starts at the next update and ends full.
  RunQuants(*tank, 1);
  EXPECT_TRUE(ammo.Has(eAmmo::Loading));
  RunQuants(*tank, 21);
  // The 5 rounds from the filling and the 25 from the block make 30.
  EXPECT_EQ(ammo.GetLoadedCount(), 30);
  EXPECT_TRUE(gun.IsAmmoIdle());
  // Once nothing is recovering or loading, no Ammo block is written.
  EXPECT_EQ(written(*tank).find("Ammo"), std::string::npos);

  // Reloading is not a key of the block, and an unknown key is a fatal error rather than being
  // skipped.
  EXPECT_EQ(CoreTests::FatalMessage([&] { Load(*copy, "{State {Ammo {Reloading 1}}}"); }), "unexpected token");
}

}  // namespace
