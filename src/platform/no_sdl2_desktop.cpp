// Built in place of the SDL2 back end when SDL2 is not found: there is no
// desktop, so every caller takes its headless answer.
#include "platform/sdl2_desktop.h"

namespace Platform {

bool Sdl2ShowMessageBox(const eMessageBoxRequest&, eAnswer&) { return false; }

bool Sdl2DisplayBitsPerPixel(int&) { return false; }

void Sdl2ReleaseDisplay() {}

}  // namespace Platform
