// The aimer's estimate of how long it needs to aim at a point: the sort key
// "time_to_aim" of target selection.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "items/targets/target.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"

namespace Actor::Weapon {

namespace {

constexpr float kCannotAim = 1e38f;
// A chain without revolute joints turns half a turn a second (rad/ms).
constexpr float kDefaultTurnSpeed = std::numbers::pi_v<float> / 1000.0f;

// The slowest revolute joint from the aim bone up to the chain's root, in
// radians per ms; 0 when the chain has none.
float ChainTurnSpeed(eBone* aimBone, eBone* root) {
  float slowest = 0.0f;
  for (eBone* bone = aimBone; bone; bone = bone->GetParent()) {
    if (const auto* joint = dynamic_cast<const eRevoluteBone*>(bone)) {
      const float speed = joint->GetRawSpeed();
      if (speed > 0.0f && (slowest == 0.0f || speed < slowest)) slowest = speed;
    }
    if (bone == root) break;
  }
  return slowest;
}

}  // namespace

float eAimer::EstimateAimTime(const Vec3& point) {
  eTarget target;
  target.SetPoint(point);
  const int32_t shot = TestShot(target, 0, nullptr);
  if (shot == ShotNoBone || shot == ShotOutOfReach) return kCannotAim;
  if ((state_ == StateAimed || state_ == StateAimedFlag) && weapon_ && weapon_->IsAiming()) {
    const Vec3& aimed = weapon_->GetTarget().GetAimPoint();
    if (aimed.x == point.x && aimed.y == point.y && aimed.z == point.z) return 0.0f;
  }
  const Vec3 axis = GetAimAxis();
  const Vec3 to = Difference(point, GetAimPosition());
  const float lengths = std::sqrt(axis.LengthSquared() * to.LengthSquared());
  if (lengths <= 0.0f) return 0.0f;
  const float cosine = std::clamp(DotProduct(axis, to) / lengths, -1.0f, 1.0f);
  const float angle = std::acos(cosine);
  float speed = ChainTurnSpeed(aimBone_, chainRoot_);
  if (speed <= 0.0f) speed = kDefaultTurnSpeed;
  // angle x 1000 / (rad/s) = angle / (rad/ms).
  return angle / speed;
}

}  // namespace Actor::Weapon
