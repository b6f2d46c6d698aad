/*
 * Walks an actor to an item and hands the pick-up to an inventory operation. The order first runs
 * a binding order as its child; once that succeeds it starts the operation, keeps its number and
 * polls it on later steps. Target checks are repeated on each step of the walk, since the item can
 * change meanwhile.
 */
#include "actor/collect_order.h"

#include "actor/actor.h"
#include "actor/bind_tight.h"
#include "actor/saved_entity_id.h"
#include "actor/services.h"
#include "core/service.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "items/box.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/operations/operation.h"
#include "mission/commands/services.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_collect(eCollect::kClassName, &Create<eCollect>);

// The mission's "inventory" pick-up.
const Core::tBinding g_newCollect(Helper::OrderMakerCalls().newCollect,
                                  [](eGameEntity* target) { return NewCollect(target).Detach(); });

// An item lying armed: a thrown grenade, a primed charge.
bool IsArmedItem(eGameEntity& target) {
  // A missing stuff extender in quick slot 1, or one holding no item, counts as not armed.
  const auto* holder = dynamic_cast<Entity::eStuffExtender*>(target.GetExtenders().GetQuickSlot(1));
  return holder && holder->GetItem() && const_cast<Entity::eStuffExtender*>(holder)->GetActivator().Get();
}

}  // namespace

tRef<eOrder> NewCollect(eGameEntity* target) {
  tRef<eCollect> order(new eCollect(), kAdoptRef);
  order->target_.Set(target);
  return order;
}

eCollect::~eCollect() { target_.Set(nullptr); }

int32_t eCollect::Step(int32_t phase) {
  if (phase == 2) return Done;
  eActor* actor = GetActor();
  // This test must come before the target checks: a picked-up item may have a parent, which would
  // fail the order there.
  if (!actor) return Failed;
  // Once the pick-up runs its end is the order's end: the item's entity is
  // held by the actor then, or gone.
  if (phase != 0 && stage_ == StagePickingUp) return Inventory::IsOperationDone(actor, operation_) ? Done : Running;
  eGameEntity* target = LinkedGameEntity(target_);
  if (!target || target->GetLinker().GetParent()) return Failed;
  if (phase == 0) {
    // Hand reach: twice the actor's radius, half as far again at a run.
    float reach = 2.0f * actor->GetRadius();
    // With a radius of 0.4 the reach is 0.8, or 1.2 when the movement type is 1.
    if (eResource* chassis = actor->GetChassis(); chassis && Actor::ChassisCalls().currentMovementType(chassis) == 1) {
      reach *= 1.5f;
    }
    SetChild(eBindTight::Create(target, false, reach));
    stage_ = StageApproach;
    operation_ = -1;
  }
  // Tested before the child is updated, so an item that becomes armed during the walk ends the
  // order.
  if (IsArmedItem(*target)) return Failed;
  if (eOrder* child = GetChild()) {
    const int32_t result = child->Update();
    if (result == Running) return Running;
    SetChild({});
    if (result != Done) return Failed;
  }
  // The hand is looked at only after arrival, so it may be full during the walk if it is empty by
  // then.
  if (Inventory::eHolder* hand = Inventory::GetRightHand(actor); hand && hand->GetItem()) return Failed;
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  if (control.activeUnit() == actor) control.resetActionIf("collect");
  static const eTag arrange("try_arrange_box");
  tRef<Inventory::eParams> params(new Inventory::eParams(), kAdoptRef);
  params->Set(arrange, "1");
  Inventory::eOperationCall call("PickupToRight");
  call.SetOwner(actor);
  call.Source().InitEntity(target);
  call.SetParams(params.Get());
  operation_ = call.Run();
  stage_ = StagePickingUp;
  // Even an operation that finishes at once is reported as done only on the next step.
  return Running;
}

void eCollect::Load(eSDLReader& reader) { ReadEntityId(reader, target_, "eOrderItem", kClassName); }

void eCollect::Save(eSDLWriter& writer) const { WriteEntityId(writer, target_); }

}  // namespace Order
