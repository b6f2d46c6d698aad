/*
 * Walks the chunks of a RIFF/WAVE file up to the data chunk and fills in a layout of format,
 * offset and length. The walk goes through a reader callback and fetches just headers, so no
 * sample data is loaded; the memory overload wraps its image in such a reader and shares the walk.
 * The format chunk has to come before the data chunk, because it gives the block size by which the
 * data length is cut. The layout counts after a true result alone, as a refusal may leave it half
 * filled.
 */
#include "platform/sound/wav_file.h"

#include <cstring>

#include "platform/little_endian.h"

namespace Platform::Sound {
namespace {

constexpr int32_t kMaxWavRate = 384000;
constexpr uint16_t kPcmTag = 1;
// The extensible header: the format chunk goes on with the valid bits, the
// speaker mask and a sub-format GUID, whose first two bytes are the tag of
// the plain header and whose other fourteen are the same for every tag.
constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr size_t kExtensibleFormatBytes = 40;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The chunks a file may hold before its data; a file of nothing but empty
// chunks is refused before it costs much.
constexpr int kMaxWavChunks = 4096;

}  // namespace

bool ReadWavLayout(const eReadAt& read, uint64_t size, eWavLayout& layout, std::string& error) {
  layout = {};
  uint8_t header[12];
  if (size < sizeof header || read(0, header, sizeof header) != sizeof header) {
    error = "the file is too short for a RIFF header";
    return false;
  }
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  bool haveFormat = false;
  uint64_t at = sizeof header;
  for (int chunk = 0; chunk < kMaxWavChunks; ++chunk) {
    uint8_t chunkHeader[8];
    // An end of file here, even one right after the last chunk, means that no data chunk was met;
    // the format flag picks the reason.
    if (at + sizeof chunkHeader > size || read(at, chunkHeader, sizeof chunkHeader) != sizeof chunkHeader) {
      error = haveFormat ? "no data chunk" : "no format chunk";
      return false;
    }
    const uint32_t length = LoadLe32(chunkHeader + 4);
    const uint64_t body = at + sizeof chunkHeader;
    if (std::memcmp(chunkHeader, "fmt ", 4) == 0) {
      uint8_t format[kExtensibleFormatBytes];
      // The plain header takes 16 bytes. A longer chunk is accepted too, and the step at the end
      // of the loop passes over its extra bytes.
      const size_t plain = 16;
      if (length < plain || body + plain > size || read(body, format, plain) != plain) {
        error = "the format chunk is too short";
        return false;
      }
      const uint16_t tag = LoadLe16(format);
      layout.channels = LoadLe16(format + 2);
      // Kept unsigned until the range check, so that a value of 2^31 or more is refused as too
      // high rather than turned negative.
      const uint32_t rate = LoadLe32(format + 4);
      layout.blockSize = LoadLe16(format + 12);
      layout.bits = LoadLe16(format + 14);
      if (tag == kExtensibleTag) {
        const size_t rest = kExtensibleFormatBytes - plain;
        if (length < kExtensibleFormatBytes || body + kExtensibleFormatBytes > size ||
            read(body + plain, format + plain, rest) != rest) {
          error = "the extensible format chunk is too short";
          return false;
        }
        // Offsets within the format chunk: 18 holds the valid bits, 20 the speaker mask, which is
        // not looked at, and 24 the sub-format.
        const uint16_t validBits = LoadLe16(format + 18);
        const uint8_t* subFormat = format + 24;
        if (std::memcmp(subFormat + 2, kSubFormatTail, sizeof kSubFormatTail) != 0) {
          error = "the extensible format's sub-format is not a known one";
          return false;
        }
        const uint16_t subTag = LoadLe16(subFormat);
        if (subTag != kPcmTag) {
          error = "sub-format " + std::to_string(subTag) + " is not PCM";
          return false;
        }
        // Fewer valid bits than the container holds are the high ones, so
        // the samples play as the container's; 0 says nothing.
        if (validBits > layout.bits) {
          error = std::to_string(validBits) + " valid bits in " + std::to_string(layout.bits) + "-bit samples";
          return false;
        }
      } else if (tag != kPcmTag) {
        error = "format " + std::to_string(tag) + " is not PCM";
        return false;
      }
      if (layout.channels != 1 && layout.channels != 2) {
        error = std::to_string(layout.channels) + " channels (1 or 2 are played)";
        return false;
      }
      if (layout.bits != 8 && layout.bits != 16) {
        error = std::to_string(layout.bits) + " bits per sample (8 or 16 are played)";
        return false;
      }
      if (rate == 0 || rate > static_cast<uint32_t>(kMaxWavRate)) {
        error = "rate " + std::to_string(rate) + " Hz is out of range";
        return false;
      }
      layout.rate = static_cast<int32_t>(rate);
      // 16-bit stereo must give 2 * 16 / 8 = 4, 8-bit mono 1. After this test the block size
      // cannot be 0, which the remainder taken in the data branch relies on.
      if (layout.blockSize != static_cast<uint32_t>(layout.channels * layout.bits / 8)) {
        error = "block size " + std::to_string(layout.blockSize) + " does not match the format";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(chunkHeader, "data", 4) == 0) {
      if (!haveFormat) {
        error = "the data chunk comes before the format chunk";
        return false;
      }
      // The chunk header was read within the file, so body is at most size and this cannot wrap.
      const uint64_t available = size - body;
      const uint64_t bytes = length < available ? length : available;
      layout.dataOffset = body;
      // With 4-byte blocks, 1000 bytes claimed and 503 left in the file, 503 - 3 = 500 bytes stay.
      // The result is no more than the 32-bit length, so the cast loses nothing.
      layout.dataLength = static_cast<uint32_t>(bytes - bytes % layout.blockSize);
      return true;
    }
    // Chunks are padded to an even size: a body of 5 bytes is followed by one byte that its length
    // leaves out. The sum is 64-bit, so a huge length does not wrap back into the file; it leads
    // past the end, where the next header test stops the walk.
    at = body + length + (length & 1);
  }
  error = "too many chunks before the data";
  return false;
}

bool ReadWavLayout(const void* image, size_t size, eWavLayout& layout, std::string& error) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  const eReadAt read = [bytes, size](uint64_t offset, void* buffer, size_t count) -> size_t {
    // Tested first, so that size - offset below cannot wrap. Near the end the count is shortened:
    // 8 bytes asked for at offset 44 of a 50-byte image give 6, which the walk takes as a failed
    // read.
    if (offset >= size) return 0;
    const size_t n = count < size - offset ? count : static_cast<size_t>(size - offset);
    std::memcpy(buffer, bytes + offset, n);
    return n;
  };
  return ReadWavLayout(read, size, layout, error);
}

}  // namespace Platform::Sound
