#include "gui/unbuilt_parts.h"

#include "core/service.h"

namespace GUI {

void CancelHint() {}
void RestartHint() { Core::NoteStandIn("GUI: the hint window is not built yet: dialogs show no hints"); }
void RefreshHint(eDialog&) {}

bool IsDialogBox(const eDialog*) { return false; }

void LoadPageScripts() { Core::NoteStandIn("GUI: pages and page scripts are not built yet: none is loaded"); }
void ShutdownPages() {}

}  // namespace GUI
