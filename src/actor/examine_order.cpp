/*
 * Runs a child bind first and then a small state machine. Step sets up the bind in phase 0,
 * repeats its checks on the target at each call, and hands over to Examine once no child is
 * running. Examine passes through as many states as it can in one call and answers Running when it
 * has to wait, with state_ telling the next call where to resume. The exchange opens only from
 * StateExamine.
 */
#include "actor/examine_order.h"

#include "actor/actor.h"
#include "actor/bind_bone.h"
#include "actor/brain.h"
#include "actor/saved_entity_id.h"
#include "actor/services.h"
#include "actor/talk.h"
#include "actor/vitality.h"
#include "actor/rotate_order.h"
#include "core/tag.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "items/targets/target.h"
#include "order/order_flags.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_examine(eExamine::kClassName, &Create<eExamine>);

constexpr const char* kRefused = "examine failed";

// The actor is the entity or one of the entities it is linked to (it
// carries or holds it).
bool IsSelfOrCarried(const eActor& actor, const eGameEntity& target) {
  // The walk starts at the target itself, so an actor examining itself matches at the first test;
  // an item linked to a bag that is linked to the actor matches at the third.
  for (const eGameEntity* at = &target; at; at = at->GetLinker().GetParent()) {
    if (at == &actor) return true;
  }
  return false;
}

bool IsCreature(const eActor& actor) {
  const eGameEntity::eGeneric* generic = actor.GetGeneric();
  return generic && generic->props.Contains(Entity::TypeTags().creature);
}

bool HasQueuedOrders(const eActor& actor) {
  const Actor::eBrain* brain = actor.GetBrain();
  // Held orders count as well as queued ones. An actor without a brain has neither, so the wait
  // for it ends at once.
  return brain && (!const_cast<Actor::eBrain*>(brain)->GetQueue().IsEmpty() || !brain->GetHeldOrders().empty());
}

}  // namespace

tRef<eOrder> eExamine::Create(eGameEntity* target) {
  tRef<eExamine> order(new eExamine(), kAdoptRef);
  order->target_.Set(target);
  return order;
}

eExamine::~eExamine() { target_.Set(nullptr); }

int32_t eExamine::Step(int32_t phase) {
  if (phase == 2) return Done;
  if (phase != 0 && phase != 1) return Failed;
  eActor* actor = GetActor();
  eGameEntity* target = LinkedGameEntity(target_);
  if (!actor || !target) return Failed;
  // Phase 0 only prepares and then runs on through the checks below, so the bind gets its first
  // update in the same call.
  if (phase == 0) {
    if (IsSelfOrCarried(*actor, *target)) {
      state_ = StateExamine;
    } else {
      state_ = StateApproach;
      SetChild(CreateExamineBind(target));
    }
  }
  if (target->HasState(eEntity::StateShutDown)) return Failed;
  // An actor without StateOperatable skips both tests. They run again at each step, so a target
  // that changes player during the walk still ends the order.
  if (const eActor* other = Actor::FromEntity(target); other && other->HasActorState(eActor::StateOperatable)) {
    static const eTag select("select");
    if (!other->HasTaggedFlag(select) || other->GetPlayer() != actor->GetPlayer()) {
      Actor::SayPhrase(actor, kRefused);
      return Failed;
    }
  }
  if (eOrder* child = GetChild()) {
    const int32_t result = child->Update();
    if (result == Running) return Running;
    SetChild({});
    if (result != Done) return Failed;
  }
  return Examine(*actor, *target);
}

int32_t eExamine::Examine(eActor& actor, eGameEntity& target) {
  while (state_ != StateExamine) {
    switch (state_) {
      case StateApproach: {
        eActor* creature = Actor::FromEntity(&target);
        if (creature && IsCreature(*creature) &&
            (Actor::GetVitalityState(*creature) & Actor::VitalityIncapable) == 0) {
          // It turns to face the one who examines it, after what it does now.
          eOperationTarget examiner;
          examiner.SetPoint(actor.GetChassisPosition());
          (void)creature->AddOrder(eRotate::Create(examiner, 0.0f), eOrderFlags(eOrderFlags::Queue));
          state_ = StateWaitForTarget;
        } else {
          state_ = StateBindAgain;
        }
        break;
      }
      case StateWaitForTarget:
        if (HasQueuedOrders(*Actor::FromEntity(&target))) return Running;
        state_ = StateBindAgain;
        break;
      default: {
        // The target may have moved while it turned or while it was waited
        // for: bind again, and examine once the bind is done at once.
        SetChild(CreateExamineBind(&target));
        const int32_t result = GetChild()->Update();
        if (result == Done) {
          SetChild({});
          state_ = StateExamine;
          break;
        }
        // A bind that fails at this first update is dropped without failing the order, and the
        // next step starts again from StateApproach. One still running stays as the child; when it
        // is done, a capable creature is asked to turn once more.
        if (result != Running) SetChild({});
        state_ = StateApproach;
        return Running;
      }
    }
  }
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  // This test comes first so that the player's own open exchange means waiting and not a refusal.
  // state_ stays StateExamine meanwhile.
  if (control.hasOpenExchange(actor.GetPlayer())) return Running;
  if (!control.isInExchange(&target)) {
    control.openExchange(&actor, &target, !IsSelfOrCarried(actor, target));
    return Done;
  }
  Actor::SayPhrase(&actor, kRefused);
  return Failed;
}

void eExamine::Load(eSDLReader& reader) { ReadEntityId(reader, target_, "eActorBrainOrder", kClassName); }

void eExamine::Save(eSDLWriter& writer) const { WriteEntityId(writer, target_); }

}  // namespace Order
