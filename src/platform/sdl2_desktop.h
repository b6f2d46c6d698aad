// The desktop through SDL2: the real back end of the message box and of the
// display query. Both answer false when SDL2 cannot do the job (no video
// driver, the box refused, or a build without SDL2), and the caller falls
// back to its headless answer. Only the platform layer calls them.
#pragma once

#include "platform/message_box.h"

namespace Platform {

// Shows the box as a window and waits for a button.
[[nodiscard]] bool Sdl2ShowMessageBox(const eMessageBoxRequest& request, eAnswer& answer);

// The bits per pixel of the first display's desktop mode.
[[nodiscard]] bool Sdl2DisplayBitsPerPixel(int& bits);

}  // namespace Platform
