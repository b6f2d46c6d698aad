// libFuzzer target: arbitrary bytes read as a scene file's `Squads` block in
// a scene of ten actors (ids 1 to 10), then written with both selectors and
// the squads ended. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/squad.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/id_registries.h"
#include "testsupport/core/fuzz_run.h"

namespace {

std::vector<tRef<eActor>>& SceneActors() {
  static std::vector<tRef<eActor>> actors;
  return actors;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("squads-block");
  for (uint16_t id = 1; id <= 10; ++id) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetMid(id);
    actor->SetActorState(eActor::StateOperatable, true);
    Scene::RegisterActor(actor.Get(), true);
    SceneActors().push_back(actor);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    Actor::ReadSquads(reader);
    reader.Close();
    IO::eMemoryStream memory;
    eSDLWriter writer(memory);
    Actor::WriteSquads(writer, 3);
    writer.Close();
  } catch (const Error::eError&) {
  }
  Actor::DeleteAllSquads();
  return 0;
}
