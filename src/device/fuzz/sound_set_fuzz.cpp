// libFuzzer target: arbitrary bytes as "/sound/sound.set", read as the sound
// manager starts. Every input must end normally or with the fatal error
// (Error::eError); a crash, a hang, a sanitizer report (an undefined float to
// int conversion among them), a work-context stack left unbalanced, or a
// broken result below is a finding:
// - every group's share is a number of 0 or more and its limit from 1 to
//   65,535, so its quota is at least 1 and at most the limit;
// - every loudness class has distances of 0 or more, and the default class
//   is one of them, named "default".

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/named_entry.h"
#include "device/sound/sound_buffer.h"
#include "device/sound/sound_manager.h"
#include "io/repository.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void CheckRead(const Device::Sound::eManager& manager) {
  for (int32_t pool : {0, 8, 60}) {
    Device::Sound::SampleHandlePoolSize() = pool;
    for (int32_t group = 0; group < Device::Sound::kGroupCount; ++group) {
      const float share = manager.GroupShare(group);
      const int32_t limit = manager.GroupLimit(group);
      if (!std::isfinite(share) || share < 0.0f) Finding("a share that is no number of 0 or more");
      if (limit < 1 || limit > 65535) Finding("a voice limit out of range");
      const int32_t quota = manager.GroupQuota(group);
      if (quota < 1 || quota > limit) Finding("a quota below 1 or above its limit");
    }
  }
  for (const Device::Sound::eLoudness& loudness : manager.Loudness()) {
    for (float distance : {loudness.minDistance, loudness.maxDistance}) {
      if (!std::isfinite(distance) || distance < 0.0f) Finding("a loudness distance out of range");
    }
  }
  if (const Device::Sound::eLoudness* fallback = manager.DefaultLoudness()) {
    if (!Core::NamesEqualNoCase(fallback->name.c_str(), "default")) Finding("a default class of another name");
    if (manager.FindLoudness(fallback->name, false) != fallback) Finding("a default class outside the list");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("sound-set");
  Core::FindVariable("snd_disable")->SetInt(1);  // only sound.set is read
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/sound/sound.set", std::string(reinterpret_cast<const char*>(data), size));
  Device::Sound::eManager& manager = Device::Sound::Manager();
  try {
    manager.Init();
    CheckRead(manager);
  } catch (const Error::eError&) {
    // The fatal error: the clean way for bad input to end.
  }
  if (!eDebugStack::Current()->Entries().empty()) Finding("a work context left on the stack");
  IO::Repository::Clear();
  return 0;
}
