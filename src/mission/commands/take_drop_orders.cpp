/*
 * Moves an item between two entities by starting inventory operations and polling them from Step
 * until they end. Taking runs two operations in turn, target to box and box to hand, with stage
 * telling which of them is waited for; dropping runs one. Both orders start in phase 0 and wait
 * through the id kept in operation. The registrations tie each class name to its creator, and Load
 * reads the fields in the order in which Save wrote them.
 */
#include "mission/commands/take_drop_orders.h"

#include <memory>

#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/shared_routines.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"

namespace Order {

namespace {

// Step's results.
constexpr int32_t kStepRunning = 0;
constexpr int32_t kStepDone = 1;
constexpr int32_t kStepFailed = 2;

// Null both for an empty link and for an entity that is no game entity, so callers need one test.
eGameEntity* GameEntityOf(const SoftLink<eEntity>& link) { return dynamic_cast<eGameEntity*>(link.Get()); }

// The 16-bit entity id of the target, -1 without one.
void WriteTarget(eSDLWriter& writer, const SoftLink<eEntity>& target) {
  const eGameEntity* entity = GameEntityOf(target);
  writer.Stream().WriteInt(entity ? static_cast<int32_t>(entity->GetId()) : -1);
}

// An id that finds nothing leaves the target empty.
void ReadTarget(eSDLReader& reader, SoftLink<eEntity>& target) {
  const int32_t read = reader.GetInt();
  target.Set(nullptr);
  // -1 is a saved empty target. A larger value would be cut by the cast below: 65537 would become
  // 1 and name another entity.
  if (read < 0 || read > 0xFFFF) return;
  auto id = static_cast<uint16_t>(read);
  Scene::RemapEntityId(id);
  target.Set(Scene::FindEntity(id));
}

}  // namespace

const eRegistration g_orderTake(eOrderTake::kClassName, &Create<eOrderTake>);
const eRegistration g_orderDrop(eOrderDrop::kClassName, &Create<eOrderDrop>);

// Phase 0 falls through into the waiting code, so an operation that is no longer pending lets the
// same step go on to the second one.
int32_t eOrderTake::Step(int32_t phase) {
  if (phase != 0 && phase != 1) return kStepDone;
  Helper::eInventoryControlCalls& inventory = Helper::InventoryControlCalls();
  eGameEntity* self = Helper::EntityOfActor(GetActor());
  eGameEntity* from = GameEntityOf(target);
  if (phase == 0) {
    if (stage) {
      // Restored from a save: the item is in the actor's box already.
      stage = false;
    } else {
      if (!from || from == self) return kStepFailed;
      Inventory::eItem* item = inventory.findInBox(from, tags, nullptr);
      if (!item) return kStepFailed;
      Helper::eInventoryControlCalls::eCall call;
      call.operation = "Xchange";
      call.source = from;
      call.item = item;
      call.destination = self;
      // The operation belongs to the target, so the wait below must ask about the target; the
      // second operation belongs to the actor and is asked for there.
      call.owner = from;
      operation = inventory.run(call);
    }
  }
  if (!stage) {
    // A target that has vanished ends the wait as well; whether the item arrived is decided by the
    // search in the actor's box.
    if (from && inventory.isPending(from, operation)) return kStepRunning;
    stage = true;
    Inventory::eItem* item = inventory.findInBox(self, tags, nullptr);
    if (!item) return kStepFailed;
    Helper::eInventoryControlCalls::eCall call;
    call.operation = "TakeToRight";
    call.source = self;
    call.item = item;
    call.owner = self;
    operation = inventory.run(call);
    return kStepRunning;
  }
  return inventory.isPending(self, operation) ? kStepRunning : kStepDone;
}

void eOrderTake::Load(eSDLReader& reader) {
  stage = reader.GetBool();
  tags.Clear();
  tags.Load(reader, false);
  ReadTarget(reader, target);
  operation = -1;
}

void eOrderTake::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(stage ? 1 : 0);
  tags.Save(writer);
  WriteTarget(writer, target);
}

int32_t eOrderDrop::Step(int32_t phase) {
  Helper::eInventoryControlCalls& inventory = Helper::InventoryControlCalls();
  eGameEntity* self = Helper::EntityOfActor(GetActor());
  if (phase == 2) {
    inventory.cancel(self, operation);
    return kStepDone;
  }
  if (phase != 0 && phase != 1) return kStepDone;
  if (phase == 0) {
    eGameEntity* into = GameEntityOf(target);
    if (!into) return kStepFailed;
    // Raised only once a target is known, so a failed start leaves the order inactive.
    SetFlag(FlagActive, true);
    Helper::eInventoryControlCalls::eCall call;
    call.operation = "Xchange";
    call.source = self;
    call.holder = "hand_right";
    call.destination = into;
    call.owner = self;
    operation = inventory.run(call);
  }
  if (inventory.isPending(self, operation)) return kStepRunning;
  SetFlag(FlagActive, false);
  return kStepDone;
}

void eOrderDrop::Load(eSDLReader& reader) {
  ReadTarget(reader, target);
  operation = -1;
}

void eOrderDrop::Save(eSDLWriter& writer) const { WriteTarget(writer, target); }

}  // namespace Order

namespace Helper {

// The new order keeps stage false and operation -1, so its first phase 0 begins with the transfer
// out of the target.
tRef<Order::eOrder> NewOrderTake(eGameEntity* target, const eTags& tags) {
  tRef<Order::eOrderTake> take(new Order::eOrderTake(), kAdoptRef);
  take->target.Set(target);
  take->tags = tags;
  return take;
}

tRef<Order::eOrder> NewOrderDrop(eGameEntity* target) {
  tRef<Order::eOrderDrop> drop(new Order::eOrderDrop(), kAdoptRef);
  drop->target.Set(target);
  return drop;
}

}  // namespace Helper
