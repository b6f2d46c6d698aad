// libFuzzer target: arbitrary bytes read as "/set/grass.set", the pattern
// list, with two model descriptions known. Every input must end normally or
// with a fatal error (Error::eError); a crash, a hang or a sanitizer report
// is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "scene/grass/grass.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("grass-set");
  for (const char* name : {"tuft", "reed"}) Entity::Raw::eDescs::Table()[name] = {std::string("/entity/") + name, {}};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/set/grass.set", std::string(reinterpret_cast<const char*>(data), size));
  try {
    Scene::Grass::LoadPatterns();
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  size_t models = 0;
  for (const Scene::Grass::ePattern& pattern : Scene::Grass::GetPatterns()) models += pattern.models.size();
  Scene::Grass::ClearPatterns();
  IO::Repository::Clear();
  return models > 1000000 ? 1 : 0;
}
