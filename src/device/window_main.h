// The main window: the one window of the program, borderless and as large as
// the desktop, into which the screen draws. It owns the window class
// "KTR_WND", the window procedure and the message-pump step that the main
// loop (and modal loops) call.
//
// While the program is in front, the user's accessibility-key shortcuts
// (sticky, filter and toggle keys) are switched off so that a held Shift does
// not pop up the desktop's dialog in the middle of a game; they are given
// back, and the window minimised, whenever the program goes to the
// background. In the background the pump waits for messages, so the program
// stops working there unless s_workInBackground keeps a 20 ms timer waking it.
//
// Closing the window is only a request: the keyboard shortcut is ignored, and
// a close from the desktop's window manager becomes the program's exit
// request (event 1), which ends the program in order.
#pragma once

#include "device/window.h"
#include "platform/window/native_window.h"

namespace Device {

// The user's accessibility-key settings, kept while the program is in front.
struct eAccessibilityKeys {
  Platform::Window::eStickyKeys sticky;
  Platform::Window::eFilterKeys filter;
  Platform::Window::eToggleKeys toggle;
  bool saved = false;  // read since the last time they were given back
};

class eWindowMain : public eWindow {
 public:
  // Registers the class and creates the window, hidden; failures are fatal.
  void Create() override;
  bool HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // One step: takes one message (without waiting while the program is active
  // or a scene is loading, else waiting for one), polls the input devices and
  // dispatches it. The dispatch result, or 0 when no message was taken.
  int PumpMessage();

  const eAccessibilityKeys& GetAccessibilityKeys() const { return accessibilityKeys_; }

  // For tests: forgets the window (not destroying it) and the saved keys.
  void Reset();

 private:
  bool WaitForMessage(Platform::Window::eMessage& message);

  eAccessibilityKeys accessibilityKeys_;
};

eWindowMain& MainWindow();
intptr_t MainWindowProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Null before the window exists and after it is destroyed.
eHandle GetMainWindowHandle();
// The main window's pump step.
int PumpMessage();

// What a pump step that took no message does: the console's stand-in, the
// terminal. With real windows it waits at most a millisecond for a line
// (Startup::ServeTerminal), so the pump keeps taking the desktop's messages
// as they come; with virtual windows, which nothing outside sends messages
// to, it waits until the logical threads are due (Startup::HeadlessPump).
// While the pump waits for a message it runs every 20 ms. Tests replace it;
// null restores it.
using eIdleStep = void (*)();
void SetIdleStep(eIdleStep step);

}  // namespace Device
