/*
 * Takes an attack forward one action at a time: Advance runs its checks from the top on each call
 * and returns at the first that needs something done. That may be a reload, a child order, a shot
 * or a timed wait. Reset has to come first, and a caller then runs UpdateChild and IsWaiting
 * before going on to Advance. Progress between calls is kept in the try counters, readyCheck_,
 * exponent_ and waitUntil_.
 */
#include "actor/attack_basic_order.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/move_task.h"
#include "actor/move_to_cover_order.h"
#include "actor/weapon_orders.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/entity.h"
#include "geometry/bounding_area.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "math/vec2.h"
#include "order/complex_order.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_attackBasic("eAttackBasic", &Create<eAttackBasic>);

// The position search widens by this factor a failed aim, up to the cap.
constexpr float kAttackSearchGrowth = 1.4f;
constexpr float kAttackSearchCap = 12.0f;
// Two positions closer than this in every coordinate are the same spot.
constexpr float kSameAttackSpot = 0.00001f;

float AttackDistanceSquared(const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz;
}

bool SameAttackSpot(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= kSameAttackSpot && std::fabs(a.y - b.y) <= kSameAttackSpot && std::fabs(a.z - b.z) <= kSameAttackSpot;
}

}  // namespace

// Counting comes before the test: with a limit of 3, three calls answer true and the fourth false.
// The counter stays raised until a caller zeroes it.
bool CountTry(int32_t limit, int32_t& counter) { return ++counter <= limit; }

// The chassis settings take effect while the order is being built, not when it runs. The wait is
// pushed last so that it follows the move.
tRef<eComplexOrder> NewMoveAndWaitReady(eActor& actor, const Actor::eHumanCalls::eFiringPosition& position,
                                        const eTarget& target) {
  tRef<eComplexOrder> order(new eComplexOrder(), kAdoptRef);
  eResource* chassis = actor.GetChassis();
  using ePosition = Actor::eHumanCalls::eFiringPosition;
  if (position.kind == ePosition::CoverSpot) {
    if (chassis) Actor::ChassisCalls().setMovementMode(chassis, 4);
    order->Push(eMoveToCover::Create(position.spot), 0);
  } else {
    if (chassis) Actor::ChassisCalls().setMovementType(chassis, position.movementType);
    if (position.kind == ePosition::Point) {
      order->Push(eMoveTask::CreateToPoint(Vec2(position.point.x, position.point.y)), 0);
    }
  }
  order->Push(eWeaponWaitReady::Create(target), 0);
  return order;
}

namespace Attack {

bool IsBusy(Actor::eWeapon& weapon) { return !weapon.IsAmmoIdle(); }

bool IsEmpty(Actor::eWeapon& weapon) {
  Actor::Weapon::eAmmo& ammo = weapon.GetAmmo();
  return &ammo != &Actor::Weapon::eAmmo::SharedEmpty() && ammo.GetLoadedCount() == 0;
}

bool CanHit(const Actor::eWeapon& weapon, const eTarget& target) {
  Actor::Weapon::eAimer* aimer = weapon.GetAimer();
  return aimer && target.GetKind() != eTarget::kNone &&
         aimer->TestShot(target, 0, nullptr) == Actor::Weapon::eAimer::ShotHits;
}

bool IsFiring(const Actor::eWeapon& weapon) {
  return weapon.IsAiming() && !weapon.Has(Actor::eWeapon::BurstDone);
}

bool HandCarries(const eActor& actor, const eTags& tags) {
  const eStuff* held = Inventory::GetRightHandStuff(&actor);
  return held && held->GetAllTags().ContainsAll(tags);
}

void SetActorTag(eActor& actor, const eTag& tag, bool on) {
  eTags tags = actor.GetTags();
  if (on) {
    if (tags.Contains(tag)) return;
    tags.Add(tag);
  } else {
    if (!tags.Contains(tag)) return;
    eTags one;
    one.Add(tag);
    tags.RemoveAll(one);
  }
  actor.SetTags(tags);
}

int32_t DeadlineInSeconds(float seconds) { return Core::DeadlineAfter(Core::SecondsToMs(seconds)); }

}  // namespace Attack

void eAttackBasic::Fire(eActor&) {}

void eAttackBasic::Reset() {
  state_ = StateStart;
  takeTries_ = 0;
  reloadTries_ = 0;
  moveTries_ = 0;
  stuckTries_ = 0;
  exponent_ = 0;
  readyCheck_ = 1;
  lastPosition_ = Vec3();
  // IsWaiting reads 0 as still waiting, so a deadline of now is needed before Advance can be
  // reached.
  waitUntil_ = Core::DeadlineAfter(0);
}

void eAttackBasic::UpdateChild() {
  if (eOrder* child = GetChild()) {
    if (child->Update() != Running) SetChild({});
  }
}

bool eAttackBasic::IsWaiting() const {
  return waitUntil_ == 0 || Core::GetQuantControl().GetTime() - waitUntil_ < 0;
}

int32_t eAttackBasic::Advance(eActor& actor) {
  Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  if (!weapon) return Failed;
  // Busy is tested before empty: a weapon still loading may hold no rounds yet and would be
  // charged a second reload try.
  if (Attack::IsBusy(*weapon)) return Running;
  if (Attack::IsEmpty(*weapon)) {
    if (!CountTry(1, reloadTries_)) return Failed;
    state_ = StateReloading;
    weapon->GetAmmo().Reload();
    return Running;
  }

  const Vec3& aim = target_.GetPosition();
  const float range = weapon->GetRange();
  const float reach = weapon->GetReach(target_.GetActor());
  if (AttackDistanceSquared(actor.GetPosition(), aim) >= reach * reach) {
    if (!CountTry(kMoveTries, moveTries_)) return Failed;
    state_ = StateMoving;
    // The circle is smaller than the range so that arriving leaves some margin: a range of 400
    // gives a radius of 380.
    tRef<eMoveTask> move = eMoveTask::CreateToArea(eBoundingCircle2(Vec2(aim.x, aim.y), Attack::kCloseInFactor * range));
    move->SetRetries(Attack::kCloseInRetries);
    SetChild(move);
    return Running;
  }

  // Cleared before the test, so the wait for readiness is made at most once until a new firing
  // position sets it again.
  if (readyCheck_) {
    readyCheck_ = 0;
    if (!IsAimReady(actor)) {
      SetChild(eWeaponWaitReady::Create(target_));
      return Running;
    }
  }

  moveTries_ = 0;
  state_ = StateAttacking;
  if (Attack::CanHit(*weapon, target_)) {
    state_ = StateFired;
    Fire(actor);
    return Running;
  }

  const Vec3 here = actor.GetPosition();
  // Failed aims count here when the actor has not moved since the last one; the 21st such aim
  // gives up.
  if (SameAttackSpot(here, lastPosition_) && !CountTry(kStuckTries, stuckTries_)) return Failed;
  lastPosition_ = here;

  if ((actor.GetKind() & eEntity::KindHuman) != 0) {
    ++exponent_;
    // The factor runs 1.4, 1.96, 2.74 and so on; the eighth step would be 14.76, so it is cut to
    // 12 and the widening starts over. In world units the radius goes from 28 up to 240.
    float factor = std::pow(kAttackSearchGrowth, static_cast<float>(exponent_));
    if (factor > kAttackSearchCap) {
      factor = kAttackSearchCap;
      exponent_ = 0;
    }
    const Actor::eHumanCalls::eFiringPosition found =
        Actor::HumanCalls().attackLocator(&actor, target_, kAttackWorldScale * factor);
    if (found.kind != Actor::eHumanCalls::eFiringPosition::None) {
      exponent_ = 0;
      state_ = StateMoving;
      readyCheck_ = 1;
      SetChild(NewMoveAndWaitReady(actor, found, target_));
      return Running;
    }
    waitUntil_ = Attack::DeadlineInSeconds(0.1f + 0.2f * Core::RandomUnit());
    state_ = StateWaiting;
    // With StateWaiting set, eAttack::Step lets Advance run while this walk goes on, so the actor
    // aims again on its way. A walk already under way is kept, not restarted.
    if (!GetChild()) SetChild(eMoveTask::CreateToPoint(Vec2(aim.x, aim.y)));
    return Running;
  }
  waitUntil_ = Attack::DeadlineInSeconds(0.2f + 0.3f * Core::RandomUnit());
  return Running;
}

}  // namespace Order
