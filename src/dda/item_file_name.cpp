/*
 * Checks a name that is to become an item's file path and explains the first problem found, or
 * returns an empty text. Bytes are checked first, so the later tests on dots and slashes see only
 * permitted characters.
 */
#include "dda/item_file_name.h"

#include <cstdio>

#include "core/error.h"
#include "core/format.h"
#include "io/resource_name.h"

namespace DDA {

std::string ItemFileNameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  for (const char c : name) {
    // Unsigned, so that bytes from 128 up do not turn negative in the range tests below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || eResourceName::IsValidChar(byte)) continue;
    char text[64];
    // Only visible ASCII is quoted as it is; a tab is reported as 0x09.
    if (byte > 32 && byte < 127) {
      std::snprintf(text, sizeof text, "the character '%c' is not allowed in file names", c);
    } else {
      std::snprintf(text, sizeof text, "the byte 0x%02x is not allowed in file names", byte);
    }
    return text;
  }
  if (name.find("..") != std::string_view::npos) return "\"..\" is not allowed in file names";
  if (name.front() == '/') return "the name may not begin with '/'";
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    // In "a//b" the second round starts at 2 and finds a slash there, so the part is empty.
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty()) return "the name may not end with '/' or hold \"//\"";
    if (part == ".") return "\".\" is not allowed as a part of the name";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string();
}

void WarnRefusedItemName(std::string_view name, const std::string& problem) {
  ERROR_WARNING_FMT(eFormat("Item name \"%1%\" refused: %2%") << name << problem);
}

}  // namespace DDA
