// The rigid body of a simulated game entity. To the free body it adds what
// the game needs: the offset between the entity's origin and the centre of
// mass (so the body reads and writes the entity's transform), speed limits,
// the choice between a fourth-order Runge-Kutta step and the cheaper Euler
// step after a contact, and rest detection.
//
// Every body simulator embeds one; contacts change its velocities through
// impulses and point at it while they wait in the contact list, so a body
// that goes away takes its waiting contacts with it.
#pragma once

#include "geometry/c_rigid_body.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eRigidBody : public Physics::CRigidBody {
 public:
  // Damping times of 2 s, gravity straight down, and the mass 20 with the
  // moments of a 70 x 40 x 45 box; resting until placed.
  eRigidBody();
  // Removes every waiting contact that names this body.
  ~eRigidBody() override;
  eRigidBody(const eRigidBody&) = delete;
  eRigidBody& operator=(const eRigidBody&) = delete;

  // SetMassProperties with the game's gravity (9.81 m/s^2 down).
  [[nodiscard]] bool SetMass(const Vec3& principalMoments, float mass);
  void SetGravity(const Vec3& gravity) { SetGravityVector(gravity); }
  void SetLinearDamping(float time) { SetLinearDampingTime(time); }
  void SetAngularDamping(float time) { SetAngularDampingTime(time); }

  // The velocity of the body's material point at a world point.
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  // The centre of mass at a world point, kept in the entity's local frame.
  void SetCentreOfMass(const Vec3& worldPoint, const Mat34& entityTransform);
  const Vec3& GetCentreOffset() const { return centreOffset_; }
  // The entity transform of the body: its rotation rows, and the origin at
  // the centre of mass less the offset carried into the world.
  void GetTransform(Mat34& out) const;
  // Places the body at an entity transform; it no longer counts as resting.
  void SetTransform(const Mat34& entityTransform);
  // Moves the centre of mass; the body no longer counts as resting.
  void SetPosition(const Vec3& position);
  using CRigidBody::GetPosition;

  // Applies pending impulses and brings the derived values up to date
  // without moving.
  void Update() { CRigidBody::Step(0.0f, false); }
  // One quant of h milliseconds: the speed is held to 250 m/s and the turn to
  // a quarter turn per step, the body integrates (Euler right after a
  // contact, Runge-Kutta otherwise) and every 600 ms it checks for rest.
  void Step(float h);
  using CRigidBody::Step;

  // Every contact of the body asks for the simple step on its next Step.
  void SetUseSimpleStep() { useSimpleStep_ = true; }
  bool UsesSimpleStep() const { return useSimpleStep_; }

  // Whether the last rest check found the body still: within 600 ms it moved
  // less than 1 unit and no body axis swept 1 unit at its rest extent (both
  // limits scaled by the quant length over 20 ms when that is longer).
  bool IsResting() const { return resting_; }
  void SetRestExtents(const Vec3& extents) { restExtents_ = extents; }
  const Vec3& GetRestExtents() const { return restExtents_; }

  // The water mode the owning simulator last set.
  void SetInWater(bool inWater) { inWater_ = inWater; }
  bool IsInWater() const { return inWater_; }

 private:
  void RungeKuttaStep(float h);
  void CheckRest(float h);

  bool useSimpleStep_ = false;
  Vec3 centreOffset_;
  float restTimer_ = 0.0f;
  Mat34 savedTransform_ = Mat34::Identity;
  bool resting_ = true;
  bool inWater_ = false;
  Vec3 restExtents_;
};

namespace Physics {

// The principal moments of a solid box of the given mass and edge lengths.
Vec3 BoxInertia(float mass, const Vec3& size);

}  // namespace Physics
