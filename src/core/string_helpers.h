// The small text helpers the whole program shares: numbers to text and back
// (the converters of the reflected value types), bounded printf, path and
// identifier tests, splitting and the escape pair of the text data language.
//
// The number-to-text helpers return a buffer of 128 bytes per thread, valid
// until the next call of any of them on the same thread: copy the text first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/rect.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace Core {

inline constexpr size_t kNumberTextSize = 128;

// printf into buffer, never writing more than size bytes (the terminator
// included); over-long text is cut. Returns the number of characters stored.
int Sprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Value to text.
const char* BoolToString(bool value);  // "1" or "0"
// Decimal, or with hex "0x" and the lower-case digits of the 32-bit pattern.
const char* IntToString(int value, bool hex = false);
const char* FloatToString(float value);  // "%g"
// Rounded half away from zero to 1..6 places, then "%g"; other places print the
// value unrounded.
const char* RoundedFloatToString(float value, int places);
const char* PointToString(const tPoint2<int>& point);  // "%d %d"
const char* Vec2ToString(const Vec2& value);           // "%g %g"
const char* Vec3ToString(const Vec3& value);           // "%g %g %g"
inline const char* StringText(const std::string& text) { return text.c_str(); }

// Text to value: each stores into its output and returns the value; a null
// text counts as empty.
bool ParseBool(bool& out, const char* text);  // false for empty text or a leading '0'
// "0x"/"0X" reads hexadecimal (HexToInt), anything else decimal by atoi rules
// (leading blanks and a sign, stops at the first non-digit; clamped to int).
int StringToInt(int& out, const char* text);
uint32_t StringToInt(uint32_t& out, const char* text);
float StringToFloat(float& out, const char* text);                // atof rules
const char* StringToCString(const char*& out, const char* text);  // the pointer itself
std::string& AssignString(std::string& out, const char* text);
// Every character is one hexadecimal digit, anything else counting as 0.
int HexToInt(const char* text);
// Blank-separated numbers in component order; missing ones stay 0, surplus
// ones are ignored.
Vec2& ParseVec2(Vec2& out, const char* text);
tPoint2<int>& ParsePoint(tPoint2<int>& out, const char* text);
Vec3& ParseVec3(Vec3& out, const char* text);

// Lower-cases in place by the program's single-byte letter table.
std::string& ToLower(std::string& text);
std::string& AddTrailingSlash(std::string& text);
bool HasTrailingSlash(const std::string& text);
std::string& RemoveTrailingSlash(std::string& text);  // one '/' at most

// A letter or '_' followed by letters, digits or '_'.
bool IsIdentifier(const char* text);
bool IsUnsigned(const char* text);  // '0'-'9' only, not empty
bool IsNumber(const char* text);    // '0'-'9' and '.' only, not empty

// On the first separator: head = the text before it, tail = the text after
// it, true. Without one: head = the whole text, tail unchanged, false.
bool SplitFirst(const std::string& text, std::string& head, std::string& tail, char separator);

// With escape, backslash, double quote, newline, carriage return and tab
// become \\, \", \n, \r and \t; without, those pairs become their raw
// characters in one left-to-right pass, so unescaping gives back exactly what
// escaping was given. A backslash before any other character stays as it is.
std::string& EscapeText(std::string& text, bool escape);
// Writes the text escaped as EscapeText escapes it at `out`, which has room
// for twice its size, and returns the end of what it wrote.
char* EscapeInto(char* out, std::string_view text);

}  // namespace Core
