/*
 * Plays one animation once the actor's state machine has reached its animation state. Each step
 * before the stop repeats the state request; when it is granted, the order either starts the
 * animation itself and watches its animator, or finishes because the human's handler was told at
 * phase 0. started_ separates waiting for the state from having left it.
 */
#include "actor/play_animation_order.h"

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "actor/services.h"
#include "actor/state_names.h"
#include "bone/animation_system.h"
#include "core/format.h"
#include "core/tag.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_playAnimationOrder("ePlayAnimation", &Create<ePlayAnimation>);

// The request the animation orders keep: timed, owned, owner "none".
constexpr int32_t kAnimationRequestOwnerMode = 2;

}  // namespace

bool RequestAnimationState(eActor* actor) {
  Actor::eFsm* fsm = actor ? actor->GetFsm() : nullptr;
  if (!fsm) return true;
  return fsm->Request(Actor::eFsm::KindTimed, Actor::StateNames::kAnimation, kAnimationRequestOwnerMode,
                      Actor::Fsm::kOwnerNone);
}

tRef<ePlayAnimation> NewPlayAnimation(const std::string& name, float speed, uint32_t flags) {
  return tRef<ePlayAnimation>(new ePlayAnimation(name, speed, flags), kAdoptRef);
}

void ePlayAnimation::Load(eSDLReader& reader) {
  name_ = reader.GetString();
  tag_ = eTag(name_);
  speed_ = reader.GetFloat();
  // Save writes the flags as a signed number and this cast restores the same bits: 0x80000000 is
  // stored as -2147483648.
  flags_ = static_cast<uint32_t>(reader.GetInt());
}

void ePlayAnimation::Save(eSDLWriter& writer) const {
  writer.WriteString(name_);
  writer.Stream().WriteFloat(speed_);
  writer.Stream().WriteInt(static_cast<int32_t>(flags_));
}

void ePlayAnimation::GetDebugText(std::string& text) const {
  text += (eFormat("\"%1%\" speed %2%") << name_ << speed_).GetText();
}

int32_t ePlayAnimation::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (phase == 0) {
    started_ = false;
    if (actor && (actor->GetKind() & eEntity::KindHuman)) {
      if (flags_ & HandToHandler) {
        Actor::HumanCalls().setStateAnimation(actor, tag_, speed_);
      } else {
        // Without the flag the human still gets a call, with a default tag in place of one an
        // earlier order may have handed over.
        Actor::HumanCalls().setStateAnimation(actor, eTag(), 1.0f);
      }
    }
  }
  if (phase == 2) {
    if (actor) actor->GetAnimationSystem().Stop(tag_);
    return Done;
  }
  // The same refusal means two things: before the start the state is still to come, after it the
  // state was left and the animation counts as over.
  if (!RequestAnimationState(actor)) return started_ ? Done : Running;
  if (flags_ & HandToHandler) return Done;
  if (!actor) return Done;
  Bone::eAnimationSystem& animations = actor->GetAnimationSystem();
  if (!started_) {
    started_ = true;
    SetFlag(FlagActive, true);
    animations.Animate(tag_, flags_, speed_, 0);
  }
  // Looked up anew on each step, since an animator that is gone means the animation has ended.
  const Bone::eAnimator* animator = animations.FindAnimator(tag_);
  return animator && animator->IsActive() ? Running : Done;
}

}  // namespace Order
