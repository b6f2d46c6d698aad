/*
 * Runs self-healing as a small state machine driven by Step. Phase 0 resets the state, checks the
 * actor and goes on into Work in the same call; later phases go straight to Work until it returns
 * something other than Running. Phase 2 undoes what the start switched on, using human_ and
 * startSent_ to tell what there is to undo. Work keeps its place in stage_, while healLeft_
 * carries the unused part of the bandage from one quant to the next.
 */
#include "actor/heal_order.h"

#include <algorithm>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "actor/squad_neighbours.h"
#include "actor/vitality_extender.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "geometry/interaction_info.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_heal(eHeal::kClassName, &Create<eHeal>);

const eTags& BandageFilter() {
  static const eTags filter = [] {
    eTags tags;
    tags.FromString("bandage", ' ');
    return tags;
  }();
  return filter;
}

// The heal request for the health ratio.
const eTag& HealRequestFor(float ratio) {
  static const eTag head("heal-head");
  static const eTag leg("heal-leg");
  static const eTag hand("heal-hand");
  return ratio < 0.3f ? head : (ratio < 0.6f ? leg : hand);
}

// Asks again on every healing step. An actor without a state machine counts as holding the
// request, so it heals without an animation.
bool HoldRequest(eActor& actor, const eTag& request) {
  static const eTag none("none");
  Actor::eFsm* fsm = actor.GetFsm();
  return !fsm || fsm->Request(2, request, 2, none);
}

void RaiseFor(eActor& actor, const char* name) {
  Interaction::eInfo info(&actor);
  info.Raise(eTag(name));
}

}  // namespace

tRef<eHeal> NewHeal() { return tRef<eHeal>(new eHeal(), kAdoptRef); }

int32_t eHeal::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (phase == 2) {
    if (human_) Actor::HumanCalls().setHealing(human_, false);
    if (actor) SendStopHeal(*actor);
    return Done;
  }
  if (!actor) return Failed;
  if (phase == 0) {
    stage_ = StageTakeBandage;
    startSent_ = 0;
    healLeft_ = 0.0f;
    operation_ = -1;
    // Checked before a bandage is taken: what cannot heal keeps its
    // bandages.
    human_ = (actor->GetKind() & eEntity::KindHuman) ? actor : nullptr;
    if (!human_ || !Actor::eVitalityExtender::Of(actor)) return Done;
    if (!Inventory::GetRightHand(actor)) return Failed;
    SetFlag(FlagActive, true);
    Actor::HumanCalls().setHealing(human_, true);
  }
  return Work(*actor);
}

int32_t eHeal::Work(eActor& actor) {
  const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::Of(&actor);
  if (!vitality) return Done;
  const float ratio = vitality->GetHealth() / vitality->GetMaxHealth();
  switch (stage_) {
    case StageTakeBandage: {
      if (ratio > 0.99f) return Done;
      // Chosen once per bandage: one begun at ratio 0.28 keeps "heal-head" even after health
      // passes 0.3.
      request_ = HealRequestFor(ratio);
      Actor::eSquadNeighbours search;
      search.Build(&actor, true);
      if (!search.FindInBox(BandageFilter())) return Failed;
      Inventory::eLocation& found = search.GetLocation();
      // Limits the detach to one piece, so the rest of a stack stays in the box.
      found.SetAmount(1);
      if (Inventory::eItem* piece = found.DetachItem()) {
        piece->Destroy();
        delete piece;
      }
      healLeft_ = kBandage;
      operation_ = -1;
      stage_ = StageFreeHand;
      [[fallthrough]];
    }
    case StageFreeHand:
      // The value -1 means no operation is pending. A started one must finish before the hand is
      // looked at again, or a second put-away would be started on top of it.
      if (operation_ != -1) {
        if (!Inventory::IsOperationDone(&actor, operation_)) return Running;
        operation_ = -1;
      }
      if (Inventory::IsRightHandBusy(&actor)) return Running;
      if (const eStuff* held = Inventory::GetRightHandStuff(&actor)) {
        // The human brain takes it back once the healing is over.
        if (human_) Actor::HumanCalls().rememberTakeBack(human_, held);
        Inventory::eOperationCall call("PutFromRight");
        call.SetOwner(&actor);
        operation_ = call.Run();
        return Running;
      }
      stage_ = StageHeal;
      return Running;
    case StageHeal: {
      if (healLeft_ <= 0.0f) {
        // The bar is lower here than the 0.99 at the start. From 0.5 one bandage gives 0.8, so
        // another is taken; from 0.6 it gives 0.9 and the order ends.
        if (ratio > 0.85f) return Done;
        stage_ = StageTakeBandage;
        return Running;
      }
      // While the request is refused the quant passes without using up any of the bandage.
      if (!HoldRequest(actor, request_)) return Running;
      // The last step of a bandage gives only what it has left, so that a
      // bandage never gives more than its 30 %.
      const float amount =
          std::min(static_cast<float>(Core::GetQuantControl().GetQuantStep()) * kRate, healLeft_);
      if (!human_) return Done;
      if (Actor::HumanCalls().heal(human_, amount) == 0.0f) return Done;
      SendStartHeal(actor);
      // With a quant step of 100 ms each step uses 0.96, so a bandage lasts 32 steps: 31 use 29.76
      // and the last gives 0.24.
      healLeft_ -= amount;
      return Running;
    }
    default:
      return Failed;
  }
}

void eHeal::SendStartHeal(eActor& actor) {
  if (startSent_ || !actor.IsUserControlled()) return;
  startSent_ = 1;
  RaiseFor(actor, "start_heal");
}

// Depends on startSent_ alone, not on user control, so a start that was raised gets its stop even
// if the player has let go of the actor meanwhile.
void eHeal::SendStopHeal(eActor& actor) {
  if (!startSent_) return;
  startSent_ = 0;
  RaiseFor(actor, "stop_heal");
}

}  // namespace Order
