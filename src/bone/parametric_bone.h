// Joints: bones that code moves by one value. A prismatic bone slides along
// its local z axis by its value (world units), a revolute bone turns about it
// by its value (radians), a socket bone points its local z axis along its
// value (a unit direction), and a planar socket bone is a socket whose
// solver keeps the aim in a vertical plane. The joint's motion is the bone's
// own transform: it applies to the local transform before the parent's world
// transform, so a joint moves its whole subtree.
//
// Joints move toward a target at their speed, one quant at a time, within
// their limits. Inverse kinematics works on chains: from an effector bone up
// through its parents to the first bone flagged as terminator (inclusive).
// Every user follows the same protocol each quant (ik_chain.cpp):
//
//   effector->IK_SaveChain();                       the pose as it is
//   effector->IK_SolveChain(target, owner, 0);      each joint's solution
//   effector->IK_RestoreChain();                    the pose back, solutions kept
//   effector->IK_ChainApply(1);                     every joint steps toward its own
//   done = effector->IK_AimError(target) < limit;
//
// A joint's IK mode (0..3) locks it progressively: a solve at level L moves
// only joints whose mode is at most L, and the chain apply moves only mode 0.
// Users claim a chain with a priority (lower wins, an equal one takes over);
// a solve on behalf of an owner leaves joints that another owner holds.
//
//   {Bone revolute "turret" {Speed2 45} {Limits -30 30}}    degrees per second, degrees
//   {Bone socket "head" {Limits 45}}                       the cone's half angle
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "bone/bone.h"
#include "math/vec3.h"

namespace Bone {

// What a chain aims at.
struct eIkTarget {
  static constexpr int32_t Direction = 0;  // a direction in world space
  static constexpr int32_t Point = 1;      // a point the effector reaches
  static constexpr int32_t AimPoint = 2;   // a point on the effector's aiming line (its x axis)

  Vec3 vector;
  int32_t kind = Direction;
};

}  // namespace Bone

class eParametricBone : public eBone {
 public:
  static constexpr uint32_t kUnclaimed = 0xFFFFFFFF;

  // The parametric flag set.
  eParametricBone();

  // "Speed" and "Speed2", then the bone's keys.
  void Read(int32_t phase, eSDLReader& reader) override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The children first, then this joint back to rest.
  void Propagate(bool immediately) override;
  // The name, and under v_bonesIk the mode and the joint's figures.
  std::string GetName() const override;

  // --- The joint's operations ---------------------------------------------------------
  // The speed in data units (metres or degrees per second); raw here.
  virtual float GetSpeed() const { return speed_; }
  virtual void SetSpeed(float speed) { speed_ = speed; }
  // Milliseconds from the value to the saved value (within the limits).
  virtual int32_t GetReturnTime() const = 0;
  // Milliseconds from the value to the target; 0 when they are equal.
  virtual int32_t GetRemainingTime() const = 0;
  // The target becomes the value: the joint halts.
  virtual void Stop() = 0;
  // The value kept (once until Restore).
  virtual void Save() = 0;
  // The kept value back.
  virtual void Restore() = 0;
  // The value marked (apart from the saved one); whether it stands there
  // again, to the bit.
  virtual void MarkPose() = 0;
  virtual bool AtMarkedPose() const = 0;
  // Save, MarkPose when asked, and Restore in a row, in one call: a chain
  // solved aside does all three for each of its joints once it is done.
  virtual void SaveMarkRestore(bool mark) = 0;
  // Toward the rest value (0, or straight along z) within the limits.
  virtual void ReturnToRest(bool immediately) = 0;
  // Toward the last solution, when one is pending; then none is.
  virtual void ApplySolution(bool immediately) = 0;
  // The joint's solution for the effector frame (in this joint's moving
  // frame) and the target; true when the value was there already.
  virtual bool Solve(const Mat34& effector, const Bone::eIkTarget& target) = 0;
  // The solve once more on the frames and target of the last one, when the
  // caller knows that nothing but this joint's value changed since (the
  // next pass of a chain in which only this joint solves): false when the
  // joint cannot repeat it without solving afresh, which the caller then
  // does; else `converged` as Solve would answer.
  virtual bool SolveAgain(const Bone::eIkTarget& target, bool& converged) = 0;
  // The passes of a chain in which only this joint solves (Solve, then
  // SolveAgain or Solve again), without taking the value: the joint keeps
  // the solution (for ApplySolution) and marks as its pose the value the
  // passes would have given it, while its value stays and its subtree is
  // not invalidated; `own` receives the local transform with the joint's
  // motion at that value. The answer is the last pass's.
  virtual bool SolveAside(const Mat34& effector, const Bone::eIkTarget& target, int passes, Mat34& own) = 0;
  // Text of the joint's figures for the diagnostics.
  virtual std::string DescribeJoint() const { return std::string(); }

  // --- Mode and claims ----------------------------------------------------------------
  int GetIkMode() const { return (GetFlags() & FlagIkMode) >> 5; }
  // Mode 0 follows IK; a non-zero mode also stops the joint where it is.
  void SetIkMode(int mode);
  uint32_t GetClaimPriority() const { return claimPriority_; }
  const void* GetClaimOwner() const { return claimOwner_; }
  void SetClaim(const void* owner, uint32_t priority) {
    claimOwner_ = owner;
    claimPriority_ = priority;
  }
  // Every joint of the subtree unclaimed.
  static void ReleaseClaims(eBone& subtree);

  // Depth first below the bone: the first view named as the search asks,
  // of the kind (any when negative); its flag word is handed out.
  static bool FindPart(eBone* bone, const eTag& name, int kind, uint32_t*& flags);

  // The speed read: raw units per millisecond.
  float GetRawSpeed() const { return speed_; }

 private:
  uint32_t claimPriority_ = kUnclaimed;
  float speed_ = 0.00001f;
  const void* claimOwner_ = nullptr;
};

// The range of a scalar joint.
struct eRangeLimits {
  float lower = -1e38f;
  float upper = 1e38f;
};

// The direction of a socket joint's z axis.
using eSocketValue = Vec3;

// A joint's value with its saved value, solution and target, and its
// limits. The value type is a float for the scalar joints, a direction for
// the sockets.
template <class Value, class Limits>
class eTemplateIkBone : public eParametricBone {
 public:
  int32_t GetReturnTime() const override;
  int32_t GetRemainingTime() const override;
  void Stop() override { target_ = value_; }
  void Save() final;
  void Restore() final;
  void MarkPose() final {
    marked_ = value_;
    poseMarked_ = true;
  }
  void SaveMarkRestore(bool mark) final;
  bool AtMarkedPose() const override {
    return poseMarked_ && std::memcmp(&marked_, &value_, sizeof(Value)) == 0;
  }
  // Normalised, the value becomes the joint's; the subtree goes stale only
  // when it changed.
  void SetValueAndInvalidate(const Value& value);
  void ReturnToRest(bool immediately) override;
  void ApplySolution(bool immediately) override;
  bool Solve(const Mat34& effector, const Bone::eIkTarget& target) override;
  bool SolveAgain(const Bone::eIkTarget& target, bool& converged) override;
  bool SolveAside(const Mat34& effector, const Bone::eIkTarget& target, int passes, Mat34& own) override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // In data units (metres or degrees).
  virtual Limits GetLimits() const = 0;
  virtual void SetLimits(const Limits& limits) = 0;
  // Within the limits (the revolute joint also picks the turn).
  virtual void Clamp(Value& value) const = 0;
  // The revolute joint's angle into -pi..pi; nothing for the others. A
  // kind that overrides it leaves a scalar value within -pi..pi as it is
  // (the steps skip the call for such a value).
  virtual void Normalize(Value& value) const { (void)value; }
  // The kind's analytic solution, with the inverse of the joint's base
  // frame, the effector frame and the target. For a direction target it
  // reads nothing of the inverse but its rotation rows.
  virtual void SolveJoint(Value& result, const Mat34& inverseBase, const Mat34& effector,
                          const Bone::eIkTarget& target) const = 0;
  // A step of the quant toward the target (which is clamped first).
  virtual void MoveTowards(const Value& target) = 0;
  // The joint's motion at the value, applied to a copy of the local
  // transform (ApplyOwnTransform at the joint's own value).
  virtual void ApplyValueTransform(const Value& value, Mat34& local) const = 0;
  // The same at the marked value, for a solve aside that just marked the
  // pose it solved to: a kind may keep what it computed for the next own
  // transform at that value (motionKept_).
  virtual void ApplyMarkedTransform(Mat34& local) const { ApplyValueTransform(marked_, local); }
  // Whether the kind's SolveJoint for this target reads nothing but the base
  // frame, the effector frame and the target (not the joint's value): a
  // solve repeating those then keeps its last solution.
  virtual bool SolvesFromFramesOnly(const Bone::eIkTarget& target) const {
    (void)target;
    return false;
  }
  // Whether clamping the solution once more, from where the joint stands
  // after taking the last clamp's result, gives that result again to the
  // bit: the passes of a joint solving aside then skip the clamp. A kind
  // that does not say so is clamped again.
  virtual bool ClampsAsBefore() const { return false; }

  const Value& GetValue() const { return value_; }
  // Stores the value and invalidates the subtree.
  void SetValue(const Value& value) {
    Invalidate();
    value_ = value;
  }
  const Value& GetTarget() const { return target_; }
  const Value& GetSolution() const { return clamped_; }

 protected:
  Value value_ = Rest();
  Limits limits_{};
  Value saved_ = Rest();
  Value marked_ = Rest();
  // The flags lie together, beside the value, which every world update
  // reads.
  bool poseMarked_ = false;
  // A kind keeps its motion at the marked value of a solve aside
  // (ApplyMarkedTransform) for the next own transform.
  mutable bool motionKept_ = false;
  // Whether the inverse of the base frame below is kept, and whether the
  // parent only moved along since it was computed, and no solve read its
  // translation row yet: that row lags behind.
  bool baseKept_ = false;
  bool inverseMoved_ = false;
  // Whether the solution is kept (what it was solved from below).
  bool solutionKept_ = false;
  // While the joint solves aside, its value changes without invalidating.
  bool aside_ = false;
  Value solution_ = Rest();
  Value clamped_ = Rest();
  Value target_ = Rest();
  // The inverse of the base frame of the last solve, and what it was made
  // of: a chain solved twice in a quant inverts it once.
  Mat34 baseLocal_{};
  Mat34 baseParent_{};
  Mat34 inverseBase_{};
  // What the kept solution was solved from (with the kept base frame).
  Mat34 solvedEffector_{};
  Bone::eIkTarget solvedTarget_{};

  static Value Rest();

 private:
  // The kept solution clamped from where the joint now stands and taken;
  // whether the joint stood there already.
  bool SolveOnceMore();
  // The inverse's translation row brought up to the kept parent.
  void FollowParent();
};

template <>
inline float eTemplateIkBone<float, eRangeLimits>::Rest() {
  return 0.0f;
}
template <>
inline eSocketValue eTemplateIkBone<eSocketValue, float>::Rest() {
  return Vec3::UnitZ;
}
extern template class eTemplateIkBone<float, eRangeLimits>;
extern template class eTemplateIkBone<eSocketValue, float>;

// The joints of one scalar value.
class eSingleParameterIkBone : public eTemplateIkBone<float, eRangeLimits> {
 public:
  // "Limits": two numbers (either order), or none to lift them; then the
  // joints' keys.
  void Read(int32_t phase, eSDLReader& reader) override;
  void MoveTowards(const float& target) override;
  // A value other than 0 is kept; restoring one stops the joint there.
  void StoreState(eBoneState& state, const eBone* definitionRoot) const override;
  void RestoreState(const eBoneState& state, bool withAnimations) override;
};

class ePrizmaticBone : public eSingleParameterIkBone {
 public:
  // 0.25 m/s.
  ePrizmaticBone();
  tRef<eResource> New() const override;
  // translation += value x the z row.
  void ApplyOwnTransform(Mat34& local) const override { ePrizmaticBone::ApplyValueTransform(GetValue(), local); }
  void ApplyValueTransform(const float& value, Mat34& local) const override;
  float GetSpeed() const override;
  void SetSpeed(float speed) override;
  eRangeLimits GetLimits() const override;
  void SetLimits(const eRangeLimits& limits) override;
  void Clamp(float& value) const override;
  // The clamp reads nothing but the value and the limits.
  bool ClampsAsBefore() const override { return true; }
  void SolveJoint(float& result, const Mat34& inverseBase, const Mat34& effector,
                  const Bone::eIkTarget& target) const override;
  std::string DescribeJoint() const override;
};

class eRevoluteBone : public eSingleParameterIkBone {
 public:
  // 30 degrees a second.
  eRevoluteBone();
  tRef<eResource> New() const override;
  // The x and y rows turned by the value about z, with the cosine and sine
  // kept at that value taken over (ApplyMarkedTransform): the next own
  // transform takes them, or drops them at another value.
  void ApplyOwnTransform(Mat34& local) const override;
  void ApplyValueTransform(const float& value, Mat34& local) const override;
  // The turn at the marked value, whose cosine and sine the joint keeps
  // for the next own transform there: a joint solved aside in one quant
  // usually stands at its solution when the next quant rebuilds its world
  // transform. A joint that stands still computes its turn every time, as
  // before.
  void ApplyMarkedTransform(Mat34& local) const override;
  float GetSpeed() const override;
  void SetSpeed(float speed) override;
  eRangeLimits GetLimits() const override;
  void SetLimits(const eRangeLimits& limits) override;
  void Clamp(float& value) const override;
  bool ClampsAsBefore() const override;
  void Normalize(float& value) const override;
  void SolveJoint(float& result, const Mat34& inverseBase, const Mat34& effector,
                  const Bone::eIkTarget& target) const override;
  bool SolvesFromFramesOnly(const Bone::eIkTarget& target) const override {
    return target.kind != Bone::eIkTarget::AimPoint;
  }
  std::string DescribeJoint() const override;

 private:
  // The angle of the last effector direction solved for, kept: the
  // effector's frame below the joint rarely changes between solves. It
  // starts as that of +0, +0, which is +0.
  struct eAngleKept {
    float y = 0.0f, x = 0.0f, angle = 0.0f;
  };
  mutable eAngleKept effectorAngle_;
  // The cosine and sine kept at a value, while motionKept_ says so.
  mutable float keptAt_ = 0.0f;
  mutable float keptCos_ = 1.0f;
  mutable float keptSin_ = 0.0f;
};

class eSocketBone : public eTemplateIkBone<eSocketValue, float> {
 public:
  // 30 degrees a second, no cone: straight along z.
  eSocketBone();
  tRef<eResource> New() const override;
  // "Limits": a number of degrees, or none to lift the cone; then the
  // joints' keys.
  void Read(int32_t phase, eSDLReader& reader) override;
  // The rotation whose z row is the value's direction, applied to the rows.
  void ApplyOwnTransform(Mat34& local) const override { eSocketBone::ApplyValueTransform(GetValue(), local); }
  void ApplyValueTransform(const Vec3& value, Mat34& local) const override;
  float GetSpeed() const override;
  void SetSpeed(float speed) override;
  float GetLimits() const override;
  void SetLimits(const float& degrees) override;
  void Clamp(Vec3& value) const override;
  // The clamp reads nothing but the value and the cone.
  bool ClampsAsBefore() const override { return true; }
  void SolveJoint(Vec3& result, const Mat34& inverseBase, const Mat34& effector,
                  const Bone::eIkTarget& target) const override;
  void MoveTowards(const Vec3& target) override;
  std::string DescribeJoint() const override;
  // A direction away from z is kept as x, y and the side of z.
  void StoreState(eBoneState& state, const eBone* definitionRoot) const override;
  void RestoreState(const eBoneState& state, bool withAnimations) override;
};

class ePlanarSocketBone : public eSocketBone {
 public:
  tRef<eResource> New() const override;
  void SolveJoint(Vec3& result, const Mat34& inverseBase, const Mat34& effector,
                  const Bone::eIkTarget& target) const override;
};
