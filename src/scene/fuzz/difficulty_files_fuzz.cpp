// libFuzzer target: arbitrary bytes read as a level's difficulty file
// "/map/fuzz/hard.dl" beside a fixed global "normal.dl" and a "loop.dl" whose
// base is "hard", so that bases, cycles and replacement all run; then the
// store is asked what the game asks. Every input must end normally or with a
// fatal error (Error::eError); a crash, a hang or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/tag.h"
#include "io/repository.h"
#include "scene/play/difficulty.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("difficulty-files");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/set/difficulty/normal.dl",
                         "{difficulty {any {health 2} {cover_efficiency 0 0 50 1}}}");
  IoTests::PutMemoryFile("resource/set/difficulty/loop.dl", "{difficulty \"hard\" {enemy {accuracy 0.5}}}");
  IoTests::PutMemoryFile("resource/map/fuzz/hard.dl", std::string(reinterpret_cast<const char*>(data), size));
  try {
    Scene::Difficulty::LoadAll("/map/fuzz/");
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  try {
    Scene::Difficulty::LoadFile("/map/fuzz/hard.dl");
  } catch (const Error::eError&) {
  }
  Error::Clear();
  if (const Scene::Difficulty::eModifiers* hard = Scene::Difficulty::Find(eTag("hard"))) {
    for (const Scene::Difficulty::eFactorGroup& group : hard->groups) {
      if (!group.coverEfficiency.empty()) {
        for (float metres : {-10.0f, 0.0f, 25.0f, 1e6f}) Scene::Difficulty::CoverWeight(group.coverEfficiency, metres);
      }
    }
  }
  std::vector<std::string> names;
  Scene::Difficulty::ListNames(names);
  Scene::Difficulty::Clear();
  IO::Repository::Clear();
  return 0;
}
