// RIFF/WAVE files: finds the format and the sample data of a file that is
// read from outside, either a whole image in memory or piece by piece through
// a reader (a stream). Only 8-bit (unsigned) and 16-bit (signed,
// little-endian) PCM, mono or stereo, at 1 to 384,000 frames per second is
// accepted, with the plain format header or the extensible one (whose
// sub-format is PCM); everything else is refused with the reason. A data chunk that
// claims more bytes than the file holds is cut to the whole frames there are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Platform::Sound {

struct eWavLayout {
  int32_t rate = 0;
  int32_t bits = 0;
  int32_t channels = 0;
  uint32_t blockSize = 0;
  uint64_t dataOffset = 0;  // from the start of the file
  uint32_t dataLength = 0;  // bytes, whole frames
  uint32_t Frames() const { return blockSize == 0 ? 0 : dataLength / blockSize; }
};

// Reads up to `bytes` bytes at the offset; answers how many it read.
using eReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t bytes)>;

// The layout of the file of `size` bytes that `read` gives; false with the
// reason when it is refused.
[[nodiscard]] bool ReadWavLayout(const eReadAt& read, uint64_t size, eWavLayout& layout, std::string& error);

// The same for a whole file image.
[[nodiscard]] bool ReadWavLayout(const void* image, size_t size, eWavLayout& layout, std::string& error);

}  // namespace Platform::Sound
