// What the window layer's SDL2 back end asks of X11 directly, because SDL2
// does not offer it: a window class per window (WM_CLASS), the X11 window id
// as a desktop-wide id, bringing another program's window to the front, and
// the name of the active keyboard layout. On another video driver every call
// does nothing and answers the default.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace Platform::Window {

// Sets the window's WM_CLASS (instance and class name) before it is mapped.
void SetSdl2WindowClass(SDL_Window* window, const std::string& className);
// Has the X server fill the window black wherever it is uncovered and
// nothing was drawn there: an OpenGL window would otherwise keep whatever
// lay over it (the splash picture) until its first frame, and for good when
// no frame ever comes.
void SetSdl2WindowBlackBackground(SDL_Window* window);
// The X11 window behind an SDL window; 0 when there is none.
uint32_t GetSdl2X11WindowId(SDL_Window* window);
// Asks the window manager to activate the X11 window with that id (on a
// connection of its own); false when there is no such window.
bool ActivateX11Window(uint32_t windowId);
// The active keyboard layout as 8 hexadecimal digits: the language of the
// keyboard extension's active group, "00000409" (US English) when it is not
// known.
std::string GetX11KeyboardLayoutName();

}  // namespace Platform::Window
