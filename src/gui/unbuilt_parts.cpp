#include "gui/unbuilt_parts.h"

#include "core/service.h"

namespace GUI {

void CancelHint() {}
void RestartHintDelay() { Core::NoteStandIn("GUI: the hint window is not built yet: dialogs show no hints"); }
void RefreshHint(eDialog&) {}

bool IsDragRunning() { return false; }
bool DragInvolves(const eDialog*) { return false; }
void CancelRunningDrag() {}
void RefuseDrop() {}
void DropDrag(const Device::Input::eInputEvent&) {}
void SetDragTarget(eDialog*) {}
bool UpdateDragCursor(eDrawContext&) { return false; }

bool IsContextMenuPending() { return false; }
void ShowPendingContextMenu() {
  Core::NoteStandIn("GUI: context menus are not built yet: a requested menu does not show");
}

void LoadPageScripts() { Core::NoteStandIn("GUI: pages and page scripts are not built yet: none is loaded"); }
void ShutdownPages() {}

}  // namespace GUI
