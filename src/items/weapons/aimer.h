// An aimer points a mounted weapon at its target. Once per weaponry update
// it bends the weapon's inverse-kinematics chain (the joints between the
// actor's body and the weapon's aim bone) towards the aim point, measures
// the remaining angle, waits the weapon's relaxation time once the error is
// within tolerance, and reports an aiming state that the weaponry turns
// into fire:
//
//   3 aimed and settled, 4 the same with the chain solver's flag (a joint's
//   limit holds the chain short of its goal); 5 still aiming (or waiting
//   for the state machine or the settle time), 6 the same with the solver's
//   flag; 7 the place must first rotate.
//
// It keeps the averaged motion of the aim bone over the last 500 ms (the
// carrier velocity of shots), holds a claim on the bone chain while its
// weapon aims (the fire-queue slot is the priority), and traces the line of
// fire. How the goal direction is solved differs by kind (aimer_kinds.h).
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/cache_prefetch.h"
#include "core/tag.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;
class eSkeleton;
class eTarget;

namespace Bone {
struct eIkTarget;
}

namespace Scene {
struct eTraceHit;
}

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

// What AngleBelow keeps of the last limit: the cosines beyond which the
// answer is plain without the arc cosine.
struct eAngleBounds {
  bool set = false;
  float limit = 0.0f;
  bool usable = false;
  double surelyBelow = 0.0;  // a cosine at least this is an angle below the limit
  double surelyNot = 0.0;    // a cosine at most this is not
};

// Whether std::acos(cosine) < limit, for a cosine within -1..1 or NaN, to
// the same answer: a cosine well away from the limit's decides alone (the
// bounds lie a ten-thousandth of a radian inside and outside the limit, far
// beyond the arc cosine's rounding); near it, or for a limit within that of
// 0 or of a half turn (or not a number), the arc cosine is taken.
bool AngleBelow(float cosine, float limit, eAngleBounds& bounds);
// The same, deciding inline when the bounds kept are the limit's and the
// cosine lies well away from it (the usual case, twice a quant for every
// aiming weapon); else as AngleBelow.
inline bool AngleBelowInline(float cosine, float limit, eAngleBounds& bounds) {
  if (bounds.set && bounds.usable && std::bit_cast<uint32_t>(bounds.limit) == std::bit_cast<uint32_t>(limit)) {
    if (cosine >= bounds.surelyBelow) return true;
    if (cosine <= bounds.surelyNot) return false;
  }
  return AngleBelow(cosine, limit, bounds);
}

// What a game saved in play keeps of an aimer, so that the loaded weapon
// aims on as it did: the state the weaponry read last, the settle time, the
// claim on the chain and the aim bone's motion history (the carrier
// velocity of shots), the times as ms before the save.
struct eAimerLive {
  struct eSample {
    int32_t age;
    Vec3 area;
  };
  int32_t state = 2;
  int32_t settleIn = 0;
  bool waiting = false;
  bool locked = false;
  Vec3 velocity;
  Vec3 lastPosition;
  Vec3 lastVelocity;
  std::vector<eSample> history;
};

class eAimer {
 public:
  enum eState : int32_t {
    StateAimed = 3,
    StateAimedFlag = 4,
    StateAiming = 5,
    StateAimingFlag = 6,
    StateRotate = 7,
  };
  // The horizontal distance below which bullet and flame weapons aim at the
  // point itself (4 metres).
  static constexpr float kCloseDistance = 80.0f;
  static constexpr int32_t kHistoryMs = 500;

  eAimer() = default;
  // A chain still claimed is released after a warning, so the next weapon
  // on the chain can aim.
  virtual ~eAimer();
  eAimer(const eAimer&) = delete;
  eAimer& operator=(const eAimer&) = delete;

  // --- What the kinds give ------------------------------------------------------------
  virtual float Speed() const { return -1.0f; }
  virtual float GravityFactor() const { return -1.0f; }
  virtual int32_t Update();
  // The offset to add to the aim point for a target moving at the velocity.
  virtual Vec3 Lead(const Vec3& aimPoint, const Vec3& velocity) const;
  virtual void SetupBones();
  virtual void Reset(int32_t how);
  virtual void Restart();
  virtual void OnItemSet() {}
  // The direction the chain must point in; false when only the fallback
  // was found.
  virtual bool SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                              const Vec3& start) = 0;
  virtual void SetWeapon(eWeapon* weapon) { weapon_ = weapon; }

  // --- Queries ------------------------------------------------------------------------
  eBone* GetAimBone() const { return aimBone_; }
  eBone* GetChainRoot() const { return chainRoot_; }
  eBone* GetLinkBone() const { return linkBone_; }
  Vec3 GetAimPosition() const;
  Vec3 GetAimAxis() const;
  Vec3 GetChainBase() const;
  bool IsRotationPending() const;
  bool IsLineOfFireBlocked(bool strict) const;
  // The averaged velocity of the aim bone (world units per ms).
  const Vec3& GetVelocity() const { return velocity_; }
  // One sample of the aim bone's motion (every quant of the weapon).
  void TrackMotion();
  // Asks for the lines of the history samples TrackMotion reads next (the
  // history's own block, apart from the aimer) without waiting for them.
  void PrefetchHistory() const {
    if (historyStart_ >= history_.size()) return;
    // As integers: the lines asked for may run past the block.
    const uintptr_t first = reinterpret_cast<uintptr_t>(history_.data() + historyStart_);
    for (uintptr_t line = 0; line < kHistoryLines; ++line) {
      Core::PrefetchLine(reinterpret_cast<const void*>(first + 64 * line));
    }
  }
  // Where those samples lie now (null without any), for a caller that asks
  // for their lines a quant ahead.
  const void* GetHistoryAhead() const {
    return historyStart_ < history_.size() ? history_.data() + historyStart_ : nullptr;
  }
  static constexpr uintptr_t kHistoryLines = 3;
  void LockChain(bool on);
  bool IsChainLocked() const { return locked_; }
  bool IsFollowMode() const { return follow_; }
  // A human's weapon held back (every quant, from the human's update): a
  // line of fire blocked for more than 0.2 s asks the state machine for
  // "hold-back" and puts the aimer in follow mode, where it aims a private
  // copy of the skeleton and the real chain follows the copy's joints; a
  // line free for more than 0.2 s asks for "stop-hold-back" and leaves it.
  void UpdateHoldBack();
  bool IsHoldingBack() const { return holdingBack_; }
  bool IsStoppingHoldBack() const { return stopping_; }
  // The private skeleton of follow mode, or null.
  eSkeleton* GetFollowSkeleton() const { return copy_.Get(); }
  // The live state as it stands, and put back (a chain claimed again with
  // the weapon's slot) after the bones are set up.
  eAimerLive GetLive() const;
  void SetLive(const eAimerLive& live);
  bool IsWaiting() const { return waiting_; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  eWeapon* GetWeapon() const { return weapon_; }
  // The last goal: the point (close mode) or the direction, and the number
  // of solving passes.
  const Vec3& GetLastGoal() const { return goal_; }
  bool WasCloseMode() const { return closeMode_; }
  int32_t GetLastIterations() const { return iterations_; }

  // Test results of a predicted shot.
  enum eShotResult : int32_t {
    ShotNoBone = 0,
    ShotOutOfReach = 1,
    ShotMisses = 2,
    ShotHits = 3,
    ShotFriendlyFire = 4,
    ShotBlocked = 5,
  };
  // Whether a shot fired now would hit the target: the chain is solved
  // without moving (1 when a limit holds it short), then the line of fire
  // and the shooter's predicted path decide (ClassifyShot); `hit` receives
  // the last hit of a path that ends on something else.
  int32_t TestShot(const eTarget& target, uint32_t flags, float* angle, Scene::eTraceHit* hit = nullptr);
  // TestShot's first question alone, for a caller that does not judge the
  // shot: whether the weapon has an aim bone and its chain, solved without
  // moving, comes within the aiming tolerance of the target (TestShot then
  // answers neither 0 nor 1). Neither the line of fire nor the path is
  // traced.
  bool CanReach(const eTarget& target);
  // The shot from the pose as it stands: 5 when the (loose) line of fire is
  // blocked; else by the predicted path: the first actor of a fighting side
  // friendly to the shooter gives 3 when it is the target and 4 (friendly
  // fire) otherwise; 3 when the target is hit or the path passes within 10
  // units of its aim point; 2 when nothing is hit; else 5.
  int32_t ClassifyShot(const eTarget& target, uint32_t flags, Scene::eTraceHit* hit = nullptr) const;
  // The time the aimer needs to aim at the point, in ms (aim_estimate.cpp):
  // 1e38 when it cannot aim there (TestShot answers no bone, or a joint's
  // limit holds the chain short of it); 0 when it is aimed (state 3 or 4)
  // at that very point; otherwise the angle between the aim bone's axis
  // and the direction to the point over the chain's turn speed (its
  // slowest revolute joint's, π rad/s without one).
  float EstimateAimTime(const Vec3& point);

 protected:
  // The solve of Update's steps 3 to 9: the chain solved towards the goal
  // and applied in the mode (1: a step, 0: at once, -1: not at all), the
  // solver's flag in `flag`; the cosine of the remaining error (the error
  // is its arc cosine). Only a step (Update) draws for the lead.
  // Under a chassis turn the point is first turned about the actor as if
  // the actor faced it.
  float SolveTowards(const eTarget& target, bool& flag, int32_t applyMode, bool chassisTurn = false);
  // The cosine (within -1..1) of the bone's error towards the goal as it
  // stands now: towards the point in close mode, else along the direction
  // goal's unit vector (eBone::IK_AimUnit of it).
  float CosineTowards(eBone* bone, const Vec3& unitGoal, const Vec3& point) const;
  // The same for the bone standing at that world transform.
  float CosineAt(const Mat34& world, const Vec3& unitGoal, const Vec3& point) const;
  // Whether an error of that cosine is within the tolerance.
  bool WithinTolerance(float cosine, float tolerance) { return AngleBelowInline(cosine, tolerance, toleranceBounds_); }
  // Follow mode on (a private copy of the skeleton is aimed) or off (the
  // copy goes and the "hold-back" request is withdrawn).
  void SetFollowMode(bool on);
  // The aim bone that aims: the copy's in follow mode.
  eBone* WorkingAimBone() const { return follow_ && followBone_ ? followBone_ : aimBone_; }

  eWeapon* weapon_ = nullptr;
  int32_t settleDeadline_ = 0;
  bool waiting_ = false;
  int32_t state_ = 2;
  eBone* aimBone_ = nullptr;
  eBone* linkBone_ = nullptr;
  eBone* chainRoot_ = nullptr;
  eBone* rotationBone_ = nullptr;
  // A sample keeps its time and its trapezoid with the sample before it
  // (the area under the velocity), which never changes while both are
  // kept; its span is the time since that sample. Only the last sample's
  // velocity is ever read again (for the next trapezoid): it is kept
  // beside the history, each sample a quarter of a cache line.
  struct eSample {
    int32_t time;
    Vec3 area;
  };
  // The lines PrefetchHistory asks for hold four samples each.
  static_assert(sizeof(eSample) * 4 == 64);
  std::vector<eSample> history_;
  // The samples before this one have left the history (see TrackMotion).
  size_t historyStart_ = 0;
  static constexpr size_t kHistoryDropped = 16;
  Vec3 velocity_;
  Vec3 lastPosition_;
  // The velocity of the history's last sample.
  Vec3 lastVelocity_;
  bool follow_ = false;
  bool holdingBack_ = false;
  bool stopping_ = false;
  bool armed_ = true;
  tRef<eSkeleton> copy_;
  eBone* followBone_ = nullptr;
  int32_t holdTimer_ = 0;
  eTag foresight_;
  bool locked_ = false;
  Vec3 goal_;
  bool closeMode_ = false;
  int32_t iterations_ = 0;
  eAngleBounds toleranceBounds_;
};

// The aimer of the weapon's kind: "weapon_bullet" and "weapon_flame" a
// bullet aimer, "weapon_throwing" a throwing aimer, "weapon_bombing" a bomb
// aimer; any other kind is the fatal error "Unknown aimer %s".
std::unique_ptr<eAimer> CreateAimer(eWeapon* weapon);

// The joint values of every joint below `from` onto the joints of the same
// names below `to`.
void CopyJointValues(eBone& from, eBone& to);

// The point turned about the actor's position in the horizontal plane by
// the angle (within a half turn) between the actor's forward direction and
// the direction to the point: where the point lies once the actor faces it.
Vec3 TurnAsIfFacing(const Vec3& point, const Vec3& position, const Vec3& forward);

// The launch speed at which a projectile leaving at the elevation (radians,
// towards the horizontal bearing of the offset) passes through the offset
// under the downward acceleration; writes the unit launch direction. -1
// when no speed does: the point lies on or above the straight line, the
// flight takes no time, the offset has no horizontal part, or there is no
// gravity.
float SpeedForElevation(Vec3& direction, const Vec3& offset, float elevation, float gravity);

}  // namespace Actor::Weapon
