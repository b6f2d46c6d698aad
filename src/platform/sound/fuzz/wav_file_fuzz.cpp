// libFuzzer target: arbitrary bytes as a ".wav" file, through the sound
// information and, when accepted, played through a sample and a stream of the
// deterministic back end. The data it finds must lie inside the input; a
// crash, a sanitizer report or data outside the file is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sound/sound_library.h"

namespace {

const uint8_t* g_file = nullptr;
size_t g_fileSize = 0;
size_t g_fileAt = 0;

uint32_t FuzzOpen(const char*, uintptr_t* handle) {
  g_fileAt = 0;
  *handle = 1;
  return 1;
}
void FuzzClose(uintptr_t) {}
int32_t FuzzSeek(uintptr_t, int32_t offset, uint32_t origin) {
  const int64_t base = origin == 1   ? static_cast<int64_t>(g_fileAt)
                       : origin == 2 ? static_cast<int64_t>(g_fileSize)
                                     : 0;
  const int64_t target = base + offset;
  if (target >= 0 && target <= static_cast<int64_t>(g_fileSize)) g_fileAt = static_cast<size_t>(target);
  return static_cast<int32_t>(g_fileAt);
}
uint32_t FuzzRead(uintptr_t, void* buffer, uint32_t bytes) {
  const size_t n = bytes < g_fileSize - g_fileAt ? bytes : g_fileSize - g_fileAt;
  std::memcpy(buffer, g_file + g_fileAt, n);
  g_fileAt += n;
  return static_cast<uint32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Platform::Sound;
  static eDriver* driver = [] {
    UseDeterministicOutput();
    if (!AIL_startup()) std::abort();
    AIL_set_file_callbacks(&FuzzOpen, &FuzzClose, &FuzzSeek, &FuzzRead);
    return AIL_open_digital_driver(22050, 16, kSpecStereo, 0);
  }();
  eSoundInfo info;
  if (AIL_WAV_info(data, size, &info)) {
    const auto* begin = static_cast<const uint8_t*>(info.data);
    if (begin < data || begin + info.dataLength > data + size || info.samples * info.blockSize > info.dataLength) {
      std::abort();
    }
    eSample* sample = AIL_allocate_sample_handle(driver);
    if (AIL_set_sample_info(sample, &info)) {
      AIL_start_sample(sample);
      (void)DeterministicRender(256);
    }
    AIL_release_sample_handle(sample);
  }
  g_file = data;
  g_fileSize = size;
  if (eStream* stream = AIL_open_stream(driver, "fuzz.wav", 0)) {
    AIL_start_stream(stream);
    (void)DeterministicRender(256);
    AIL_close_stream(stream);
  }
  return 0;
}
