/*
 * Turns a mask of up to 64 bits into a list of words and back through an enumeration table whose
 * entry values are bit numbers, and gathers such a list from a reader's tokens without looking the
 * words up.
 */
#include "dda/bitset_with_names.h"

#include <string_view>

#include "core/named_entry.h"
#include "io/sdl_lexer.h"

namespace DDA {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bound of 64 holds whatever the width, since shifting a 64-bit one by 64 or more is
// undefined. A width of 8 admits 0 to 7.
bool HoldsBit(int32_t bit, int width) { return bit >= 0 && bit < width && bit < 64; }

}  // namespace

std::string BitsetToText(const eEnumEntry* table, uint64_t bits, int width) {
  std::string text;
  uint64_t written = 0;
  for (const eEnumEntry* entry = table; entry && entry->name; ++entry) {
    if (!HoldsBit(entry->value, width)) continue;
    const uint64_t mask = uint64_t{1} << entry->value;
    // Where two entries share a value, the earlier one gives the name.
    if (!(bits & mask) || (written & mask)) continue;
    written |= mask;
    if (!text.empty()) text += ' ';
    text += entry->name;
  }
  return text;
}

uint64_t BitsetFromText(const eEnumEntry* table, const char* text, int width) {
  uint64_t bits = 0;
  const char* cursor = text ? text : "";
  std::string name;
  while (*cursor) {
    while (IsBlank(*cursor)) ++cursor;
    const char* start = cursor;
    while (*cursor && !IsBlank(*cursor)) ++cursor;
    // Blanks at the end of the text leave an empty word here, and the outer test then ends the
    // loop.
    if (cursor == start) continue;
    name.assign(start, cursor);
    // The word is copied first because inside the text it has no terminating zero of its own.
    const eEnumEntry* entry = Core::FindNamedEntry(table, name.c_str());
    if (entry && HoldsBit(entry->value, width)) bits |= uint64_t{1} << entry->value;
  }
  return bits;
}

void UnpackBitsetText(eSDLReader& reader, std::string& text) {
  text.clear();
  // Peek of Ident also accepts keywords.
  while (reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::String)) {
    const eSDLToken& token = reader.Next();
    if (!text.empty()) text += ' ';
    text += token.text;
  }
}

}  // namespace DDA
