/*
 * Lets an aircraft's body fall under physics and works out the forces that still act on it.
 * Starting the simulation breaks the chassis and gives the body a random roll. At each step the
 * chassis adds its forces first, so the base integrates them in that same step. The free functions
 * hold no state: the chassis keeps the intact bits and the check time and passes them in.
 */
#include "chassis/air_body_simulator.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/components.h"
#include "chassis/chassis_base.h"
#include "core/random.h"
#include "core/tag.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_contact.h"
#include "geometry/rigid_body.h"
#include "geometry/simulated_entity.h"

namespace Actor {

namespace {

const eBodySimulatorRegistrar g_airborneSimulator("airborne", CreateSimulator<eAirborneSimulator>);

// The component names, in the order of their bits.
const eTag* IntactComponentNames() {
  static const eTag names[] = {eTag("wingleft"), eTag("wingright"), eTag("body_back"), eTag("engine")};
  return names;
}

}  // namespace

eActor* eAirborneSimulator::GetActor() const { return dynamic_cast<eActor*>(entity_); }

eChassis* eAirborneSimulator::GetChassis() const {
  eActor* actor = GetActor();
  return actor ? eChassis::From(actor->GetChassis()) : nullptr;
}

void eAirborneSimulator::OnSimulation(bool started) {
  eBodySimulator::OnSimulation(started);
  if (!started) return;
  if (eChassis* chassis = GetChassis()) {
    // The flag goes up before NotifyOwner, because the airborne chassis clears its altitude there
    // only if it already finds itself broken.
    chassis->SetFlag(eChassis::FlagBroken, true);
    chassis->NotifyOwner();
  }
  body_.SetLinearDamping(kFallDamping);
  // Drawn even without an entity, so the generator's sequence does not depend on one being
  // present.
  const float g = Core::RandomSigned();
  if (entity_) {
    Vec3 forward = entity_->GetTransform().R0;
    forward.Scale(g * kMaxRollRate);
    body_.SetAngularVelocity(forward);
  }
}

void eAirborneSimulator::Advance() {
  const auto* entity = dynamic_cast<const eGameEntity*>(entity_);
  if (entity && !entity->HasFlag(eGameEntity::FlagStanding)) {
    if (eChassis* chassis = GetChassis()) chassis->StepFlight();
  }
  eBodySimulator::Advance();
}

void eAirborneSimulator::AddContact(const Vec3& point, const Vec3& normal, float depth,
                                    const Physics::eMaterialRecord& /*a*/, const Physics::eMaterialRecord& /*b*/) {
  Physics::PostContact(eBodyContact(&body_, nullptr, point, normal, depth, kContactFriction, kContactRestitution));
}

uint8_t FindIntactComponents(const eActor& owner) {
  const eTag* names = IntactComponentNames();
  uint8_t intact = 0;
  // The loop index is also the bit position, so the name table must keep the order of the Intact
  // constants.
  for (int bit = 0; bit < 4; ++bit) {
    const eComponent* component = owner.GetComponents().Find(names[bit]);
    if (component && !component->IsBroken()) intact = static_cast<uint8_t>(intact | (1u << bit));
  }
  return intact;
}

bool IsComponentCheckDue(int32_t& checkTime, int32_t now) {
  // Zero means not yet scheduled. With a draw of 0.5 at time 1000 the check falls due at 1200; a
  // call at 1210 answers true and moves it to 1600, not 1610, which keeps the phase.
  if (checkTime == 0) {
    checkTime = now + static_cast<int32_t>(Core::RandomUnit() * static_cast<float>(kComponentCheckPeriod));
  }
  if (now < checkTime) return false;
  checkTime += kComponentCheckPeriod;
  return true;
}

void AddFallingForces(eRigidBody& body, const Mat34& frame, float speed, float maxSpeed, float thrust,
                      uint8_t intact) {
  const float mass = body.GetMass();
  const Vec3& centre = body.GetPosition();
  const Vec3& forward = frame.R0;
  const Vec3& up = frame.R2;
  // A chassis without a top speed gets the full lift of its speed ratio's
  // cap rather than a division by zero.
  const float k = maxSpeed > 0.0f ? speed / maxSpeed : kMaxLiftRatio;
  // The absolute value lifts an inverted aircraft as well, while one lying on its side gets no
  // lift.
  const float f = std::fabs(up.z) * std::min(k, kMaxLiftRatio);
  Vec3 force(0.0f, 0.0f, 0.0f);
  if ((intact & IntactWingLeft) && (intact & IntactWingRight)) force.z += Core::Gravity * f;
  if (intact & IntactEngine) {
    Vec3 d = forward;
    // A climbing nose of z 0.5 is cut to -0.1; x and y stay as they are, so the thrust vector is
    // not renormalised.
    if (d.z > kThrustDip) d.z = kThrustDip;
    force.x += thrust * d.x;
    force.y += thrust * d.y;
    force.z += thrust * d.z;
  }
  force.Scale(mass);
  body.AddForceAtPoint(force, centre);
  if (intact & IntactTail) {
    // Acting behind the centre, this force also turns the body, raising the tail against the nose.
    Vec3 tail = up;
    tail.Scale(kTailAcceleration * mass);
    Vec3 at = centre;
    at.x -= forward.x * kTailArm;
    at.y -= forward.y * kTailArm;
    at.z -= forward.z * kTailArm;
    body.AddForceAtPoint(tail, at);
  }
}

}  // namespace Actor
