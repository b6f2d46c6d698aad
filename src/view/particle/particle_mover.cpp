/*
 * Reads how the particles of a view move and applies it to one particle per call. Read turns the
 * written values into per-millisecond ones; Step takes them with the quant's values, tests the
 * height under the position reached last time, bounces or stops the particle, then moves it and
 * prepares the velocity for the next call. What Step remembers of a particle lies in that
 * particle's flags, while the damping factor is cached in the mover for all of them.
 */
#include "view/particle/particle_mover.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/quant_control.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "view/particle/particle.h"
#include "view/services.h"

namespace {

enum : int32_t {
  kMoverDamping = 37,
  kMoverGravity = 38,
  kMoverVector = 39,
  kMoverValue = 40,
  kMoverCollisions = 41,
  kMoverTerrain = 42,
  kMoverObjects = 43,
  kMoverNoDependOnWind = 44,
  kMoverRestitution = 45,
  kMoverReflection = 46,
  kMoverOnce = 47,
};

// Must stand above the keywords, which are built with it; Read pushes this list while it looks at
// a block.
eSDLKeyword* g_moverKeywords = nullptr;
const eSDLKeyword g_moverDamping(g_moverKeywords, "Damping", kMoverDamping);
const eSDLKeyword g_moverGravity(g_moverKeywords, "Gravity", kMoverGravity);
const eSDLKeyword g_moverVector(g_moverKeywords, "Vector", kMoverVector);
const eSDLKeyword g_moverValue(g_moverKeywords, "Value", kMoverValue);
const eSDLKeyword g_moverCollisions(g_moverKeywords, "Collisions", kMoverCollisions);
const eSDLKeyword g_moverTerrain(g_moverKeywords, "Terrain", kMoverTerrain);
const eSDLKeyword g_moverObjects(g_moverKeywords, "Objects", kMoverObjects);
const eSDLKeyword g_moverNoDependOnWind(g_moverKeywords, "NoDependOnWind", kMoverNoDependOnWind);
const eSDLKeyword g_moverRestitution(g_moverKeywords, "Restitution", kMoverRestitution);
const eSDLKeyword g_moverReflection(g_moverKeywords, "Reflection", kMoverReflection);
const eSDLKeyword g_moverOnce(g_moverKeywords, "Once", kMoverOnce);

// Gravity is written in units per (20 ms)^2.
constexpr float kMoverGravityScale = (50.0f / 1000.0f) * (50.0f / 1000.0f);
// Below this squared speed a bouncing particle comes to rest.
constexpr float kMoverRestSpeedSquared = 0.0009f;

bool IsWaterKind(int32_t kind) { return kind >= 3 && kind <= 5; }

}  // namespace

namespace ParticleSystem {

// Handles one block per call. The keyword list is popped on each path that pushed it, and before
// the base class reads a block that does not start with a keyword.
void eMover::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_moverKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kMoverDamping: {
      // Kept per 20 ms: the velocity keeps the fraction x every 20 ms.
      const float kept = std::clamp(reader.GetFloat(), 0.00001f, 0.99999f);
      // The clamp keeps the logarithm finite and below zero, so the time is positive. For 0.5 it
      // is -20 / ln 0.5, about 28.9 ms; Step then keeps exp(-20 / 28.9) = 0.5 over 20 ms and 0.25
      // over 40 ms.
      dampingTime_ = -1000.0f / (50.0f * std::log(kept));
      break;
    }
    case kMoverGravity:
      ReadGravity(reader);
      break;
    case kMoverCollisions:
      ReadCollisions(reader);
      break;
    case kMoverNoDependOnWind:
      windDriven_ = false;
      break;
    default:
      // The words of the nested blocks mean nothing at the top.
      reader.SkipBlock(true);
      break;
  }
  reader.PopKeywordList();
}

void eMover::ReadGravity(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetKeywordId() != kMoverValue) ERROR_REPORT("unexpected token");
    // Written positive for a downward pull, hence the sign. {Value 10} becomes -10, and the scale
    // of 0.0025 makes it -0.025 units per ms^2.
    gravity_ = -reader.GetFloat();
    reader.ExpectBlockEnd();
  }
  gravity_ *= kMoverGravityScale;
}

void eMover::ReadCollisions(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kMoverTerrain:
        collisionFlags_ |= CollideGround;
        break;
      case kMoverObjects:
        // CollideGround is set too because Step tests that flag alone before it asks for a height.
        collisionFlags_ |= CollideGround | CollideObjects;
        break;
      case kMoverRestitution:
        restitution_ = reader.GetFloat();
        break;
      case kMoverReflection:
        collisionFlags_ |= CollideReflect;
        break;
      case kMoverOnce:
        collisionFlags_ |= CollideOnce;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

eQuantMotion eQuantMotion::Now() {
  eQuantMotion quant;
  quant.step = Core::GetQuantControl().GetQuantStep();
  quant.dt = static_cast<float>(quant.step);
  quant.wind = View::SceneCalls().getWind();
  quant.hasScene = View::SceneCalls().hasScene();
  quant.waterLevel = View::SceneCalls().getWaterLevel();
  return quant;
}

float eMover::GroundHeight(float x, float y, const eQuantMotion& quant) const {
  // Object heights are used as they come, without the water test below.
  if (collisionFlags_ & CollideObjects) return View::PerceptionCalls().getObjectHeight(x, y);
  float height = View::SceneCalls().getGroundHeight(x, y);
  // Over water the particle lands on the surface, not on the bed.
  if (IsWaterKind(View::SceneCalls().getTerrainKind(x, y))) height = std::max(height, quant.waterLevel);
  return height;
}

// The particle moves after the collision test, so it can end a step below the ground and is lifted
// by the next one. FlagStopped does not cut this step short; it is Update that skips stopped
// particles from then on.
void eMover::Step(eParticle& particle, const eQuantMotion& quant) {
  const float dt = quant.dt;
  Vec3& v = particle.velocity;
  Vec3& p = particle.position;

  if ((collisionFlags_ & CollideGround) && quant.hasScene) {
    const float height = GroundHeight(p.x, p.y, quant);
    if (height > p.z) {
      p.z = height;
      // A particle found below the ground at its first test is only lifted:
      // a bounce needs a test above the ground before.
      if (particle.Has(eParticle::FlagTested)) {
        // Reflection scales the whole velocity and mirrors it about the normal, while the plain
        // bounce changes only z. With restitution 0.5 on flat ground, (0.3, 0, -0.4) reflects to
        // (0.15, 0, 0.2) but bounces to (0.3, 0, 0.2).
        if (collisionFlags_ & CollideReflect) {
          Vec3 w;
          w.SetScaled(v, restitution_);
          const float speed = w.Length();
          // At rest there is no direction to reflect.
          if (speed >= 1e-6f) {
            const Vec3 n = View::SceneCalls().getGroundNormal(p.x, p.y);
            Vec3 u;
            u.SetScaled(w, 1.0f / speed);
            const float along = 2.0f * DotProduct(u, n);
            v = Vec3((u.x - along * n.x) * speed, (u.y - along * n.y) * speed, (u.z - along * n.z) * speed);
          } else {
            v = w;
          }
        } else {
          v.z = -(restitution_ * v.z);
        }
        // Ends the ever smaller hops that gravity would otherwise keep going. The limit is a speed
        // of 0.03: landing straight down at 0.05 with restitution 0.5 leaves 0.025, and the
        // particle rests.
        if (v.LengthSquared() < kMoverRestSpeedSquared) {
          v = Vec3::Zero;
          particle.flags |= eParticle::FlagStopped;
        }
        particle.SetStage(eParticle::StageCollided);
      }
      // Outside the FlagTested check, so a particle that starts below the ground stops as well.
      if (collisionFlags_ & CollideOnce) particle.flags |= eParticle::FlagStopped;
    }
    particle.flags |= eParticle::FlagTested;
  }

  p.SetAddScaled(p, v, dt);
  // Wind shifts the position and never enters the velocity, so it is neither damped nor built up.
  if (windDriven_) p.SetAddScaled(p, quant.wind, dt);
  // The exponential is computed again only when the step length changes; lastStep_ starts at -1,
  // which makes the first call compute it.
  if (quant.step != lastStep_) {
    lastStep_ = quant.step;
    dampingFactor_ = std::exp(-dt / dampingTime_);
  }
  v.Scale(dampingFactor_);
  // Added after damping, so this quant's gravity is first damped in the next step.
  v.z += dt * gravity_;
}

}  // namespace ParticleSystem
