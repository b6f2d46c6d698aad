/*
 * Gives access to the scene's current particle manager and appends newly started particles to its
 * list, filled in from the caller's values.
 */
#include "view/particle_manager.h"

#include "core/console.h"
#include "core/service.h"
#include "view/services.h"

namespace {

eParticleManager* g_currentParticleManager = nullptr;

Core::eConsoleVariable r_particleMinCount("r_particleMinCount", 5);

}  // namespace

eParticleManager* eParticleManager::Current() { return g_currentParticleManager; }

// Stores a plain pointer and takes no ownership, so it has to be cleared or replaced before the
// manager it points to is destroyed.
void eParticleManager::SetCurrent(eParticleManager* manager) { g_currentParticleManager = manager; }

int32_t eParticleManager::MinCount() { return r_particleMinCount.GetInt(); }

ParticleSystem::eParticle& eParticleManager::AddSystemParticle(eActor* owner, eView* view, int32_t lifetime,
                                                               const Vec3& position, const Vec3& velocity, float angle,
                                                               bool fogable, bool visible) {
  (void)owner;
  (void)view;
  Core::NoteStandIn(
      "Views: the particle pool is not built yet: system particles are kept in birth order, without owners, links "
      "to their view's parts, ageing or drawing");
  using ParticleSystem::eParticle;
  // Adding at the end of a deque leaves references to its other elements valid, so the reference
  // returned here survives later births.
  eParticle& particle = particles_.emplace_back();
  particle.position = position;
  particle.velocity = velocity;
  particle.angle = angle;
  particle.lifetime = lifetime;
  // -1 stands for no sprite entry yet, since 0 is a valid index.
  particle.spriteIndex = -1;
  particle.flags |= eParticle::KindPoint;
  if (fogable && View::SceneCalls().isFogOfWarOn()) particle.flags |= eParticle::FlagFogable;
  if (visible) particle.flags |= eParticle::FlagVisible;
  return particle;
}
