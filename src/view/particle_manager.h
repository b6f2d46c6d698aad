// The particle manager: owns every particle of the scene. There is one per
// scene, reached through eParticleManager::Current().
//
// So far it keeps the particles that particle systems start, in the order of
// their birth, and nothing ages, moves, draws or frees them yet: the pool,
// the effect list, the per-quant update, drawing and saving are still to
// come, and it says so once in the log the first time a particle starts.
#pragma once

#include <cstdint>
#include <deque>

#include "math/vec3.h"
#include "view/particle.h"

class eActor;
class eView;

class eParticleManager {
 public:
  // At most this many particles live at once.
  static constexpr int32_t kMaxLive = 40000;

  eParticleManager() = default;
  eParticleManager(const eParticleManager&) = delete;
  eParticleManager& operator=(const eParticleManager&) = delete;

  // The scene's manager, or null when no scene has made one.
  static eParticleManager* Current();
  static void SetCurrent(eParticleManager* manager);

  // Systems with fewer particles than this (the console variable
  // "r_particleMinCount") keep all of them whatever the effect quality.
  static int32_t MinCount();

  // Starts one particle of the view's particle system and returns it. The
  // fog-of-war switch must be on for the particle to be fogable.
  ParticleSystem::eParticle& AddSystemParticle(eActor* owner, eView* view, int32_t lifetime, const Vec3& position,
                                               const Vec3& velocity, float angle, bool fogable, bool visible);

  // The live particles, oldest first.
  const std::deque<ParticleSystem::eParticle>& Particles() const { return particles_; }

 private:
  std::deque<ParticleSystem::eParticle> particles_;
};
