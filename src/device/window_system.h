// Which window layer back end the devices use, chosen once, on the first
// call: real windows (SDL2) when there is a display, virtual in-memory windows
// when the run is headless (no display, or KESTRAND_HEADLESS) or SDL's video
// cannot start on the display the environment names (a DISPLAY with no X
// server behind it, say). A headless run shows no splash: nobody could see
// it.
#pragma once

#include <memory>

#include "platform/window/native_window.h"

namespace Device {

Platform::Window::eWindowSystem& WindowSystem();

// True when the back end was chosen because nothing can be shown.
bool IsHeadlessRun();

// Logs, once, why the windows are virtual when they are (the main window's
// creation calls it; the choice itself writes nothing).
void LogWindowSystemChoice();

// For tests: uses this back end from now on (null: choose again on the next
// call) and counts the run as one with a display.
void SetWindowSystem(std::unique_ptr<Platform::Window::eWindowSystem> system);

}  // namespace Device
