// Frames built around dialogs: a plain panel in the dialog's parent, a
// margin larger than the dialog on every side, drawing the skin's frame and
// transparent to the mouse.
#pragma once

#include <cstdint>

class eDialog;

namespace GUI {

// The panel around the dialog; a negative margin takes the dialog's
// "dialog/frame_size" (parameter 3).
eDialog* CreateFrameAround(eDialog* dialog, int32_t margin);

}  // namespace GUI
