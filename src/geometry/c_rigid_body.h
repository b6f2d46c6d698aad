// A single rigid body in free flight: mass and principal moments of inertia,
// the centre of mass, an orientation quaternion, linear and angular velocity,
// gravity, exponential damping, accumulated forces and impulses, and a
// semi-implicit Euler step that integrates them.
//
// Units are the game's: world units (20 per metre) and milliseconds, so
// velocities are units per millisecond and accelerations units per square
// millisecond. Angular velocities are radians per millisecond, in world
// coordinates.
//
// The rotation R has the body's axes as its rows: a body vector b is
// RotateVector(b, R) in the world, a world vector w is Mat3::Transform(R, w)
// in the body. Everything is fixed-size and in place: no step allocates.
// Single-threaded (the quant step).
#pragma once

#include "math/mat3.h"
#include "math/mat44.h"
#include "math/quaternion.h"
#include "math/vec3.h"

namespace Physics {

// The state exchanged by GetState and SetState: 13 floats in this order.
struct eRigidBodyState {
  Quat orientation;
  Vec3 position;
  Vec3 angularVelocity;
  Vec3 velocity;
};

class CRigidBody {
 public:
  // The zero state with the identity orientation, both damping times 100 ms,
  // no forces and no impulses. Mass, moments and gravity come later through
  // SetMassProperties; until then the body has no mass and impulses and
  // forces do not move it.
  CRigidBody();
  virtual ~CRigidBody() = default;

  // Advances the body by h milliseconds (see the .cpp). Pending impulses are
  // applied first unless keepImpulses is set; h = 0 only applies them and
  // brings the derived values up to date.
  virtual void Step(float h, bool keepImpulses);
  // Where refused mass properties are reported: a warning in the log.
  virtual void Report(const char* message);
  virtual void GetState(eRigidBodyState& out) const;
  // Takes the state over; a zero quaternion becomes the identity.
  virtual void SetState(const eRigidBodyState& state);
  // The world matrix for row vectors: the rotation rows with 0 in the fourth
  // column, then (position, 1).
  virtual void GetMatrix(Mat44& out) const;
  virtual void GetPosition(Vec3& out) const { out = position_; }

  // Validates and stores the mass properties. The moments must be finite and
  // not negative ("TOI_body cannot be negative.") and obey the triangle rule
  // (each at most the sum of the other two); the mass must be positive and
  // finite ("Mass must be positive."). A refusal is reported and leaves the
  // body as it was.
  [[nodiscard]] bool SetMassProperties(const Vec3& gravity, const Vec3& principalMoments, float mass);
  float GetMass() const { return mass_; }
  const Vec3& GetInertia() const { return principalMoments_; }
  const Vec3& GetGravity() const { return gravity_; }

  const Quat& GetOrientation() const { return orientation_; }
  // Stores q normalised ((1, 0, 0, 0) for the zero quaternion).
  void SetOrientation(const Quat& q);
  // The quaternion of the rotation matrix (rows = body axes), chosen from the
  // largest of the trace and the diagonal elements, normalised.
  void SetOrientationFromMatrix(const Mat3& m);

  const Vec3& GetPosition() const { return position_; }
  void SetPosition(const Vec3& p);
  const Vec3& GetVelocity() const { return velocity_; }
  void SetVelocity(const Vec3& v);
  const Vec3& GetAngularVelocity() const { return angularVelocity_; }
  void SetAngularVelocity(const Vec3& w);
  const Vec3& GetAcceleration() const { return acceleration_; }
  const Vec3& GetAngularAcceleration() const { return angularAcceleration_; }

  // Accumulate impulses for the start of the next step.
  void AddImpulse(const Vec3& impulse);
  void AddImpulseAtPoint(const Vec3& impulse, const Vec3& worldPoint);
  // A force at a world point that acts on the next step only.
  void AddForceAtPoint(const Vec3& force, const Vec3& worldPoint);
  const Vec3& GetTotalForce() const { return totalForce_; }
  const Vec3& GetTotalTorque() const { return totalTorque_; }
  const Vec3& GetLinearImpulse() const { return linearImpulse_; }
  const Vec3& GetAngularImpulse() const { return angularImpulse_; }

  // Time constants of the exponential decay of the velocities (ms); 0, less
  // or not a number switches that damping off.
  void SetLinearDampingTime(float t) { linearDampingTime_ = t; }
  void SetAngularDampingTime(float t) { angularDampingTime_ = t; }
  float GetLinearDampingTime() const { return linearDampingTime_; }
  float GetAngularDampingTime() const { return angularDampingTime_; }
  void SetGravityVector(const Vec3& g) { gravity_ = g; }

  const Mat3& GetRotation() const { return rotation_; }
  const Mat3& GetWorldInertia() const { return worldInertia_; }
  const Mat3& GetInverseWorldInertia() const { return inverseWorldInertia_; }
  bool IsDirty() const { return dirty_; }

 protected:
  // The accelerations at the current state for a step of length h.
  void ComputeAccelerations(float h, Vec3& angular, Vec3& linear) const;
  // Normalises the orientation and rebuilds the rotation and the world
  // inertia and its inverse; clears dirty.
  void RecomputeDerived();
  // Forces act on one step: after it the totals start again from zero (no
  // standing force is kept between steps).
  void ClearTotals();
  void ApplyImpulses();
  // q turned by the rotation of angular velocity w over time t, applied in
  // the world frame (on the left).
  static Quat Rotated(const Quat& q, const Vec3& w, float t);

  Vec3 gravity_;
  float linearDampingTime_ = 100.0f;
  float angularDampingTime_ = 100.0f;
  Vec3 position_;
  Quat orientation_;
  Vec3 velocity_;
  Vec3 angularVelocity_;
  Vec3 acceleration_;
  Vec3 angularAcceleration_;
  float mass_ = 0.0f;
  Vec3 principalMoments_;
  Mat3 worldInertia_ = Mat3{Vec3::Zero, Vec3::Zero, Vec3::Zero};
  Mat3 inverseWorldInertia_ = Mat3{Vec3::Zero, Vec3::Zero, Vec3::Zero};
  Mat3 rotation_ = Mat3::Identity;
  Vec3 totalForce_;
  Vec3 totalTorque_;
  Vec3 linearImpulse_;
  Vec3 angularImpulse_;
  bool dirty_ = true;
};

}  // namespace Physics
