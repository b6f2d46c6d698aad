// libFuzzer target: arbitrary bytes as a mod's "mod.info", loaded from a mod
// folder and, when the mod loads, applied over an empty game tree. Every
// input must end normally or with the fatal error (Error::eError); a crash,
// a hang, a sanitizer report, a work-context or current-folder stack left
// unbalanced, or an entry the mod registers or removes outside the game
// tree is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "startup/mod.h"
#include "testsupport/core/fuzz_run.h"

namespace {

std::string g_folder;

const char* const kOutside[] = {"x", "y.set", "mods/x", "keep/x.set"};

bool IsOutsideSentinel(const std::string& key) {
  for (const char* outside : kOutside) {
    if (key == outside) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The run's own folder is the game folder, with one mod in it.
  g_folder = CoreTests::PrepareFuzzRun("mod");
  if (!std::filesystem::create_directories("mods/fuzz")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen("mods/fuzz/mod.info", "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  IO::Repository::Clear();
  try {
    Mod::ClearMods();
    Mod::LoadMod("mods/fuzz/");
    if (Mod::eMod* mod = Mod::FindMod("fuzz")) {
      // Entries outside the game tree that no mod may remove.
      for (const char* key : kOutside) IO::Repository::RegisterFile(g_folder + "mods/fuzz/mod.info", key, 0);
      Mod::ApplyMod(*mod, 0);
      for (const char* key : kOutside) {
        if (IO::Repository::GetTable().count(key) == 0) {
          std::fprintf(stderr, "finding: the mod removed an entry outside the game tree: %s\n", key);
          std::abort();
        }
      }
      for (const auto& [key, storage] : IO::Repository::GetTable()) {
        if (key.rfind("resource/", 0) != 0 && key.rfind("mods/fuzz/", 0) != 0 && !IsOutsideSentinel(key)) {
          std::fprintf(stderr, "finding: an entry outside the game tree: %s\n", key.c_str());
          std::abort();
        }
      }
    }
  } catch (const Error::eError&) {
    // The fatal error: the clean way for bad input to end.
  }
  Mod::ClearMods();
  IO::Repository::Clear();
  if (!eDebugStack::Current()->Entries().empty() || !IO::System::CurrentPath().empty()) std::abort();
  return 0;
}
