// What the dialog base, the desktop and the GUI's start-up ask of parts of
// the toolkit that are not built yet: dialog boxes. Each call does the least
// its caller needs (no dialog is a dialog box).
// Those parts replace these bodies when they are built.
#pragma once

class eDialog;

namespace GUI {

// Dialog boxes.
bool IsDialogBox(const eDialog* dialog);

}  // namespace GUI
