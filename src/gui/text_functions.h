// Measuring and fitting texts with markup in a text style (the style string
// of the rich text, such as "<c(ffffff)>" letters without the brackets):
// what controls use to size themselves and to shorten captions that do not
// fit. None needs a drawing context.
#pragma once

#include <string>
#include <string_view>

#include "core/rect.h"

namespace GUI {

// The laid-out width and height.
void MeasureText(tPoint2<int>& out, const std::string& text, const std::string& style);
int GetLineHeight(const std::string& style);
// The advance of the character, letter spacing included.
int GetCharWidth(char c, const std::string& style);
// Shortens a text wider than the width: removes characters (mode -1 the
// first, 1 the last, 0 the middle one) until it fits with the ellipsis
// (".." when null), then puts the ellipsis in before, after or in the
// middle. Only the modes -1, 0 and 1 are defined. Each character is
// measured once (modes -1 and 0: over texts without markup); mode 1 never
// keeps half of a "<<".
void FitText(std::string& text, int width, const std::string& style, int mode, const char* ellipsis);
// Removes a leading tag ("<c(ffffff)>x" gives "x"); a text without a
// closing '>' after its first character, or beginning with "<<" (a '<'
// shown), stays as it is.
void StripLeadingTag(std::string& text);
// A text from data as markup that shows it as it stands: every '<'
// doubled, so no part of it reads as a tag.
std::string ShownAsItStands(std::string_view text);
// The same appended to the markup.
void AppendShownAsItStands(std::string& markup, std::string_view text);

}  // namespace GUI
