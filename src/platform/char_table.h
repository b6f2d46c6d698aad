// Case mapping and letter tests for the single-byte code page the data files
// are written in (Windows-1252). One fixed table serves every name, tag and
// identifier in the program, whatever the process locale says, so that a
// name lower-cased on one machine matches the same name on every other.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

unsigned char ToLowerChar(unsigned char c);
unsigned char ToUpperChar(unsigned char c);
[[nodiscard]] bool IsAlphaChar(unsigned char c);
[[nodiscard]] bool IsAlphaNumericChar(unsigned char c);

// Lower-cases every byte of the string in place.
void ToLowerInPlace(std::string& text);
std::string ToLowerCopy(std::string_view text);

}  // namespace Platform
