// libFuzzer target: the blocks of a particle system's generator (first byte
// 0) or mover (first byte 1) read from arbitrary bytes. Every input must end
// normally or with a fatal error (Error::eError); a crash, a hang, a
// sanitizer report or a work context left on the thread's stack is a
// finding. A generator read is started and emits a few quants into a
// manager; a mover read steps a particle a few quants.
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
#include "view/particle.h"
#include "view/particle_generator.h"
#include "view/particle_manager.h"
#include "view/particle_mover.h"
#include "view/particle_view.h"
#include "view/services.h"
#include "view/view.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  // A scene of flat ground, so that movers collide.
  View::SceneCalls().hasScene.Bind([] { return true; });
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  eParticleManager::SetCurrent(nullptr);
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    if (data[0] % 2 == 0) {
      RunGenerator(reader);
    } else {
      RunMover(reader);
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
