// What the callers below see through the inventory entries this area
// binds: the entities' mass and checksum, the scene's "Inventory" records,
// preloading, the debug pass, the mission logic's box and holder items.
#include <gtest/gtest.h>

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

class InventorySeams : public ItemsTests::InventoryTest {
 protected:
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
  ASSERT_GT(box->FindPlace(*rifle, cell), 0);
  box->PutAt(rifle, cell, 1);  // event 15: the carried mass is taken again
  eItem* coins = New("coin", 8);
  ASSERT_GT(box->FindPlace(*coins, cell), 0);
  box->PutAt(coins, cell, 8);
  EXPECT_FLOAT_EQ(soldier->GetMass(), 80.0f + 4.5f + 8 * 0.25f);
  EXPECT_FLOAT_EQ(Entity::ItemCalls().getCarriedMass(soldier.Get()), 6.5f);
  EXPECT_FLOAT_EQ(Entity::ItemCalls().getCarriedMass(MakeEntity().Get()), 0.0f);
}

TEST_F(InventorySeams, TheChecksumFollowsTheCellsOfTheItemsAtSyncLevelsThatAskForIt) {
  Core::eConsoleVariable* level = Core::FindVariable("mp_syncLevel");
  const int saved = level->GetInt();
  const tRef<eGameEntity> a = MakeSoldier(R"({item "coin" 3 {cell 0 0}})");
  const tRef<eGameEntity> b = MakeSoldier(R"({item "coin" 3 {cell 0 0}})");
  const tRef<eGameEntity> moved = MakeSoldier(R"({item "coin" 3 {cell 1 0}})");
  level->SetInt(2);
  EXPECT_EQ(ChecksumOf(*a), ChecksumOf(*b));
  EXPECT_NE(ChecksumOf(*a), ChecksumOf(*moved));
  // The whole entity's checksum folds it in.
  eChecksum whole;
  a->AddToChecksum(whole);
  eChecksum other;
  moved->AddToChecksum(other);
  EXPECT_NE(whole.GetValue(), other.GetValue());
  level->SetInt(1);
  EXPECT_EQ(ChecksumOf(*a), ChecksumOf(*moved));
  level->SetInt(saved);
}

TEST_F(InventorySeams, PreloadingReachesEveryItemTypeOfABox) {
  const tRef<eGameEntity> soldier = MakeSoldier(
      R"({item "coin" 3 {cell 0 0}} {item "rifle" {cell 1 0}} {item "coin" 2 {cell 2 0}} {item "helmet" {cell 3 0}})");
  EXPECT_EQ(Scene::ItemCalls().inventoryStuff(soldier.Get()),
            (std::vector<const eStuff*>{S("coin"), S("rifle"), S("helmet")}));
  EXPECT_TRUE(Scene::ItemCalls().inventoryStuff(MakeEntity().Get()).empty());
}

TEST_F(InventorySeams, TheDebugPassWarnsAboutAHolderWhoseItemIsMountedElsewhere) {
  const tRef<eGameEntity> soldier = MakeSoldier(R"({item "pistol" {cell 0 0} {user "hand_right"}})");
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  {
    const CoreTests::eWarnings warnings;
    Scene::ItemCalls().inventoryDebugPass(soldier.Get());
    Scene::ItemCalls().inventoryDebugPass(MakeEntity().Get());
    EXPECT_TRUE(warnings.Lines().empty());
  }
  eItem* pistol = Inventory::GetRightHand(soldier.Get())->GetItem();
  Inventory::GetLeftHand(soldier.Get())->SetItem(pistol, true);
  const CoreTests::eWarnings warnings;
  Scene::ItemCalls().inventoryDebugPass(soldier.Get());
  EXPECT_EQ(warnings.Count("holder \"hand_left\" holds"), 1u);
  Inventory::GetLeftHand(soldier.Get())->SetItem(nullptr, false);
}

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
  for (const Helper::eBoxItem& item : inventory.getHolderItems(soldier.Get())) held += item.stuffTags.ToString(' ') + ";";
  EXPECT_EQ(held, "pistol weapon;rifle weapon;");
  Helper::eBoxItem right;
  ASSERT_TRUE(inventory.getHolderItem(soldier.Get(), "hand_right", right));
  EXPECT_EQ(right.stuffTags.ToString(' '), "rifle weapon");
  EXPECT_FALSE(inventory.getHolderItem(soldier.Get(), "helmet", right));
  EXPECT_FALSE(inventory.getHolderItem(soldier.Get(), "pocket", right));
  EXPECT_TRUE(inventory.getBoxItems(MakeEntity().Get()).empty());
}

// A level with soldiers: the scene reads their "Inventory" records and
// writes them back.
class InventoryScene : public ItemsTests::InventoryTest {
 protected:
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
  void TearDown() override {
    scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
    Scene::ClearPending();
    Scene::Record() = Scene::eRecord();
    InventoryTest::TearDown();
  }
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
  EXPECT_EQ(Map(), first);
}

}  // namespace
