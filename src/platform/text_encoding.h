// The program keeps its text in the single-byte code page of its data files
// (Windows-1252, see char_table.h). Text that leaves the program for the
// user's terminal, message boxes and window titles leaves as UTF-8, which is
// what Linux terminals and desktops read, and text typed on the terminal
// comes in as UTF-8; the conversion happens at those edges and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Each byte as the character the code page gives it, encoded as UTF-8; the
// five bytes the code page leaves undefined become U+FFFD.
std::string CodePageToUtf8(std::string_view text);

// The other way: each UTF-8 character as its code-page byte, '?' for one the
// code page lacks. A byte that begins no valid UTF-8 sequence is taken as a
// code-page byte itself, so text from a terminal set to a single-byte
// character set still arrives as it was typed.
std::string Utf8ToCodePage(std::string_view text);

}  // namespace Platform
