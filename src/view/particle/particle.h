// The particle record: one particle of any kind, whether a particle system
// made it (points and sprites) or an entity started an effect by name. Every
// live particle is one such record of the particle manager; the generator
// fills it, the mover moves it, the manager ages it.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_visualizer.h"

class eActor;

namespace ParticleSystem {

struct eEffectGroup;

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

  // What the particle belongs to, by kind. Points and sprites hold their
  // view's mover and generator; sprites its visualiser too; an effect
  // particle holds its sprite and, as a member of a limited group, the
  // group and the next newer member.
  tRef<eMover> mover;
  tRef<eGenerator> generator;
  tRef<eVisualizer> visualizer;
  tRef<eSprite> sprite;
  eEffectGroup* group = nullptr;
  eParticle* groupNext = nullptr;
  uint32_t colour = 0;  // points: the colour chosen at the first draw

  // The manager's live list, newest first.
  eParticle* next = nullptr;  // older
  eParticle* prev = nullptr;  // newer

  uint32_t GetStage() const { return (flags & StageMask) >> StageShift; }
  // Enters the stage and marks the change for the visualiser.
  void SetStage(uint32_t stage) {
    flags = (flags & ~StageMask) | ((stage << StageShift) & StageMask) | FlagStageChanged;
  }
  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  uint32_t GetKind() const { return flags & KindMask; }
  uint32_t GetBatch() const { return flags & BatchMask; }
  void SetBatch(uint32_t batch) { flags = (flags & ~BatchMask) | (batch & BatchMask); }
};

}  // namespace ParticleSystem
