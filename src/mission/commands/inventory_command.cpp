/*
 * Implements one command whose action word decides both which parameters it declares and what it
 * does to the target. Actions on a human's hands run at once through the inventory service, while
 * those that involve another entity become orders handed to the actor. Adding and removing work on
 * the target's box without needing a human, and fuel goes to the actor's chassis. The set of
 * actions is spelled out again in DDA_Handle, UsesEntity, ActionWord and ExecuteOn, so a new
 * action has to be fitted into each.
 */
#include "mission/commands/inventory_command.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/commands/take_drop_orders.h"
#include "mission/unit_services.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace {
// The nine words in table order.
const DDA::eEnumEntry kInventoryActionWords[] = {
    {"take", Helper::InventoryTake}, {"take_from", Helper::InventoryTakeFrom},
    {"put", Helper::InventoryPut},   {"pickup", Helper::InventoryPickup},
    {"drop", Helper::InventoryDrop}, {"drop_to", Helper::InventoryDropTo},
    {"add", Helper::InventoryAdd},   {"remove", Helper::InventoryRemove},
    {"fuel", Helper::InventoryFuel}, {nullptr, 0}};
}  // namespace

// BuildText searches the same table by value, so the editor's line and the mission file use the
// same words.
const DDA::eEnumeration& DDA::eEnumTraits<Helper::eInventoryAction>::Get() {
  static const DDA::eEnumeration words{kInventoryActionWords, nullptr};
  return words;
}

namespace Helper {

eCmd_inventory::eCmd_inventory() { entity.Init(DomainEntities, SourceStandart); }

// Must agree with the cases of DDA_Handle that declare the "entity" group; otherwise the text
// would hide a selector in use or show an idle one.
bool eCmd_inventory::UsesEntity() const {
  return action == InventoryTakeFrom || action == InventoryDropTo || action == InventoryPickup;
}

void eCmd_inventory::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  // "take" is the default and is not written.
  const DDA::eParamHints actionHints(DDA::eParamHints::FlagWrite, action != InventoryTake);
  DDA::EnumParameter("action", &action, &actionHints);
  // Shared by add, remove and fuel; the default amount of 1 is not written.
  const auto amountParameter = [this] {
    const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, amount != 1);
    DDA::Parameter<int>("amount", &amount, &hints);
  };
  // The action has to be declared before this switch: reading it may change the value, which then
  // picks the parameters to read.
  switch (action) {
    case InventoryTake:
      Selection::DeclareTagList("item", item);
      break;
    case InventoryTakeFrom:
      Selection::DeclareTagList("item", item);
      SelectorGroup("entity", entity);
      break;
    case InventoryDropTo:
    case InventoryPickup:
      SelectorGroup("entity", entity);
      break;
    case InventoryAdd:
      Selection::DeclareTagList("item", item);
      amountParameter();
      if (DDA::BeginGroup("filling")) {
        Selection::DeclareTagList("stuff", stuff);
        // A filling amount means nothing without a stuff, so 30 with an empty stuff is not
        // written. The group keeps this "amount" apart from the item's own.
        const DDA::eParamHints fillingHints(DDA::eParamHints::FlagWrite, !stuff.IsEmpty() && fillingAmount != 0);
        DDA::Parameter<int>("amount", &fillingAmount, &fillingHints);
        DDA::EndGroup();
      }
      break;
    case InventoryRemove:
      Selection::DeclareTagList("item", item);
      amountParameter();
      break;
    case InventoryFuel:
      amountParameter();
      break;
    // "put" and "drop" take no parameters: they act on what is in the hand.
    default:
      break;
  }
}

void eCmd_inventory::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kInventoryActionWords, action)) text.Word(entry->name);
  if (!item.IsEmpty()) text.Word(": " + item.ToString(' '));
  if (UsesEntity()) entity.Describe(text);
}

void eCmd_inventory::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  entity.VisitNames(search);
}

// ---------------------------------------------------------------------------
// Running it

namespace {

// The words of the actions, in value order.
const char* ActionWord(int32_t action) {
  // Indexed by the enumeration's value, an order that differs from the parameter table, where
  // "pickup" comes before "drop". Any other value gives an empty word.
  static const char* const kWords[] = {"take", "take_from", "put", "drop", "drop_to", "pickup", "add", "remove", "fuel"};
  return action >= 0 && action < 9 ? kWords[action] : "";
}

// Runs the operation on what the human holds or carries, for himself.
void RunOperation(const char* operation, eGameEntity* human, const char* holder, Inventory::eItem* item) {
  // The human is both source and owner. A null holder or item names none, as when "put" leaves the
  // item open.
  eInventoryControlCalls::eCall call;
  call.operation = operation;
  call.source = human;
  call.holder = holder;
  call.item = item;
  call.owner = human;
  (void)InventoryControlCalls().run(call);
}

}  // namespace

void eCmd_inventory::ExecuteOn(const eCommandTarget& target) {
  eGameEntity& entity = *target.entity;
  const bool human = target.actor && (entity.GetKind() & eEntity::KindHuman) != 0;
  // Relies on the order of the values: take to pickup come first and need a human actor, while
  // add, remove and fuel lie above. A new action must be numbered on the right side of this limit.
  if (action <= InventoryPickup && !human) {
    ERROR_WARNING_FMT(eFormat("Command 'inventory.%1%' does not work with entity %2%")
                      << ActionWord(action) << entity.GetOwnerDebugName());
    return;
  }
  eInventoryControlCalls& inventory = InventoryControlCalls();
  switch (action) {
    case InventoryTake:
      // An item that is not in the box is passed over without a warning.
      if (Inventory::eItem* found = inventory.findInBox(&entity, item, nullptr)) {
        RunOperation("TakeToRight", &entity, nullptr, found);
      }
      break;
    case InventoryPut:
      RunOperation("PutFromRight", &entity, nullptr, nullptr);
      break;
    case InventoryDrop:
      RunOperation("DropToGround", &entity, "hand_right", nullptr);
      break;
    case InventoryTakeFrom:
    case InventoryDropTo:
    case InventoryPickup: {
      eGameEntity* other = nullptr;
      // The first entity that exists is used; if there is none, no order is given. The member
      // needs "this" because the local reference to the target has the same name.
      for (eGameEntity* selected : this->entity.SelectEntities(nullptr)) {
        if (selected) {
          other = selected;
          break;
        }
      }
      if (!other) break;
      if (action == InventoryPickup) {
        HandOver(target.actor, OrderMakerCalls().newCollect(other));
        break;
      }
      // These two actions take a pair of orders, and the bind to the other entity must be handed
      // over ahead of the take or drop.
      HandOver(target.actor, OrderMakerCalls().newBindTight(other));
      HandOver(target.actor, action == InventoryTakeFrom ? NewOrderTake(other, item) : NewOrderDrop(other));
      break;
    }
    case InventoryAdd:
      if (item.IsEmpty() || amount <= 0) break;
      if (!inventory.hasKind(item)) {
        ERROR_WARNING_FMT(eFormat("stuff \"%1%\" not found") << item.ToString(' '));
        break;
      }
      // Without a stuff the filling is passed as 0, whatever fillingAmount holds.
      inventory.addToBox(&entity, item, amount, stuff.IsEmpty() ? eTags() : stuff,
                         stuff.IsEmpty() ? 0 : fillingAmount);
      break;
    case InventoryRemove:
      Remove(entity);
      break;
    case InventoryFuel:
      // The actor may be null here, as the human test does not cover this action; Fuel checks it.
      Fuel(target.actor);
      break;
    default:
      break;
  }
}

void eCmd_inventory::Remove(eGameEntity& entity) const {
  if (item.IsEmpty() || amount <= 0) return;
  eInventoryControlCalls& inventory = InventoryControlCalls();
  // One pass over the box: the search goes on after an item that cannot
  // go (the last one skipped; what is taken is destroyed), and ends at the
  // box's end; no item is looked at twice.
  std::vector<const Inventory::eItem*> seen;
  // The search resumes behind this item. It moves on only past items that had to stay.
  const Inventory::eItem* skipped = nullptr;
  int32_t left = amount;
  // Several items may be needed to reach the amount: for 5, if the first yields 3, the next is
  // asked for 2. If the box runs out earlier, what was taken stays taken.
  while (left > 0) {
    Inventory::eItem* found = inventory.findInBox(&entity, item, skipped);
    if (!found || std::find(seen.begin(), seen.end(), found) != seen.end()) return;
    seen.push_back(found);
    if (!inventory.isInBox(&entity, found)) {
      ERROR_WARNING_FMT(eFormat("Can't remove item \"%1%\". Not in box") << item.ToString(' '));
      skipped = found;
      continue;
    }
    if (inventory.isReserved(found)) {
      ERROR_WARNING_FMT(eFormat("Can't remove reserved item \"%1%\"") << item.ToString(' '));
      skipped = found;
      continue;
    }
    const int32_t taken = inventory.takeUnits(&entity, found, left);
    // Nothing taken means no progress, so the pass ends here.
    if (taken <= 0) return;
    left -= taken;
  }
}

void eCmd_inventory::Fuel(eActor* actor) const {
  // The sign picks the direction: a positive amount fills, a negative one drains, zero does
  // nothing.
  if (!actor || amount == 0) return;
  eTags fuelTags;
  int32_t fuel = 0;
  if (!ChassisCalls().getFuel(EntityOfActor(actor), fuelTags, fuel)) return;
  eChassisControlCalls& chassis = ChassisControlCalls();
  if (amount > 0) {
    // Filling stops at the tank's size: with 80 of 100 in it, an amount of 50 adds 20. The lower
    // bound of 0 keeps an overfull tank from receiving a negative amount.
    const float room = chassis.getTankSize(actor) - static_cast<float>(fuel);
    chassis.addFuel(actor, std::min(static_cast<float>(amount), std::max(room, 0.0f)));
  } else {
    // Draining stops at what is there: an amount of -50 with 30 in the tank takes 30.
    chassis.takeFuel(actor, std::min(static_cast<float>(-amount), static_cast<float>(fuel)));
  }
}

}  // namespace Helper
