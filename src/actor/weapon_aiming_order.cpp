/*
 * Brings an actor into a posture from which its current weapon can aim, by changing its cover
 * position or turning its body. Step hands the work to one child order at a time and chooses again
 * only after that child is gone. The cover test is shared with IsAimReady, so the order and the
 * readiness query agree on when a position is unsuitable. Outside phase 2 the order does not
 * finish by itself: with nothing to do it keeps running and gives back the driver places it
 * reserved.
 */
#include <cstdint>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cover_move_order.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/weapon_orders.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"

namespace Order {

namespace {

// The chassis' busy bits and its hand-driven bit; the motion word's moving
// bit.
constexpr uint32_t kAimingChassisBusy = 0xF;
constexpr uint32_t kAimingChassisManual = 0x10;
constexpr uint32_t kAimingMotionMoving = 0x10;
// A turn for the weapon is renewed after this long with an idle chassis.
constexpr int32_t kAimingTurnDelayMs = 200;

bool IsHumanActor(const eActor& actor) { return (actor.GetKind() & eEntity::KindHuman) != 0; }

// In a cover spot whose current position does not let the weapon aim at
// its target: the mask of the positions that would (0 when the current one
// does, or none would, or the actor is in no spot of type 1 or 2).
uint32_t BetterCoverPositions(const eActor& actor, const Actor::eWeapon& weapon) {
  const eResource* cover = actor.GetCover();
  if (!cover) return 0;
  Actor::eCoverCalls& calls = Actor::CoverCalls();
  const int32_t type = calls.spotType(cover);
  if (type != 1 && type != 2) return 0;
  const uint32_t mask = calls.aimPositions(cover, weapon.GetTarget().GetAimPoint());
  if (mask == 0) return 0;
  // One shared bit is enough: with mask 6, a current position with flags 2 already serves and
  // gives 0, while flags 1 returns 6.
  if ((calls.positionFlags(calls.positionKind(cover)) & mask) != 0) return 0;
  return mask;
}

}  // namespace

// Null when the actor, its weaponry or the current weapon is missing, so callers need a single
// check.
Actor::eWeapon* CurrentWeaponOf(const eActor* actor) {
  const Actor::eWeaponry* weaponry = actor ? actor->GetWeaponry() : nullptr;
  return weaponry ? weaponry->GetCurrentWeapon() : nullptr;
}

bool StateHoldsWeapon(const eActor& actor, const Actor::eWeapon& weapon) {
  (void)actor;
  (void)weapon;
  // The state machine's definitions do not list the weapons each state
  // holds yet: every state holds the current weapon.
  static const bool noted = (Core::NoteStandIn("state machine states list no weapons: every state holds one"), true);
  (void)noted;
  return true;
}

// Actors that are not human, or hold no weapon, count as ready, since cover positions do not hold
// them back.
bool IsAimReady(eActor& actor) {
  const Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  if (!IsHumanActor(actor) || !weapon) return true;
  if (BetterCoverPositions(actor, *weapon) != 0) return false;
  return StateHoldsWeapon(actor, *weapon);
}

// The list is emptied before the early return, so an actor without brain or sensor yields no old
// entries. Results come in stage order, 0 to 3, and point at the records themselves. Distance
// includes height, and a record exactly at the radius is left out.
void CollectTargetsNear(eActor& actor, const Vec3& point, float radius,
                        std::vector<const Actor::Sensor::eEntry*>& out) {
  out.clear();
  const Actor::eBrain* brain = actor.GetBrain();
  const eResource* sensor = actor.GetSensor();
  if (!brain || !sensor) return;
  const float limit = radius * radius;
  for (int32_t stage = 0; stage < 4; ++stage) {
    for (const Actor::Sensor::eEntry& record : Actor::SensorCalls().memory(sensor, stage)) {
      const float dx = record.point.x - point.x;
      const float dy = record.point.y - point.y;
      const float dz = record.point.z - point.z;
      if (dx * dx + dy * dy + dz * dz >= limit) continue;
      if (brain->IsTargetCandidate(record)) out.push_back(&record);
    }
  }
}

// --- eWeaponAiming ---------------------------------------------------------------------------

tRef<eWeaponAiming> eWeaponAiming::Create(bool mayRestoreCover) {
  tRef<eWeaponAiming> order(new eWeaponAiming(), kAdoptRef);
  order->mayRestoreCover_ = mayRestoreCover ? 1 : 0;
  return order;
}

// Does nothing unless places are reserved, so each exit of Step can call it. The mark is cleared
// even if the chassis has gone meanwhile.
void eWeaponAiming::ReleaseDrivers(eActor& actor) {
  if (!driversReserved_) return;
  if (eResource* chassis = actor.GetChassis()) {
    Actor::ChassisCalls().releaseDriverPlaces(chassis);
    Actor::ChassisCalls().setAimingWeapon(chassis, nullptr);
  }
  driversReserved_ = 0;
}

int32_t eWeaponAiming::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  const int32_t now = Core::GetQuantControl().GetTime();
  eResource* chassis = actor->GetChassis();
  Actor::eChassisCalls& chassisCalls = Actor::ChassisCalls();
  if (phase == 0) {
    driversReserved_ = 0;
    coverMoved_ = 0;
    lastTurn_ = 0;
    SetFlag(FlagActive, true);
  } else if (phase == 2) {
    ReleaseDrivers(*actor);
    eResource* cover = actor->GetCover();
    // The way back is taken only if the last cover move of this order went to a position with flag
    // bit 0, the creator allowed it and the actor is still in cover.
    if (coverMoved_ && mayRestoreCover_ && cover) {
      Actor::eCoverCalls& coverCalls = Actor::CoverCalls();
      const int32_t kind = coverCalls.findPosition(cover, 2);
      if (kind != 0) {
        // The state change needs a state machine; the position itself is requested either way.
        if (Actor::eFsm* fsm = actor->GetFsm()) {
          fsm->Request(Actor::eFsm::KindOneShot, eTag(coverCalls.positionState(kind)), 2, Actor::Fsm::kOwnerNone);
        }
        coverCalls.requestPositionKind(cover, kind);
      }
    }
    return Done;
  }

  Actor::eWeapon* weapon = CurrentWeaponOf(actor);
  if (GetChild()) {
    // Only the low four bits count: flag word 0x10 is idle, 0x11 is busy. An actor without a
    // chassis counts as idle.
    const bool idle = !chassis || (chassisCalls.flagWord(chassis) & kAimingChassisBusy) == 0;
    if (idle) {
      // A zero lastTurn_ marks a child that is a cover move, which must not be replaced by a turn.
      // A turn older than 200 ms is made anew from the weapon's present target, and the new child
      // is updated in the same call.
      if (lastTurn_ != 0 && now - lastTurn_ > kAimingTurnDelayMs && weapon) {
        SetChild(eRotate::Create(weapon->GetTarget(), 0.0f));
        lastTurn_ = now;
      }
      if (GetChild()->Update() == Running) return Running;
    }
    // Reached when the child has ended or the chassis became busy; the next call chooses afresh.
    SetChild({});
    return Running;
  }
  lastTurn_ = 0;
  const bool human = IsHumanActor(*actor);
  // Cleared before each new choice, so it is set again only if a turn is started below.
  if (human) Actor::HumanCalls().setTurningToAim(actor, false);
  if (!weapon) {
    ReleaseDrivers(*actor);
    return Running;
  }

  // Cover comes before turning. If no position is found for the mask, the chassis is tried
  // instead.
  if (const uint32_t mask = BetterCoverPositions(*actor, *weapon)) {
    Actor::eCoverCalls& coverCalls = Actor::CoverCalls();
    const int32_t kind = coverCalls.findPosition(actor->GetCover(), mask);
    if (kind != 0) {
      SetChild(eCoverMove::Create(kind));
      // Flags 5 set the mark and flags 6 clear it, so phase 2 judges by the latest move alone.
      coverMoved_ = (coverCalls.positionFlags(kind) & 1) != 0 ? 1 : 0;
      return Running;
    }
  }

  const Actor::Weapon::eAimer* aimer = weapon->GetAimer();
  if (chassis && aimer && aimer->GetState() == Actor::Weapon::eAimer::StateRotate &&
      (chassisCalls.motionWord(chassis) & kAimingMotionMoving) == 0) {
    const uint32_t flags = chassisCalls.flagWord(chassis);
    // Only both together forbid the turn: 0x10 or 0x03 lets it start, 0x13 does not.
    if ((flags & kAimingChassisManual) == 0 || (flags & kAimingChassisBusy) == 0) {
      // The reservation outlives a single turn, so successive turns do not reserve twice; it is
      // returned once no turn is wanted, the weapon is gone or the order ends.
      if (!driversReserved_) {
        chassisCalls.reserveDriverPlaces(chassis);
        chassisCalls.setAimingWeapon(chassis, weapon);
        driversReserved_ = 1;
      }
      SetChild(eRotate::Create(weapon->GetTarget(), 0.0f));
      if (human) Actor::HumanCalls().setTurningToAim(actor, true);
      lastTurn_ = now;
      return Running;
    }
  }
  ReleaseDrivers(*actor);
  return Running;
}

}  // namespace Order
