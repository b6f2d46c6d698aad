// The mission commands "effect" and "inventory" in a program that links the
// items and the interaction rules: an effect runs the entity type's handler
// of that name; items are made in and taken out of a box, and a human's hand
// operations are started.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "geometry/physics_calls.h"
#include "interaction/context.h"
#include "interaction/rules.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/damage_test_support.h"
#include "items/tests/inventory_test_support.h"
#include "mission/commands/command_base.h"
#include "mission/commands/game_entity_commands.h"
#include "mission/commands/inventory_command.h"
#include "mission/commands/services.h"
#include "testsupport/core/log_capture.h"

namespace {

class MissionCommandsOnItems : public ItemsTests::InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    // The interaction rules answer the context, as in the program (a test
    // before may have left a double's binding or none).
    Physics::InteractionCalls().raise.Bind(&Interaction::Raise);
    Physics::InteractionCalls().runHandler.Bind(&Interaction::RunHandler);
    ItemsTests::DamageMarks().clear();
    Write("set/interaction_terrain/terrains.set", R"({terrains {"grass" {pp "ground"}}})");
    Write("set/interaction_terrain/textures.set", "{textures}");
    Write("set/interaction_terrain/effects.set", "{effects}");
    Write("set/interaction_entity/entity.set", R"({entities {"" {on "shake" {damage_mark "shaken"}}}})");
    Describe();
    Interaction::Init();
  }
  void TearDown() override {
    Interaction::Deinit();
    ItemsTests::DamageMarks().clear();
    InventoryTest::TearDown();
  }

  // The soldier as a command's target; a human is an actor as well.
  static Helper::eCommandTarget Target(eGameEntity& entity, bool human = false) {
    Helper::eCommandTarget target;
    target.entity = &entity;
    // The commands ask only whether there is an actor: the entity stands for
    // its own.
    if (human) target.actor = reinterpret_cast<eActor*>(&entity);
    return target;
  }
  // "stuff amount (x,y)" per item of the box in list order.
  static std::string Contents(const eGameEntity& entity) {
    std::string text;
    for (const Inventory::eItem* item : Inventory::GetManager(&entity).GetBox()->GetItems()) {
      text += item->GetStuff()->GetNames() + " " + std::to_string(item->GetAmount()) + " (" +
              std::to_string(item->GetCell().x) + "," + std::to_string(item->GetCell().y) + ");";
    }
    return text;
  }
  static eTags Tags(const char* text) {
    eTags tags;
    tags.FromString(text, ' ');
    return tags;
  }
};

TEST_F(MissionCommandsOnItems, AnEffectRunsTheEntityTypesHandlerOfItsName) {
  tRef<eGameEntity> soldier = MakeSoldier();
  (void)Interaction::ChooseEntityType(soldier.Get());
  Helper::eCmd_effect effect;
  effect.effect = eTag("shake");
  effect.ExecuteOn(Target(*soldier));
  ASSERT_EQ(ItemsTests::DamageMarks().size(), 1u);
  EXPECT_EQ(ItemsTests::DamageMarks()[0].rfind("shaken:", 0), 0u) << ItemsTests::DamageMarks()[0];

  // A hidden entity is warned about and left alone.
  soldier->SetState(eEntity::StateHidden, true);
  const CoreTests::eWarnings warnings;
  effect.ExecuteOn(Target(*soldier));
  EXPECT_EQ(ItemsTests::DamageMarks().size(), 1u);
  EXPECT_EQ(warnings.Lines().size(), 1u);
}

TEST_F(MissionCommandsOnItems, InventoryMakesAndTakesItemsInABoxAndStartsAHumansHandOperations) {
  tRef<eGameEntity> soldier = MakeSoldier(R"({item "coin" 2 {cell 0 0}})");
  ItemsTests::MakeHuman(*soldier);
  Helper::eCmd_inventory command;

  // "add": made in the box, a kind nothing matches only warned.
  command.action = Helper::InventoryAdd;
  command.item = Tags("shell");
  command.amount = 5;
  command.ExecuteOn(Target(*soldier));
  EXPECT_EQ(Contents(*soldier), "coin 2 (0,0);shell 5 (1,0);");
  {
    const CoreTests::eWarnings warnings;
    command.item = Tags("laser");
    command.ExecuteOn(Target(*soldier));
    EXPECT_EQ(warnings.Count("stuff \"laser\" not found"), 1u);
    EXPECT_EQ(Contents(*soldier), "coin 2 (0,0);shell 5 (1,0);");
  }

  // "remove": the units taken out of the box, no more than it holds.
  command.action = Helper::InventoryRemove;
  command.item = Tags("shell");
  command.amount = 3;
  command.ExecuteOn(Target(*soldier));
  EXPECT_EQ(Contents(*soldier), "coin 2 (0,0);shell 2 (1,0);");
  command.item = Tags("coin");
  command.amount = 10;
  command.ExecuteOn(Target(*soldier));
  EXPECT_EQ(Contents(*soldier), "shell 2 (1,0);");

  // "take", "put" and "drop": the human's hand operations, from the item
  // found in the box, and from the right hand.
  ItemsTests::eOperationsDouble operations;
  command.action = Helper::InventoryTake;
  command.item = Tags("shell");
  command.ExecuteOn(Target(*soldier, true));
  command.action = Helper::InventoryPut;
  command.ExecuteOn(Target(*soldier, true));
  command.action = Helper::InventoryDrop;
  command.ExecuteOn(Target(*soldier, true));
  EXPECT_EQ(operations.created, (std::vector<std::string>{"TakeToRight", "PutFromRight", "DropToGround"}));
  EXPECT_EQ(Inventory::GetManager(soldier.Get()).CountOperations(), 3u);
}

}  // namespace
