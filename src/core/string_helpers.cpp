/*
 * Converts numbers, points and vectors to text and back, and tests, splits and escapes strings.
 * The number formatters print through Sprintf into one shared buffer per thread, so each result
 * overwrites the one before. The parsers report no errors: they store a value for bad or null text
 * too, and the vector and point parsers draw their tokens from ParseComponents.
 */
#include "core/string_helpers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/tokenizer.h"
#include "platform/char_table.h"

namespace Core {
namespace {

thread_local char t_numberText[kNumberTextSize];

// atoi rules without atoi's undefined overflow: out-of-range values clamp.
int DecimalToInt(const char* text) {
  // Where long has 64 bits, "3000000000" arrives whole and is cut to 2147483647 below. Beyond the
  // range of long, strtol itself returns the nearest limit, which the same tests bring into int
  // range.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The second character is read only after the first matched '0', so an empty text is not read past
// its terminator.
bool HasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// Feeds the blank-separated tokens of text to parse(token, index) for the
// first count of them. Works on copies, never on the thread's token buffer,
// so the text may be a token the caller is scanning.
template <class F>
void ParseComponents(const char* text, int count, F&& parse) {
  if (text == nullptr) return;
  int index = 0;
  std::string token;
  ForEachToken(text, " ", [&](std::string_view field) {
    // The callback can't end the scan, so surplus tokens are skipped here; this keeps index inside
    // the callers' component arrays.
    if (index >= count) return;
    // The parse functions need a terminated text, which a string_view doesn't promise.
    token.assign(field);
    parse(token.c_str(), index++);
  });
}

}  // namespace

int Sprintf(char* buffer, size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the uncut text would have had. For a 12-character text and size 8
  // it gives 12, while 7 characters were stored.
  return static_cast<size_t>(written) < size ? written : static_cast<int>(size - 1);
}

const char* BoolToString(bool value) { return value ? "1" : "0"; }

const char* IntToString(int value, bool hex) {
  if (hex) {
    // The cast prints negative values as their bit pattern: -1 gives "0xffffffff".
    Sprintf(t_numberText, sizeof t_numberText, "0x%x", static_cast<unsigned>(value));
  } else {
    Sprintf(t_numberText, sizeof t_numberText, "%d", value);
  }
  return t_numberText;
}

const char* FloatToString(float value) {
  Sprintf(t_numberText, sizeof t_numberText, "%g", static_cast<double>(value));
  return t_numberText;
}

const char* RoundedFloatToString(float value, int places) {
  static constexpr double kScale[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  double v = value;
  if (places >= 1 && places <= 6) {
    const double x = v * kScale[places];
    // The sign picks the direction, so halves move away from zero. For -2.25 and 1 place, x is
    // -22.5, ceil(-23.0) is -23 and the result is -2.3.
    v = (x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)) / kScale[places];
  }
  // "%g" keeps six significant digits whatever the places: 1234.5678 at 3 places becomes 1234.568
  // and prints as "1234.57".
  Sprintf(t_numberText, sizeof t_numberText, "%g", v);
  return t_numberText;
}

const char* PointToString(const tPoint2<int>& point) {
  Sprintf(t_numberText, sizeof t_numberText, "%d %d", point.x, point.y);
  return t_numberText;
}

const char* Vec2ToString(const Vec2& value) {
  Sprintf(t_numberText, sizeof t_numberText, "%g %g", static_cast<double>(value.x), static_cast<double>(value.y));
  return t_numberText;
}

const char* Vec3ToString(const Vec3& value) {
  Sprintf(t_numberText, sizeof t_numberText, "%g %g %g", static_cast<double>(value.x), static_cast<double>(value.y),
          static_cast<double>(value.z));
  return t_numberText;
}

bool ParseBool(bool& out, const char* text) {
  // Only the first character counts: "false" gives true and "0.5" gives false.
  out = text != nullptr && text[0] != '\0' && text[0] != '0';
  return out;
}

int StringToInt(int& out, const char* text) {
  if (text == nullptr) {
    out = 0;
  } else if (HasHexPrefix(text)) {
    // The prefix must come first. "-0x10" goes to the decimal branch, which stops at the 'x' and
    // gives 0.
    out = HexToInt(text + 2);
  } else {
    out = DecimalToInt(text);
  }
  return out;
}

uint32_t StringToInt(uint32_t& out, const char* text) {
  int value = 0;
  // Goes through the int overload, so decimal texts stop at 2147483647, while "0xffffffff" keeps
  // all 32 bits.
  StringToInt(value, text);
  out = static_cast<uint32_t>(value);
  return out;
}

float StringToFloat(float& out, const char* text) {
  out = text != nullptr ? std::strtof(text, nullptr) : 0.0f;
  return out;
}

const char* StringToCString(const char*& out, const char* text) {
  // No copy is made: the caller's text must outlive the stored pointer.
  out = text != nullptr ? text : "";
  return out;
}

std::string& AssignString(std::string& out, const char* text) {
  out.assign(text != nullptr ? text : "");
  return out;
}

int HexToInt(const char* text) {
  uint32_t value = 0;  // unsigned: long texts wrap instead of overflowing
  for (; text != nullptr && *text != '\0'; ++text) {
    const char c = *text;
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    }
    // Unknown characters still shift the value: "1F" gives 1 * 16 + 15 = 31, but "1 2" gives 1,
    // 16, then 258.
    value = value * 16 + digit;
  }
  return static_cast<int>(value);
}

Vec2& ParseVec2(Vec2& out, const char* text) {
  out = Vec2();
  // Token index to component; the count passed below must match this array's length.
  float* components[] = {&out.x, &out.y};
  ParseComponents(text, 2, [&](const char* token, int i) { *components[i] = std::strtof(token, nullptr); });
  return out;
}

tPoint2<int>& ParsePoint(tPoint2<int>& out, const char* text) {
  out = tPoint2<int>();
  int* components[] = {&out.x, &out.y};
  ParseComponents(text, 2, [&](const char* token, int i) { *components[i] = DecimalToInt(token); });
  return out;
}

Vec3& ParseVec3(Vec3& out, const char* text) {
  out = Vec3();
  float* components[] = {&out.x, &out.y, &out.z};
  ParseComponents(text, 3, [&](const char* token, int i) { *components[i] = std::strtof(token, nullptr); });
  return out;
}

std::string& ToLower(std::string& text) {
  Platform::ToLowerInPlace(text);
  return text;
}

std::string& AddTrailingSlash(std::string& text) {
  // An empty text has no trailing slash, so it becomes "/".
  if (!HasTrailingSlash(text)) text.push_back('/');
  return text;
}

bool HasTrailingSlash(const std::string& text) { return !text.empty() && text.back() == '/'; }

std::string& RemoveTrailingSlash(std::string& text) {
  if (HasTrailingSlash(text)) text.pop_back();
  return text;
}

bool IsIdentifier(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  // Without the unsigned cast, bytes above 127 would be negative wherever char is signed.
  const auto first = static_cast<unsigned char>(text[0]);
  if (first != '_' && !Platform::IsAlphaChar(first)) return false;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c != '_' && !Platform::IsAlphaNumericChar(c)) return false;
  }
  return true;
}

bool IsUnsigned(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!IsDigit(*text)) return false;
  }
  return true;
}

bool IsNumber(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (; *text != '\0'; ++text) {
    // Tests the characters, not the form: "1.2.3" and "." pass, "-1" fails.
    if (!IsDigit(*text) && *text != '.') return false;
  }
  return true;
}

bool SplitFirst(const std::string& text, std::string& head, std::string& tail, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) {
    head = text;
    return false;
  }
  // Built before assigning, so head or tail may be the text itself.
  std::string before = text.substr(0, at);
  // With the separator at the very end, at + 1 equals the size, which substr accepts and answers
  // with an empty string.
  std::string after = text.substr(at + 1);
  head = std::move(before);
  tail = std::move(after);
  return true;
}

char* EscapeInto(char* out, std::string_view text) {
  for (const char c : text) {
    char escaped;
    switch (c) {
      case '\\':
        escaped = '\\';
        break;
      case '"':
        escaped = '"';
        break;
      case '\n':
        escaped = 'n';
        break;
      case '\r':
        escaped = 'r';
        break;
      case '\t':
        escaped = 't';
        break;
      default:
        *out++ = c;
        // Continues the for loop, skipping the two writes of an escape pair below the switch.
        continue;
    }
    *out++ = '\\';
    *out++ = escaped;
  }
  return out;
}

std::string& EscapeText(std::string& text, bool escape) {
  if (escape) {
    std::string out;
    // Sized for the worst case, every character escaped, then cut to what was written: a"b gets
    // room for 6 and keeps 4.
    out.resize(2 * text.size());
    out.resize(static_cast<size_t>(EscapeInto(out.data(), text) - out.data()));
    text = std::move(out);
    return text;
  }
  // Resolving never lengthens the text: it is done in place.
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash that ends the text has no partner and is copied as it is.
    if (c == '\\' && i + 1 < text.size()) {
      char raw = 0;
      switch (text[i + 1]) {
        case '\\':
          raw = '\\';
          break;
        case '"':
          raw = '"';
          break;
        case 'n':
          raw = '\n';
          break;
        case 'r':
          raw = '\r';
          break;
        case 't':
          raw = '\t';
          break;
        default:
          break;
      }
      // Zero marks an unknown pair. Only the backslash is copied then, and the next round handles
      // the character after it.
      if (raw != 0) {
        text[out++] = raw;
        // Steps over the second character so that it can't start another pair: two backslashes and
        // an n become one backslash and an n, not a newline.
        ++i;
        continue;
      }
    }
    text[out++] = c;
  }
  text.resize(out);
  return text;
}

}  // namespace Core
