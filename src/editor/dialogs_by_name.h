// Dialogs opened, found and closed by their name on the GUI desktop: the
// shells' history and property windows, the window states of the desktop
// file and the editor page reach their windows this way, so a window that
// is not built (or not registered) is simply absent. Main thread only.
#pragma once

#include <string>

class eDialog;

namespace GUI {

// The dialog under that path below the GUI desktop, or null (also without a
// desktop or for an empty name).
eDialog* FindDialog(const std::string& name);

// Shows or closes the named dialog:
// - it exists, show false: a dialog box gets the close command 4 (it closes
//   as by its close button and stores its state), any other dialog is
//   destroyed; null;
// - it exists, show true: a dialog box is activated; the dialog;
// - none exists, show true: the dialog registry creates it on the desktop
//   (null for a name it does not know); a dialog whose registered name
//   differs from the asked one takes the asked name; a dialog box is
//   activated; the new dialog;
// - none exists, show false: null.
eDialog* ShowDialog(const std::string& name, bool show);

// ShowDialog(name, the dialog does not exist).
eDialog* ToggleDialog(const std::string& name);

}  // namespace GUI
