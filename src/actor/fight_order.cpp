/*
 * Runs melee as a cycle of child orders, with stage_ naming the child in progress. Phase 0 settles
 * the target and starts the first bind; each child that is done then moves the stage on, from
 * closing to approach, from approach to strike, and from strike to a new approach. ChooseBlow
 * fills blow_ and variant_, which the distance, the animation, the delay and the hit then read.
 * During a strike, a hitTime_ of zero means that no hit is pending.
 */
#include "actor/fight_order.h"

#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "actor/bind_tight.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "actor/play_animation_order.h"
#include "actor/weapon_orders.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_fight(eFight::kClassName, &Create<eFight>);

constexpr float kStill = 0.00001f;

bool IsMoving(const eGameEntity& entity) {
  const Vec3 velocity = entity.GetVelocity();
  return std::fabs(velocity.x) > kStill || std::fabs(velocity.y) > kStill || std::fabs(velocity.z) > kStill;
}

int32_t Now() { return Core::GetQuantControl().GetTime(); }

}  // namespace

tRef<eFight> eFight::Create(eActor* target) {
  tRef<eFight> order(new eFight(), kAdoptRef);
  order->target_.SetEntity(target, eTag());
  return order;
}

tRef<eFight> eFight::CreateNear(const Vec3& point, float radius) {
  tRef<eFight> order(new eFight(), kAdoptRef);
  order->target_.SetPoint(point);
  order->searchRadius_ = radius;
  return order;
}

eFight::~eFight() = default;

void eFight::OnOwnerSet() {
  eSingleOrder::OnOwnerSet();
  eActor* actor = GetActor();
  if (actor && !(actor->GetKind() & eEntity::KindHuman)) owner_ = nullptr;
}

bool eFight::IsFinished() const {
  // A point has no unit yet; without this test a fight made by CreateNear would end before phase 0
  // could pick its target.
  if (target_.GetKind() == eTarget::kPoint) return false;
  if (target_.IsDestroyed()) return true;
  const eActor* target = target_.GetActor();
  return !target || target->HasState(eEntity::StateHidden);
}

void eFight::StopMove(eActor& actor) {
  static const eTag stopMove("stop-move");
  // A one-shot request with the owner text "none", so it is a candidate only while nobody owns the
  // state machine.
  if (Actor::eFsm* fsm = actor.GetFsm()) fsm->Request(0, stopMove, 2, Actor::Fsm::kOwnerNone);
}

bool eFight::ChooseBlow(eActor& actor, bool moving) {
  Actor::eHumanCalls& humans = Actor::HumanCalls();
  blow_ = humans.chooseBlow(&actor, target_.GetActor(), moving);
  if (!blow_.blow) return false;
  variant_ = humans.findVariant(blow_, &actor, target_.GetActor());
  return true;
}

bool eFight::StartApproach(eActor& actor) {
  stage_ = StageApproach;
  // The blow is chosen as for a still target even when the target moves; Step chooses again after
  // the bind if it is moving then.
  if (!ChooseBlow(actor, false)) return false;
  eActor* target = target_.GetActor();
  const int32_t distanceClass = target && IsMoving(*target) ? 0 : blow_.distanceClass;
  SetChild(eBindTight::Create(target, false, Actor::HumanCalls().meleeDistance(distanceClass)));
  return true;
}

void eFight::Hit(eActor& actor) {
  eActor* target = target_.GetActor();
  if (!target || !blow_.blow) return;
  Actor::eHumanCalls& humans = Actor::HumanCalls();
  // canHit is asked at the moment of landing; a refusal loses only this blow, and the fight goes
  // on.
  if (humans.canHit(blow_, &actor, target)) humans.hit(blow_, &actor, target);
}

bool eFight::ChooseTarget(eActor& actor) {
  std::vector<const Actor::Sensor::eEntry*> candidates;
  CollectTargetsNear(actor, target_.GetPosition(), searchRadius_, candidates);
  // Cleared so that the search runs once. The call above needs the radius and the point, which
  // SetEntity replaces below.
  searchRadius_ = 0.0f;
  if (candidates.empty()) return false;
  const uint32_t r = Core::Random();
  // The low eight bits are dropped before the modulo: r = 4660 gives 18, and with 5 candidates 18
  // % 5 picks index 3.
  target_.SetEntity(candidates[(r >> 8) % candidates.size()]->unit, eTag());
  return target_.GetActor() != nullptr;
}

int32_t eFight::HitTimeFromNow() const {
  // An agility of zero or less counts as 0.5, which keeps the division valid. A hitDelay of 0.25
  // at agility 0.5 adds 0.25 / 0.5 * 1000 = 500 to the current time.
  const float agility = agility_ > 0.0f ? agility_ : 0.5f;
  return Now() + static_cast<int32_t>(variant_.hitDelay / agility * 1000.0f);
}

int32_t eFight::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  // Tested before the phase, so even phase 2 answers Failed when the target is finished.
  if (IsFinished()) {
    StopMove(*actor);
    return Failed;
  }
  if (phase == 2) {
    StopMove(*actor);
    return Done;
  }
  if (phase != 0 && phase != 1) return Failed;
  if (phase == 0) {
    SetFlag(FlagActive, true);
    // Nobody to fight with: the humans' melee rules are not there.
    if (!Actor::HumanCalls().chooseBlow.IsBound()) return Failed;
    if (std::fabs(searchRadius_) >= kStill && !ChooseTarget(*actor)) return Failed;
    if (target_.GetActor() == actor) return Failed;
    agility_ = Actor::HumanCalls().meleeAgility(actor);
    hitTime_ = 0;
    stage_ = StageClosing;
    SetChild(eBindTight::Create(target_.GetActor(), false, Actor::HumanCalls().meleeDistance(2)));
  }
  int32_t result = Done;
  if (eOrder* child = GetChild()) {
    result = child->Update();
    if (result != Running) SetChild({});
  }
  if (result == Running) {
    // Once the hit has landed, the rest of the animation plays out without the movement and kick
    // tests below.
    if (stage_ != StageStrike || hitTime_ == 0) return Running;
    eResource* chassis = actor->GetChassis();
    if (chassis && Actor::ChassisCalls().getMovementState(chassis) != 0) return Failed;
    static const eTag kick("kick");
    static const eTag animation("animation");
    const Actor::eFsm* fsm = actor->GetFsm();
    const Actor::Fsm::eNames none;
    const Actor::Fsm::eNames& tags = fsm ? fsm->GetCurrentStateTags() : none;
    if (Actor::Fsm::Holds(tags, kick)) return Failed;
    if (Actor::Fsm::Holds(tags, animation)) {
      if (Now() >= hitTime_) {
        hitTime_ = 0;
        Hit(*actor);
      }
    } else {
      // The delay counts from the last step before the blow's animation.
      hitTime_ = HitTimeFromNow();
    }
    return Running;
  }
  if (result == Failed) return Failed;
  switch (stage_) {
    case StageClosing:
      return StartApproach(*actor) ? Running : Failed;
    case StageApproach: {
      eActor* target = target_.GetActor();
      if (target && IsMoving(*target) && !ChooseBlow(*actor, true)) return Failed;
      stage_ = StageStrike;
      hitTime_ = HitTimeFromNow();
      SetChild(NewPlayAnimation(blow_.animation, agility_, 1));
      return Running;
    }
    case StageStrike:
      // A hit still pending when the animation ends lands now, so an animation shorter than the
      // delay does not lose its blow.
      if (hitTime_ != 0) {
        hitTime_ = 0;
        Hit(*actor);
      }
      StopMove(*actor);
      if (!target_.GetActor()) return Done;
      return StartApproach(*actor) ? Running : Failed;
    default:
      StopMove(*actor);
      return Done;
  }
}

// The stage, agility and hit time are not saved, because phase 0 sets them anew.
void eFight::Load(eSDLReader& reader) { target_.Load(reader); }

void eFight::Save(eSDLWriter& writer) const { target_.Save(writer); }

}  // namespace Order
