// Reads outside bytes (the player command stream, replays) from a stream
// without ever reading past its data: each read first checks the bytes left
// and, when they are too few, fails and stays failed, so a short or damaged
// command is refused as a whole. Strings are the stream's compact form
// (without a string table) or zero-terminated, at most 255 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace IO {
class eStream;
}

namespace Inventory {

class eBoundedReader {
 public:
  static constexpr size_t kMaxString = 255;

  explicit eBoundedReader(IO::eStream& stream) : stream_(stream) {}

  [[nodiscard]] bool U8(uint8_t& value);
  [[nodiscard]] bool U16(uint16_t& value);
  // The compact form: a length byte (up to 63) or two (0xC0 and up); a
  // table reference or a longer string fails.
  [[nodiscard]] bool String(std::string& text);
  // Bytes up to a zero byte, which must come within kMaxString + 1 bytes.
  [[nodiscard]] bool ZeroTerminated(std::string& text);
  bool Failed() const { return failed_; }

 private:
  bool Take(void* target, int32_t n);

  IO::eStream& stream_;
  bool failed_ = false;
};

}  // namespace Inventory
