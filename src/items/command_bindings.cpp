// The mission commands' calls into the inventories and the interaction rules
// ("inventory" and "effect"), bound here: the items are the lowest library
// that links both the mission commands and what they call (the inventories
// are this library's own; the interaction events go through the context the
// interaction rules answer).
#include <string>

#include "core/service.h"
#include "core/tags.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "mission/commands/services.h"

namespace Inventory {

namespace {

eGridBox* CommandBoxOf(const eGameEntity* entity) { return entity ? GetManager(entity).GetBox() : nullptr; }

// The next item of the entity's box, in the grid's row order, after the
// given one (from the start without one) whose stuff carries every tag.
eItem* CommandFindInBox(eGameEntity* entity, const eTags& tags, const eItem* after) {
  eGridBox* box = CommandBoxOf(entity);
  if (!box) return nullptr;
  eLocation location;
  location.InitBox(box);
  if (after && after->GetBox() == box) location.SetCell(after->GetCell());
  return location.FindInBox(tags) ? box->GetItemAt(location.GetCell()) : nullptr;
}

// The item lies in the entity's box and is mounted in none of its holders.
bool CommandIsInBox(const eGameEntity* entity, const eItem* item) {
  const eGridBox* box = CommandBoxOf(entity);
  return box && item && item->GetBox() == box && item->IsInBoxOnly();
}

bool CommandIsReserved(const eItem* item) { return item && !item->Reservations().empty(); }

// Takes up to `amount` units of the item's stuff out of the entity's box,
// from that item on, destroying them: the units taken.
int32_t CommandTakeUnits(eGameEntity* entity, eItem* item, int32_t amount) {
  eGridBox* box = CommandBoxOf(entity);
  if (!box || !item || item->GetBox() != box || amount <= 0) return 0;
  eLocation location;
  location.InitBoxCell(box, item->GetCell(), -1);
  eItem* taken = location.TakeUnits(item->GetStuff(), amount);
  const int32_t units = taken ? taken->GetAmount() : 0;
  delete taken;
  return units;
}

// A stuff carries exactly these tags (no stand-in is made for a missing one).
bool CommandHasKind(const eTags& tags) { return !tags.IsEmpty() && Stuff::Find(tags) != nullptr; }

// The amount of the kind (with its filling) made in the entity's box; what
// the box cannot take is destroyed.
void CommandAddToBox(eGameEntity* entity, const eTags& kind, int32_t amount, const eTags& filling,
                     int32_t fillingAmount) {
  const eStuff* stuff = Stuff::Get(kind);
  if (!stuff || amount <= 0) return;
  // The kind's world entity is described before an item of it can show.
  if (!stuff->GetEntityName().empty()) (void)Entity::Raw::GetPrototype(stuff->GetEntityName());
  const eStuff* filled = filling.IsEmpty() ? nullptr : Stuff::Get(filling);
  auto* item = new eItem(eStuffObject{stuff, amount, filled, filled ? fillingAmount : 0});
  eLocation location;
  if (eGridBox* box = CommandBoxOf(entity)) location.InitBox(box);
  if (eItem* left = location.Put(item)) {
    left->Destroy();
    delete left;
  }
}

// The operation of the call from its source (the item where it lies, else
// the entity's holder of the name, else the entity) to the destination's
// box, run for the owner: its id, -1 when none was started.
int32_t CommandRunOperation(const Helper::eInventoryControlCalls::eCall& call) {
  eOperationCall operation(call.operation);
  eLocation& source = operation.Source();
  if (eItem* item = call.item) {
    if (auto* holder = item->IsMounted() ? dynamic_cast<eHolder*>(item->GetHolder()) : nullptr) {
      source.InitHolder(holder);
    } else if (item->GetBox()) {
      source.InitBoxCell(item->GetBox(), item->GetCell(), item->GetAmount());
    } else {
      source.InitItem(item);
    }
  } else if (call.holder && call.source) {
    source.InitHolder(GetManager(call.source).FindHolder(std::string(call.holder)));
  } else if (call.source) {
    source.InitEntity(call.source);
  }
  if (eGridBox* box = CommandBoxOf(call.destination)) operation.Target().InitBox(box);
  if (call.owner) operation.SetOwner(call.owner);
  return operation.Run();
}

bool CommandIsPending(const eGameEntity* entity, int32_t id) { return id >= 0 && !IsOperationDone(entity, id); }

void CommandCancel(eGameEntity* entity, int32_t id) { CancelOperation(entity, id); }

void CommandRaiseEffect(eGameEntity* entity, const eTag& event) {
  Interaction::eInfo info(entity);
  info.Raise(event);
}

const Core::tBinding g_commandFindInBox(Helper::InventoryControlCalls().findInBox, &CommandFindInBox);
const Core::tBinding g_commandIsInBox(Helper::InventoryControlCalls().isInBox, &CommandIsInBox);
const Core::tBinding g_commandIsReserved(Helper::InventoryControlCalls().isReserved, &CommandIsReserved);
const Core::tBinding g_commandTakeUnits(Helper::InventoryControlCalls().takeUnits, &CommandTakeUnits);
const Core::tBinding g_commandHasKind(Helper::InventoryControlCalls().hasKind, &CommandHasKind);
const Core::tBinding g_commandAddToBox(Helper::InventoryControlCalls().addToBox, &CommandAddToBox);
const Core::tBinding g_commandRun(Helper::InventoryControlCalls().run, &CommandRunOperation);
const Core::tBinding g_commandIsPending(Helper::InventoryControlCalls().isPending, &CommandIsPending);
const Core::tBinding g_commandCancel(Helper::InventoryControlCalls().cancel, &CommandCancel);
const Core::tBinding g_commandRaiseEffect(Helper::InteractionCalls().raise, &CommandRaiseEffect);

}  // namespace

}  // namespace Inventory
