// The repair and heal orders given from below the actors: the inventory's
// use of a bandage.
#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/heal_order.h"
#include "core/service.h"
#include "items/services.h"
#include "order/order_flags.h"

namespace Order {

namespace {

// The bandage's use: the brain drops what it does and heals.
const Core::tBinding g_orderHeal(Inventory::OperationOwnerCalls().orderHeal, [](eGameEntity* entity) {
  eActor* actor = Actor::FromEntity(entity);
  Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
  if (!brain) return;
  brain->Reset(0x485);
  brain->GiveOrder(NewHeal(), eOrderFlags::Queue);
});

}  // namespace

}  // namespace Order
