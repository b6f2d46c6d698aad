// The emitter of a particle system: how many particles a particle view's
// system starts each quant, where, with what velocity, lifetime, rotation and
// visibility, and how long the emitter itself runs. It is read from the
// "Generator" block of a particle view; each view instance owns a copy.
//
//   Generator {TotalParticles 100} {ParticlesInBlock 10}
//             {EmissionArea {Radius 5} {Alpha1 30} {Speed 0.4} {DistributionLaw sphere}}
//             {ParticleInit {Speed 2 0.5} {Lifetime 2}} {AutoTurn} {Color 0xFFFF8000}
//
// Speeds are written in units per 20 ms and kept per ms, angles in degrees
// and kept in radians, times in seconds. Every random draw comes from the
// current generator in a fixed order: the simulation checksum depends on it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/random_parameter.h"
#include "io/resource.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eEntity;
class eParticleView;

namespace ParticleSystem {

class eGenerator : public eResource {
 public:
  static constexpr uint32_t FlagAxisZ = 0x1;     // emit along the world Z axis
  static constexpr uint32_t FlagAutoTurn = 0x2;  // particles turn to the emission heading
  static constexpr uint32_t FlagAngles = 0x4;    // "Psi" or "Theta" given

  enum eDistributionLaw : int32_t { LawDisk = 0, LawSphere = 1 };

  eGenerator() = default;

  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The description fields, colours included; never the run-time state.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Binds the generator to its view and draws this run's time to live,
  // block size, particle count and rate.
  void Start(eParticleView* view);
  // The quant's emission; false once the generator's own time is over.
  virtual bool Emit();

  void SetOffset(float x, float y, float z) { offset_ = Vec3(x, y, z); }

  // The manager's side: one of this generator's particles was freed.
  void OnParticleFreed() { --live_; }

  // The description.
  const eRandomParameter& GetTotalParticles() const { return totalParticles_; }
  const eRandomParameter& GetTimeToLive() const { return timeToLive_; }
  const eRandomParameter& GetParticlesInBlock() const { return particlesInBlock_; }
  const eRandomParameter& GetRadius() const { return radius_; }
  const eRandomParameter& GetAlpha0() const { return alpha0_; }
  const eRandomParameter& GetAlpha1() const { return alpha1_; }
  const eRandomParameter& GetEmissionRate() const { return emissionRate_; }
  const eRandomParameter& GetPsi() const { return psi_; }
  const eRandomParameter& GetTheta() const { return theta_; }
  const eRandomParameter& GetParticleSpeed() const { return particleSpeed_; }
  const eRandomParameter& GetParticleLifetime() const { return particleLifetime_; }
  int32_t GetDistributionLaw() const { return distributionLaw_; }
  uint32_t GetGeneratorFlags() const { return flags_; }
  const Vec3& GetOffset() const { return offset_; }
  const std::vector<uint32_t>& GetColors() const { return colors_; }

  // The run.
  eParticleView* GetView() const { return view_; }
  eEntity* GetOwnerEntity() const { return owner_; }
  int32_t GetTimeToLiveMs() const { return ttlMs_; }
  int32_t GetBlockCount() const { return blockCount_; }
  int32_t GetTotalCount() const { return totalCount_; }
  float GetRate() const { return rate_; }
  float GetAccumulator() const { return accumulator_; }
  int32_t GetLive() const { return live_; }

 protected:
  // centre + spread x a signed draw; no draw when the spread is 0.
  static float Draw(const eRandomParameter& parameter);

  // The frame of this quant's emission: its Z axis is the emission axis
  // (the world Z axis with AxisZ, else the bone's X axis, turned by Psi
  // and Theta), its origin the bone's position plus the offset.
  Mat34 BuildFrame() const;
  // The generator's own time: true while it runs.
  bool CountDown(int32_t quantMs);

  eRandomParameter totalParticles_{0.0f, 0.0f};
  eRandomParameter timeToLive_{-1.0f, 0.0f};
  eRandomParameter particlesInBlock_{0.0f, 0.0f};
  uint32_t flags_ = 0;
  Vec3 offset_;
  eRandomParameter radius_{1.0f, 0.0f};
  eRandomParameter alpha0_;
  eRandomParameter alpha1_;
  eRandomParameter emissionRate_{-1.0f, 0.0f};
  eRandomParameter psi_;
  eRandomParameter theta_;
  int32_t distributionLaw_ = LawDisk;
  eRandomParameter particleSpeed_{1.0f, 0.0f};
  eRandomParameter particleLifetime_;
  std::vector<uint32_t> colors_;

  eEntity* owner_ = nullptr;
  eParticleView* view_ = nullptr;
  int32_t ttlMs_ = 0;
  int32_t blockCount_ = 0;
  int32_t totalCount_ = 0;
  float rate_ = 0.0f;
  float accumulator_ = 0.0f;
  int32_t live_ = 0;

 private:
  void ReadEmissionArea(eSDLReader& reader);
  void ReadParticleInit(eSDLReader& reader);
};

}  // namespace ParticleSystem
