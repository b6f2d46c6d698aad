// Named value lists of the GUI: the players ("gih_player": "-" and the
// player numbers) and the relations ("gih_relation": "-", "neutral",
// "enemy", "ally"). Their fills are registered with the reflection layer's
// named list functions (DDA::RegisterListFunction), which property hints of
// value source 4 name; the GUI keeps what it alone needs, the decorators
// that dress a dialog showing one value: its text moved right past a
// 10 x 10 colour swatch of the player or relation.
#pragma once

class eDialog;

namespace GUI {

// Dresses the dialog showing one value; the context is the caller's text
// key prefix (unused by the lists here).
using eListDecorator = void (*)(eDialog& dialog, const char* context);

// The decorator of the list of that name (case does not count), or null.
eListDecorator FindListDecorator(const char* name);

}  // namespace GUI
