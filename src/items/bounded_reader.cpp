/*
 * Decodes numbers and strings from a stream through one gate, Take, which checks the bytes left
 * and makes any failure permanent. Callers may therefore chain reads and look at Failed once at
 * the end.
 */
#include "items/bounded_reader.h"

#include "io/stream.h"

namespace Inventory {

bool eBoundedReader::Take(void* target, int32_t n) {
  // Comparing the bytes left with n avoids adding n to the position, which could overflow.
  if (failed_ || n < 0 || stream_.GetLength() - stream_.GetPosition() < n) {
    failed_ = true;
    return false;
  }
  stream_.Read(target, n);
  if (stream_.HasFlags(IO::eStream::PastEnd)) failed_ = true;
  return !failed_;
}

bool eBoundedReader::U8(uint8_t& value) { return Take(&value, 1); }

bool eBoundedReader::U16(uint16_t& value) {
  uint8_t bytes[2];
  if (!Take(bytes, 2)) return false;
  value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

bool eBoundedReader::String(std::string& text) {
  uint8_t head = 0;
  if (!U8(head)) return false;
  size_t length = head & 0x3F;
  const int form = head >> 6;
  if (form == 3) {
    uint8_t low = 0;
    if (!U8(low)) return false;
    // Bytes 0xC0 0x80 give length 128; 0xC1 0x05 give 261, which the limit below refuses.
    length = (length << 8) | low;
  } else if (form != 0) {
    failed_ = true;  // a string-table form: no table travels with a command
    return false;
  }
  if (length > kMaxString) {
    failed_ = true;
    return false;
  }
  text.assign(length, '\0');
  return Take(text.data(), static_cast<int32_t>(length));
}

bool eBoundedReader::ZeroTerminated(std::string& text) {
  text.clear();
  // Up to 255 characters plus the zero byte, so 256 reads.
  for (size_t i = 0; i <= kMaxString; ++i) {
    uint8_t byte = 0;
    if (!U8(byte)) return false;
    if (byte == 0) return true;
    text.push_back(static_cast<char>(byte));
  }
  failed_ = true;
  return false;
}

}  // namespace Inventory
