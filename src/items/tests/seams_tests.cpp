// What the callers below see through the entries this area binds, one test
// per caller: the stuff holders, the corpse manager, the mission logic's
// ground items, the GUI's item drag, preloading, the entities' delivery and
// the start-up's stuff steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "core/service.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/entity_manager.h"
#include "entity/services.h"
#include "gui/item_location.h"
#include "gui/services.h"
#include "io/sdl_writer.h"
#include "items/delivery.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/tests/items_test_support.h"
#include "mission/selection/selection_filter.h"
#include "mission/unit_services.h"
#include "scene/play/entity_identity.h"
#include "scene/services.h"
#include "startup/services.h"
#include "testsupport/io/text_data.h"

namespace {

using GUI::DragNDrop::eItemLocation;
using Inventory::eCell;
using Inventory::eItem;
using ItemsTests::eGridBoxDouble;
using ItemsTests::eHolderDouble;

// Works on holder entities built from text and on the bound call tables, so each test enters where
// the callers in other areas do.
class Seams : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    LoadFixture();
  }
  // A holder entity of the item text, as a scene file's entity is made.
  tRef<eGameEntity> Holder(const std::string& item) {
    // The item text goes in without its braces, so "grenade" 1 becomes {Item "grenade" 1}. The
    // three round bones are there to show how much filling is visible.
    tRef<eGameEntity> holder = MakeEntity(
        R"({game_entity {Skeleton {Bone "body" {Bone "round00"} {Bone "round01"} {Bone "round02"}}} {Extender "stuff" {Item )" +
        item + "}}}");
    // The owner is set before the refresh goes out, so that the extenders know their entity when
    // they handle it.
    holder->GetExtenders().SetOwner(holder.Get());
    holder->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return holder;
  }
  static Entity::eStuffExtender& StuffOf(eGameEntity& holder) {
    // The cast is unchecked and the result is dereferenced, so this may be used only on an entity
    // that has the stuff extender, not on a plain one.
    return *static_cast<Entity::eStuffExtender*>(holder.FindExtender(eTag("stuff")));
  }
  static std::string Written(eGameEntity& holder) {
    return IoTests::Written([&](eSDLWriter& writer) { StuffOf(holder).Write(writer, nullptr); });
  }
};

TEST_F(Seams, AStuffHolderReadsItsItemWeighsItShowsItsFillingAndWritesItBack) {
  const tRef<eGameEntity> grenade = Holder(R"("grenade" 1)");
  const eItem* item = StuffOf(*grenade).GetItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetStuff(), S("grenade"));
  EXPECT_EQ(item->GetEntity(), grenade.Get());
  EXPECT_FLOAT_EQ(grenade->GetMass(), item->GetData().GetMass());
  const std::string text = Written(*grenade);
  EXPECT_EQ(text, R"({Item "grenade"})") << "an amount of 1 is left out";
  // Cuts the item text out of what was written: {Item and its blank are 6 characters, the closing
  // brace is 1. Of the 16 characters of {Item "grenade"} the 9 of "grenade" with its quotes
  // remain, which is the form Holder takes.
  const tRef<eGameEntity> again = Holder(text.substr(6, text.size() - 7));
  EXPECT_EQ(Written(*again), text) << "byte-identical";

  const tRef<eGameEntity> rifle = Holder(R"("rifle kar" filling "ammo rifle" 2)");
  EXPECT_EQ(Written(*rifle), R"({Item "rifle kar" filling "ammo rifle" 2})");
  // The filling weighs too: 4 for the rifle and 2 times 0.5 for the rounds make 5.
  EXPECT_FLOAT_EQ(rifle->GetMass(), 4.0f + 2 * 0.5f);
  eBone* root = rifle->GetSkeleton();
  ASSERT_NE(root, nullptr);
  // As many round bones are visible as there is filling. With 2 rounds these are round00 and
  // round01, and round02 stays hidden.
  EXPECT_TRUE(root->FindBone(eTag("round00"))->HasFlag(eBone::FlagVisible));
  EXPECT_TRUE(root->FindBone(eTag("round01"))->HasFlag(eBone::FlagVisible));
  EXPECT_FALSE(root->FindBone(eTag("round02"))->HasFlag(eBone::FlagVisible));

  // The corpse manager classes a holder with an item as holding one.
  EXPECT_TRUE(Entity::eManager::ClassOf(grenade.Get()) & Entity::eManager::ClassHoldsItem);
}

TEST_F(Seams, TheMissionLogicSeesAGroundItemsTagsAndFilling) {
  const tRef<eGameEntity> rifle = Holder(R"("rifle kar" filling "ammo rifle" 2)");
  const tRef<eGameEntity> plain = MakeEntity();
  Helper::eInventoryCalls& inventory = Helper::InventoryCalls();
  eTags tags;
  ASSERT_TRUE(inventory.getGroundItem(rifle.Get(), tags));
  // The words of the type's name come first among its tags, which is why a filter can ask for
  // "kar".
  EXPECT_EQ(tags.ToString(' '), "rifle kar weapon long");
  EXPECT_FALSE(inventory.getGroundItem(plain.Get(), tags));
  // The selection's stuff term, as a trigger's filter asks it.
  Helper::Selection::eSF_EntityStuff term;
  // The order of the words does not matter: the item lists "kar" before "weapon" and still
  // matches.
  term.stuff.FromString("weapon kar", ' ');
  EXPECT_TRUE(term.Matches(rifle.Get()));
  EXPECT_FALSE(term.Matches(plain.Get()));
  // The rifle is loaded with ammo, but the term looks only at the item's own tags. The filling is
  // reported apart, in the ground item's state.
  term.stuff.FromString("ammo", ' ');
  EXPECT_FALSE(term.Matches(rifle.Get()));
  Helper::eBoxItem state;
  ASSERT_TRUE(inventory.getGroundItemState(rifle.Get(), state));
  EXPECT_EQ(state.fillingTags.ToString(' '), "ammo rifle stackable");
  EXPECT_EQ(state.filling, 2);
  EXPECT_EQ(state.amount, 1);
}

TEST_F(Seams, AnItemDraggedFromEachKindOfLocationReportsItsFacts) {
  const tRef<eGameEntity> ground = Holder(R"("ammo rifle" 7)");
  const tRef<eGameEntity> owner = MakeEntity();
  eGridBoxDouble box(owner.Get(), 4, 4);
  eHolderDouble hand(owner.Get(), "hand_right");
  eItem* boxed = box.Add(S("ammo rifle"), 3, eCell{1, 2});
  eItem* held = box.Add(S("grenade"), 1, eCell{0, 0});
  // The grenade now has both a cell in the box and a place in the hand. The "holder" row must find
  // it through the hand alone, as its location names no box.
  held->AttachToHolder(&hand);
  eItem loose(eStuffObject{S("rifle kar"), 1, S("ammo rifle"), 4});

  const struct {
    const char* what;
    eItemLocation location;
    const void* item;
    int32_t amount;
    // The same 10 is expected for 7 rounds on the ground and for 3 in the box, so it depends on
    // the item's type and not on the amount.
    int32_t block;
    int cellsX;
    std::string description;
  } cases[] = {
      {"nowhere", {}, nullptr, 0, 0, 0, ""},
      {"entity", {eItemLocation::kEntity, ground.Get()}, StuffOf(*ground).GetItem(), 7, 10, 1, "desc/ammo/rifle"},
      {"box cell",
       {eItemLocation::kBoxCell, owner.Get(), nullptr, &box, nullptr, {1, 2}, -1},
       boxed,
       3,
       10,
       1,
       "desc/ammo/rifle"},
      {"empty cell", {eItemLocation::kBoxCell, owner.Get(), nullptr, &box, nullptr, {3, 3}, -1}, nullptr, 0, 0, 0, ""},
      {"holder", {eItemLocation::kHolder, owner.Get(), &hand}, held, 1, 1, 1, "desc/stuff/"},
      {"item", {eItemLocation::kItem, nullptr, nullptr, nullptr, &loose}, &loose, 1, 1, 4, "desc/kar(4)"},
  };
  for (const auto& c : cases) {
    // An empty cell must give the same facts as no location at all: no item, zeros and an empty
    // description. The loose rifle's "(4)" is its filling, while its amount is 1.
    const GUI::DragNDrop::eItemFacts facts = GUI::Services::Items().itemFacts(c.location);
    EXPECT_EQ(facts.item, c.item) << c.what;
    EXPECT_EQ(facts.amount, c.amount) << c.what;
    EXPECT_EQ(facts.block, c.block) << c.what;
    EXPECT_EQ(facts.cells.x, c.cellsX) << c.what;
    EXPECT_EQ(facts.description, c.description) << c.what;
  }
  // The hand is declared after the box and so destroyed before it. Without this the grenade in the
  // box would still be attached to a holder that is gone.
  held->Detach();
}

TEST_F(Seams, PreloadingFollowsAnItemTypesEntityAndFilling) {
  Scene::eItemCalls& items = Scene::ItemCalls();
  EXPECT_EQ(items.stuffEntityName(S("grenade")), "items/grenade");
  // A type without an entity gives an empty name, which a caller has to test for before loading
  // anything by it.
  EXPECT_EQ(items.stuffEntityName(S("fuse")), "");
  // The rifle leads on to the ammunition that fills it. The ammunition leads to nothing further,
  // so following the types ends there.
  EXPECT_EQ(items.taggedStuff(S("rifle kar")), (std::vector<const eStuff*>{S("ammo rifle")}));
  EXPECT_TRUE(items.taggedStuff(S("ammo rifle")).empty());
}

TEST_F(Seams, AnEntityHiddenAndShutDownReachesItsReceivers) {
  struct eListener : Entity::Delivery::eReceiver {
    void OnSenderLost(const Entity::Delivery::eNotification& notice) override { heard.push_back(notice.bits); }
    std::vector<uint32_t> heard;
  };
  const tRef<eGameEntity> entity = MakeEntity();
  eListener listener;
  // The mask 7 asks for the bits 1, 2 and 4. Hiding the entity delivers 3, which is 1 and 2, and
  // the shutdown delivers 7, which adds bit 4.
  Entity::Delivery::SenderOf(entity.Get()).Subscribe(7, &listener);
  entity->SetState(eEntity::StateHidden, true);
  entity->UpdateState();
  // The shutdown belongs inside the test: the listener is a local that is destroyed before the
  // entity, and by then no sender may still know it.
  entity->Shutdown();
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{3, 7}));
  EXPECT_EQ(Entity::Delivery::FindSender(entity.Get()), nullptr) << "the sender goes with bit 4";
}

TEST_F(Seams, TheMissionCycleLoadsAndReleasesTheStuffs) {
  // The fixture has already loaded the types, so the table is emptied to show that init fills it
  // by itself.
  Stuff::Deinit();
  EXPECT_TRUE(Stuff::All().empty());
  Startup::Stuff().init();
  // Looking up with no tags at all must not come back with the grenade, even though the table is
  // filled again.
  EXPECT_NE(Stuff::Find(eTags()), S("grenade"));
  EXPECT_FALSE(Stuff::All().empty());
  // Checks by name which function is bound; the call after it checks that it empties the table.
  EXPECT_STREQ(Startup::Stuff().clear.Name(), "Stuff::Deinit");
  Startup::Stuff().clear();
  EXPECT_TRUE(Stuff::All().empty());
}

}  // namespace

namespace {

class DamageCause : public ItemsTests::StuffTest {};

TEST_F(DamageCause, AThrownGrenadesContactIsAThrowOfItsStuffAndACratesACollision) {
  // Unlike the fixture above, this one does not load the item types in SetUp, so it is done here
  // before any entity names one.
  LoadFixture();
  const tRef<eGameEntity> grenade = MakeEntity(R"({game_entity {Extender "stuff" {Item "grenade"}}})");
  const tRef<eGameEntity> crate = MakeEntity();
  const tRef<eGameEntity> rifle = MakeEntity(R"({game_entity {Extender "stuff" {Item "rifle kar"}}})");
  const struct {
    const char* what;
    eGameEntity* entity;
    int32_t kind;
    const eStuff* item;
  } cases[] = {
      {"grenade", grenade.Get(), 3, S("grenade")},
      {"crate", crate.Get(), 4, nullptr},
      {"rifle: not throwable", rifle.Get(), 4, nullptr},
  };
  for (const auto& c : cases) {
    // Reset for each row. For the rifle it must still be null afterwards: the holder has an item,
    // but a contact of kind 4 does not report its type.
    const eStuff* item = nullptr;
    const int32_t kind = Entity::eStuffExtender::ContactCause(c.entity, item);
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(item, c.item) << c.what;
    // The scene keeps the item type as the cause's first item.
    Entity::SceneCalls().setDamageCause(c.entity, kind, item);
    EXPECT_EQ(Scene::CurrentDamageCause().kind, c.kind) << c.what;
    EXPECT_EQ(Scene::CurrentDamageCause().firstItem, c.item) << c.what;
    // The current cause is shared by the whole scene, so it is cleared to keep one row from
    // passing on what the row before it had set.
    Entity::SceneCalls().setDamageCause(nullptr, 0, nullptr);
  }
}

}  // namespace
