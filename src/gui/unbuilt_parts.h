// What the dialog base, the desktop and the GUI's start-up ask of parts of
// the toolkit that are not built yet: drag and drop and context menus. Each
// call does the least its caller needs (no drag ever runs, no menu shows)
// and says once that it stands in.
// Those parts replace these bodies when they are built.
#pragma once

#include "device/input_event.h"

class eDialog;

namespace GUI {

class eDrawContext;

// Drag and drop.
bool IsDragRunning();
// Whether the running drag has the dialog as its source or target.
bool DragInvolves(const eDialog* dialog);
void CancelRunningDrag();
// Refuses the drop the running drag offers (the accept word).
void RefuseDrop();
// The release of the drag's button drops; a move sets the drag's target.
void DropDrag(const Device::Input::eInputEvent& message);
void SetDragTarget(eDialog* dialog);
// The running drag chooses the cursor; true when it did.
bool UpdateDragCursor(eDrawContext& context);

// Context menus: none is ever pending, so none shows.
bool IsContextMenuPending();
void ShowPendingContextMenu();

}  // namespace GUI
