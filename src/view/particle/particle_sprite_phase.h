// The sprite phase of a particle: where in its sprite's effect animation a
// sprite or effect particle stands. Choosing it draws the particle's own
// animator seed and the length of its animation, so the drawing can later
// replay the animator for that particle alone without touching the
// simulation's random sequence. The manager chooses it for effect particles,
// the visualiser whenever a particle's sprite changes.
#pragma once

#include <cstdint>

class eSprite;

namespace Sprite {
class eFXAnimator;
}

namespace ParticleSystem {

struct eParticle;

// One period of the animator's timer: its duration plus its spread times a
// signed draw, truncated to ms; no draw when the spread is 0.
int32_t DrawAnimatorPeriod(const Sprite::eFXAnimator& animator);

// Marks the phase chosen, draws the animator seed (24 bits), starts the
// animation now and draws its length: one animator period, or the
// particle's lifetime without an animator or for a negative period.
void ChooseSpritePhase(eParticle& particle, const eSprite& sprite);

}  // namespace ParticleSystem
