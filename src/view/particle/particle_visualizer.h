// The visualiser of a particle system: which sprite a particle shows in each
// stage of its life (Initial, Collided, Dying) and how it is drawn there
// (flat on the ground, stretched along its path, killed when its dying
// animation has played). It is read from the "Visualizer" block of a
// particle view; the view and every particle it makes share it.
//
//   Visualizer {Stage Initial {Sprite "/sprite/smoke"} {Sprite "/sprite/smoke2"}}
//              {Stage Collided Dying {Sprite "/sprite/splash"} {Flags KillParticle Ground}}
//
// A "Stage" block names its stages (none: all three), then lists sprites and
// at most one effective "Flags" block for those stages. Each sprite is an
// entry; the entries of one stage are picked at random, equally likely.
//
// When a particle's stage changes the manager asks ChooseSprite for the new
// stage's sprite; the batch that draws it is the manager's (eBatchFinder).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/resource.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

namespace ParticleSystem {

struct eParticle;

// What choosing a sprite asks of the manager that draws the particles.
class eBatchFinder {
 public:
  virtual ~eBatchFinder() = default;
  // The layer of the sprite's batch key.
  virtual int32_t GetBatchLayer(const eSprite& sprite) = 0;
  // The index of the batch of the sprite's key with its layer replaced by
  // `layer`, added when no batch has that key.
  virtual uint32_t FindOrAddBatch(const eSprite& sprite, int32_t layer) = 0;
};

class eVisualizer : public eResource {
 public:
  // Stage mask bits of an entry.
  static constexpr uint32_t MaskInitial = 0x1;
  static constexpr uint32_t MaskCollided = 0x2;
  static constexpr uint32_t MaskDying = 0x4;
  static constexpr uint32_t MaskAll = 0x7;

  // Flag bits of a stage.
  static constexpr uint8_t FlagKillParticle = 0x1;  // stops; lives until its animation has played
  static constexpr uint8_t FlagMatchSprites = 0x2;  // keeps the entry index when the stage has it
  static constexpr uint8_t FlagGround = 0x4;        // lies flat on the ground
  static constexpr uint8_t FlagTrace = 0x8;         // stretched along its velocity

  static constexpr int32_t kStageCount = 3;

  struct eEntry {
    uint32_t stageMask = 0;
    tRef<eSprite> sprite;
    float weight = 1.0f;  // within each stage, the weights sum to 1 after reading
  };

  eVisualizer() = default;

  // "Stage" blocks; other words are skipped. At the end each stage's
  // weights are divided by their sum and every sprite's texture is loaded.
  void Read(int32_t phase, eSDLReader& reader) override;

  // The particle's stage changed: unless its entry shows in the new stage,
  // picks one (keeping the index with MatchSprites), sets its trace, ground
  // and stop bits and its lifetime, its batch and its sprite phase. A stage
  // without an entry ends the particle's life (lifetime 0).
  void ChooseSprite(eParticle& particle, eBatchFinder& batches) const;

  // The entry of the stage: with `wanted` < 0 one drawn by weight (one unit
  // draw, always made), else the entry of that index; when the walk finds
  // none, the last entry of the stage; -1 when the stage has none.
  int32_t Pick(uint32_t stage, int32_t wanted) const;

  const std::vector<eEntry>& GetEntries() const { return entries_; }
  uint8_t GetStageFlags(uint32_t stage) const { return stage < kStageCount ? stageFlags_[stage] : 0; }

 private:
  void ReadStage(eSDLReader& reader);
  uint8_t ReadFlags(eSDLReader& reader);
  void NormaliseWeights();

  std::vector<eEntry> entries_;
  std::array<uint8_t, kStageCount> stageFlags_{};
};

}  // namespace ParticleSystem
