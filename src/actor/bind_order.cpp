/*
 * Drives an actor to a spot at a target as a small state machine run by Step. Phase 0 sets up the
 * radius and forgets earlier plans, then Plan picks one child order: a walk into the circle, a
 * turn, an unblock move or the kind's own approach. Later steps update that child and call Plan
 * again when it ends or when positions have changed enough. Plan remembers where the actor stood,
 * so a second walk planned from the same place fails instead of repeating for ever.
 */
#include "actor/bind_order.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/pather_unit.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_area.h"
#include "items/targets/target.h"

namespace Order {

namespace {

// Positions closer than this in x and y are the same place.
constexpr float kSamePlace = 0.00001f;
// The pather unit of a blocked test: bits 1 and 3 added.
constexpr uint32_t kBlockedTestFlags = 0x2 | 0x8;

}  // namespace

Vec2 eBind::ActorPosition() const {
  const eActor* actor = GetActor();
  if (!actor) return Vec2();
  const Vec3 at = actor->GetChassisPosition();
  return Vec2(at.x, at.y);
}

Vec2 eBind::TargetPosition() const {
  const Vec3& at = target_.GetPosition();
  return Vec2(at.x, at.y);
}

bool eBind::IsActorWithin(size_t candidate, float d) const {
  if (candidate >= candidates_.size()) return false;
  const Vec2 at = ActorPosition();
  const float dx = at.x - candidates_[candidate].x;
  const float dy = at.y - candidates_[candidate].y;
  return std::sqrt(dx * dx + dy * dy) < d;
}

bool eBind::IsTargetLost() const {
  const eGameEntity* entity = target_.GetEntity();
  return !entity || entity->HasState(eEntity::StateHidden);
}

bool eBind::SameAsLastPlan(const Vec2& at) const {
  return std::fabs(at.x - lastActor_.x) <= kSamePlace && std::fabs(at.y - lastActor_.y) <= kSamePlace;
}

bool eBind::HasTargetMoved() const {
  if (phase_ != PhaseClosingIn && phase_ != PhaseFinalApproach) return false;
  const Vec2 now = TargetPosition();
  const Vec2 actor = ActorPosition();
  const float mx = now.x - lastTarget_.x;
  const float my = now.y - lastTarget_.y;
  const float moved = mx * mx + my * my;
  const float ax = now.x - actor.x;
  const float ay = now.y - actor.y;
  // The thresholds are compared with the squared distance as they stand.
  const float threshold = phase_ == PhaseClosingIn ? radius_ : 32.0f;
  // Both tests must hold. In the final approach a target that moved 10 units gives 100 > 32, but
  // with the actor 20 units away 100 is below 0.5 x 400, so the plan stays; at 14 units 0.5 x 196
  // = 98 and it is made again.
  return moved > threshold && moved > 0.5f * (ax * ax + ay * ay);
}

tRef<eOrder> eBind::TurnTowards(const Vec3& point) const {
  const eActor* actor = GetActor();
  if (!actor) return {};
  const Mat34& world = actor->GetWorldMatrix();
  const Vec3 at = actor->GetChassisPosition();
  Vec2 forward(world.R0.x, world.R0.y);
  const float forwardLength = std::sqrt(forward.LengthSquared());
  if (forwardLength > 0.0f) forward = Vec2(forward.x / forwardLength, forward.y / forwardLength);
  Vec2 towards(point.x - at.x, point.y - at.y);
  const float squared = towards.LengthSquared();
  // Guards the division below: a point practically under the actor gives no direction to turn to.
  if (squared <= kSamePlace) return {};
  const float length = std::sqrt(squared);
  towards = Vec2(towards.x / length, towards.y / length);
  // 0.9 is the cosine of about 26 degrees, so smaller errors in heading need no turn.
  if (forward.x * towards.x + forward.y * towards.y >= 0.9f) return {};
  eOperationTarget target;
  target.SetPoint(point);
  return eRotate::Create(target, 0.0f);
}

tRef<eOrder> eBind::MakeTurn(size_t candidate) {
  (void)candidate;
  return TurnTowards(target_.GetPosition());
}

bool eBind::Query(eOrderQuery& query) {
  if (query.kind != QueryKindBind) return eSingleOrder::Query(query);
  // The pointer is to the member itself: it is valid only while this order lives, and the next
  // BuildCandidates changes the list behind it.
  query.words[0] = reinterpret_cast<intptr_t>(&candidates_);
  return true;
}

void eBind::Load(eSDLReader& reader) { target_.ReadSDL(reader); }

void eBind::Save(eSDLWriter& writer) const { target_.WriteSDL(writer); }

int32_t eBind::Step(int32_t phase) {
  if (phase == 2) {
    Release();
    return Done;
  }
  if (phase == 0) {
    PrepareRadius();
    if (IsTargetLost()) return Failed;
    SetFlag(FlagActive, true);
    chosen_ = 0;
    blockedTries_ = 0;
    // Added once per start, on top of what PrepareRadius assigned; a PrepareRadius that added to
    // the old value would make R grow with each restart.
    radius_ += kRadiusMargin;
    phase_ = PhaseNotPlanned;
    // No real position matches this, so the first plan cannot count as one without progress.
    lastActor_ = Vec2(kUnset, kUnset);
    return Plan();
  }
  if (phase != 1 || IsTargetLost()) return Failed;
  if (phase_ == PhaseClosingIn) {
    const Vec2 at = ActorPosition();
    const Vec2 goal = TargetPosition();
    const float dx = at.x - goal.x;
    const float dy = at.y - goal.y;
    // Plans as soon as the circle is entered, even though the move task is still running; Plan
    // drops it.
    if (std::sqrt(dx * dx + dy * dy) < radius_) return Plan();
  }
  eOrder* child = GetChild();
  if (!child) return Plan();
  if (child->Update() != Running) return Plan();
  return HasTargetMoved() ? Plan() : Running;
}

int32_t eBind::Plan() {
  SetChild({});
  eActor* actor = GetActor();
  if (!actor) return Failed;
  const Vec2 at = ActorPosition();
  const Vec2 goal = TargetPosition();
  const float dx = at.x - goal.x;
  const float dy = at.y - goal.y;
  if (std::sqrt(dx * dx + dy * dy) >= radius_) {
    // The last walk ended without moving the actor, so another one would do the same.
    if (SameAsLastPlan(at)) return Failed;
    lastActor_ = at;
    lastTarget_ = goal;
    SetChild(eMoveTask::CreateToArea(eBoundingCircle2(goal, radius_)));
    phase_ = PhaseClosingIn;
    return Running;
  }
  BuildCandidates();
  if (candidates_.empty()) return Failed;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (!IsCandidateReached(i)) continue;
    // After the turn the next plan comes back here, and a null turn then ends the order. chosen_
    // is set only at that point.
    if (tRef<eOrder> turn = MakeTurn(i)) {
      SetChild(std::move(turn));
      phase_ = PhaseAtCandidate;
      return Running;
    }
    chosen_ = static_cast<int32_t>(i);
    return Done;
  }
  const Actor::ePatherUnit unit = Actor::PathfindingCalls().makeUnit(*actor, kBlockedTestFlags);
  if (Actor::PathfindingCalls().isBlocked(unit, at)) {
    phase_ = PhaseBlocked;
    if (blockedTries_ > kMaxBlockedTries || actor->IsLinkedActor()) return Failed;
    const int32_t tries = blockedTries_++;
    // Without an escape move there is no child, so the next step plans again and uses up another
    // try.
    if (tRef<eOrder> escape = NewUnblockMove(unit, tries)) SetChild(std::move(escape));
    return Running;
  }
  // Only blocked plans in a row count towards the limit.
  blockedTries_ = 0;
  if (SameAsLastPlan(at)) return Failed;
  lastActor_ = at;
  lastTarget_ = goal;
  tRef<eOrder> approach = MakeApproach();
  if (!approach) return Failed;
  SetChild(std::move(approach));
  phase_ = PhaseFinalApproach;
  return Running;
}

}  // namespace Order
