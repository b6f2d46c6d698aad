// The program keeps its text in the single-byte code page of its data files
// (Windows-1252, see char_table.h). Text that leaves the program for the
// user's terminal, message boxes, window titles and the clipboard leaves as
// UTF-8, which is what Linux terminals and desktops read, and clipboard text
// and lines typed on the terminal come in as UTF-8; the conversion happens
// at those edges and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Each byte as the character the code page gives it, encoded as UTF-8; the
// five bytes the code page leaves undefined become U+FFFD.
std::string CodePageToUtf8(std::string_view text);
// The reverse, for text that comes in from the desktop (the clipboard, the
// terminal): each character the code page has becomes its byte; any other
// character, and each byte of a malformed sequence, becomes '?'.
std::string Utf8ToCodePage(std::string_view text);

}  // namespace Platform
