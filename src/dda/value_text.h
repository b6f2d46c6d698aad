// Display texts: the one-line texts that the property editor shows for a
// value. A display-text slot is a SharedBuffer: it holds a short text in
// place, a longer one on the heap, or the program-wide shared empty text for
// an empty one, and each store frees the heap text it held before.
#pragma once

#include "dda/param_hints.h"

class SharedBuffer;

namespace DDA {

// The enumeration form (hints.IsEnumeration()): the text of value-list entry
// number `value` of the calling thread's value list built from the hints, or
// "{invalid}" for a negative value or one past the end. Otherwise the number,
// in hexadecimal ("0x" and lower-case digits) with FlagHex, else decimal.
void IntToText(int value, SharedBuffer* slot, const eParamHints& hints);
// The text itself; null or empty gives the shared empty text.
void StringToText(const char* text, SharedBuffer* slot, const eParamHints& hints);

}  // namespace DDA
