// The editor hints the profile groups share, and the way their set handlers
// see a change: a declaration served on a copy of the field, compared with
// the field afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dda/param_hints.h"
#include "dda/request.h"
#include "dda/value_list.h"

namespace User::Hints {

// Shown, not editable, never saved.
DDA::eParamHints ReadOnly();
// A check box, always saved: a switch a profile turns off must stay off
// over the default profile's value, which a missing entry would bring back.
DDA::eParamHints Switch(bool readOnly = false);
// A value chosen from a list the callback fills (list mode 1: the text, 2:
// the position), the argument handed to it.
DDA::eParamHints List(int listMode, DDA::eListCallback callback, intptr_t argument);
// A slider over the range (the pair lives as long as the program).
DDA::eParamHints Slider(const float* range);
// Not saved.
DDA::eParamHints Unsaved();

// Fills a value list from texts.
void AddAll(DDA::eBrowseItems& list, const std::vector<std::string>& texts);

// Whether the current request packs or unpacks (a profile file is written or
// read, rather than shown or edited).
bool IsFileRequest();

// Runs the declaration on a copy of the field; true when the request changed
// it, the field then holding the new value.
template <class T, class Declare>
bool ServeOnCopy(T& field, Declare&& declare) {
  T copy = field;
  declare(&copy);
  if (copy == field) return false;
  field = std::move(copy);
  return true;
}

}  // namespace User::Hints
