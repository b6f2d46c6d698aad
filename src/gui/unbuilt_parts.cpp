/*
 * Fixed answers for drag and drop and context menus: the queries return false, the requests do
 * nothing, and only showing a menu leaves a note.
 */
#include "gui/unbuilt_parts.h"

#include "core/service.h"

namespace GUI {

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

}  // namespace GUI
