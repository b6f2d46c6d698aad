// The airborne body simulator ("airborne"): what moves an aircraft's body
// once it can no longer fly under its chassis (out of fuel, without its
// crew, knocked into physics by a hit). It is the general body simulator
// with four changes: starting marks the owner's chassis broken (the
// airborne chassis then gives up its altitude) and gives the body a random
// roll; before each simulated quant the owner's current chassis adds the
// forces of what is left of the aircraft (StepFlight: lift from both
// wings, thrust from the engine, a righting force from the tail); its
// ground contacts take fixed coefficients; and its body is damped ten
// times slower than the base's while it falls.
//
// The forces and the component check are functions over plain values
// here, so the chassis that keeps the intact components and the check
// time calls them and tests drive them on a body of their own.
//
// Quant step only; draws from the game generator in a fixed order (the
// start's roll, the component check's first phase).
#pragma once

#include <cstdint>

#include "geometry/body_simulator.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eActor;
class eRigidBody;

namespace Physics {
class eMaterialRecord;
}

namespace Actor {

class eChassis;

class eAirborneSimulator : public eBodySimulator {
 public:
  // The linear damping time (ms) while the aircraft falls: ten times the
  // base simulator's normal 2000.
  static constexpr float kFallDamping = 20.0f * 1000.0f;
  // The ground contacts' coefficients, whatever the materials.
  static constexpr float kContactFriction = 0.2f;
  static constexpr float kContactRestitution = 0.001f;
  // The start's roll: at most 30 degrees per second either way (rad/ms).
  static constexpr float kMaxRollRate = 30.0f * 3.14159265358979f / 180000.0f;

  // Started: the owner's chassis is marked broken and told (NotifyOwner),
  // the body's linear damping becomes kFallDamping and its angular velocity
  // a roll about the owner's forward axis of one signed draw times
  // kMaxRollRate. Stopped: the base's.
  void OnSimulation(bool started) override;
  // The owner's current chassis adds its forces (unless the entity stands
  // on the ground), then the base steps the body.
  void Advance() override;
  // The base's contact with friction kContactFriction and restitution
  // kContactRestitution.
  void AddContact(const Vec3& point, const Vec3& normal, float depth, const Physics::eMaterialRecord& a,
                  const Physics::eMaterialRecord& b) override;

  // The simulated entity's actor and its current chassis (null when the
  // entity is none, or holds no chassis).
  eActor* GetActor() const;
  eChassis* GetChassis() const;
};

// --- What is left of a falling aircraft ---------------------------------------------------
// The intact-component bits and the names of their actor components.
inline constexpr uint8_t IntactWingLeft = 1u << 0;
inline constexpr uint8_t IntactWingRight = 1u << 1;
inline constexpr uint8_t IntactTail = 1u << 2;
inline constexpr uint8_t IntactEngine = 1u << 3;
inline constexpr uint8_t IntactAll = IntactWingLeft | IntactWingRight | IntactTail | IntactEngine;
// The component check's period (ms).
inline constexpr int32_t kComponentCheckPeriod = 400;
// The speed ratio above which the wings lift three quarters of the weight.
inline constexpr float kMaxLiftRatio = 0.75f;
// The thrust's vertical component never rises above this.
inline constexpr float kThrustDip = -0.1f;
// The tail's righting acceleration (0.3 m/s^2 in units per ms squared) and
// where it acts (10 m behind the centre).
inline constexpr float kTailAcceleration = 0.3f * 20.0f / 1000000.0f;
inline constexpr float kTailArm = 10.0f * 20.0f;

// The bits of the actor's components "wingleft", "wingright", "body_back"
// and "engine" that exist and work.
uint8_t FindIntactComponents(const eActor& owner);

// Whether the component check is due at game time `now`: the first call
// (check time 0) sets the check time to now plus a random fraction of the
// period (one draw); afterwards a call at or after the check time moves it
// on by the period and answers true.
bool IsComponentCheckDue(int32_t& checkTime, int32_t now);

// The forces of a falling aircraft on its body for one quant. `frame`: the
// owner's axes (R0 forward, R2 up); `speed`: the length of the chassis'
// velocity; `maxSpeed`: the chassis' GetMaxSpeed; `thrust`: its start
// acceleration. With both wings, a lift of g x |up.z| x min(speed /
// maxSpeed, 0.75) upward; with the engine, thrust along the forward axis
// dipped to a vertical component of at most -0.1; both times the mass at
// the centre. With the tail, the up axis x 0.3 m/s^2 x the mass 10 m behind
// the centre.
void AddFallingForces(eRigidBody& body, const Mat34& frame, float speed, float maxSpeed, float thrust,
                      uint8_t intact);

}  // namespace Actor
