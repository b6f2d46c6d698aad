// Presentation objects: a property whose hints name one (value source kind
// 5, the object in the hints' first word) is edited through a browser that
// the object opens, rather than through a list of values. The property
// editor's value editors call it: Open when the browse button is pressed,
// Accept when a value view of the property is shown. The
// program keeps one presentation object per kind of browser (tasks, events,
// key bindings, textures...), so the operations do not change the object.
//
//   static const eKeyPresentation s_keys;
//   hints.sourceData = &s_keys;  // with source kind 5 in hints.packed
#pragma once

#include <cstdint>

#include "dda/param_hints.h"

// The GUI's dialog class (a global name, like every dialog class).
class eDialog;

namespace DDA {

class eItemPresentationExtended {
 public:
  virtual ~eItemPresentationExtended() = default;

  // Opens the browser dialog for the property with these hints (argument:
  // the hints' second word) and returns it.
  virtual eDialog* Open(const eParamHints& hints, intptr_t argument) const = 0;
  // Decorates a dialog that shows the value (the property editor's view or
  // a list entry), given the editor's text-key prefix (null without one);
  // the base leaves the dialog as it is.
  virtual void Accept(eDialog* view, const char* textKeyPrefix) const {
    (void)view;
    (void)textKeyPrefix;
  }
};

}  // namespace DDA
