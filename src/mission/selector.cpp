/*
 * Stores a selector's source and kind, a null kind as empty text, and visits no names.
 */
#include "mission/selector.h"

#include "core/service.h"

namespace Helper {

void eSelector::Init(int32_t source, const char* kind) {
  Core::NoteStandIn("Helper::eSelector: unit selection rules are not built; selectors select nothing");
  source_ = source;
  kind_ = kind ? kind : "";
}

void eSelector::Search(eSearch&) {}

}  // namespace Helper
