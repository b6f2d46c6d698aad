/*
 * Turns ints and strings into display text, which is stored in the caller's slot; a null slot
 * makes both functions do nothing.
 */
#include "dda/value_text.h"

#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "dda/value_list.h"

namespace DDA {

void IntToText(int value, SharedBuffer* slot, const eParamHints& hints) {
  if (!slot) return;
  if (hints.IsEnumeration()) {
    const eBrowseItems& list = GetValueList(hints, 0);
    // With two entries, 0 and 1 give their texts and 2 gives "{invalid}".
    slot->Assign(value >= 0 && static_cast<size_t>(value) < list.Size() ? list.Text(static_cast<size_t>(value))
                                                                        : "{invalid}");
    return;
  }
  slot->Assign(Core::IntToString(value, hints.GetFlag(eParamHints::FlagHex)));
}

void StringToText(const char* text, SharedBuffer* slot, const eParamHints&) {
  if (slot) slot->Assign(text);
}

}  // namespace DDA
