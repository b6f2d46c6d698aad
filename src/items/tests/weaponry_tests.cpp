// The weaponry block: places read from descriptions, the current place, the
// scene's state blocks written against the description and read back, the
// binary header and weapons, and the hand weapon of a throwable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/keyword_list.h"
#include "io/memory_stream.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/aimer.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon_place.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Actor::eWeapon;
using Actor::eWeaponry;
using Actor::Weapon::ePlace;

// Builds armed actors from short description blocks and checks the weaponry read from them. The
// fixture adds nothing to WeaponsTest, so the tests share its stuff tree, its shooter double and
// its hand-moved clock. Two tests take a longer path: they write a description, call Describe(),
// change a copy of its prototype, save the copy against that prototype and read the text into a
// second copy, which must save the same again. Places are reached by index in the order they were
// read, and -1 stands for no current place.
class Weaponry : public ItemsTests::WeaponsTest {};

TEST_F(Weaponry, TwoPlacesWithoutCurrentMakeTheFirstCurrentAndBasic) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "Gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}})");
  ASSERT_TRUE(actor);
  eWeaponry& weaponry = WeaponryOf(*actor);
  ASSERT_EQ(weaponry.GetPlaces().size(), 2u);
  EXPECT_EQ(weaponry.GetCurrentIndex(), 0);
  // The block writes "Gun" and the lookup uses "gun": the case of a place's name makes no
  // difference.
  EXPECT_EQ(weaponry.GetPlaces()[0]->GetName(), eTag("gun"));
  // Neither place has a Basic keyword, so the role falls to the first alone.
  EXPECT_TRUE(weaponry.GetPlaces()[0]->Has(ePlace::FlagBasic));
  EXPECT_FALSE(weaponry.GetPlaces()[1]->Has(ePlace::FlagBasic));
  ASSERT_EQ(weaponry.GetWeapons().size(), 2u);
  EXPECT_EQ(weaponry.GetCurrentWeapon(), weaponry.GetPlaces()[0]->GetWeapon());
  EXPECT_EQ(weaponry.GetCurrentWeapon()->GetStuff(), S("carbine"));
}

TEST_F(Weaponry, ACurrentNamingNoPlaceLeavesNoneCurrentAndTheFirstWeaponAnswers) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}} {Current "mg"})");
  ASSERT_TRUE(actor);
  EXPECT_EQ(WeaponryOf(*actor).GetCurrentIndex(), 1);
  tRef<eGameEntity> other =
      MakeArmed(R"({Place "gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}} {Current "none"})");
  eWeaponry& weaponry = WeaponryOf(*other);
  // A name that matches nothing is not the same as a missing Current, which would give index 0.
  // The index stays -1 and there is no current place, yet GetCurrentWeapon() still answers with
  // the first weapon, so a weapon from it does not prove that a place is current.
  EXPECT_EQ(weaponry.GetCurrentIndex(), -1);
  EXPECT_EQ(weaponry.GetCurrentPlace(), nullptr);
  EXPECT_EQ(weaponry.GetCurrentWeapon(), weaponry.GetWeapons().front());
}

TEST_F(Weaponry, NumberWarnsThatItIsObsoleteAndAnInvalidIndexIsDropped) {
  struct eCase {
    const char* block;
    int32_t current;
    size_t invalid;
  };
  // An index is valid from 0 to one less than the number of places. With two places 1 is taken,
  // while 7 is dropped and the first place is current, as if no Number had been given. With no
  // places even 0 is out of range, and the index stays -1.
  const eCase cases[] = {
      {R"({Place "a"} {Place "b"} {Number 1})", 1, 0},
      {R"({Place "a"} {Place "b"} {Number 7})", 0, 1},
      {R"({Place "a"} {Number -1})", 0, 1},
      {R"({Number 0})", -1, 1},
  };
  for (const eCase& c : cases) {
    // Made before the actor, because the warnings come while its block is read, and made anew for
    // each case so that the counts belong to one block.
    const CoreTests::eWarnings warnings;
    tRef<eGameEntity> actor = MakeArmed(c.block);
    ASSERT_TRUE(actor) << c.block;
    EXPECT_EQ(WeaponryOf(*actor).GetCurrentIndex(), c.current) << c.block;
    EXPECT_GE(warnings.Count("Current weapon place with index is obsolete, resave."), 1u) << c.block;
    // This count is exact, unlike the one above: the valid index must give no such warning, and a
    // dropped one must give a single warning.
    EXPECT_EQ(warnings.Count("Current weapon place invalid"), c.invalid) << c.block;
  }
}

TEST_F(Weaponry, PlaceKeywordsAreReadWithTheirFlagsAndCrews) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Rotate} {Foresight "Sight"} {Shooter "barrel"}
      {RestoreIKAfterAim} {SequentialAim 0} {LinkBone "turret"} {LinkAnimation "Mount"} {Barrels 2}
      {Gunner "g1" "g2"} {Charger "c1"} {Type "cannon"} {Basic 0}})");
  ASSERT_TRUE(actor);
  const ePlace& place = *WeaponryOf(*actor).GetPlaces()[0];
  // The whole flag word is compared, so a stray flag fails too. SequentialAim and Basic are on by
  // default, as the bare place below shows. Their 0 values switch them off here, even though this
  // is the only place and would otherwise become the basic one.
  EXPECT_EQ(place.GetFlags(), ePlace::FlagEnabled | ePlace::FlagRotate | ePlace::FlagRestoreIkAfterAim);
  EXPECT_EQ(place.GetForesight(), eTag("sight"));
  EXPECT_EQ(place.GetShooter(), eTag("barrel"));
  EXPECT_EQ(place.GetLinkBone(), eTag("turret"));
  EXPECT_EQ(place.GetLinkAnimation(), eTag("mount"));
  EXPECT_EQ(place.GetType(), eTag("cannon"));
  EXPECT_EQ(place.GetBarrels(), 2);
  // Named crews replace the default ones: "gunner" is not kept beside "g1" and "g2".
  EXPECT_EQ(place.GetGunners(), (std::vector<eTag>{eTag("g1"), eTag("g2")}));
  EXPECT_EQ(place.GetChargers(), (std::vector<eTag>{eTag("c1")}));
  // Defaults: one gunner and one charger of the shared names.
  tRef<eGameEntity> plain = MakeArmed(R"({Place "gun"})");
  const ePlace& bare = *WeaponryOf(*plain).GetPlaces()[0];
  EXPECT_EQ(bare.GetGunners(), (std::vector<eTag>{eTag("gunner")}));
  EXPECT_EQ(bare.GetChargers(), (std::vector<eTag>{eTag("charger")}));
  EXPECT_EQ(bare.GetBarrels(), 1);
  EXPECT_EQ(bare.GetFlags(), ePlace::FlagEnabled | ePlace::FlagSequentialAim | ePlace::FlagBasic);
}

// The weapon modifiers' ids 62-73 overlap the place's 70-83 and the
// weaponry's 48-51: a reader with an outer list of those ids open still
// gives each word the meaning of the innermost list that has it.
TEST_F(Weaponry, KeywordsResolveInnermostFirstWhileOverlappingIdsAreOpen) {
  // The head of the outer list: each keyword below is built with it, and PushKeywordList opens it.
  // Being static, the keywords are built once and outlive the reader, even when the test is
  // repeated in one process.
  static eSDLKeyword* outer = nullptr;
  static const eSDLKeyword spread(outer, "BurstSpreadWidth", 70);
  static const eSDLKeyword mul(outer, "Mul", 71);
  static const eSDLKeyword set(outer, "Set", 72);
  static const eSDLKeyword function(outer, "RadiusFunction", 73);
  // Rotate and Place are words of the weaponry's blocks too, but carry other ids here. If the
  // outer list won, Place would come back as 63, outside the weaponry's 48-51, and the second
  // place would not be read.
  static const eSDLKeyword rotate(outer, "Rotate", 62);
  static const eSDLKeyword place(outer, "Place", 63);
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun"})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  IoTests::eTextReader reader(R"({Place "mg" {Rotate} {Foresight "s"} {RestoreIKAfterAim}} {Current "mg"})");
  // Pushed before LoadBlocks, so that the lists opened during the load lie inside this one, and
  // popped again once the load is done to keep the reader's stack balanced.
  reader->PushKeywordList(outer);
  weaponry.LoadBlocks(*reader);
  reader->PopKeywordList();
  reader->Close();
  // Loading into a weaponry that already has a place adds to it: "gun" keeps index 0 and "mg"
  // becomes 1, which is also what the block's Current resolves to.
  ASSERT_EQ(weaponry.GetPlaces().size(), 2u);
  const ePlace& mg = *weaponry.GetPlaces()[1];
  // Masked, because a place also carries flags that are on by default.
  EXPECT_EQ(mg.GetFlags() & (ePlace::FlagRotate | ePlace::FlagRestoreIkAfterAim),
            ePlace::FlagRotate | ePlace::FlagRestoreIkAfterAim);
  EXPECT_EQ(mg.GetForesight(), eTag("s"));
  EXPECT_EQ(weaponry.GetCurrentIndex(), 1);
}

// What the actor writes into the scene against its description, read into a
// fresh copy and written again.
std::string Saved(eGameEntity& entity, const eEntity& reference) { return EntityTests::WrittenGame(entity, reference); }

TEST_F(Weaponry, OnePlaceSavesItsStateWithoutANameSeveralWithNames) {
  Write("entity/one.def",
        "{game_entity " + ItemsTests::ArmedSkeleton() + R"( {Extender "weaponry" {Place "gun" {Weapon "carbine"}}}})");
  Write("entity/two.def", "{game_entity " + ItemsTests::ArmedSkeleton() +
                              R"( {Extender "weaponry" {Place "gun" {Weapon "carbine"}} {Place "mg"}}})");
  Describe();
  for (const char* name : {"one", "two"}) {
    eEntity* prototype = Entity::Raw::GetPrototype(name);
    ASSERT_NE(prototype, nullptr) << name;
    auto& base = static_cast<eGameEntity&>(*prototype);
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(base);
    eWeaponry& weaponry = WeaponryOf(*entity);
    // MakeArmed attaches the actor by itself; a copy made with GameCopyOf is attached here by hand
    // before its weapons are changed.
    weaponry.SetActor(entity.Get());
    // The gun loses its rifle; the machine gun (if any) gets one, and is current.
    weaponry.GetPlaces()[0]->DeleteWeapon();
    if (weaponry.GetPlaces().size() > 1) {
      ePlace& mg = *weaponry.GetPlaces()[1];
      // The description gives "mg" no weapon, so one has to be created before the item can be
      // mounted on it.
      mg.GetOrCreateWeapon().Mount(New("mg", 1), true);
      mg.OnWeaponMounted();
      weaponry.SetCurrentPlace(1);
    }
    const std::string saved = Saved(*entity, base);
    if (std::string(name) == "one") {
      // An empty Weapon key records the loss of the carbine. If nothing were written, reading the
      // scene would leave the copy with the carbine of its description.
      EXPECT_NE(saved.find(R"({State {Weapon}})"), std::string::npos) << saved;
    } else {
      EXPECT_NE(saved.find(R"({Current "mg"})"), std::string::npos) << saved;
      EXPECT_NE(saved.find(R"({State "gun" {Weapon}})"), std::string::npos) << saved;
      EXPECT_NE(saved.find(R"({State "mg" {Weapon "mg"}})"), std::string::npos) << saved;
    }
    // Read into a fresh copy, written again: the same bytes.
    tRef<eGameEntity> again = EntityTests::GameCopyOf(base, saved);
    WeaponryOf(*again).SetActor(again.Get());
    EXPECT_EQ(Saved(*again, base), saved) << name;
    EXPECT_EQ(WeaponryOf(*again).GetCurrentIndex(), weaponry.GetCurrentIndex()) << name;
  }
}

// The scene's block is read into a copy of the description: the current
// place comes back whichever place the description names.
TEST_F(Weaponry, TheCurrentPlaceComesBackWhateverTheDescriptionNames) {
  // Current is written only when it differs from what the description alone gives. With Current
  // "mg" that is index 1, so a switch to 0 is written and a switch to 1 is not; without a Current
  // it is index 0, and the two swap. Having no current place must be written in both cases, since
  // leaving the key out would bring the described place back.
  const struct {
    const char* current;  // the description's Current, if any
    int32_t switched;     // the place the unit switched to
    const char* written;  // the Current written, if any
  } cases[] = {
      {R"({Current "mg"})", 0, R"({Current "gun"})"},
      {R"({Current "mg"})", 1, nullptr},
      {R"({Current "mg"})", -1, R"({Current ""})"},
      {"", 1, R"({Current "mg"})"},
      {"", 0, nullptr},
      {"", -1, R"({Current ""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " switched to " << c.switched);
    // The loop variable is a reference into the array, so the subtraction gives the case's index,
    // and the names run from tank0 to tank5. With a name of its own, no case can pick up the
    // prototype of an earlier one.
    const std::string name = "tank" + std::to_string(&c - cases);
    Write("entity/" + name + ".def", "{game_entity " + ItemsTests::ArmedSkeleton() +
                                         R"( {Extender "weaponry" {Place "gun" {Weapon "carbine"}} {Place "mg"} )" +
                                         c.current + "}}");
    Describe();
    auto& base = static_cast<eGameEntity&>(*Entity::Raw::GetPrototype(name));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(base);
    WeaponryOf(*entity).SetActor(entity.Get());
    WeaponryOf(*entity).SetCurrentPlace(c.switched);
    const std::string saved = Saved(*entity, base);
    if (c.written) {
      EXPECT_NE(saved.find(c.written), std::string::npos) << saved;
    } else {
      EXPECT_EQ(saved.find("Current"), std::string::npos) << saved;
    }
    tRef<eGameEntity> again = EntityTests::GameCopyOf(base, saved);
    WeaponryOf(*again).SetActor(again.Get());
    EXPECT_EQ(WeaponryOf(*again).GetCurrentIndex(), c.switched) << saved;
    EXPECT_EQ(Saved(*again, base), saved);
  }
}

TEST_F(Weaponry, TheBinaryFormFollowsTheSaveLevel) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}} {Current "mg"})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  weaponry.SetFlags(eWeaponry::FlagManualFire);
  // Only the second weapon gets a target and a finished burst, so the two weapon records differ
  // and a swapped order would show.
  weaponry.GetWeapons()[1]->Aim(PointAt(Vec3(1.0f, 0.0f, 0.0f)));
  weaponry.GetWeapons()[1]->SetFlag(eWeapon::BurstDone, true);
  Core::eConsoleVariable* level = Core::FindVariable("mp_syncLevel");
  // The console variable outlives this test, so its value is kept and put back at the end. The
  // checks in between are EXPECTs, which do not return early and so cannot skip that.
  const int saved = level->GetInt();
  const auto bytes = [&](int value) {
    level->SetInt(value);
    IO::eMemoryStream memory;
    weaponry.SaveBinary(memory);
    return std::vector<uint8_t>(memory.GetBuffer(), memory.GetBuffer() + memory.GetLength());
  };
  // Sixteen bytes: four 32-bit values, 1, 2, 2 and 1, with the low byte first.
  const std::vector<uint8_t> header = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  // The levels do not simply rise: 1 writes nothing, 2 the header and 3 the header with the
  // weapons, but 0 writes as much as 3.
  EXPECT_EQ(bytes(1), std::vector<uint8_t>{});
  EXPECT_EQ(bytes(2), header);
  // Each weapon: its flags (owning its item: 0x20; a finished burst: 0x4),
  // then its target: the kind in four bytes and the point (none keeps the
  // origin).
  std::vector<uint8_t> full = header;
  full.insert(full.end(), {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Eighteen bytes: two of flags (0x20 + 0x4 = 0x24), four of kind and twelve of point. The x of
  // 1.0 is 0x3f800000, stored as 00 00 80 3f.
  full.insert(full.end(), {0x24, 0, 2, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(bytes(3), full);
  EXPECT_EQ(bytes(0), full);
  level->SetInt(saved);
}

TEST_F(Weaponry, AThrowableInTheRightHandAddsAHandWeaponUntilItIsDropped) {
  tRef<eGameEntity> actor =
      MakeArmed(R"({Place "gun" {Weapon "carbine"}})",
                R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_left} {hand_right}})");
  ASSERT_TRUE(actor);
  Inventory::eManager& inventory = Inventory::GetManager(actor.Get());
  Inventory::eHolder* hand = inventory.FindHolder(std::string("hand_right"));
  ASSERT_NE(hand, nullptr);
  eWeaponry& weaponry = WeaponryOf(*actor);
  auto* grenade = New("grenade", 1);
  grenade->AttachToHolder(hand);
  // The hand is looked at when the weapons are rebuilt, so the grenade has to be in its holder by
  // now.
  weaponry.RebuildWeapons();
  ASSERT_EQ(weaponry.GetWeapons().size(), 2u);
  eWeapon* thrower = weaponry.GetWeapons().back();
  EXPECT_EQ(thrower, weaponry.GetHandWeapon());
  EXPECT_EQ(thrower->GetStuff(), S("thrower hand"));
  ASSERT_NE(thrower->GetItem(), nullptr);
  // The thrower is described with the filling "throwable"; the item made for it carries the stuff
  // actually held.
  EXPECT_EQ(thrower->GetItem()->GetData().filling, S("grenade"));
  EXPECT_EQ(thrower->GetItem()->GetData().fillingAmount, 1);
  // A weapon held in the hand is no throwable: no hand weapon.
  grenade->Detach();
  delete grenade;
  // The list changes with this call, not with the detaching, which is why it is made again for the
  // empty hand.
  weaponry.RebuildWeapons();
  EXPECT_EQ(weaponry.GetWeapons().size(), 1u);
  EXPECT_EQ(weaponry.GetHandWeapon(), nullptr);
}

TEST_F(Weaponry, AnUpdateRunsEveryWeaponHoweverManyTheWeaponryHolds) {
  // A few weapons and more than the update copies onto the stack.
  for (const int count : {1, 8, 9, 20}) {
    std::string places;
    for (int i = 0; i < count; ++i) places += "{Place \"gun" + std::to_string(i) + "\" {Weapon \"carbine\"}} ";
    tRef<eGameEntity> actor = MakeArmed(places);
    ASSERT_TRUE(actor) << count;
    eWeaponry& weaponry = WeaponryOf(*actor);
    ASSERT_EQ(weaponry.GetWeapons().size(), static_cast<size_t>(count));
    for (eWeapon* weapon : weaponry.GetWeapons()) weapon->Aim(PointAt(Vec3(0.0f, 1000.0f, 10.0f)));
    RunQuants(*actor, 1);
    for (const eWeapon* weapon : weaponry.GetWeapons()) {
      // Reset() puts an aimer into state 2, and a solve sets the iterations to 1 or 2. A weapon
      // the update reached must therefore have left that state and show a count other than zero.
      EXPECT_NE(weapon->GetAimer()->GetState(), 2) << count;
      EXPECT_NE(weapon->GetAimer()->GetLastIterations(), 0) << count;
    }
  }
}

TEST_F(Weaponry, CurrentPlaceChangesAreAnnouncedAndCanBeRestored) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}})");
  eWeaponry& weaponry = WeaponryOf(*actor);
  weaponry.SetCurrentPlaceOf(weaponry.FindPlace(eTag("mg")));
  EXPECT_EQ(weaponry.GetCurrentIndex(), 1);
  EXPECT_EQ(weaponry.IndexOfPlace(weaponry.FindPlace(eTag("gun"))), 0);
  EXPECT_EQ(weaponry.IndexOfPlace(nullptr), -1);
  weaponry.RestoreCurrent();
  EXPECT_EQ(weaponry.GetCurrentIndex(), 0);
  EXPECT_EQ(weaponry.FindWeaponFor(nullptr), nullptr);
  // The carbine's Range 300 800 is in metres of 20 units, which makes 6000 and 16000. A point
  // about 100 units away is within the first range and gets it; one at 7000 is beyond 6000 and
  // gets the second.
  EXPECT_EQ(weaponry.GetWeapons()[0]->GetRangeFor(Vec3(100, 0, 10)), 300.0f * 20.0f);
  EXPECT_EQ(weaponry.GetWeapons()[0]->GetRangeFor(Vec3(7000, 0, 10)), 800.0f * 20.0f);
}

}  // namespace
