// What the callers below see through the inventory entries this area
// binds: the entities' mass and checksum, the scene's "Inventory" records,
// preloading, the debug pass, the mission logic's box and holder items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/console.h"
#include "core/eventable.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/repository.h"
#include "io/sdl_writer.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/inventory_test_support.h"
#include "mission/command_context.h"
#include "mission/selection/selection_standard.h"
#include "mission/selection/selector.h"
#include "mission/terms/unit_terms.h"
#include "mission/unit_services.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Inventory::eItem;

// The soldier's box of the mission logic's tests: walked row by row, the
// rifle (right hand), two coins, the pistol (left hand), three coins.
const char kCarriedBox[] =
    R"({item "coin" 3 {cell 4 1}} {item "rifle" {cell 0 0} {user "hand_right"}} {item "coin" 2 {cell 1 0}})"
    R"( {item "pistol" {cell 5 0} {user "hand_left"}})";

// A selector held as a command holds it, read from its stored text.
struct eSelectorHolder : DDA::eServer {
  // The selector needs a domain and a source before it can read. The text may then name another
  // source, as the gatherer test does with "advanced".
  eSelectorHolder() { selector.Init(Helper::DomainEntities, Helper::SourceStandart); }
  // Forwards without a key of its own, so the selector's blocks stand at the top level of the
  // text.
  void DDA_Handle() override { selector.DDA_Handle(); }
  Helper::eSelector selector;
};

class InventorySeams : public ItemsTests::InventoryTest {
 protected:
  // Starts from a fresh checksum and adds only the inventory's share, so two entities can be
  // compared without their other state getting in the way.
  static uint32_t ChecksumOf(const eGameEntity& entity) {
    eChecksum checksum;
    Entity::ItemCalls().addToChecksum(&entity, checksum);
    return checksum.GetValue();
  }
};

TEST_F(InventorySeams, ASoldiersMassIsItsOwnPlusItsBoxs) {
  const tRef<eGameEntity> soldier =
      MakeEntity(R"({game_entity {Mass 80} {Props "human"} )" + ItemsTests::SoldierInventory("") + "}");
  soldier->UpdateCarriedMass();
  EXPECT_FLOAT_EQ(soldier->GetMass(), 80.0f);
  Inventory::eGridBox* box = Inventory::GetManager(soldier.Get()).GetBox();
  Inventory::eCell cell;
  eItem* rifle = New("rifle", 1);
  // A positive result means that the item fits, and only then is the cell usable for PutAt. The
  // ASSERT stops the test before a meaningless cell is used.
  ASSERT_GT(box->FindPlace(*rifle, cell), 0);
  box->PutAt(rifle, cell, 1);  // event 15: the carried mass is taken again
  eItem* coins = New("coin", 8);
  ASSERT_GT(box->FindPlace(*coins, cell), 0);
  box->PutAt(coins, cell, 8);
  EXPECT_FLOAT_EQ(soldier->GetMass(), 80.0f + 4.5f + 8 * 0.25f);
  EXPECT_FLOAT_EQ(Entity::ItemCalls().getCarriedMass(soldier.Get()), 6.5f);
  // An entity without an inventory carries nothing and does not fail.
  EXPECT_FLOAT_EQ(Entity::ItemCalls().getCarriedMass(MakeEntity().Get()), 0.0f);
}

TEST_F(InventorySeams, TheChecksumFollowsTheCellsOfTheItemsAtSyncLevelsThatAskForIt) {
  Core::eConsoleVariable* level = Core::FindVariable("mp_syncLevel");
  // The console variable is shared by the whole process, so its value is put back at the end for
  // the tests that follow.
  const int saved = level->GetInt();
  const tRef<eGameEntity> a = MakeSoldier(R"({item "coin" 3 {cell 0 0}})");
  const tRef<eGameEntity> b = MakeSoldier(R"({item "coin" 3 {cell 0 0}})");
  // Differs from the other two only in the coins' column, 1 instead of 0, so the cell alone has to
  // change the checksum.
  const tRef<eGameEntity> moved = MakeSoldier(R"({item "coin" 3 {cell 1 0}})");
  level->SetInt(2);
  // The two stacks are separate items with different serials. Equal sums therefore show that the
  // serial takes no part, which matters for two machines that counted their items differently.
  EXPECT_EQ(ChecksumOf(*a), ChecksumOf(*b));
  EXPECT_NE(ChecksumOf(*a), ChecksumOf(*moved));
  // The whole entity's checksum folds it in.
  eChecksum whole;
  a->AddToChecksum(whole);
  eChecksum other;
  moved->AddToChecksum(other);
  EXPECT_NE(whole.GetValue(), other.GetValue());
  // At level 1 the cells are left out, and the two boxes that differed at level 2 now agree.
  level->SetInt(1);
  EXPECT_EQ(ChecksumOf(*a), ChecksumOf(*moved));
  level->SetInt(saved);
}

// The box has four items but three kinds of stuff. The second coin stack adds nothing, and the
// list keeps the order in which each stuff is first met.
TEST_F(InventorySeams, PreloadingReachesEveryItemTypeOfABox) {
  const tRef<eGameEntity> soldier = MakeSoldier(
      R"({item "coin" 3 {cell 0 0}} {item "rifle" {cell 1 0}} {item "coin" 2 {cell 2 0}} {item "helmet" {cell 3 0}})");
  EXPECT_EQ(Scene::ItemCalls().inventoryStuff(soldier.Get()),
            (std::vector<const eStuff*>{S("coin"), S("rifle"), S("helmet")}));
  EXPECT_TRUE(Scene::ItemCalls().inventoryStuff(MakeEntity().Get()).empty());
}

TEST_F(InventorySeams, TheDebugPassWarnsAboutAHolderWhoseItemIsMountedElsewhere) {
  const tRef<eGameEntity> soldier = MakeSoldier(R"({item "pistol" {cell 0 0} {user "hand_right"}})");
  // After this event the pistol sits in the right hand, as its "user" entry asks. Both sides
  // agree, so the first pass must stay silent.
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  {
    const CoreTests::eWarnings warnings;
    Scene::ItemCalls().inventoryDebugPass(soldier.Get());
    Scene::ItemCalls().inventoryDebugPass(MakeEntity().Get());
    EXPECT_TRUE(warnings.Lines().empty());
  }
  eItem* pistol = Inventory::GetRightHand(soldier.Get())->GetItem();
  // SetItem changes the left hand's side only. The pistol still counts the right hand as its
  // holder, and that mismatch is what the pass reports.
  Inventory::GetLeftHand(soldier.Get())->SetItem(pistol, true);
  const CoreTests::eWarnings warnings;
  Scene::ItemCalls().inventoryDebugPass(soldier.Get());
  EXPECT_EQ(warnings.Count("holder \"hand_left\" holds"), 1u);
  // Takes the false claim back before the soldier goes, so that the left hand does not keep a
  // pointer to an item mounted elsewhere.
  Inventory::GetLeftHand(soldier.Get())->SetItem(nullptr, false);
}

// The row comes before the column: (0,0), (1,0) and (5,0) are visited before (4,1), although the
// text lists the coins at (4,1) first. The rifle covers several cells and is still reported once.
// The tags include the stuff's own name, which is why a coin, declared with "stackable" alone,
// reads "coin stackable".
TEST_F(InventorySeams, TheMissionLogicSeesBoxItemsInWalkOrderAndEachHoldersItem) {
  const tRef<eGameEntity> soldier = MakeSoldier(
      R"({item "coin" 3 {cell 4 1}} {item "rifle" {cell 0 0} {user "hand_right"}} {item "coin" 2 {cell 1 0}})"
      R"( {item "pistol" {cell 5 0} {user "hand_left"}})");
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  Helper::eInventoryCalls& inventory = Helper::InventoryCalls();
  std::string walk;
  for (const Helper::eBoxItem& item : inventory.getBoxItems(soldier.Get())) {
    walk += item.stuffTags.ToString(' ') + " " + std::to_string(item.amount) + (item.mounted ? " mounted" : "") + ";";
  }
  // Row by row from the first cell, as the "inventory" term and the
  // "inventory_items" gatherer walk it.
  EXPECT_EQ(walk, "rifle weapon 1 mounted;coin stackable 2;pistol weapon 1 mounted;coin stackable 3;");
  std::string held;
  // Holders are walked in the order of the description, left hand first. The empty weapon and
  // armour holders leave no entry.
  for (const Helper::eBoxItem& item : inventory.getHolderItems(soldier.Get())) held += item.stuffTags.ToString(' ') + ";";
  EXPECT_EQ(held, "pistol weapon;rifle weapon;");
  Helper::eBoxItem right;
  ASSERT_TRUE(inventory.getHolderItem(soldier.Get(), "hand_right", right));
  EXPECT_EQ(right.stuffTags.ToString(' '), "rifle weapon");
  // An existing holder with nothing in it and a name that no holder has both answer false, so a
  // caller cannot tell them apart by the result.
  EXPECT_FALSE(inventory.getHolderItem(soldier.Get(), "helmet", right));
  EXPECT_FALSE(inventory.getHolderItem(soldier.Get(), "pocket", right));
  EXPECT_TRUE(inventory.getBoxItems(MakeEntity().Get()).empty());
}

TEST_F(InventorySeams, TheInventoryTermComparesARealBoxAndHolders) {
  const tRef<eGameEntity> soldier = MakeSoldier(kCarriedBox);
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  eTags carrier;
  carrier.AddName("carrier");
  soldier->SetTags(carrier);
  Helper::eTerm_inventory term;
  // The cast is unchecked and holds because the term's selector starts with the standard engine.
  // The tag set here makes the term look for the soldier tagged above.
  static_cast<Helper::Selection::eASE_Standart*>(term.selector.GetEngine())->tag = eTag("carrier");
  using T = Helper::eTerm_inventory;
  // In the box the coins count 3 + 2 = 5 and the weapons 2. For all holders it is enough that one
  // place matches: "weapon" equal to 1 holds because of a hand, although the box has 2. A sum over
  // all places would be 2 + 1 + 1 = 4, and that case must fail.
  const struct {
    T::eWhere where;
    const char* item;
    T::eCompare compare;
    int32_t amount;
    bool holds;
  } cases[] = {
      // The box sums its matching stacks.
      {T::WhereBox, "coin", T::CompareEqual, 5, true},
      {T::WhereBox, "coin", T::CompareGreater, 4, true},
      {T::WhereBox, "coin", T::CompareGreater, 5, false},
      {T::WhereBox, "weapon", T::CompareEqual, 2, true},
      {T::WhereBox, "", T::CompareEqual, 7, true},
      {T::WhereBox, "helmet", T::CompareEqual, 0, true},
      // The right hand holds the rifle only.
      {T::WhereRightHand, "rifle", T::CompareEqual, 1, true},
      {T::WhereRightHand, "pistol", T::CompareGreater, 0, false},
      {T::WhereRightHand, "", T::CompareEqual, 1, true},
      // The box and each holder apart, never summed: one weapon per hand.
      {T::WhereAllHolders, "pistol", T::CompareEqual, 1, true},
      {T::WhereAllHolders, "weapon", T::CompareEqual, 1, true},
      {T::WhereAllHolders, "weapon", T::CompareEqual, 4, false},
      {T::WhereAllHolders, "coin", T::CompareEqual, 10, false},
  };
  for (const auto& c : cases) {
    term.where = c.where;
    term.item.FromString(c.item, ' ');
    term.compare = c.compare;
    term.amount = c.amount;
    // One term serves all cases, so the result kept from the previous case has to be dropped
    // before evaluating again.
    term.ClearCache();
    EXPECT_EQ(term.Evaluate(Helper::eCommandContext{}), c.holds)
        << c.where << " \"" << c.item << "\" " << c.compare << " " << c.amount;
  }
  // Nobody carries the tag: nothing is compared.
  soldier->SetTags(eTags());
  term.where = T::WhereBox;
  term.item.FromString("coin", ' ');
  // "Less than 5" is chosen on purpose: if a missing soldier counted as zero coins, 0 < 5 would
  // hold. The false result shows that no comparison took place.
  term.compare = T::CompareLess;
  term.amount = 5;
  term.ClearCache();
  EXPECT_FALSE(term.Evaluate(Helper::eCommandContext{}));
}

TEST_F(InventorySeams, TheInventoryItemsGathererOffersTheBoxsItemEntitiesInWalkOrder) {
  const tRef<eGameEntity> soldier = MakeSoldier(kCarriedBox);
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  eTags carrier;
  carrier.AddName("carrier");
  soldier->SetTags(carrier);
  // Each item gets an entity that represents it, named after its cell.
  Inventory::eGridBox* box = Inventory::GetManager(soldier.Get()).GetBox();
  // These references keep the entities alive while the items and the name map hold plain pointers
  // to them.
  std::vector<tRef<eGameEntity>> shown;
  std::map<const eGameEntity*, std::string> names;
  for (eItem* item : box->GetItems()) {
    shown.push_back(MakeEntity());
    item->SetEntity(shown.back().Get());
    names[shown.back().Get()] = item->GetStuff()->GetNames() + "@" + std::to_string(item->GetCell().x) + "," +
                                std::to_string(item->GetCell().y);
  }
  eSelectorHolder holder;
  {
    IoTests::eTextReader reader(
        R"({source advanced} {group {select {inventory_items {from_entities {tag "carrier"}}}}})");
    DDA::Unpack(holder, *reader);
    reader->Close();
  }
  std::vector<eGameEntity*> out;
  holder.selector.Select(nullptr, out, false);
  std::string offered;
  // An entity that belongs to no item prints "?", so a stray result shows up in the comparison.
  // The check with contains also keeps the lookup from adding an empty name.
  for (eGameEntity* entity : out) offered += (names.contains(entity) ? names[entity] : "?") + ";";
  // The order is that of the cells, as for the box items above, and the mounted rifle and pistol
  // are offered too because they still belong to the box.
  EXPECT_EQ(offered, "rifle@0,0;coin@1,0;pistol@5,0;coin@4,1;");
  // The entities are released before the soldier. An item that is still linked would hear of the
  // destruction and leave its box, so the links are cut first.
  for (eItem* item : box->GetItems()) item->SetEntity(nullptr);
}

// A level with soldiers: the scene reads their "Inventory" records and
// writes them back.
class InventoryScene : public ItemsTests::InventoryTest {
 protected:
  // The order matters: the files are written first, the resources are mounted after that so that
  // they are found, and the scene is set up last. Both descriptions put two coins at (0,0), which
  // is the state that a level's records change and that saving compares with.
  void SetUp() override {
    InventoryTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("set/interaction_terrain/effects.set", "{effects}\n");
    Write("set/interaction_entity/entity.set", "{entities}\n");
    Write("set/interaction_terrain/terrains.set", "{terrains}\n");
    Write("set/interaction_terrain/textures.set", "{textures}\n");
    Write("entity/soldier.def",
          R"({game_entity {Props "human"} {Skeleton {Bone "right_hand"} {Bone "left_hand"}} )" +
              ItemsTests::SoldierInventory(R"({item "coin" 2 {cell 0 0}})") + "}");
    Write("entity/chest.def", R"({game_entity )" + ItemsTests::SoldierInventory(R"({item "coin" 2 {cell 0 0}})") + "}");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    // Spawned entities go into the scene, not the entities' double.
    Entity::SceneCalls().registerEntity.Bind([](eEntity* entity, bool add) { Scene::RegisterEntity(entity, add); });
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    scene_->SetupWorld();
    Scene::SetCurrent(scene_.Get());
  }
  // The scene is destroyed while it is still the current one, and only then is the global pointer
  // cleared and the reference dropped. The pending entries and the record are global too and are
  // reset so that the next test starts fresh.
  void TearDown() override {
    scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
    Scene::ClearPending();
    Scene::Record() = Scene::eRecord();
    InventoryTest::TearDown();
  }
  // Takes one {map ...} block. The load origin is set just for the time of loading, then the
  // map-read event is sent, and the scene is initialised last, when its entities and their
  // inventories exist.
  void Read(const std::string& text) {
    Scene::Record().loadOrigin = 1;
    {
      IoTests::eTextReader reader(text);
      reader->ExpectBlockStart();
      EXPECT_EQ(reader->GetIdent(true), "map");
      scene_->Load(*reader);
      reader->ExpectBlockEnd();
      reader->Close();
    }
    Scene::Record().loadOrigin = 0;
    eEvent event;
    event.id = Scene::kEventMapRead;
    event.param = 1;
    eEvent::Send(event);
    scene_->Init();
  }
  // The save flags are raised for the writing alone and lowered again, so a later Read or Map
  // starts from the same record.
  std::string Map() {
    Scene::Record().saveFlags = 1;
    std::string text = IoTests::Written(
        [&](eSDLWriter& writer) { Scene::WriteSceneFile(writer, "map", *scene_, &eScene::WriteMap); });
    Scene::Record().saveFlags = 0;
    return text;
  }
  tRef<eScene> scene_;
};

TEST_F(InventoryScene, ALevelsInventoryRecordsAreReadAndSavedBackByteIdentical) {
  // The soldier's record starts with {clear}, which drops the two coins of the description. The
  // first chest's record has no {clear}, so its coin is added to those two.
  Read(R"({map {Entity "soldier" 0x10} {Entity "chest" 0x11} {Entity "chest" 0x12})"
       R"( {Inventory 0x10 {box {clear} {item "rifle" {cell 0 0} {user "hand_right"}} {item "coin" 5 {cell 2 1}}}})"
       R"( {Inventory 0x11 {box {item "coin" {cell 3 3}}}}})");
  eGameEntity* soldier = Scene::FindEntity(0x10);
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(Inventory::GetRightHand(soldier)->GetItem(), nullptr);
  const std::string first = Map();
  EXPECT_NE(first.find(R"({Inventory 0x10 {box {clear}{item "rifle" {cell 0 0}{user "hand_right"}}{item "coin" 5 {cell 2 1}}}})"),
            std::string::npos)
      << first;
  // Saving writes the whole box behind a {clear}, the described coins included, so that reading it
  // back does not add them twice. An amount of 1 is left out of the text.
  EXPECT_NE(first.find(R"({Inventory 0x11 {box {clear}{item "coin" 2 {cell 0 0}}{item "coin" {cell 3 3}}}})"),
            std::string::npos)
      << first;
  // The second chest is as its description: no record.
  EXPECT_EQ(first.find("{Inventory 0x12"), std::string::npos) << first;
  EXPECT_FALSE(Scene::SceneFileCalls().hasInventory(Scene::FindEntity(0x12)));
  EXPECT_TRUE(Scene::SceneFileCalls().hasInventory(Scene::FindEntity(0x11)));

  scene_->Destroy();
  scene_ = tRef<eScene>(new eScene(), kAdoptRef);
  scene_->SetupWorld();
  Scene::SetCurrent(scene_.Get());
  Read(first);
  // The saved text is compared with a second save and not with the input, because the first save
  // has already put a {clear} into the chest's record.
  EXPECT_EQ(Map(), first);
}

TEST_F(InventoryScene, TheDebugPassRunsOncePerLiveEntityWhileTheVariableIsOn) {
  Read(R"({map {Entity "soldier" 0x10} {Entity "chest" 0x11} {Entity "chest" 0x12}})");
  // Each entity's left hand claims an item of its box that it does not
  // mount: every pass over an entity warns once about it.
  for (uint16_t id : {0x10, 0x11, 0x12}) {
    eGameEntity* entity = Scene::FindEntity(id);
    ASSERT_NE(entity, nullptr);
    // The item is the stack of two coins from the description, which no holder mounts. As the
    // claim stays in place, the warnings of one step count the entities visited.
    Inventory::GetLeftHand(entity)->SetItem(Inventory::GetManager(entity).GetBox()->GetItems().front(), true);
  }
  // Runs one step of the scene with a capture of its own, so the counts of successive calls do not
  // add up.
  const auto passes = [this] {
    const CoreTests::eWarnings warnings;
    scene_->NextQuant();
    return warnings.Count("holder \"hand_left\" holds");
  };
  Core::eConsoleVariable* debug = Core::FindVariable("dbg_inventory");
  ASSERT_NE(debug, nullptr);
  debug->SetInt(0);
  EXPECT_EQ(passes(), 0u);
  debug->SetInt(1);
  EXPECT_EQ(passes(), 3u);
  EXPECT_EQ(passes(), 3u);
  // A removed entity is passed over.
  Scene::FindEntity(0x12)->Remove(0);
  EXPECT_EQ(passes(), 2u);
  debug->SetInt(0);
  EXPECT_EQ(passes(), 0u);
  // Withdraws the claims of the two entities that are left, before TearDown destroys the scene.
  for (uint16_t id : {0x10, 0x11}) Inventory::GetLeftHand(Scene::FindEntity(id))->SetItem(nullptr, false);
}

}  // namespace
