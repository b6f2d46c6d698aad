// libFuzzer target: arbitrary bytes as the "status" of one saved game beside
// a sound one, listed the way the saved-game page lists them, then asked
// what the page asks (the next autosave, each save found by its folder).
// A damaged status must be skipped with its warning and never take the
// sound save with it; a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/error.h"
#include "io/repository.h"
#include "scene/files/save_info.h"
#include "scene/files/scene_manager.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void WriteFile(const std::string& path, const char* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("save-status");
  Scene::ManagerCalls().profilePath.Bind([](const std::string& name) { return "//profile/" + name; });
  std::filesystem::create_directories(folder + "profile/save/fuzz");
  std::filesystem::create_directories(folder + "profile/save/sound");
  const std::string sound = "{saveinfo {time 5} {type default} {manager {origin \"a:b\"}}}";
  WriteFile(folder + "profile/save/sound/status", sound.data(), sound.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile("profile/save/fuzz/status", reinterpret_cast<const char*>(data), size);
  try {
    Scene::eSaveList list;
    if (!list.Find("//profile/save/sound/")) std::abort();  // one bad save hid a sound one
    (void)list.NextAutosaveName();
    for (const auto& entry : list.Entries()) (void)list.Find(entry->GetSaveFolder());
  } catch (const Error::eError&) {
    std::abort();  // a damaged status is skipped, never raised
  }
  Error::Clear();
  IO::Repository::Clear();
  return 0;
}
