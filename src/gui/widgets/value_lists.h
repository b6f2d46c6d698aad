// Named value lists of the GUI: the players ("gih_player": "-" and the
// player numbers) and the relations ("gih_relation": "-", "neutral",
// "enemy", "ally"). Their fills are registered with the reflection layer's
// named list functions (DDA::RegisterListFunction), which property hints of
// value source 4 name; the GUI keeps what it alone needs, the decorators
// that dress a dialog showing one value: its text moved right past a
// 10 x 10 colour swatch of the player or relation.
#pragma once

#include <cstdint>
#include <string>

class eDialog;
namespace DDA {
class eBrowseItems;
}

namespace GUI {

// Dresses the dialog showing one value; the context is the caller's text
// key prefix (unused by the lists here).
using eListDecorator = void (*)(eDialog& dialog, const char* context);

// The decorator of the list of that name (case does not count), or null.
eListDecorator FindListDecorator(const char* name);

// A list named by a library above the GUI: its fill goes to the reflection
// layer's registry, its decorator to the GUI's.
void RegisterValueList(const char* name, void (*fill)(DDA::eBrowseItems& list, intptr_t argument, int extra),
                       eListDecorator decorator);
// The dialog's text after a 10 x 10 swatch of the colour at (5, 3) of the
// dialog's parent: "<x(20)>" and the text.
void DressWithSwatch(eDialog& dialog, const std::string& text, uint32_t colour);

}  // namespace GUI
