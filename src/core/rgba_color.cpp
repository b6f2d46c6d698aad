#include "core/rgba_color.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/named_entry.h"
#include "core/string_helpers.h"
#include "core/tokenizer.h"

namespace {

const Core::eNamedEntry<uint32_t> kNamedColors[] = {
    {"black", Colors::Black.GetValue()},
    {"dblue", Colors::DBlue.GetValue()},
    {"dgred", Colors::DGRed.GetValue()},
    {"dgreen", Colors::DGreen.GetValue()},
    {"dcyan", Colors::DCyan.GetValue()},
    {"dmagenta", Colors::DMagenta.GetValue()},
    {"dyellow", Colors::DYellow.GetValue()},
    {"dgray", Colors::DGray.GetValue()},
    {"gray", Colors::Gray.GetValue()},
    {"blue", Colors::Blue.GetValue()},
    {"red", Colors::Red.GetValue()},
    {"green", Colors::Green.GetValue()},
    {"cyan", Colors::Cyan.GetValue()},
    {"magenta", Colors::Magenta.GetValue()},
    {"yellow", Colors::Yellow.GetValue()},
    {"white", Colors::White.GetValue()},
    {nullptr, 0},
};

// Per thread, so that a colour printed by a worker never garbles one printed
// by the main thread.
thread_local char t_colorText[16];

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 0;
}

// Two hex digits from position at; missing characters count as 0.
uint32_t HexByte(const char* text, size_t length, size_t at) {
  const uint32_t high = at < length ? HexDigit(text[at]) : 0;
  const uint32_t low = at + 1 < length ? HexDigit(text[at + 1]) : 0;
  return high * 16 + low;
}

// Decimal bytes: empty, or digits up to the end or the first white space.
// Exactly eight digits and nothing else is the hexadecimal form that ToString
// writes for a colour whose digits happen to be all decimal ("00000000",
// "20304010"), and exactly six the red, green and blue that text markup and
// skins write ("c(202020)"); as one decimal number either would be a red above
// 255, which has no meaning, and the colour would not read back.
bool IsDecimalForm(const char* text) {
  size_t length = 0;
  for (; text[length] != '\0' && !IsWhiteSpace(text[length]); ++length) {
    if (text[length] < '0' || text[length] > '9') return false;
  }
  return !((length == 6 || length == 8) && text[length] == '\0');
}

int DecimalToInt(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

const char* eRGBAColor::ToString() const {
  for (const auto* entry = kNamedColors; entry->name != nullptr; ++entry) {
    if (entry->value == value_) return entry->name;
  }
  std::snprintf(t_colorText, sizeof t_colorText, "%02x%02x%02x%02x", Red(), Green(), Blue(), Alpha());
  return t_colorText;
}

void eRGBAColor::FromString(const char* text) {
  if (text == nullptr) {
    value_ = 0;
    return;
  }
  if (Core::IsIdentifier(text)) {
    if (const auto* entry = Core::FindNamedEntry(kNamedColors, text)) {
      value_ = entry->value;
      return;
    }
  }
  const bool prefixed = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!prefixed && IsDecimalForm(text)) {
    uint8_t bytes[4] = {0, 0, 0, 255};  // red, green, blue, alpha
    int index = 0;
    std::string token;
    // Not the thread's token buffer: the text may be a token being scanned.
    Core::ForEachToken(text, " ", [&](std::string_view field) {
      if (index >= 4) return;
      token.assign(field);
      bytes[index++] = static_cast<uint8_t>(DecimalToInt(token.c_str()) & 0xFF);
    });
    *this = eRGBAColor(bytes[0], bytes[1], bytes[2], bytes[3]);
    return;
  }
  const char* digits = prefixed ? text + 2 : text;
  const size_t length = std::strlen(digits);
  const uint32_t alpha = length == 8 ? HexByte(digits, length, 6) : 255;
  value_ =
      alpha << 24 | HexByte(digits, length, 0) << 16 | HexByte(digits, length, 2) << 8 | HexByte(digits, length, 4);
}

namespace Core {
namespace {

constexpr float kOneThird = 1.0f / 3.0f;   // 0.33333334
constexpr float kTwoThirds = 2.0f / 3.0f;  // 0.6666667
// The slope of the top third is a hair steeper than 384: the float just above.
const float kTopSlope = std::bit_cast<float>(0x43C00001u);

uint8_t Fade(float value) { return static_cast<uint8_t>(static_cast<int>(value)); }

}  // namespace

eRGBAColor StatusColor(float value) {
  if (value > kTwoThirds) return eRGBAColor(131, 31, 31, 255);
  if (value > kOneThird) return eRGBAColor(178, 178, 0, 255);
  return eRGBAColor(0, 153, 0, 255);
}

eRGBAColor DamageColor(float value) {
  if (std::isnan(value)) value = 0.0f;  // no value, no damage
  if (value > kTwoThirds) {
    const uint8_t red = value >= 1.0f ? 127 : Fade(255.0f - (value - kTwoThirds) * kTopSlope);
    return eRGBAColor(red, 0, 0, 255);
  }
  if (value > kOneThird) {
    const uint8_t level = value >= kTwoThirds ? 127 : Fade(255.0f - (value - kOneThird) * 384.0f);
    return eRGBAColor(level, level, 0, 255);
  }
  const uint8_t green = value <= 0.0f ? 255 : value >= kOneThird ? 127 : Fade(255.0f - value * 384.0f);
  return eRGBAColor(0, green, 0, 255);
}

}  // namespace Core
