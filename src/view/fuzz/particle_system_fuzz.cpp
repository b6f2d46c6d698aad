// libFuzzer target: the blocks of a particle system's generator (first byte
// 0 modulo 4), mover (1), particle view (2) or visualiser (3) read from
// arbitrary bytes. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang, a sanitizer report or a work context
// left on the thread's stack is a finding. A generator read is started and
// emits a few quants into a manager; a mover read steps a particle a few
// quants; a view is activated and runs a few quants through its registry
// (entity generators spawn stand-in entities); a visualiser chooses the
// sprite of a particle entering each stage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "platform/message_box.h"
#include "view/particle/particle.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_view.h"
#include "view/particle/particle_visualizer.h"
#include "view/services.h"
#include "view/view.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  // A scene of flat ground, so that movers collide.
  View::SceneCalls().hasScene.Bind([] { return true; });
  // Entity generators spawn one stand-in entity, never dereferenced.
  static int spawned = 0;
  View::EntityCalls().spawnGameEntity.Bind(
      [](const std::string&, eEntity*, const Vec3&) { return reinterpret_cast<eEntity*>(&spawned); });
  Core::GetQuantControl().SetQuantStep(20);
  return 0;
}

namespace {

void RunGenerator(eSDLReader& reader) {
  tRef<ParticleSystem::eGenerator> generator(new ParticleSystem::eGenerator(), kAdoptRef);
  generator->Load(reader);
  tRef<eParticleView> view(new eParticleView(), kAdoptRef);
  eParticleManager manager;
  eParticleManager::SetCurrent(&manager);
  generator->Start(view.Get());
  // Bounded: a generator may ask for any number of particles.
  for (int quant = 0; quant < 4 && manager.GetLiveCount() < 4096; ++quant) {
    if (!generator->Emit()) break;
  }
  eParticleManager::SetCurrent(nullptr);
}

void RunMover(eSDLReader& reader) {
  tRef<ParticleSystem::eMover> mover(new ParticleSystem::eMover(), kAdoptRef);
  mover->Load(reader);
  ParticleSystem::eParticle particle;
  particle.position = Vec3(0.0f, 0.0f, 10.0f);
  particle.velocity = Vec3(0.1f, 0.0f, -0.5f);
  for (int quant = 0; quant < 8 && !particle.Has(ParticleSystem::eParticle::FlagStopped); ++quant) {
    mover->Step(particle);
  }
}

void RunParticleView(eSDLReader& reader) {
  tRef<eParticleView> view(new eParticleView(), kAdoptRef);
  view->Load(reader);
  eParticleManager manager;
  eParticleManager::SetCurrent(&manager);
  view->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
  for (int quant = 0; quant < 4 && manager.GetLiveCount() < 4096; ++quant) {
    eQuantable<eParticleView>::Flush();
    eQuantable<eParticleView>::Run();
    eQuantable<eParticleView>::Flush();
  }
  eParticleManager::SetCurrent(nullptr);
}

class eFuzzBatches : public ParticleSystem::eBatchFinder {
 public:
  int32_t GetBatchLayer(const eSprite&) override { return 13; }
  uint32_t FindOrAddBatch(const eSprite&, int32_t layer) override { return static_cast<uint32_t>(layer); }
};

void RunVisualizer(eSDLReader& reader) {
  tRef<ParticleSystem::eVisualizer> visualizer(new ParticleSystem::eVisualizer(), kAdoptRef);
  visualizer->Load(reader);
  eFuzzBatches batches;
  ParticleSystem::eParticle particle;
  particle.lifetime = 1000;
  for (uint32_t stage = 0; stage < 3; ++stage) {
    particle.SetStage(stage);
    visualizer->ChooseSprite(particle, batches);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  eParticleManager::SetCurrent(nullptr);
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    switch (data[0] % 4) {
      case 0:
        RunGenerator(reader);
        break;
      case 1:
        RunMover(reader);
        break;
      case 2:
        RunParticleView(reader);
        break;
      default:
        RunVisualizer(reader);
        break;
    }
    reader.Close();
  } catch (const Error::eError&) {
    // The parts' and the reader's fatal errors: the clean way for bad input
    // to end.
  }
  eParticleManager::SetCurrent(nullptr);
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
