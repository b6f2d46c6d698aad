// What the dialog base, the desktop and the GUI's start-up ask of parts of
// the toolkit that are not built yet: the hint window, dialog boxes and page
// scripts. Each call does the least its caller needs (no hint shows, no
// dialog is a dialog box, nothing to load or release) and says once that it
// stands in.
// Those parts replace these bodies when they are built.
#pragma once

#include "device/input_event.h"

class eDialog;

namespace GUI {

class eDrawContext;

// The hint window.
void CancelHint();
void RestartHint();
// Shows the dialog's hint again when the hint window shows that dialog.
void RefreshHint(eDialog& dialog);

// Dialog boxes.
bool IsDialogBox(const eDialog* dialog);

// Pages and page scripts.
void LoadPageScripts();
void ShutdownPages();

}  // namespace GUI
