// What the areas below ask of the weapons, through the entries bound here:
// a vehicle's gun crew and the mount bit handed to its gunner's place, the
// modifier files' accuracy and aim-range factors, the bone rotators'
// question whether their owner aims, and the frame's aim trace.
#include <gtest/gtest.h>

#include <string>

#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "items/holders.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon_place.h"
#include "mission/modifier_services.h"
#include "mission/objects/modifier_files.h"
#include "scene/actor_services.h"
#include "scene/draw/draw_services.h"
#include "testsupport/core/log_capture.h"

namespace {

using Actor::eWeapon;
using Actor::eWeaponry;
using Actor::Weapon::ePlace;

// Arms a carrier whose "gun" place names the placer's "gunner" seat as its crew, while the "mg"
// place has no gunner. Carrier writes and builds it, and the tests reach both sides through the
// placer, the weaponry and the bound entries.
class WeaponSeams : public ItemsTests::WeaponsTest {
 protected:
  // A gun carrier from its description, its weaponry attached.
  tRef<eGameEntity> Carrier() {
    // The two descriptions meet in the tag "gunner": the placer declares a seat of that name and
    // the gun's place refers to it. "rider" is a seat that no weapon refers to, for contrast.
    Write("entity/carrier.def", "{game_entity " + ItemsTests::ArmedSkeleton() +
                                    R"( {Placer {Crew} {Place "gunner" {LinkBone "right_hand"} {Attach 1 trench}}
                                          {Place "rider"}}
                                        {Extender "weaponry" {Place "gun" {Gunner "gunner"} {Weapon "carbine"}}
                                                             {Place "mg" {Weapon "mg"}}}})");
    Describe();
    // A gunner's seat is a cover of its own kind: the place hands its mount
    // bit over only there.
    Entity::CoverCalls().findCoverType.Bind([](const std::string& name) { return name == "trench" ? 7 : 0; });
    // Starts collecting before the prototype is loaded, so that warnings and errors from reading
    // the description can be printed if it fails.
    CoreTests::eConsoleLines lines({"con_warnings", "con_errors"});
    eEntity* prototype = Entity::Raw::GetPrototype("carrier");
    EXPECT_NE(prototype, nullptr) << testing::PrintToString(lines.Lines());
    // An ASSERT cannot be used in a function that returns a value, so a failure hands back an
    // empty reference and each caller asserts on it.
    if (!prototype) return tRef<eGameEntity>();
    // The tests work on a copy and leave the prototype as described.
    tRef<eGameEntity> carrier = EntityTests::GameCopyOf(static_cast<eGameEntity&>(*prototype));
    ItemsTests::MakeHuman(*carrier);
    WeaponryOf(*carrier).SetActor(carrier.Get());
    made_.push_back(carrier);
    return carrier;
  }
  void TearDown() override {
    // Carrier binds this call, but the unbinding sits here so that it happens however the test
    // ends.
    Entity::CoverCalls().findCoverType.Unbind();
    WeaponsTest::TearDown();
  }
};

TEST_F(WeaponSeams, AGunPlaceRegistersItsCrewAndHandsItsMountBitToTheGunnersPlace) {
  tRef<eGameEntity> carrier = Carrier();
  ASSERT_TRUE(carrier);
  Entity::ePlacer& placer = carrier->GetPlacer();
  const int16_t seat = placer.FindPlaceIndexByTag(eTag("gunner"));
  // The index is used as a subscript below, so a negative one, for a tag not found, has to stop
  // the test.
  ASSERT_GE(seat, 0);
  // Registered: the seat is a crew place.
  EXPECT_TRUE(placer.GetPlaces()[static_cast<size_t>(seat)].Has(Entity::ePlacer::FlagCrew));
  EXPECT_FALSE(placer.GetPlaces()[static_cast<size_t>(placer.FindPlaceIndexByTag(eTag("rider")))].Has(
      Entity::ePlacer::FlagCrew));
  ePlace& gun = *WeaponryOf(*carrier).FindPlace(eTag("gun"));
  EXPECT_FALSE(gun.AreGunnersReady());
  // With nobody seated the gun has no gunner and is not ready, yet its seats count as clear.
  EXPECT_TRUE(gun.AreGunnerSeatsClear());
  EXPECT_FALSE(gun.HasGunner());
  // The mount bits through the placer's entries.
  Entity::eCrewCalls& crew = Entity::CrewCalls();
  // The answer has three values: -1 for a seat no gun place claims, 0 for a gun whose bit is off
  // and 1 for one whose bit is on.
  EXPECT_EQ(crew.getMountBit(carrier.Get(), eTag("rider")), -1);
  EXPECT_EQ(crew.getMountBit(carrier.Get(), eTag("gunner")), 0);
  crew.setMountBit(carrier.Get(), eTag("gunner"), true);
  EXPECT_EQ(crew.getMountBit(carrier.Get(), eTag("gunner")), 1);
  // While the seat is empty the bit rests on the gun's place. It moves when a gunner sits down.
  EXPECT_TRUE(gun.Has(ePlace::FlagMountBit));

  tRef<eGameEntity> soldier = MakeEntity("{game_entity}");
  ItemsTests::MakeHuman(*soldier);
  // The seat is linked to the bone "right_hand", so the placer's bones are resolved before the
  // soldier takes it.
  placer.ResolveBones();
  ASSERT_TRUE(placer.TakePlace(soldier.Get(), seat));
  EXPECT_TRUE(gun.AreGunnersReady());
  EXPECT_TRUE(gun.HasGunner());
  EXPECT_FALSE(gun.AreGunnerSeatsClear());
  // The bit went over to the occupied place.
  EXPECT_TRUE(placer.GetPlaces()[static_cast<size_t>(seat)].Has(Entity::ePlacer::FlagMountBit));
  // The bit is moved and not copied: once the seat has it, the gun's place has given it up.
  EXPECT_FALSE(gun.Has(ePlace::FlagMountBit));
  (void)placer.FreePlace(seat);
}

TEST_F(WeaponSeams, ModifierFactorsReachTheNamedPlacesWeaponAndTheResetTakesThePrototypes) {
  tRef<eGameEntity> carrier = Carrier();
  ASSERT_TRUE(carrier);
  eWeaponry& weaponry = WeaponryOf(*carrier);
  eWeapon& gun = *weaponry.FindPlace(eTag("gun"))->GetWeapon();
  eWeapon& mg = *weaponry.FindPlace(eTag("mg"))->GetWeapon();
  Helper::eModifierParamaterAccuracy accuracy;
  // The place name selects the weapon. The carbine on "gun" must keep its values, which the checks
  // on it below confirm.
  accuracy.place = "mg";
  accuracy.scale = 0.5f;
  accuracy.ApplyTo(carrier.Get());
  Helper::eModifierParamaterAimRange range;
  range.place = "mg";
  range.scale = 2.0f;
  range.ApplyTo(carrier.Get());
  EXPECT_EQ(mg.GetAccuracyFactor(), 0.5f);
  EXPECT_EQ(gun.GetAccuracyFactor(), 1.0f);
  EXPECT_EQ(mg.GetAimRange(), 2.0f * 6000.0f);
  // The one scale widens both ranges: 6000 becomes 12000 for aiming and 16000 becomes 32000 at
  // most.
  EXPECT_EQ(mg.GetMaxRange(), 2.0f * 16000.0f);
  EXPECT_EQ(gun.GetAimRange(), 6000.0f);
  // The stuff's own parameters are untouched.
  EXPECT_EQ(S("mg")->GetKind(), eTag("weapon_bullet"));
  // The scaled ranges belong to this one weapon. Written into the stuff, they would change every
  // weapon made from it.
  EXPECT_EQ(Stuff::AsWeapon(S("mg"))->GetParams().aimRange, 6000.0f);
  Helper::eModifierFiles::ResetEntity(carrier.Get());
  EXPECT_EQ(mg.GetAccuracyFactor(), 1.0f);
  EXPECT_EQ(mg.GetAimRange(), 6000.0f);
  // The reset removes the weapon's own ranges, so it reads those of its stuff again instead of
  // holding equal copies.
  EXPECT_FALSE(mg.HasOwnRanges());
}

TEST_F(WeaponSeams, TheActorAimsWhileItsCurrentWeaponHasATargetAndTheFrameGetsItsTrace) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  ItemsTests::MakeHuman(*actor);
  eWeapon& gun = *WeaponryOf(*actor).GetCurrentWeapon();
  Entity::eActorCalls& actors = Entity::ActorCalls();
  EXPECT_FALSE(actors.isAiming(actor.Get()));
  gun.Aim(PointAt(Vec3(1000.0f, 0.0f, 10.0f)));
  EXPECT_TRUE(actors.isAiming(actor.Get()));

  Scene::ActorCalls().toEntity.Bind([](eActor* a) { return reinterpret_cast<eEntity*>(a); });
  // The cast goes through eEntity first because the binding above turns the pointer back into an
  // eEntity*. A direct cast from eGameEntity would skip any adjustment between the two types.
  auto* asActor = reinterpret_cast<const eActor*>(static_cast<eEntity*>(actor.Get()));
  // The path is filled by hand so that the trace has known points to compare, whatever the aimer
  // would have computed.
  gun.GetAimPath() = {Vec3(5, 0, 10), Vec3(500, 0, 8), Vec3(1000, 0, 2)};
  Scene::eAimTrace trace;
  bool aiming = false;
  EXPECT_TRUE(Scene::ActorDrawCalls().getAimTrace(asActor, trace, aiming));
  EXPECT_EQ(trace.points.size(), 3u);
  EXPECT_EQ(trace.points[1].x, 500.0f);
  EXPECT_TRUE(aiming);
  gun.Stop(true);
  EXPECT_FALSE(actors.isAiming(actor.Get()));
  // The return value says that there is a weapon to trace, while the flag says whether it aims. A
  // stopped gun still returns true, and an entity without weaponry returns false.
  EXPECT_TRUE(Scene::ActorDrawCalls().getAimTrace(asActor, trace, aiming));
  EXPECT_FALSE(aiming);
  tRef<eGameEntity> unarmed = MakeEntity("{game_entity}");
  auto* plain = reinterpret_cast<const eActor*>(static_cast<eEntity*>(unarmed.Get()));
  EXPECT_FALSE(Scene::ActorDrawCalls().getAimTrace(plain, trace, aiming));
  Scene::ActorCalls().toEntity.Unbind();
}

// The holders of the inventory reach the real weapon places: a weapon
// holder mounts its item on the place of its name, the right hand on the
// first place, and the item leaves the place with the holder.
TEST_F(WeaponSeams, TheInventorysWeaponHoldersMountOnTheActorsPlaces) {
  tRef<eGameEntity> actor =
      MakeArmed(R"({Place "first"} {Place "gun"})",
                R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_right} {weapon "gun"}})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  actor->SendExtenderEvent(Entity::eExtender::EventRefresh);
  ePlace* gun = weaponry.FindPlace(eTag("gun"));
  ePlace* first = weaponry.GetPlaces().front().Get();
  Inventory::eHolder* holder = Inventory::FindHolder(actor.Get(), eTag("gun"));
  ASSERT_NE(holder, nullptr);
  // The lookup has to work both ways, from the name to the holder and from the place back to the
  // same holder.
  EXPECT_EQ(Inventory::FindHolderForPlace(gun), holder);

  // The test owns this item through a plain pointer and deletes it at the end.
  Inventory::eItem* carbine = New("carbine", 1);
  carbine->AttachToHolder(holder);
  ASSERT_NE(gun->GetWeapon(), nullptr);
  EXPECT_EQ(gun->GetWeapon()->GetItem(), carbine);
  // The holder named "gun" goes by its name, so the first place stays empty although it comes
  // earlier in the list.
  EXPECT_EQ(first->GetWeapon(), nullptr);
  EXPECT_EQ(weaponry.GetWeapons(), (std::vector<eWeapon*>{gun->GetWeapon()}));

  Inventory::eItem* mg = New("smg", 1);
  // The right hand has no place of its own name here and mounts on the front one, "first".
  mg->AttachToHolder(Inventory::FindHolder(actor.Get(), eTag("hand_right")));
  ASSERT_NE(first->GetWeapon(), nullptr);
  EXPECT_EQ(first->GetWeapon()->GetItem(), mg);

  // Both items leave their holders before they are deleted, so that no place is left with a weapon
  // whose item is gone.
  carbine->Detach();
  mg->Detach();
  EXPECT_EQ(gun->GetWeapon(), nullptr);
  EXPECT_EQ(first->GetWeapon(), nullptr);
  EXPECT_TRUE(weaponry.GetWeapons().empty());
  delete carbine;
  delete mg;
}

}  // namespace
