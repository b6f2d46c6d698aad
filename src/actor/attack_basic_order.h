// The attack step shared by the weapon shot and the attack (eAttackBasic):
// the actor gets its current weapon loaded, closes in until the target is
// within the weapon's reach, waits for its body to be ready to shoot and
// fires when the aimer can hit; when it cannot, a human looks for a firing
// position in a widening circle and any other actor waits and aims again.
// Every retry is bounded by a try counter (CountTry). "eAttackBasic" is
// registered, but by itself it does nothing (done at once); it saves
// nothing of its own.
//
// Also here: the complex order that moves to a firing position and then
// waits, aiming, until the weapon is ready (NewMoveAndWaitReady), and the
// weapon tests the attacks share.
//
// Quant step.
#pragma once

#include <cstdint>

#include "actor/services.h"
#include "core/tags.h"
#include "items/targets/target.h"
#include "math/vec3.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Actor {
class eWeapon;
}

namespace Order {

class eComplexOrder;

// World units in a metre, as the attacks measure search radii.
inline constexpr float kAttackWorldScale = 20.0f;

// Adds 1 to the counter; whether it is still at most the limit.
bool CountTry(int32_t limit, int32_t& counter);

// Moves to the firing position (into the cover spot with movement mode 4,
// or to the point with the position's movement type; otherwise only the
// movement type is set), then waits aiming at the target until the weapon
// is ready.
tRef<eComplexOrder> NewMoveAndWaitReady(eActor& actor, const Actor::eHumanCalls::eFiringPosition& position,
                                        const eTarget& target);

namespace Attack {
// The circle closed in on lies a little inside the weapon's range; the
// move into it has three retries.
inline constexpr float kCloseInFactor = 0.95f;
inline constexpr uint32_t kCloseInRetries = 3;

// Ammunition recovering, loading or with a step pending.
bool IsBusy(Actor::eWeapon& weapon);
// Its ammunition has an item and nothing is loaded (a weapon that names
// no ammunition never runs dry).
bool IsEmpty(Actor::eWeapon& weapon);
// The aimer's test of a shot at the target answers a hit.
bool CanHit(const Actor::eWeapon& weapon, const eTarget& target);
// The current burst has not ended.
bool IsFiring(const Actor::eWeapon& weapon);
// The stuff in the actor's right hand carries every tag.
bool HandCarries(const eActor& actor, const eTags& tags);
// The tag added to the actor's game entity tags, or removed.
void SetActorTag(eActor& actor, const eTag& tag, bool on);
// The game ms of `seconds` from now, as a deadline.
int32_t DeadlineInSeconds(float seconds);
}  // namespace Attack

class eAttackBasic : public eSingleOrder {
 public:
  enum eState : int32_t {
    StateStart = 0,
    StateTaking = 1,
    StateReloading = 2,
    StateMoving = 3,
    StateAttacking = 4,
    StateWaiting = 5,
    StateFired = 6,
  };
  // Try limits.
  static constexpr int32_t kMoveTries = 3;
  static constexpr int32_t kStuckTries = 20;

  const char* GetClassName() const override { return "eAttackBasic"; }

  // Called when the aimer can hit; the base does nothing.
  virtual void Fire(eActor& actor);

  int32_t GetState() const { return state_; }
  const eTarget& GetTarget() const { return target_; }
  int32_t GetWaitUntil() const { return waitUntil_; }
  int32_t GetExponent() const { return exponent_; }
  int32_t GetStuckTries() const { return stuckTries_; }
  int32_t GetMoveTries() const { return moveTries_; }
  bool IsReadyCheckPending() const { return readyCheck_ != 0; }

 protected:
  // The common attack step (0 running, 2 failed).
  int32_t Advance(eActor& actor);
  // Phase 0 of the callers.
  void Reset();
  // A child that ended is stopped and released.
  void UpdateChild();
  // Wait-until unset or not reached.
  bool IsWaiting() const;

  int32_t state_ = StateStart;
  eTarget target_;
  uint8_t readyCheck_ = 0;
  int32_t takeTries_ = 0;
  int32_t reloadTries_ = 0;
  int32_t moveTries_ = 0;
  int32_t stuckTries_ = 0;
  int32_t exponent_ = 0;
  int32_t waitUntil_ = 0;
  Vec3 lastPosition_;
};

}  // namespace Order
