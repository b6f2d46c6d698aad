// The dialog factory: dialog classes registered by name from static
// initialisers, one line beside each class:
//
//   const GUI::eDialogRegistrar g_desktop("desktop", [] { return new GUI::eDesktop(); });
//
// Lookups ignore case and take the first registration of a name (a later
// one of the same name is unreachable). A creator names the new dialog by
// its registered name and neither attaches nor creates it; CreateDialog
// does both, with the new dialog on the dispatch stack meanwhile.
#pragma once

#include <string>
#include <vector>

#include "core/rect.h"

class eDialog;

namespace GUI {

using eDialogCreator = eDialog* (*)();

struct eDialogClass {
  std::string name;
  eDialogCreator creator = nullptr;
};

struct eDialogRegistrar {
  eDialogRegistrar(const char* name, eDialogCreator creator);
};

// In registration order.
const std::vector<eDialogClass>& DialogClasses();

// Null (and no message) for an unknown name.
eDialog* CreateDialog(const std::string& name, eDialog* parent);
eDialog* CreateDialogOnDesktop(const std::string& name);
// A plain dialog: constructed, created, attached, then sized and placed when
// the size and location differ from (0, 0).
eDialog* CreatePanel(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location);

}  // namespace GUI
