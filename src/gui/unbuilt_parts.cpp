#include "gui/unbuilt_parts.h"

namespace GUI {

bool IsDialogBox(const eDialog*) { return false; }

}  // namespace GUI
