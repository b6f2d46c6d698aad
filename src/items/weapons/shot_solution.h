// Where a shot of an actor's current weapon, fired now, would strike: what
// it meets first, whether the weapon could fire at once, and whether the
// strike lies within the weapon's ranges. The aim indicator of the unit the
// player controls, and the AI, ask it again every frame; it keeps the last
// 150 ms of impact points and shows their time-weighted mean, so the mark
// stays steady, and keeps the last kind of hit for half a second, so the
// indication does not flicker while the line of fire sweeps over a gap.
//
//   Actor::Weapon::eShotSolution solution;
//   solution.Init(false);
//   if (solution.Update(actor) && solution.IsValid()) DrawMark(solution.GetSmoothedPoint());
#pragma once

#include <cstdint>
#include <vector>

#include "math/mat3.h"
#include "math/vec3.h"

class eGameEntity;

namespace Actor::Weapon {

class eShotSolution {
 public:
  // Range classes.
  enum eRange : int32_t { RangeBeyond = 0, RangeMax = 1, RangeWithin = 2 };
  // The hit kind of a strike on an entity (the scene trace's record kind).
  static constexpr int32_t kHitEntity = 4;
  static constexpr int32_t kHoldMs = 500;
  static constexpr int32_t kWindowMs = 150;
  // The angle (radians) within which an aim at a target struck before
  // still counts as striking it: 3 degrees.
  static constexpr float kOnTargetAngle = 0.052359877f;
  // A wait longer than this (ms) means the weapon is not ready.
  static constexpr int32_t kReadyWaitMs = 150;

  struct eImpact {
    int32_t time;  // game time, ms
    Vec3 point;
  };

  // The initial values; the trace option shows only shown entities to the
  // line of fire.
  void Init(bool traceOption);
  // Back to the initial values, keeping the trace option.
  void Reset();
  // A range class other than beyond, and an impact point in the history.
  bool IsValid() const { return range_ != RangeBeyond && !history_.empty(); }
  // Recomputed for the actor's current weapon; false (only the hit kind
  // and the not-ready flag changed) without a weapon ready to aim, with its
  // aimer holding back, or without a target.
  bool Update(eGameEntity* actor);

  int32_t GetRangeClass() const { return range_; }
  const Mat3& GetAimMatrix() const { return aimMatrix_; }
  // From the aim position to the smoothed point, in metres.
  float GetDistance() const { return distance_; }
  const std::vector<eImpact>& GetHistory() const { return history_; }
  const Vec3& GetSmoothedPoint() const { return smoothed_; }
  int32_t GetHitKind() const { return hitKind_; }
  int32_t GetLastHitKind() const { return lastHitKind_; }
  bool IsNotReady() const { return notReady_; }
  const Vec3& GetImpactPoint() const { return impact_; }
  int32_t GetHoldUntil() const { return holdUntil_; }
  bool GetTraceOption() const { return traceOption_; }

 private:
  // Appends the impact point now, smooths the history and drops the
  // entries older than the window.
  void Smooth(int32_t now);

  int32_t range_ = RangeBeyond;
  Mat3 aimMatrix_ = Mat3::Identity;
  float distance_ = 0.0f;
  std::vector<eImpact> history_;
  Vec3 smoothed_;
  int32_t hitKind_ = 0;
  int32_t lastHitKind_ = 0;
  bool notReady_ = false;
  Vec3 impact_;
  int32_t holdUntil_ = 0;
  bool traceOption_ = false;
};

}  // namespace Actor::Weapon
