// libFuzzer target: arbitrary bytes read as the environment preset file
// "/set/environment/fuzz.set" beside a fixed "clear.set"; every preset read
// is applied, written and read again, and a missing, an empty and an unsafe
// name are applied. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding. The
// presets and the environment's settings are reset after each input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "dda/server.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/lights.h"
#include "scene/environment/environment.h"
#include "scene/environment/environment_presets.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

// The preset's written properties read back into a fresh preset.
void WriteAndReadAgain(Scene::Environment::ePreset& preset) {
  IO::eMemoryStream memory;
  eSDLWriter writer(memory);
  DDA::Pack(preset, writer);
  writer.Close();
  memory.Seek(0);
  eSDLReader reader(memory);
  Scene::Environment::ePreset copy;
  DDA::Unpack(copy, reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("environment-presets");
  Render::InitLights();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene::Environment::ePresets& presets = Scene::Environment::Presets();
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/set/environment/clear.set",
                         "{environment {light {direction 0 0 -1}} {wind {speed 1 2 0} {amplitude 3}}}");
  IoTests::PutMemoryFile("resource/set/environment/fuzz.set", std::string(reinterpret_cast<const char*>(data), size));
  try {
    presets.Load();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  for (Scene::Environment::ePreset* preset : presets) {
    try {
      Scene::Environment::ApplyPreset(preset->name);
      WriteAndReadAgain(*preset);
    } catch (const Error::eError&) {
    }
    Error::Clear();
  }
  for (const char* name : {"missing", "", "../clear"}) Scene::Environment::ApplyPreset(eTag(name));
  presets.Clear();
  presets.SetCurrentName(eTag::Empty());
  Scene::Environment::ResetSettings();
  IO::Repository::Clear();
  return 0;
}
