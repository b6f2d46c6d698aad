/*
 * Moves a body through time and converts between its entity's transform and the centre of mass,
 * which is the position the body itself stores. Step limits the velocities, advances the state by
 * the base class's step or by a four-stage Runge-Kutta step, and then checks for rest. The rest
 * check compares the transform with the one saved at the previous check, while placing the body by
 * hand clears the resting flag at once.
 */
#include "geometry/rigid_body.h"

#include <algorithm>
#include <cmath>

#include "core/unit_constants.h"
#include "geometry/body_contact.h"
#include "math/math_constants.h"

namespace {

// 250 m/s in units per millisecond.
constexpr float kMaxSpeed = 250.0f * Core::UnitsPerMetre / Core::MsPerSecond;
// Damping time constants of a body out of water.
constexpr float kDampingTime = 2000.0f;
// The mass and the box of a body before its simulator sets it up.
constexpr float kDefaultMass = 20.0f;
constexpr Vec3 kDefaultBox(70.0f, 40.0f, 45.0f);
// Rest is checked this often, against this much movement (1 unit), scaled
// for quanta longer than the nominal one.
constexpr float kRestPeriod = 600.0f;
constexpr float kRestDistance = 1.0f;

Vec3 Gravity() { return Vec3(0.0f, 0.0f, -Core::Gravity); }

}  // namespace

eRigidBody::eRigidBody() {
  SetLinearDampingTime(kDampingTime);
  SetAngularDampingTime(kDampingTime);
  // The defaults are valid: this cannot be refused.
  [[maybe_unused]] const bool set = SetMass(Physics::BoxInertia(kDefaultMass, kDefaultBox), kDefaultMass);
}

eRigidBody::~eRigidBody() { Physics::RemoveContacts(this); }

bool eRigidBody::SetMass(const Vec3& principalMoments, float mass) {
  return SetMassProperties(Gravity(), principalMoments, mass);
}

Vec3 eRigidBody::GetPointVelocity(const Vec3& worldPoint) const {
  Vec3 arm, spin;
  worldPoint.Minus(arm, GetPosition());
  spin.SetCross(GetAngularVelocity(), arm);
  return spin.Add(GetVelocity());
}

// Stores the point in the entity's own coordinates. Position and orientation stay as they are, so
// GetTransform reports a shifted origin until the body is placed again.
void eRigidBody::SetCentreOfMass(const Vec3& worldPoint, const Mat34& entityTransform) {
  Mat34 inverse;
  if (InvertMat34(inverse, entityTransform)) {
    TransformPoint(centreOffset_, worldPoint, inverse);
  } else {
    InverseTransformPoint(centreOffset_, entityTransform, worldPoint);
  }
}

void eRigidBody::GetTransform(Mat34& out) const {
  // From the orientation itself, so that a body placed a moment ago reads
  // back its new rotation before any step.
  GetOrientation().ToMatrix(out);
  Vec3 offset;
  RotateVector(offset, centreOffset_, out);
  GetPosition().Minus(out.T, offset);
}

void eRigidBody::SetTransform(const Mat34& entityTransform) {
  resting_ = false;
  SetOrientationFromMatrix(entityTransform);
  Vec3 offset;
  RotateVector(offset, centreOffset_, entityTransform);
  CRigidBody::SetPosition(offset.Add(entityTransform.T));
}

void eRigidBody::SetPosition(const Vec3& position) {
  resting_ = false;
  CRigidBody::SetPosition(position);
}

void eRigidBody::Step(float h) {
  velocity_.ClampLength(kMaxSpeed);
  // Allows at most a quarter turn in one step; a zero step skips this to avoid the division.
  if (h > 0.0f) angularVelocity_.ClampLength(MATH_HALF_PI / h);
  if (useSimpleStep_) {
    CRigidBody::Step(h, false);
  } else {
    RungeKuttaStep(h);
  }
  // The request for the simple step holds for one step and must be made again for the next.
  useSimpleStep_ = false;
  CheckRest(h);
}

void eRigidBody::RungeKuttaStep(float h) {
  if (dirty_) RecomputeDerived();
  ApplyImpulses();
  // A zero step still takes the impulses but leaves before the divisions by h and before
  // ClearTotals.
  if (h == 0.0f) {
    RecomputeDerived();
    return;
  }
  // The stages overwrite the body's own members, so the starting state is kept here for each stage
  // and the final sum to build on.
  const Quat q0 = orientation_;
  const Vec3 p0 = position_;
  const Vec3 v0 = velocity_;
  const Vec3 w0 = angularVelocity_;

  // Stage k starts from the initial state advanced by stage k - 1's
  // derivatives over 0, h/2, h/2 and h.
  Vec3 angular[4], linear[4], velocity[4], spin[4];
  const float advance[4] = {0.0f, 0.5f * h, 0.5f * h, h};
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      const float t = advance[k];
      position_.SetAddScaled(p0, velocity[k - 1], t);
      velocity_.SetAddScaled(v0, linear[k - 1], t);
      angularVelocity_.SetAddScaled(w0, angular[k - 1], t);
      orientation_ = Rotated(q0, spin[k - 1], t);
      RecomputeDerived();
    }
    ComputeAccelerations(h, angular[k], linear[k]);
    velocity[k] = velocity_;
    spin[k] = angularVelocity_;
  }

  // Weights the stages 1, 2, 2, 1 over 6: values 1, 2, 2, 3 give 12 / 6 = 2.
  const auto weighted = [](const Vec3(&d)[4]) {
    return Vec3((d[0].x + 2.0f * (d[1].x + d[2].x) + d[3].x) / 6.0f,
                (d[0].y + 2.0f * (d[1].y + d[2].y) + d[3].y) / 6.0f,
                (d[0].z + 2.0f * (d[1].z + d[2].z) + d[3].z) / 6.0f);
  };
  const Vec3 dv = weighted(linear).Scale(h);
  const Vec3 dw = weighted(angular).Scale(h);
  velocity_ = v0;
  velocity_.Add(dv);
  angularVelocity_ = w0;
  angularVelocity_.Add(dw);
  position_.SetAddScaled(p0, weighted(velocity), h);
  orientation_ = Rotated(q0, weighted(spin), h);
  // The reported accelerations are the averages over the whole step, not those of the last stage.
  acceleration_.SetScaled(dv, 1.0f / h);
  angularAcceleration_.SetScaled(dw, 1.0f / h);
  ClearTotals();
  RecomputeDerived();
}

void eRigidBody::CheckRest(float h) {
  restTimer_ += h;
  if (!(restTimer_ > kRestPeriod)) return;
  // Subtracting keeps the overshoot, so checks hold their average pace: 608 leaves 8.
  restTimer_ -= kRestPeriod;
  const float s = std::max(1.0f, h / static_cast<float>(Core::QuantLength));
  const float limit = kRestDistance * s;
  Mat34 now;
  GetTransform(now);
  const float moved = Vec3::DistanceSquared(now.T, savedTransform_.T);
  const Vec3* rows[3] = {&now.R0, &now.R1, &now.R2};
  const Vec3* saved[3] = {&savedTransform_.R0, &savedTransform_.R1, &savedTransform_.R2};
  const float extents[3] = {restExtents_.x, restExtents_.y, restExtents_.z};
  float arc = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // Rounding can push the dot product of two unit rows just past 1, where acos gives NaN. The
    // angle times the extent is an arc length: 0.02 radians at 40 units is 0.8, within a limit of
    // 1.
    const float c = std::clamp(DotProduct(*rows[i], *saved[i]), -1.0f, 1.0f);
    arc = std::max(arc, std::acos(c) * extents[i]);
  }
  resting_ = moved < limit * limit && arc < limit;
  savedTransform_ = now;
}

namespace Physics {

// Moments of a solid box about its centre; size holds full edge lengths, not halves. Mass 20 and
// size (70, 40, 45) give about 6042 about x.
Vec3 BoxInertia(float mass, const Vec3& size) {
  const float k = mass / 12.0f;
  return Vec3(k * (size.y * size.y + size.z * size.z), k * (size.x * size.x + size.z * size.z),
              k * (size.x * size.x + size.y * size.y));
}

}  // namespace Physics
