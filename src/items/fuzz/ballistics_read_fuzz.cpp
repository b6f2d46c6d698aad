// libFuzzer target: arbitrary text as "/set/ballistics.set", loaded as a
// mission start loads it, then every curve found by its name and every
// curve and the damping curve looked up at a spread of distances. Every
// input must load or end with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "io/repository.h"
#include "items/weapons/ballistics.h"
#include "testsupport/core/fuzz_run.h"

namespace {

std::string g_file;

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// Every distance gives a value or none (and then 0).
void Probe(const Actor::Weapon::eCurve& curve) {
  for (float x : {-1e30f, -1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 100.0f, 1e30f}) {
    float out = 0.0f;
    if (!curve.Get(x, out) && out != 0.0f) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("ballistics-read");
  g_file = folder + "resource/set/ballistics.set";
  WriteFile(g_file, "{ballistics}");
  IO::MountResources("", -1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(g_file, std::string(reinterpret_cast<const char*>(data), size));
  try {
    Actor::Weapon::LoadBallistics();
    for (const Actor::Weapon::eDamageCurve& record : Actor::Weapon::eBallistics::Curves()) {
      if (Actor::Weapon::FindDamageCurve(record.name) == nullptr) std::abort();
      Probe(record.curve);
    }
    Probe(Actor::Weapon::eBallistics::Damping());
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Actor::Weapon::eBallistics::Clear();
  return 0;
}
