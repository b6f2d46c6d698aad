// The desktop through SDL2: the real back end of the message box and of the
// display query. Both answer false when SDL2 cannot do the job (no video
// driver, the box refused, or a build without SDL2), and the caller falls
// back to its headless answer. Only the platform layer calls them (the
// window layer the display's release).
#pragma once

#include "platform/message_box.h"

namespace Platform {

// Shows the box as a window and waits for a button.
[[nodiscard]] bool Sdl2ShowMessageBox(const eMessageBoxRequest& request, eAnswer& answer);

// The bits per pixel of the first display's desktop mode. SDL's video, and
// with it the connection to the display, stays started after a query that
// started it, until Sdl2ReleaseDisplay.
[[nodiscard]] bool Sdl2DisplayBitsPerPixel(int& bits);
// Lets go of the video a display query kept started; SDL counts its starts,
// so a window layer that started video itself keeps the connection.
void Sdl2ReleaseDisplay();

}  // namespace Platform
