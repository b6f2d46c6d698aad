// Presentation objects: a property whose hints name one (value source kind
// 5, the object in the hints' first word) is edited through a browser that
// the object opens, rather than through a list of values. The property
// editor's value editors call it: Open when the browse button is pressed,
// Accept when the browser has produced a text for the edited entry. The
// program keeps one presentation object per kind of browser (tasks, events,
// key bindings, textures...), so the operations do not change the object.
//
//   static const eKeyPresentation s_keys;
//   hints.sourceData = &s_keys;  // with source kind 5 in hints.packed
#pragma once

#include <cstdint>

#include "dda/param_hints.h"

namespace GUI {
class eDialog;
}

namespace DDA {

class eItemPresentationExtended {
 public:
  virtual ~eItemPresentationExtended() = default;

  // Opens the browser dialog for the property with these hints (argument:
  // the hints' second word) and returns it.
  virtual GUI::eDialog* Open(const eParamHints& hints, intptr_t argument) const = 0;
  // Takes the text into the value editor that shows the entry; the base
  // leaves the editor as it is.
  virtual void Accept(GUI::eDialog* editor, const char* text) const {
    (void)editor;
    (void)text;
  }
};

}  // namespace DDA
