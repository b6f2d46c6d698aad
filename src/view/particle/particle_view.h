// The particle view: a particle system hung on a bone of a model. It owns a
// generator (of particles, or of whole entities) and shares a mover and a
// visualiser with every particle the generator makes:
//
//   ParticleView "smoke" {Generator {TotalParticles 40} {ParticleInit {Lifetime 2}}}
//                        {Offset 0 0 10} {Mover {Gravity {Value -1}}}
//                        {Visualizer {Stage {Sprite "/sprite/smoke"}}}
//
// While its generator runs the view is registered for the per-quant update
// (eQuantable<eParticleView>), which only the particle manager flushes and
// runs. Each quant the view lets its generator emit; once the generator is
// done (its time is over, the view was restarted, or a fire met water) the
// view drops it, marks itself finished and leaves the registry. Its
// particles live on: they hold their own references to the generator, the
// mover and the visualiser.
#pragma once

#include <cstdint>

#include "core/quantable.h"
#include "platform/counted_ref.h"
#include "view/view.h"

namespace ParticleSystem {
class eGenerator;
class eMover;
class eVisualizer;
}  // namespace ParticleSystem

class eParticleView : public eView, public eQuantable<eParticleView> {
 public:
  // The flag word's meanings for this kind.
  static constexpr uint32_t FlagRunning = FlagKind;
  static constexpr uint32_t FlagFinished = FlagReplaced;

  // Out of line, as the destructor: the parts' types are only declared here.
  eParticleView();
  // Drops the parts and leaves the registry.
  ~eParticleView() override;

  // --- eView ---------------------------------------------------------------------
  // Begin: the view's start, then a string names the view. Blocks:
  // "Generator", "EntityGenerator", "Mover", "Visualizer" (each at most
  // once; one generator of either kind) and "Offset" after the generator.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The view's fields, a private copy of the generator, the shared mover and
  // visualiser.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The generator's count of live particles (spawned entities).
  void AddToChecksum(eChecksum& checksum) const override;
  // Starts the generator; a running view that is not registered registers.
  void Bind(eBone* root) override;
  int GetKind() const override { return KindParticle; }
  // The base's command; activating starts the generator and registers;
  // deactivating with a restart drops the generator.
  uint32_t SetActive(uint32_t command) override;

  // --- eQuantable ------------------------------------------------------------------
  // One quant of emission (see the banner).
  void Update() override;
  void AddToChecksum(eChecksum& checksum) override { static_cast<const eParticleView*>(this)->AddToChecksum(checksum); }

  ParticleSystem::eGenerator* GetGenerator() const { return generator_.Get(); }
  ParticleSystem::eMover* GetMover() const { return mover_.Get(); }
  ParticleSystem::eVisualizer* GetVisualizer() const { return visualizer_.Get(); }

 private:
  // Registers unless registered or waiting.
  void Register();
  // The generator is gone for good when a "Fire" view's bone stands in
  // water, less than 1 above its surface.
  bool IsQuenched() const;

  tRef<ParticleSystem::eGenerator> generator_;
  tRef<ParticleSystem::eMover> mover_;
  tRef<ParticleSystem::eVisualizer> visualizer_;
};
