// libFuzzer target: arbitrary bytes read as an inventory location from the
// player command stream (Inventory::eLocation::Read) over a loaded stuff
// set, then printed and written again. Every input must be refused or read;
// a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "items/location.h"
#include "items/stuff.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

int g_runs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("location-read");
  WriteFile(folder + "resource/set/stuff/dummy_checker", "{item}");
  WriteFile(folder + "resource/set/stuff/key", "{item {Inventory {Size 1 1}}}");
  WriteFile(folder + "resource/set/stuff/rifle.kar", R"({item {Filling "ammo rifle" 5}})");
  WriteFile(folder + "resource/set/stuff/ammo.rifle", R"({item {Tag "stackable"}})");
  IO::MountResources("", -1);
  Stuff::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    Inventory::eLocation location;
    if (location.Read(stream)) {
      (void)location.ToString();
      (void)location.IsEmpty();
      IO::eMemoryStream memory;
      location.Write(memory);
    }
  } catch (const Error::eError&) {
    // A fatal error is the clean way for bad input to end.
  }
  Error::Clear();
  // Names nobody defined stand in as clones; start afresh now and then.
  if (++g_runs % 1000 == 0) {
    Stuff::Deinit();
    Stuff::Init();
  }
  return 0;
}
