// How the particles of one particle view move: velocity damping, gravity,
// drift with the scene's wind, and collision with the ground or the heights
// of objects, with a bounce or a reflection and an optional stop at the
// first contact. It is read from the "Mover" block of a particle view:
//
//   Mover {Damping 0.5} {Gravity {Value 10}} {Collisions {Terrain} {Restitution 0.5} {Once}} {NoDependOnWind}
//
// "Damping" is the fraction of velocity kept every 20 ms; gravity is written
// in units per (20 ms)^2 and kept per ms^2. Every particle the view makes
// shares the mover, and with it the cached damping factor of the quant step.
#pragma once

#include <cstdint>

#include "io/resource.h"
#include "math/vec3.h"

namespace ParticleSystem {

struct eParticle;

// What is the same for every particle of a quant, read once by the quant's
// step rather than once per particle: the scene's entries are calls across
// layers, too dear for a loop over 40,000 particles.
struct eQuantMotion {
  int32_t step = 0;  // ms
  float dt = 0.0f;   // the step as a float
  Vec3 wind;         // units per ms
  bool hasScene = false;
  float waterLevel = 0.0f;

  // The quant step and the scene's values as they are now.
  static eQuantMotion Now();
};

class eMover : public eResource {
 public:
  // The collision flags.
  static constexpr uint8_t CollideGround = 0x1;
  static constexpr uint8_t CollideObjects = 0x2;  // with the heights of objects (set with CollideGround)
  static constexpr uint8_t CollideOnce = 0x4;     // stop at the first contact
  static constexpr uint8_t CollideReflect = 0x8;  // reflect about the ground's normal

  eMover() = default;

  void Read(int32_t phase, eSDLReader& reader) override;

  // One quant of motion of a particle that is not stopped.
  void Step(eParticle& particle, const eQuantMotion& quant);
  // The same for a particle alone, reading the quant's values first.
  void Step(eParticle& particle) { Step(particle, eQuantMotion::Now()); }

  uint8_t GetCollisionFlags() const { return collisionFlags_; }
  float GetRestitution() const { return restitution_; }
  float GetGravity() const { return gravity_; }
  float GetDampingTime() const { return dampingTime_; }
  bool IsWindDriven() const { return windDriven_; }

 private:
  // The height a particle at (x, y) collides with.
  float GroundHeight(float x, float y, const eQuantMotion& quant) const;
  void ReadGravity(eSDLReader& reader);
  void ReadCollisions(eSDLReader& reader);

  uint8_t collisionFlags_ = 0;
  float restitution_ = 1.0f;
  float gravity_ = 0.0f;       // units per ms^2 along world Z
  float dampingTime_ = 1e38f;  // ms
  bool windDriven_ = true;
  int32_t lastStep_ = -1;  // the quant step dampingFactor_ belongs to
  float dampingFactor_ = 1.0f;
};

}  // namespace ParticleSystem
