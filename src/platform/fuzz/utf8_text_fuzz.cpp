// libFuzzer target: arbitrary bytes, as clipboard text from the desktop,
// through the UTF-8 to code page conversion. The result must never be longer
// than the input (one byte per character or per refused byte), must hold
// none of the five bytes the code page leaves undefined, and must come back
// unchanged through UTF-8; anything else, a crash or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string bytes = Platform::Utf8ToCodePage(text);
  if (bytes.size() > size) std::abort();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) std::abort();
  }
  if (Platform::Utf8ToCodePage(Platform::CodePageToUtf8(bytes)) != bytes) std::abort();
  return 0;
}
