// How the basic value types are written to and read from the text data
// language inside a property's block. Each operation takes the writer or the
// reader, the field, and the property's editor hints.
//
//   bool    true writes nothing (the bare name means true), false writes 0;
//           reading takes an integer when one follows, else true
//   int     with list mode 2 the entry's text (a value outside the list
//           writes nothing, a word not in the list reads back as -1);
//           otherwise the integer
//   string  bare when it is an identifier or a short unsigned number,
//           otherwise quoted
#pragma once

#include <string>

#include "dda/param_hints.h"

class eSDLReader;
class eSDLWriter;

namespace DDA {

void PackBool(eSDLWriter& writer, bool value, const eParamHints& hints);
void UnpackBool(eSDLReader& reader, bool& value, const eParamHints& hints);

void PackInt(eSDLWriter& writer, int value, const eParamHints& hints);
void UnpackInt(eSDLReader& reader, int& value, const eParamHints& hints);

void PackString(eSDLWriter& writer, const std::string& text, const eParamHints& hints);

}  // namespace DDA
