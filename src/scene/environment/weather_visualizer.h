// The weather's particles: a fixed pool of 2000 records that fall through
// the part of the world the camera sees, land on the ground or on water
// (taking the look of that stage) and are spawned again, as many as the
// visible ground area and the density ask for. Each frame the particles on
// screen become sprite quads in one batch per (stage sprite, layer).
//
// An effect file ("weatherfx") names the kind, "rain" or "snow", and up to
// three stages, each with a sprite:
//
//   {weatherfx
//       rain
//       {stage air "drop" {timer {duration 1}}}
//       {stage water "splash"}
//   }
//
// The visualizer draws every random number from a generator of its own
// (seed 0x12345678): during its quant step the program's current generator
// is pointed at it and pointed back afterwards, so weather never changes the
// simulation's random sequence. Loading the effect file's sprites draws from
// a scratch generator for the same reason.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/eventable.h"
#include "math/box3.h"
#include "math/mat44.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "scene/environment/environment_parameters.h"

class eParticleBatch;
class eSprite;
class eSDLReader;

namespace Render {
class eContext;
}

namespace Scene::Environment {

class eVisualizer : public eEventable {
 public:
  static constexpr size_t kParticleCount = 2000;
  static constexpr uint32_t kSeed = 0x12345678;
  // The camera moved this far in one quant: a jump, not a drift.
  static constexpr float kJumpDistance = 5.0f;

  enum eKind : int32_t { KindRain = 0, KindSnow = 1 };
  enum eStage : uint32_t { StageAir = 0, StageGround = 1, StageWater = 2, StageCount = 3 };

  struct eParticle {
    static constexpr uint32_t BatchMask = 0xFF;
    static constexpr uint32_t FlagAlive = 0x100;
    static constexpr uint32_t StageShift = 9;
    static constexpr uint32_t StageMask = 0x7u << StageShift;
    static constexpr uint32_t FrameShift = 12;
    static constexpr uint32_t FrameMask = 0xFFu << FrameShift;

    bool IsAlive() const { return (flags & FlagAlive) != 0; }
    uint32_t GetStage() const { return (flags & StageMask) >> StageShift; }
    void SetStage(uint32_t stage) { flags = (flags & ~StageMask) | ((stage << StageShift) & StageMask); }
    uint32_t GetBatch() const { return flags & BatchMask; }
    uint32_t GetFrame() const { return (flags & FrameMask) >> FrameShift; }

    Vec3 position;
    Vec3 velocity;  // world units per quant
    int32_t birth = 0;
    int32_t lifetime = 0;  // ms, 0: no limit
    uint32_t seed = 0;
    uint32_t flags = 0;
  };

  // Reads the set's effect file; without one the visualizer stays empty.
  explicit eVisualizer(const eWeatherParameters& set);
  ~eVisualizer() override;
  eVisualizer(const eVisualizer&) = delete;
  eVisualizer& operator=(const eVisualizer&) = delete;

  // Whether the effect file was read: only then are there particles.
  bool HasParticles() const { return !particles_.empty(); }
  // One quant: move and land the alive particles, spawn up to the target.
  void Quant();
  // The particles on screen as quads, batched.
  void Draw(::Render::eContext& context);
  // 103: the batches let go of their vertex buffers; 104: they make them
  // again.
  void HandleEvent(eEvent& event) override;

  eKind GetKind() const { return kind_; }
  float GetDensity() const { return density_; }
  int32_t GetTargetCount() const { return targetCount_; }
  const Vec3& GetWobble() const { return wobble_; }
  const Box3& GetViewBox() const { return viewBox_; }
  const std::array<Vec3, 4>& GetGroundQuad() const { return groundQuad_; }
  uint32_t GetRandomState() const { return randomState_; }
  const std::vector<eParticle>& GetParticles() const { return particles_; }
  std::vector<eParticle>& Particles() { return particles_; }
  eSprite* GetStageSprite(uint32_t stage) const { return stage < StageCount ? stages_[stage].Get() : nullptr; }
  size_t GetBatchCount() const { return batches_.size(); }
  eParticleBatch* GetBatch(size_t index) const { return batches_[index].get(); }
  int32_t CountAlive() const;

 private:
  void ReadEffect(eSDLReader& reader);
  void UpdateView();
  void Spawn(eParticle& particle, bool still);
  void AssignStageSprite(eParticle& particle);
  void Update(eParticle& particle, bool moved);
  void AddQuad(const eParticle& particle, eParticleBatch& batch);
  void DrawDebug(::Render::eContext& context) const;

  std::vector<eParticle> particles_;
  int32_t targetCount_ = 0;
  float density_ = 0.0f;
  Vec3 wobble_{0.0f, 0.0f, 0.0f};
  Box3 viewBox_;
  Mat44 previousViewProjection_;
  Vec3 previousPosition_{0.0f, 0.0f, 0.0f};
  std::array<Vec3, 4> groundQuad_{};
  std::vector<std::unique_ptr<eParticleBatch>> batches_;
  std::array<tRef<eSprite>, StageCount> stages_;
  eKind kind_ = KindRain;
  uint32_t randomState_ = kSeed;
};

}  // namespace Scene::Environment
