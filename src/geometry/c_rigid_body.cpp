#include "geometry/c_rigid_body.h"

#include <cmath>

#include "core/error.h"
#include "math/mat3.h"

namespace Physics {

namespace {

// A quaternion of unit length; the zero (or not finite) one becomes the
// identity, which is what an unset orientation means.
Quat Normalised(const Quat& q) {
  const float length = std::sqrt(Quat::Dot(q, q));
  if (!(length > 0.0f) || !std::isfinite(length)) return Quat::Identity;
  const float k = 1.0f / length;
  return Quat(q.w * k, q.x * k, q.y * k, q.z * k);
}

// 1 / m, or 0 for a moment or mass of 0: a body with no inertia about an
// axis does not turn about it rather than turning infinitely fast.
float Reciprocal(float m) { return m > 0.0f ? 1.0f / m : 0.0f; }

// R^T diag(d) R: a diagonal of the body frame carried into the world.
Mat3 FromBodyDiagonal(const Mat3& r, const Vec3& d) {
  const Vec3* rows[3] = {&r.R0, &r.R1, &r.R2};
  const float diag[3] = {d.x, d.y, d.z};
  float m[3][3] = {};
  for (int k = 0; k < 3; ++k) {
    const float v[3] = {rows[k]->x, rows[k]->y, rows[k]->z};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += v[i] * diag[k] * v[j];
    }
  }
  return Mat3{Vec3(m[0][0], m[0][1], m[0][2]), Vec3(m[1][0], m[1][1], m[1][2]), Vec3(m[2][0], m[2][1], m[2][2])};
}

}  // namespace

CRigidBody::CRigidBody() {
  SetState(eRigidBodyState{Quat(0.0f, 0.0f, 0.0f, 0.0f), Vec3::Zero, Vec3::Zero, Vec3::Zero});
  ClearTotals();
}

void CRigidBody::Report(const char* message) { ERROR_WARNING(message); }

void CRigidBody::GetState(eRigidBodyState& out) const {
  out.orientation = orientation_;
  out.position = position_;
  out.angularVelocity = angularVelocity_;
  out.velocity = velocity_;
}

void CRigidBody::SetState(const eRigidBodyState& state) {
  const Quat& q = state.orientation;
  orientation_ = (q.w == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) ? Quat::Identity : q;
  position_ = state.position;
  angularVelocity_ = state.angularVelocity;
  velocity_ = state.velocity;
  dirty_ = true;
}

void CRigidBody::GetMatrix(Mat44& out) const {
  const Vec3* rows[3] = {&rotation_.R0, &rotation_.R1, &rotation_.R2};
  for (int i = 0; i < 3; ++i) {
    out.m[4 * i + 0] = rows[i]->x;
    out.m[4 * i + 1] = rows[i]->y;
    out.m[4 * i + 2] = rows[i]->z;
    out.m[4 * i + 3] = 0.0f;
  }
  out.m[12] = position_.x;
  out.m[13] = position_.y;
  out.m[14] = position_.z;
  out.m[15] = 1.0f;
}

bool CRigidBody::SetMassProperties(const Vec3& gravity, const Vec3& moments, float mass) {
  const float a = moments.x;
  const float b = moments.y;
  const float c = moments.z;
  // Written so that a moment that is not a number (or infinite) fails too.
  const auto valid = [](float m) { return m >= 0.0f && std::isfinite(m); };
  if (!valid(a) || !valid(b) || !valid(c)) {
    Report("TOI_body cannot be negative.");
    return false;
  }
  if (!(c <= a + b && a <= b + c && b <= a + c)) {
    Report("TOI_body does not follow the triangle rule: TOI_body[0]+TOI_body[1]>TOI_body[2] (and cyclically)");
    return false;
  }
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    Report("Mass must be positive.");
    return false;
  }
  gravity_ = gravity;
  principalMoments_ = moments;
  mass_ = mass;
  dirty_ = true;
  RecomputeDerived();
  return true;
}

void CRigidBody::SetOrientation(const Quat& q) {
  orientation_ = Normalised(q);
  dirty_ = true;
}

void CRigidBody::SetOrientationFromMatrix(const Mat3& m) {
  // The rows of m are the body axes in the world: m is the transpose of the
  // column-vector rotation of the quaternion. The component taken from the
  // square root is the one of the largest of the trace and the three
  // diagonal elements, so the division below never divides by a small value.
  const float m00 = m.R0.x, m01 = m.R0.y, m02 = m.R0.z;
  const float m10 = m.R1.x, m11 = m.R1.y, m12 = m.R1.z;
  const float m20 = m.R2.x, m21 = m.R2.y, m22 = m.R2.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace >= m00 && trace >= m11 && trace >= m22) {
    const float s = 2.0f * std::sqrt(1.0f + trace);
    q = Quat(0.25f * s, (m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s);
  } else if (m00 >= m11 && m00 >= m22) {
    const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
    q = Quat((m12 - m21) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s);
  } else if (m11 >= m22) {
    const float s = 2.0f * std::sqrt(1.0f - m00 + m11 - m22);
    q = Quat((m20 - m02) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s);
  } else {
    const float s = 2.0f * std::sqrt(1.0f - m00 - m11 + m22);
    q = Quat((m01 - m10) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s);
  }
  SetOrientation(q);
}

void CRigidBody::SetPosition(const Vec3& p) {
  position_ = p;
  dirty_ = true;
}

void CRigidBody::SetVelocity(const Vec3& v) {
  velocity_ = v;
  dirty_ = true;
}

void CRigidBody::SetAngularVelocity(const Vec3& w) {
  angularVelocity_ = w;
  dirty_ = true;
}

void CRigidBody::AddImpulse(const Vec3& impulse) { linearImpulse_.Add(impulse); }

void CRigidBody::AddImpulseAtPoint(const Vec3& impulse, const Vec3& worldPoint) {
  linearImpulse_.Add(impulse);
  Vec3 arm, turn;
  worldPoint.Minus(arm, position_);
  angularImpulse_.Add(turn.SetCross(arm, impulse));
}

void CRigidBody::AddForceAtPoint(const Vec3& force, const Vec3& worldPoint) {
  totalForce_.Add(force);
  Vec3 arm, turn;
  worldPoint.Minus(arm, position_);
  totalTorque_.Add(turn.SetCross(arm, force));
}

void CRigidBody::ComputeAccelerations(float h, Vec3& angular, Vec3& linear) const {
  // Euler's equation in the world frame: I alpha = tau - w x (I w).
  Vec3 gyro;
  gyro.SetCross(angularVelocity_, Transformed(worldInertia_, angularVelocity_));
  Vec3 torque;
  totalTorque_.Minus(torque, gyro);
  angular = Transformed(inverseWorldInertia_, torque);
  if (angularDampingTime_ > 0.0f) {
    const float k = (1.0f - std::exp(-h / angularDampingTime_)) / h;
    angular.SetAddScaled(angular, angularVelocity_, -k);
  }

  Vec3 a0;
  a0.SetAddScaled(gravity_, totalForce_, Reciprocal(mass_));
  if (linearDampingTime_ > 0.0f) {
    // Moves v along the exponential towards the terminal velocity T a0
    // exactly over a step of length h.
    const float k = (1.0f - std::exp(-h / linearDampingTime_)) / h;
    Vec3 toTerminal;
    a0.Scale(linearDampingTime_).Minus(toTerminal, velocity_);
    linear.SetScaled(toTerminal, k);
  } else {
    linear = a0;
  }
}

void CRigidBody::RecomputeDerived() {
  orientation_ = Normalised(orientation_);
  orientation_.ToMatrix(rotation_);
  worldInertia_ = FromBodyDiagonal(rotation_, principalMoments_);
  const Mat3& m = worldInertia_;
  // The adjugate over the determinant. A body without inertia about some axis
  // has no inverse: it gets the inverse of the moments it has, and none about
  // that axis.
  const float c00 = m.R1.y * m.R2.z - m.R1.z * m.R2.y;
  const float c01 = m.R1.z * m.R2.x - m.R1.x * m.R2.z;
  const float c02 = m.R1.x * m.R2.y - m.R1.y * m.R2.x;
  const float det = m.R0.x * c00 + m.R0.y * c01 + m.R0.z * c02;
  if (det > 0.0f && std::isfinite(det)) {
    const float k = 1.0f / det;
    inverseWorldInertia_.R0 =
        Vec3(c00 * k, (m.R0.z * m.R2.y - m.R0.y * m.R2.z) * k, (m.R0.y * m.R1.z - m.R0.z * m.R1.y) * k);
    inverseWorldInertia_.R1 =
        Vec3(c01 * k, (m.R0.x * m.R2.z - m.R0.z * m.R2.x) * k, (m.R0.z * m.R1.x - m.R0.x * m.R1.z) * k);
    inverseWorldInertia_.R2 =
        Vec3(c02 * k, (m.R0.y * m.R2.x - m.R0.x * m.R2.y) * k, (m.R0.x * m.R1.y - m.R0.y * m.R1.x) * k);
  } else {
    const Vec3 inverse(Reciprocal(principalMoments_.x), Reciprocal(principalMoments_.y),
                       Reciprocal(principalMoments_.z));
    inverseWorldInertia_ = FromBodyDiagonal(rotation_, inverse);
  }
  dirty_ = false;
}

void CRigidBody::ClearTotals() {
  totalForce_ = Vec3::Zero;
  totalTorque_ = Vec3::Zero;
}

void CRigidBody::ApplyImpulses() {
  // R^T diag(1 / moments) R: the angular impulse taken into the body frame,
  // divided by the moments there, and brought back.
  Vec3 body = Transformed(rotation_, angularImpulse_);
  body = Vec3(body.x * Reciprocal(principalMoments_.x), body.y * Reciprocal(principalMoments_.y),
              body.z * Reciprocal(principalMoments_.z));
  Vec3 turn;
  angularVelocity_.Add(RotateVector(turn, body, rotation_));
  velocity_.SetAddScaled(velocity_, linearImpulse_, Reciprocal(mass_));
  linearImpulse_ = Vec3::Zero;
  angularImpulse_ = Vec3::Zero;
}

Quat CRigidBody::Rotated(const Quat& q, const Vec3& w, float t) {
  const float speed = w.Length();
  if (speed == 0.0f) return q;
  const float half = 0.5f * t * speed;
  const float s = std::sin(half) / speed;
  return Quat::Multiply(Quat(std::cos(half), w.x * s, w.y * s, w.z * s), q);
}

void CRigidBody::Step(float h, bool keepImpulses) {
  if (dirty_) RecomputeDerived();
  if (!keepImpulses) ApplyImpulses();
  if (h == 0.0f) {
    RecomputeDerived();
    return;
  }
  ComputeAccelerations(h, angularAcceleration_, acceleration_);
  angularVelocity_.SetAddScaled(angularVelocity_, angularAcceleration_, h);
  velocity_.SetAddScaled(velocity_, acceleration_, h);
  position_.SetAddScaled(position_, velocity_, h);
  orientation_ = Rotated(orientation_, angularVelocity_, h);
  ClearTotals();
  RecomputeDerived();
}

}  // namespace Physics
