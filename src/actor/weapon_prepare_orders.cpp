#include <cstdint>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/weapon_orders.h"
#include "entity/entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/manager.h"
#include "order/order_registry.h"

namespace Order {

namespace {

// The weapon timer a ready weapon that need not wait for the hand starts.
constexpr float kReadyTimerSeconds = 0.1f;

// A human whose brain can be asked to get its weapon ready: without the
// humans' calls no actor is one.
bool IsPreparingHuman(const eActor& actor) {
  return (actor.GetKind() & eEntity::KindHuman) != 0 && Actor::HumanCalls().prepareWeapon.IsBound();
}

}  // namespace

// --- eWeaponPrepare --------------------------------------------------------------------------

tRef<eWeaponPrepare> NewWeaponPrepare(bool ready, bool waitForHand) {
  tRef<eWeaponPrepare> order(new eWeaponPrepare(), kAdoptRef);
  order->ready_ = ready ? 1 : 0;
  order->wait_ = waitForHand ? 1 : 0;
  return order;
}

int32_t eWeaponPrepare::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor || !IsPreparingHuman(*actor)) return Failed;
  if (phase == 0) {
    stage_ = 0;
    accepted_ = 0;
  } else if (phase != 1) {
    return Done;
  }
  if (accepted_) return wait_ && Inventory::IsRightHandBusy(actor) ? Running : Done;
  if (!ready_ || wait_) {
    if (Actor::HumanCalls().prepareWeapon(actor, ready_ != 0)) accepted_ = 1;
    return Running;
  }
  Actor::HumanCalls().setWeaponTimer(actor, kReadyTimerSeconds);
  return Done;
}

void eWeaponPrepare::Load(eSDLReader& reader) {
  ready_ = reader.GetInt() != 0 ? 1 : 0;
  wait_ = reader.GetInt() != 0 ? 1 : 0;
}

void eWeaponPrepare::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(ready_);
  writer.Stream().WriteInt(wait_);
}

// --- eWeaponTake -----------------------------------------------------------------------------

tRef<eWeaponTake> eWeaponTake::Create(const Inventory::eLocation& location) {
  tRef<eWeaponTake> order(new eWeaponTake(), kAdoptRef);
  order->location_ = location;
  return order;
}

int32_t eWeaponTake::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  if (phase == 2) return Running;
  if (phase == 0) {
    // A location whose item (or holder) somebody has reserved is in use.
    if (location_.IsEmpty() || location_.IsReserved()) return Failed;
    Inventory::eOperationCall call("UseItem");
    call.Source() = location_;
    call.SetOwner(actor);
    operation_ = call.Run();
  }
  if (Inventory::IsOperationDone(actor, operation_)) {
    operation_ = -1;
    return Done;
  }
  return Running;
}

namespace {

const eRegistration g_weaponPrepareOrder("eWeaponPrepare", &Create<eWeaponPrepare>);

}  // namespace

}  // namespace Order
