#include "view/particle/particle_sprite_phase.h"

#include <climits>

#include "core/game_time.h"
#include "core/random.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "view/particle/particle.h"

namespace ParticleSystem {

int32_t DrawAnimatorPeriod(const Sprite::eFXAnimator& animator) {
  const Sprite::eTimer& timer = animator.timer;
  if (timer.spread == 0) return timer.duration;
  // The same draw as the timer's own, held inside the int32 range.
  const float period = Sprite::eSpreadValue{float(timer.duration), float(timer.spread)}.Draw();
  if (period >= 2147483520.0f) return INT32_MAX;
  if (period <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(period);
}

void ChooseSpritePhase(eParticle& particle, const eSprite& sprite) {
  particle.flags |= eParticle::FlagPhaseChosen;
  particle.seed = static_cast<int32_t>(Core::Random());
  particle.startTime = Core::GetTime();
  const Sprite::eFXAnimator* animator = sprite.GetAnimator();
  // Without an animator the animation lasts as long as the particle.
  const int32_t period = animator != nullptr ? DrawAnimatorPeriod(*animator) : -1;
  particle.animDuration = period >= 0 ? period : particle.lifetime;
}

}  // namespace ParticleSystem
