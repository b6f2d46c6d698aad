// The messages of the window layer and the values that travel with them. The
// numbers are the ones the engine's window procedures were written against
// (the private ones, destroy 1044 and repaint 1045, are defined by the devices
// area on top of kMsgUser).
#pragma once

#include <cstdint>

namespace Platform::Window {

// A window. 0 is no window; a handle is never reused within a run.
using eHandle = uint32_t;

enum : uint32_t {
  kMsgCreate = 0x0001,               // sent inside CreateWindow, before it returns
  kMsgDestroy = 0x0002,              // sent by DestroyWindow, while the window still exists
  kMsgActivate = 0x0006,             // wParam: 1 activated, 0 deactivated; lParam: the other window
  kMsgPaint = 0x000F,                // made by the queue while the update region is not empty
  kMsgClose = 0x0010,                // wParam: kCloseByKeyboard or kCloseByWindowManager
  kMsgQuit = 0x0012,                 // wParam: the exit code; retrieved only without a window filter
  kMsgActivateApp = 0x001C,          // wParam: 1 the window's thread became active, 0 it lost activation
  kMsgSetCursor = 0x0020,            // the pointer moved over the window
  kMsgInputLanguageChange = 0x0051,  // the keyboard layout changed (GetKeyboardLayoutName)
  kMsgNcDestroy = 0x0082,            // the last message a window receives
  kMsgTimer = 0x0113,                // wParam: the timer id; made by the queue when the timer is due
  kMsgUser = 0x0400,                 // the first private message number
};

// Where a close request came from. The keyboard shortcut (Alt+F4) reaches the
// window as a close request of its own on the engine's original desktop;
// here, the desktop's window manager owns that shortcut and also closes from
// title bars, task bars and menus, so every close the real back end sees is
// kCloseByWindowManager.
enum : uintptr_t {
  kCloseByKeyboard = 0,
  kCloseByWindowManager = 1,
};

struct eMessage {
  eHandle window = 0;  // 0 for a message to the thread (the quit message)
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Window procedures receive every message sent or dispatched to the window
// and return its result. They run on the window's own thread and must not
// let an exception out.
using eWindowProc = intptr_t (*)(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Window styles.
enum : uint32_t {
  kStyleClipChildren = 0x02000000,
  kStylePopup = 0x80000000,
};

// Window class styles. A class with its own drawing context is one the GPU
// draws into: the real back end makes its windows OpenGL windows and shows
// no painted pixels on them (GetDC still gives the window's CPU pixels).
enum : uint32_t {
  kClassOwnDC = 0x0020,
};

// ShowWindow commands.
enum class eShow : int { Hide = 0, Normal = 1, Minimize = 6, Restore = 9 };

}  // namespace Platform::Window
