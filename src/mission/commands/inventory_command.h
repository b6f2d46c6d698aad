// The game-entity command "inventory": a human takes an item into its right
// hand, puts it away or drops it, takes one out of another entity, puts one
// into another entity or picks one up; items are created in or removed from
// any entity's inventory; a vehicle's fuel changes. Which parameters it
// declares follows its action.
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/tags.h"
#include "mission/commands/command_base.h"

namespace Helper {

enum eInventoryAction : int32_t {
  InventoryTake = 0,
  InventoryTakeFrom = 1,
  InventoryPut = 2,
  InventoryDrop = 3,
  InventoryDropTo = 4,
  InventoryPickup = 5,
  InventoryAdd = 6,
  InventoryRemove = 7,
  InventoryFuel = 8,
};

class eCmd_inventory : public eGameEntityCommand {
 public:
  eCmd_inventory();
  const char* GetClassName() const override { return "inventory"; }
  // The action for the target: a human's hand and orders, any entity's box,
  // a vehicle's fuel.
  void ExecuteOn(const eCommandTarget& target) override;
  void DDA_Handle() override;
  // The selector's text, the action's word, ": " and the item's tags, then
  // for the actions that need it the "entity" selector's text.
  void BuildText(eTextBuilder& text) const override;
  // The keyword, the selector's references, then the "entity" selector's.
  void Search(eSearch& search) override;

  // Whether the action works with the "entity" selector.
  bool UsesEntity() const;

  eInventoryAction action = InventoryTake;
  eSelector entity;
  eTags item;
  int amount = 1;
  eTags stuff;
  int fillingAmount = 0;

 private:
  void Remove(eGameEntity& entity) const;
  void Fuel(eActor* actor) const;
};

}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::eInventoryAction> {
  static const DDA::eEnumeration& Get();
};
