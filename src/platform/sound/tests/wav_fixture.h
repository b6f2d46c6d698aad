// Test fixtures of the sound library: ".wav" file images made in memory, and
// file callbacks over a table of named images that count what they are asked.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "platform/sound/sound_library.h"

namespace SoundTests {

// A RIFF/WAVE image of 16-bit frames (interleaved when stereo).
inline std::string MakeWav(const std::vector<int16_t>& values, int32_t rate, int32_t channels, int32_t bits = 16) {
  std::string data;
  for (int16_t value : values) {
    if (bits == 8) {
      data.push_back(static_cast<char>((value >> 8) + 128));
    } else {
      Platform::AppendLe16(data, static_cast<uint16_t>(value));
    }
  }
  const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
  std::string file = "RIFF";
  Platform::AppendLe32(file, static_cast<uint32_t>(36 + data.size()));
  file += "WAVEfmt ";
  Platform::AppendLe32(file, 16);
  Platform::AppendLe16(file, 1);
  Platform::AppendLe16(file, static_cast<uint32_t>(channels));
  Platform::AppendLe32(file, static_cast<uint32_t>(rate));
  Platform::AppendLe32(file, static_cast<uint32_t>(rate) * block);
  Platform::AppendLe16(file, block);
  Platform::AppendLe16(file, static_cast<uint32_t>(bits));
  file += "data";
  Platform::AppendLe32(file, static_cast<uint32_t>(data.size()));
  return file + data;
}

// The same data with the extensible format header, as recorders write it
// for more than two channels or 16 bits: the valid bits, a speaker mask and
// the sub-format GUID, whose first two bytes are the plain header's tag.
inline std::string MakeExtensibleWav(const std::vector<int16_t>& values, int32_t rate, int32_t channels,
                                     int32_t bits = 16, uint16_t subFormat = 1, int32_t validBits = -1) {
  const std::string plain = MakeWav(values, rate, channels, bits);
  const std::string data = plain.substr(44);
  std::string format = plain.substr(20, 16);
  format.replace(0, 2, std::string("\xFE\xFF", 2));
  Platform::AppendLe16(format, 22);
  Platform::AppendLe16(format, static_cast<uint16_t>(validBits < 0 ? bits : validBits));
  Platform::AppendLe32(format, channels == 1 ? 0x4u : (1u << channels) - 1);
  Platform::AppendLe16(format, subFormat);
  format += std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
  std::string file = "RIFF";
  Platform::AppendLe32(file, static_cast<uint32_t>(4 + 8 + format.size() + 8 + data.size()));
  file += "WAVEfmt ";
  Platform::AppendLe32(file, static_cast<uint32_t>(format.size()));
  file += format + "data";
  Platform::AppendLe32(file, static_cast<uint32_t>(data.size()));
  return file + data;
}

// A sine of the frequency at a quarter of full scale.
inline std::vector<int16_t> Sine(size_t frames, int32_t rate, double frequency = 441.0) {
  std::vector<int16_t> values(frames);
  for (size_t i = 0; i < frames; ++i) {
    values[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
  }
  return values;
}

// The root mean square of the left channel of interleaved stereo output.
inline double LeftRms(const std::vector<int16_t>& stereo) {
  double sum = 0.0;
  for (size_t i = 0; i < stereo.size(); i += 2) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(stereo.size() / 2));
}

// File callbacks over images by name; every call is counted.
struct eCountedFiles {
  std::map<std::string, std::string> files;
  struct eOpen {
    std::string* image = nullptr;
    size_t at = 0;
  };
  std::map<uintptr_t, eOpen> open;
  uintptr_t next = 1;
  int opens = 0, closes = 0, seeks = 0, reads = 0;
  size_t bytesRead = 0;

  static eCountedFiles*& Current() {
    static eCountedFiles* current = nullptr;
    return current;
  }
  static uint32_t Open(const char* name, uintptr_t* handle) {
    eCountedFiles& self = *Current();
    ++self.opens;
    auto found = self.files.find(name ? name : "");
    if (found == self.files.end()) return 0;
    *handle = self.next++;
    self.open[*handle] = {&found->second, 0};
    return 1;
  }
  static void Close(uintptr_t handle) {
    ++Current()->closes;
    Current()->open.erase(handle);
  }
  static int32_t Seek(uintptr_t handle, int32_t offset, uint32_t origin) {
    eCountedFiles& self = *Current();
    ++self.seeks;
    eOpen& file = self.open.at(handle);
    const int64_t base = origin == 1   ? static_cast<int64_t>(file.at)
                         : origin == 2 ? static_cast<int64_t>(file.image->size())
                                       : 0;
    const int64_t target = base + offset;
    if (target >= 0 && target <= static_cast<int64_t>(file.image->size())) file.at = static_cast<size_t>(target);
    return static_cast<int32_t>(file.at);
  }
  static uint32_t Read(uintptr_t handle, void* buffer, uint32_t bytes) {
    eCountedFiles& self = *Current();
    ++self.reads;
    eOpen& file = self.open.at(handle);
    const size_t n = std::min<size_t>(bytes, file.image->size() - file.at);
    std::memcpy(buffer, file.image->data() + file.at, n);
    file.at += n;
    self.bytesRead += n;
    return static_cast<uint32_t>(n);
  }
  void Install() {
    Current() = this;
    Platform::Sound::AIL_set_file_callbacks(&Open, &Close, &Seek, &Read);
  }
};

}  // namespace SoundTests
