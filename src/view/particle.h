// The particle record: one particle of any kind, whether a particle system
// made it (points and sprites) or an entity started an effect by name. Every
// live particle is one such record of the particle manager; the generator
// fills it, the mover moves it, the manager ages it.
#pragma once

#include <cstdint>

#include "math/vec3.h"

class eActor;

namespace ParticleSystem {

struct eParticle {
  // The flag word.
  static constexpr uint32_t BatchMask = 0xFF;  // the batch that draws it; 0xFF: not chosen yet
  static constexpr uint32_t StageShift = 8;    // bits 8-15: the stage
  static constexpr uint32_t StageMask = 0xFF00;
  static constexpr uint32_t FlagStopped = 0x10000;  // the mover no longer runs
  static constexpr uint32_t FlagTested = 0x20000;   // tested against the ground at least once
  static constexpr uint32_t KindMask = 0xC0000;
  static constexpr uint32_t KindPoint = 0x0;
  static constexpr uint32_t KindSprite = 0x40000;
  static constexpr uint32_t KindEffect = 0x80000;
  static constexpr uint32_t FlagGroupMember = 0x100000;
  static constexpr uint32_t FlagPhaseChosen = 0x200000;
  static constexpr uint32_t FlagVisible = 0x400000;
  static constexpr uint32_t FlagFogable = 0x800000;
  static constexpr uint32_t FlagGround = 0x1000000;
  static constexpr uint32_t FlagTrace = 0x2000000;
  static constexpr uint32_t FlagUpdated = 0x4000000;
  static constexpr uint32_t FlagStageChanged = 0x8000000;

  enum eStage : uint32_t { StageInitial = 0, StageCollided = 1, StageDying = 2 };

  Vec3 position;
  Vec3 velocity;  // units per ms
  int32_t lifetime = 0;
  float angle = 0.0f;
  float edgeFade = 1.0f;
  int32_t spriteIndex = -1;
  int32_t startTime = 0;
  int32_t animDuration = 0;
  int32_t seed = 0;
  uint32_t flags = FlagStageChanged;  // a new record: stage Initial, its stage just changed
  int16_t ownerId = 0;

  uint32_t GetStage() const { return (flags & StageMask) >> StageShift; }
  // Enters the stage and marks the change for the visualiser.
  void SetStage(uint32_t stage) {
    flags = (flags & ~StageMask) | ((stage << StageShift) & StageMask) | FlagStageChanged;
  }
  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

}  // namespace ParticleSystem
