/*
 * Checks the inventory holders that an entity's description creates: their names and kinds, the
 * way weapon holders and the right hand pass items on to weapon places, the hand swap, and the
 * pierce factor of worn armour. A test builds a soldier, attaches items from New to a holder, and
 * then compares what the holder, the item and a recording double say. The tests own their items
 * through unique_ptr, so an attached item is detached before its pointer goes out of scope. The
 * doubles are declared ahead of the soldier and therefore stay bound until after the test's
 * reference to it is released.
 */
#include "items/holders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "items/inventory.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/inventory_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Inventory::eHolder;
using Inventory::eItem;
using ItemsTests::eWeaponryDouble;

class Holders : public ItemsTests::InventoryTest {};

// A block without a string takes its kind as its name, so {hand_left} is "hand_left" twice over,
// while {weapon "rifle_place"} is named by the string. The manager keeps the holders in the order
// of the description, and the indexes below rely on that.
TEST_F(Holders, BlocksNameHoldersByKindOrByTheirString) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  const Inventory::eManager& manager = Inventory::GetManager(soldier.Get());
  struct eCase {
    const char* name;
    const char* kind;
  };
  const eCase cases[] = {{"hand_left", "hand_left"}, {"hand_right", "hand_right"}, {"rifle_place", "weapon"},
                         {"helmet", "armor"}};
  // This has to be an ASSERT: with fewer holders the loop would index past the end of the list.
  ASSERT_EQ(manager.GetHolders().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const eHolder* holder = manager.GetHolders()[i];
    EXPECT_EQ(holder->GetName(), cases[i].name);
    EXPECT_EQ(holder->GetKindName(), cases[i].kind);
    EXPECT_EQ(holder->GetOwner(), soldier.Get());
  }
  EXPECT_EQ(Inventory::GetLeftHand(soldier.Get()), manager.GetHolders()[0]);
  EXPECT_EQ(Inventory::GetRightHand(soldier.Get()), manager.GetHolders()[1]);
  // A null entity still yields a manager that can be searched, but the search must not reach this
  // soldier's holder.
  EXPECT_NE(manager.GetHolders()[0], Inventory::GetManager(nullptr).FindHolder(std::string("hand_left")));
}

TEST_F(Holders, KindsAreCreatedByNameWithoutRegardToCase) {
  EXPECT_NE(dynamic_cast<Inventory::eHolderWeapon*>(Inventory::CreateHolder("WEAPON").get()), nullptr);
  EXPECT_NE(dynamic_cast<Inventory::eHolderArmor*>(Inventory::CreateHolder("armor").get()), nullptr);
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Inventory::CreateHolder("pocket"); }), "unknown holder type");
  // The same error comes out of reading a description, where the block's name "pocket" is taken as
  // the holder kind.
  EXPECT_EQ(CoreTests::FatalMessage([this] { (void)MakeEntity(R"({game_entity {Extender "inventory" {pocket}}})"); }),
            "unknown holder type");
}

TEST_F(Holders, AWeaponHolderMountsIntoThePlaceOfItsName) {
  eWeaponryDouble weaponry;
  const tRef<eGameEntity> soldier = MakeSoldier();
  ItemsTests::eWeaponPlaceDouble& place = weaponry.Add(soldier.Get(), "rifle_place");
  weaponry.Add(soldier.Get(), "other_place");
  // The places are added before this event goes out, so they are there to be found when the
  // soldier handles it.
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  auto* weapon = dynamic_cast<Inventory::eHolderWeapon*>(
      Inventory::FindHolder(soldier.Get(), eTag("rifle_place")));
  ASSERT_NE(weapon, nullptr);
  const std::unique_ptr<eItem> rifle(New("rifle", 1));
  rifle->AttachToHolder(weapon);
  EXPECT_EQ(place.item, rifle.get());
  EXPECT_EQ(weapon->GetItem(), rifle.get());
  weapon->RefreshItem(rifle.get(), false);
  rifle->Detach();
  const std::string serial = std::to_string(rifle->GetSerial());
  // With serial 7 the record reads "+7" from the attach, "link 7 off" from RefreshItem with false,
  // and "-7" from Detach. The exact match also shows that mounting by itself sends no link
  // message.
  EXPECT_EQ(place.told, (std::vector<std::string>{"+" + serial, "link " + serial + " off", "-" + serial}));
  // The way back from place to holder works with the place empty, since it depends on the place's
  // owner and name and not on its item.
  EXPECT_EQ(Inventory::FindHolderForPlace(reinterpret_cast<Actor::Weapon::ePlace*>(&place)), weapon);
}

TEST_F(Holders, ABusyWeaponPlaceRefusesAnotherItemAndChangesNothing) {
  eWeaponryDouble weaponry;
  const tRef<eGameEntity> soldier = MakeSoldier();
  ItemsTests::eWeaponPlaceDouble& place = weaponry.Add(soldier.Get(), "rifle_place");
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  eHolder* weapon = Inventory::FindHolder(soldier.Get(), eTag("rifle_place"));
  const std::unique_ptr<eItem> first(New("rifle", 1));
  const std::unique_ptr<eItem> second(New("pistol", 1));
  first->AttachToHolder(weapon);
  // Counted after the first item has mounted, so that a difference later can come only from the
  // second one.
  const size_t told = place.told.size();
  const CoreTests::eWarnings warnings;
  second->AttachToHolder(weapon);
  EXPECT_EQ(warnings.Count("HolderWeapon: set user \"rifle_place\" for \"" + second->ToString() +
                           "\" ignored, already used by \"" + first->ToString() + "\""),
            1u);
  EXPECT_EQ(place.item, first.get());
  EXPECT_EQ(weapon->GetItem(), first.get());
  EXPECT_EQ(place.told.size(), told);
  // The refused item must not be left half attached: it knows no holder, while the first keeps
  // both its holder and the place.
  EXPECT_EQ(second->GetHolder(), nullptr);
  EXPECT_FALSE(second->IsMounted());
  EXPECT_EQ(first->GetHolder(), weapon);
}

// A weapon in the right hand goes to the owner's first place whatever that place is called, so
// here a rifle lands in "pistol_place". An item without the "weapon" tag is held at the bone
// "right_hand" instead.
TEST_F(Holders, TheRightHandSendsWeaponsToTheFirstPlaceAndNeedsItsBoneForTheRest) {
  eWeaponryDouble weaponry;
  const tRef<eGameEntity> soldier = MakeSoldier();
  ItemsTests::eWeaponPlaceDouble& first = weaponry.Add(soldier.Get(), "pistol_place");
  eHolder* right = Inventory::GetRightHand(soldier.Get());
  const std::unique_ptr<eItem> rifle(New("rifle", 1));
  rifle->AttachToHolder(right);
  EXPECT_EQ(first.item, rifle.get());
  const std::unique_ptr<eItem> bandage(New("bandage", 1));
  // No world entity to show: the bone is found and nothing links.
  rifle->Detach();
  bandage->AttachToHolder(right);
  EXPECT_EQ(right->GetItem(), bandage.get());
  bandage->Detach();

  // This description has the inventory block but no Skeleton, so the hand exists while its bone
  // does not.
  const tRef<eGameEntity> boneless = MakeEntity("{game_entity " + ItemsTests::SoldierInventory("") + "}");
  eHolder* hand = Inventory::GetRightHand(boneless.Get());
  const std::unique_ptr<eItem> other(New("bandage", 1));
  EXPECT_EQ(CoreTests::FatalMessage([&] { hand->SetItem(other.get(), true); }),
            "Holder bone not found \"right_hand\"");
}

TEST_F(Holders, RemovingTheRightHandsItemSwapsALoadedLeftHand) {
  ItemsTests::eOperationsDouble operations;
  const tRef<eGameEntity> soldier = MakeSoldier();
  eHolder* right = Inventory::GetRightHand(soldier.Get());
  eHolder* left = Inventory::GetLeftHand(soldier.Get());
  const std::unique_ptr<eItem> bandage(New("bandage", 1));
  bandage->AttachToHolder(right);
  // With the left hand empty there is nothing to swap in, and no operation is created.
  right->RemoveItem(bandage.get());
  EXPECT_TRUE(operations.created.empty());
  const std::unique_ptr<eItem> pistol(New("pistol", 1));
  pistol->AttachToHolder(left);
  // The swap depends on what the left hand holds and not on the argument, so removing null starts
  // it as well.
  right->RemoveItem(nullptr);
  EXPECT_EQ(operations.created, (std::vector<std::string>{"SwapHands"}));
  EXPECT_EQ(Inventory::GetManager(soldier.Get()).CountOperations(), 1u);
  pistol->Detach();
}

// A holder covers a hit when the hit has all of the holder's volume tags. "head top" fits both
// helmet and cap and takes 0.25 from the helmet, which comes first; "head" lacks "top", skips the
// helmet and gets 0.75 from the cap. "top" alone fits neither, which leaves the factor at 1.
TEST_F(Holders, PierceProtectionComesFromTheFirstArmourThatCoversTheHit) {
  const tRef<eGameEntity> soldier = MakeEntity(
      R"({game_entity {Props "human"} {Extender "inventory" {armor "vest" {Volume "body"} {PierceProtection 0.5}}
                      {armor "helmet" {Volume "head top"} {PierceProtection 0.25}}
                      {armor "cap" {Volume "head"} {PierceProtection 0.75}} {armor "bare"}}})");
  const Inventory::eManager& manager = Inventory::GetManager(soldier.Get());
  const auto tags = [](const char* text) {
    eTags list;
    list.FromString(text, ' ');
    return list;
  };
  std::vector<std::unique_ptr<eItem>> worn;
  for (const char* name : {"vest", "helmet", "cap", "bare"}) {
    // Every holder gets the same stuff, so the differing factors can come only from the holders.
    // The stuff must carry the "armor" tag to count.
    worn.emplace_back(New("helmet", 1));
    worn.back()->AttachToHolder(manager.FindHolder(std::string(name)));
  }
  struct eCase {
    const char* hit;
    float factor;
  };
  const eCase cases[] = {{"body", 0.5f}, {"head top", 0.25f}, {"head", 0.75f}, {"top", 1.0f}, {"leg", 1.0f}};
  for (const eCase& c : cases) EXPECT_FLOAT_EQ(Inventory::GetPierceProtection(soldier.Get(), tags(c.hit)), c.factor) << c.hit;
  // Without units or without the "armor" tag nothing protects.
  worn[0]->Detach();
  // The vest holder is occupied again, but by an item without the "armor" tag, so a body hit keeps
  // the factor 1.
  const std::unique_ptr<eItem> bandage(New("bandage", 1));
  bandage->AttachToHolder(manager.FindHolder(std::string("vest")));
  EXPECT_FLOAT_EQ(Inventory::GetPierceProtection(soldier.Get(), tags("body")), 1.0f);
  bandage->Detach();
  EXPECT_FLOAT_EQ(Inventory::GetPierceProtection(nullptr, tags("body")), 1.0f);
  // The first item was detached above already, so Detach has to accept an item that has no holder.
  for (auto& item : worn) item->Detach();
}

}  // namespace
