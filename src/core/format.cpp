#include "core/format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One formatted conversion; a result longer than the buffer is cut.
constexpr size_t kSegmentSize = 8192;
thread_local char t_segment[kSegmentSize];

// Width and precision above this cannot fit the segment buffer anyway.
constexpr int kMaxFieldSize = static_cast<int>(kSegmentSize);

bool IsIn(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr const char* kLengthModifiers = "hlLqjzt";
constexpr const char* kFlags = "-+ #0";

enum class eCategory { Invalid, Integer, Number, String };

// The conversion at the start of a printf-mode segment ("%" flags width
// .precision length letter). Its extent is '%' through the first ASCII letter
// that is not a length modifier, or the whole segment when there is none; it
// is valid only when that extent is exactly one well-formed conversion of a
// kind we can feed safely. '*' widths, %n, %p and the like are invalid.
struct eConversion {
  size_t length = 1;
  eCategory category = eCategory::Invalid;
  std::string flags;   // each flag once
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  char letter = 0;
};

bool ReadField(std::string_view spec, size_t& i, int& out) {
  out = 0;
  while (i < spec.size() && IsDigit(spec[i])) {
    out = out * 10 + (spec[i] - '0');
    if (out > kMaxFieldSize) return false;
    ++i;
  }
  return true;
}

eConversion ParseConversion(std::string_view segment) {
  eConversion conversion;
  size_t length = segment.size();
  for (size_t i = 1; i < segment.size(); ++i) {
    if (IsAsciiLetter(segment[i]) && !IsIn(segment[i], kLengthModifiers)) {
      length = i + 1;
      break;
    }
  }
  conversion.length = length;
  const std::string_view spec = segment.substr(0, length);

  size_t i = 1;
  for (; i < spec.size() && IsIn(spec[i], kFlags); ++i) {
    if (conversion.flags.find(spec[i]) == std::string::npos) conversion.flags += spec[i];
  }
  if (i < spec.size() && IsDigit(spec[i])) {
    if (!ReadField(spec, i, conversion.width)) return conversion;
  }
  if (i < spec.size() && spec[i] == '.') {
    ++i;
    if (!ReadField(spec, i, conversion.precision)) return conversion;
  }
  while (i < spec.size() && IsIn(spec[i], kLengthModifiers)) ++i;
  if (i + 1 != spec.size()) return conversion;  // stray characters, '*', or no letter
  conversion.letter = spec[i];
  if (IsIn(conversion.letter, "diuxXoc")) {
    conversion.category = eCategory::Integer;
  } else if (IsIn(conversion.letter, "eEfFgGaA")) {
    conversion.category = eCategory::Number;
  } else if (conversion.letter == 's') {
    conversion.category = eCategory::String;
  }
  return conversion;
}

// "%" + the flags allowed for the letter + width + precision + modifier + letter.
std::string BuildFormat(const eConversion& c, char letter, const char* modifier, bool keepPrecision) {
  const char* allowed = kFlags;
  if (letter == 's' || letter == 'c') {
    allowed = "-";
  } else if (IsIn(letter, "diu")) {
    allowed = "-+ 0";
  }
  std::string format = "%";
  for (const char flag : c.flags) {
    if (IsIn(flag, allowed)) format += flag;
  }
  if (c.width >= 0) format += std::to_string(c.width);
  if (keepPrecision && c.precision >= 0) format += "." + std::to_string(c.precision);
  format += modifier;
  format += letter;
  return format;
}

std::string_view Finish(int written) {
  if (written < 0) return {};
  return std::string_view(t_segment, static_cast<size_t>(written) < kSegmentSize ? written : kSegmentSize - 1);
}

std::string_view FormatString(const eConversion& c, const char* text, bool keepPrecision) {
  return Finish(std::snprintf(t_segment, kSegmentSize, BuildFormat(c, 's', "", keepPrecision).c_str(), text));
}

std::string_view FormatInteger(const eConversion& c, int64_t value) {
  const char letter = c.letter;
  if (letter == 'c') {
    return Finish(std::snprintf(t_segment, kSegmentSize, BuildFormat(c, 'c', "", false).c_str(),
                                static_cast<int>(static_cast<unsigned char>(value))));
  }
  if (letter == 'd' || letter == 'i') {
    return Finish(std::snprintf(t_segment, kSegmentSize, BuildFormat(c, letter, "ll", true).c_str(),
                                static_cast<long long>(value)));
  }
  // Unsigned conversions show a 32-bit value's 32-bit pattern (-1 is
  // ffffffff), as they always have; only wider values use all 64 bits.
  if (value >= INT32_MIN && value <= static_cast<int64_t>(UINT32_MAX)) {
    return Finish(std::snprintf(t_segment, kSegmentSize, BuildFormat(c, letter, "", true).c_str(),
                                static_cast<unsigned>(static_cast<uint32_t>(value))));
  }
  return Finish(std::snprintf(t_segment, kSegmentSize, BuildFormat(c, letter, "ll", true).c_str(),
                              static_cast<unsigned long long>(value)));
}

std::string_view FormatNumber(const eConversion& c, double value) {
  return Finish(std::snprintf(t_segment, kSegmentSize, BuildFormat(c, c.letter, "", true).c_str(), value));
}

int64_t TruncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return INT64_MAX;
  if (value <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

eFormat::eFormat(const char* format) : eFormat(std::string_view(format != nullptr ? format : "")) {}

eFormat::eFormat(std::string_view format) : text_(format), positional_(text_.find("%1%") != std::string::npos) {}

eFormat::eFormat(const eFormat& other) : eFormat(std::string_view(other.text_)) {}

eFormat& eFormat::operator=(const eFormat& other) {
  if (this != &other) {
    text_ = other.text_;
    positional_ = text_.find("%1%") != std::string::npos;
    counter_ = 0;
  }
  return *this;
}

eFormat& eFormat::AddString(const char* text) { return Add(eArgument{eKind::String, text, 0, 0.0}); }
eFormat& eFormat::AddInt(int32_t value) { return AddInteger(value); }
eFormat& eFormat::AddFloat(float value) { return AddNumber(static_cast<double>(value)); }

eFormat& eFormat::Add(const eArgument& argument) {
  if (positional_) {
    AddPositional(argument);
  } else {
    AddPrintf(argument);
  }
  return *this;
}

namespace {

// The text an argument stands for in positional mode: the string as given,
// a signed decimal, or "%g".
std::string_view PositionalText(const char* text, bool isString, bool isInteger, int64_t integer, double number,
                                char (&buffer)[64]) {
  if (isString) return text != nullptr ? text : "";
  const int written = isInteger ? std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(integer))
                                : std::snprintf(buffer, sizeof buffer, "%g", number);
  return std::string_view(buffer, written > 0 ? static_cast<size_t>(written) : 0);
}

}  // namespace

void eFormat::AddPositional(const eArgument& argument) {
  ++counter_;
  const std::string pattern = "%" + std::to_string(counter_) + "%";
  const size_t at = text_.find(pattern);
  if (at == std::string::npos) return;  // no such placeholder: the argument is dropped
  char buffer[64];
  text_.replace(at, pattern.size(),
                PositionalText(argument.text, argument.kind == eKind::String, argument.kind == eKind::Integer,
                               argument.integer, argument.number, buffer));
}

// A printf-mode conversion is formatted only with an argument of the kind it
// expects; a format read from a data file can never make printf read a value
// that is not there. Mismatches are resolved so:
// - an integer conversion (d i u x X o c) given a float formats the float
//   truncated toward zero (NaN as 0);
// - a floating conversion (e E f F g G a A) given an integer formats it as a
//   double;
// - %s given a number formats the number's positional text ("%lld" or "%g")
//   with the conversion's '-' flag, width and precision;
// - a numeric conversion given a string shows the string as it stands,
//   keeping only the '-' flag and the width;
// - anything that is not one such conversion ('*' widths, %n, %p, %I64d,
//   a lone "%5") is replaced by the argument's positional text.
// Length modifiers are accepted and replaced by the ones the argument needs.
// Only the conversion is handed to printf; the literal text behind it stays.
void eFormat::AddPrintf(const eArgument& argument) {
  int start = -1;
  int end = -1;
  FindPlaceholder(start, end);
  if (start < 0) return;  // no conversion left: the argument is dropped
  const eConversion conversion = ParseConversion(std::string_view(text_).substr(start, end - start));

  char buffer[64];
  const std::string_view positional =
      PositionalText(argument.text, argument.kind == eKind::String, argument.kind == eKind::Integer, argument.integer,
                     argument.number, buffer);
  const std::string positionalText(positional);  // outlives the segment buffer writes below

  std::string_view result;
  switch (conversion.category) {
    case eCategory::Invalid:
      result = positionalText;
      break;
    case eCategory::String:
      result = FormatString(conversion, positionalText.c_str(), true);
      break;
    case eCategory::Integer:
      if (argument.kind == eKind::String) {
        result = FormatString(conversion, positionalText.c_str(), false);
      } else {
        result = FormatInteger(conversion,
                               argument.kind == eKind::Integer ? argument.integer : TruncateToInteger(argument.number));
      }
      break;
    case eCategory::Number:
      if (argument.kind == eKind::String) {
        result = FormatString(conversion, positionalText.c_str(), false);
      } else {
        result = FormatNumber(conversion,
                              argument.kind == eKind::Number ? argument.number : static_cast<double>(argument.integer));
      }
      break;
  }
  text_.replace(static_cast<size_t>(start), conversion.length, result);
}

void eFormat::FindPlaceholder(int& start, int& end) const {
  start = -1;
  end = -1;
  const size_t size = text_.size();
  for (size_t i = 0; i < size; ++i) {
    if (text_[i] != '%') continue;
    if (i + 1 == size) return;  // a '%' at the very end starts nothing
    if (text_[i + 1] == '%') {  // a literal pair stays in the text
      ++i;
      continue;
    }
    start = static_cast<int>(i);
    const size_t next = text_.find('%', i + 1);
    end = static_cast<int>(next == std::string::npos ? size : next);
    return;
  }
}
