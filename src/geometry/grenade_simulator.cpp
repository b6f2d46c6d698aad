/*
 * Adds two things to the base body simulation for thrown grenades: heavy damping on landing, and a
 * check that a long step did not carry the body through an entity. Simulate clears the landing
 * flag, and AddContact sets it at the first contact that is fast and heads into the surface.
 * Advance compares the body's position before and after the base step and, if the segment between
 * them meets an entity it can collide with, pulls the body back.
 */
#include "geometry/grenade_simulator.h"

#include <cmath>
#include <vector>

#include "core/unit_constants.h"
#include "geometry/body_contact.h"
#include "geometry/line_trace_request.h"
#include "geometry/simulated_entity.h"

namespace {

const eBodySimulatorRegistrar g_grenade("grenade", CreateSimulator<eGrenadeSimulator>);

// 3 m/s in units per millisecond.
constexpr float kLandingSpeed = 3.0f * Core::UnitsPerMetre / Core::MsPerSecond;
constexpr float kKeptVelocity = 0.15f;
constexpr float kKeptSpin = 0.1f;
constexpr float kGrenadeRestitution = 0.1f;
// Steps of up to one unit cannot pass through anything that matters.
constexpr float kTraceFrom = 1.0f;
// How far short of the entity hit the grenade stops.
constexpr float kStopShort = 0.5f;
// Entities only, by their hit volumes of category 0x0010, within the step.
constexpr uint32_t kTraceFlags = Physics::eLineTraceRequest::kTestEntities | Physics::eLineTraceRequest::kTestVolumes |
                                 Physics::eLineTraceRequest::kVolumeCategory10 |
                                 Physics::eLineTraceRequest::kWithinLength;
static_assert(kTraceFlags == 0x112002);

}  // namespace

void eGrenadeSimulator::Simulate() {
  firstContactHandled_ = false;
  eBodySimulator::Simulate();
}

void eGrenadeSimulator::AddContact(const Vec3& point, const Vec3& normal, float depth,
                                   const Physics::eMaterialRecord& a, const Physics::eMaterialRecord& b) {
  const Vec3& v = body_.GetVelocity();
  // The whole speed is tested, not its part along the normal, so a fast grazing contact counts as
  // a landing too.
  if (!firstContactHandled_ && DotProduct(v, normal) < 0.0f && v.LengthSquared() > kLandingSpeed * kLandingSpeed) {
    Vec3 slowed;
    body_.SetVelocity(slowed.SetScaled(v, kKeptVelocity));
    body_.SetAngularVelocity(slowed.SetScaled(body_.GetAngularVelocity(), kKeptSpin));
    firstContactHandled_ = true;
  }
  Physics::PostContact(
      eBodyContact(&body_, nullptr, point, normal, depth, Physics::CombineFriction(a, b), kGrenadeRestitution));
}

void eGrenadeSimulator::Advance() {
  if (!entity_) return;
  const Vec3 from = body_.GetPosition();
  eBodySimulator::Advance();
  const Vec3 to = body_.GetPosition();
  Vec3 back;
  from.Minus(back, to);
  const float moved2 = back.LengthSquared();
  if (moved2 <= 1e-5f * 1e-5f) return;
  const float moved = std::sqrt(moved2);
  if (moved <= kTraceFrom) return;
  back.Scale(1.0f / moved);

  Physics::eLineTraceRequest trace(kTraceFlags, entity_, -1);
  trace.SetSegment(from, to);
  // One list serves every grenade to reuse its memory; Run adds to it, so old hits must be cleared
  // first.
  static std::vector<Physics::eTraceHitRecord> hits;
  hits.clear();
  trace.Run(&hits);
  for (const Physics::eTraceHitRecord& hit : hits) {
    if (!hit.entity || !entity_->CanCollideWith(*hit.entity)) continue;
    Vec3 stop;
    // back is the unit vector against the motion: a step from x = 0 to 4 with a hit at 3 ends at
    // 2.5. The velocity is left as it is.
    body_.SetPosition(stop.SetAddScaled(hit.point, back, kStopShort));
    body_.GetTransform(entity_->GetTransform());
    entity_->OnTransformChanged(3, 2);
    break;
  }
}
