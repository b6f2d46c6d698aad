/*
 * Brings an actor onto one of the target's bones whose names begin with boneName_ and turns him
 * along it. BuildCandidates fills candidates_ and bones_ in step, so one index names both a spot
 * and its bone. MakeApproach picks the cheapest route over the spots, and MakeTurn reads the
 * bone's axis at the index it is given. PrepareRadius has to run before MakeTurn, which uses
 * radius_ as the distance of the point to face.
 */
#include "actor/bind_bone.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/bind_tight.h"
#include "actor/move_order.h"
#include "actor/path_task.h"
#include "actor/rotate_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/targets/target.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_bindBone(eBindBone::kClassName, &Create<eBindBone>);

constexpr float kMaxCost = 100000.0f;

// The name of the bones an actor examines something at.
const std::string& ExamineBoneName() {
  static const std::string name("examine");
  return name;
}

Vec2 PlaneAxis(const Vec3& axis) {
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
  return length > 0.0f ? Vec2(axis.x / length, axis.y / length) : Vec2();
}

}  // namespace

tRef<eOrder> eBindBone::Create(eGameEntity* target, const std::string& boneName) {
  tRef<eBindBone> order(new eBindBone(), kAdoptRef);
  order->target_.SetEntity(target, eTag());
  order->boneName_ = boneName;
  return order;
}

tRef<eOrder> CreateExamineBind(eGameEntity* target) {
  eSkeleton* skeleton = target ? target->GetSkeleton() : nullptr;
  if (skeleton && skeleton->FindByPrefix(ExamineBoneName())) return eBindBone::Create(target, ExamineBoneName());
  return eBindTight::Create(target, false, 0.0f);
}

// Three times the sum of both radii, a missing one counting as 0: radii 40 and 10 give 150.
void eBindBone::PrepareRadius() {
  const eActor* actor = GetActor();
  const eGameEntity* entity = TargetEntity();
  radius_ = 3.0f * ((entity ? entity->GetRadius() : 0.0f) + (actor ? actor->GetRadius() : 0.0f));
}

void eBindBone::BuildCandidates() {
  // Both lists are emptied before the skeleton is looked up, so a target without one leaves no
  // stale bone pointers.
  candidates_.clear();
  bones_.clear();
  eGameEntity* entity = TargetEntity();
  eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
  if (!skeleton) return;
  skeleton->CollectByPrefix(boneName_, bones_);
  for (eBone* bone : bones_) {
    const Vec3& at = bone->GetWorldMatrix().T;
    candidates_.emplace_back(at.x, at.y);
  }
}

tRef<eOrder> eBindBone::MakeApproach() {
  eActor* actor = GetActor();
  if (!actor) return {};
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  const Vec3 from = actor->GetChassisPosition();
  Actor::eRoute best;
  bool any = false;
  for (const Vec2& candidate : candidates_) {
    Actor::eRoute route;
    if (!pather.findPath(unit, Actor::ePathTask::ToPoint(candidate, Actor::ePathTask::ExactPoint), from, route)) {
      continue;
    }
    // The strict test keeps the earlier bone on equal cost: of 300, 120 and 120 the second is
    // taken.
    if (route.cost < kMaxCost && (!any || route.cost < best.cost)) {
      best = route;
      any = true;
    }
  }
  return any ? tRef<eOrder>(eMove::Create(best, 0)) : tRef<eOrder>();
}

tRef<eOrder> eBindBone::MakeTurn(size_t candidate) {
  const eActor* actor = GetActor();
  if (!actor || candidate >= bones_.size()) return {};
  const Vec2 target = TargetPosition();
  const Vec2& spot = candidates_[candidate];
  const float dx = spot.x - target.x;
  const float dy = spot.y - target.y;
  if (dx * dx + dy * dy <= 1e-10f) return {};
  const Vec2 forward = PlaneAxis(actor->GetWorldMatrix().R0);
  const Vec2 along = PlaneAxis(bones_[candidate]->GetWorldMatrix().R0);
  // Both are unit vectors in the plane, so the product is the cosine of the angle between them;
  // 0.9 accepts about 26 degrees to either side.
  if (forward.x * along.x + forward.y * along.y >= 0.9f) return {};
  const Vec3 at = actor->GetChassisPosition();
  eOperationTarget towards;
  // The point is laid off from the actor, not from the bone, so he ends up parallel to the axis
  // even when standing slightly off the spot.
  towards.SetPoint(Vec3(at.x + radius_ * along.x, at.y + radius_ * along.y, at.z));
  return eRotate::Create(towards, 0.0f);
}

void eBindBone::Load(eSDLReader& reader) {
  eBind::Load(reader);
  boneName_ = reader.GetString();
}

void eBindBone::Save(eSDLWriter& writer) const {
  eBind::Save(writer);
  writer.WriteString(boneName_);
}

}  // namespace Order
