// The base of the program's two windows (the main window and the splash):
// the window handle, the flag that the program is active, and the handling
// both share (showing on activation, the private destroy message). It also
// carries an exception out of a window procedure: procedures are called by
// the window layer and never let one through it, so they store it, and the
// code that dispatched the message throws it again (RethrowWindowError).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window/window_messages.h"

namespace Device {

using Platform::Window::eHandle;

// The private messages of the program's windows.
inline constexpr uint32_t kMsgDestroyWindow = Platform::Window::kMsgUser + 20;  // destroys the window (1044)
inline constexpr uint32_t kMsgRepaintStatus = Platform::Window::kMsgUser + 21;  // repaints the splash's dots (1045)

class eWindow {
 public:
  eWindow() = default;
  virtual ~eWindow() = default;
  eWindow(const eWindow&) = delete;
  eWindow& operator=(const eWindow&) = delete;

  // Creates the window; failures raise.
  virtual void Create() = 0;
  // Releases what Create made beside the window.
  virtual void Destroy() {}
  // True when the message was handled: the procedure then answers 1 without
  // the default handling.
  virtual bool HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Shows the window normally and paints what is due.
  void Show();
  // Shows it, then gives it the foreground and the focus.
  void Activate();
  // Shows it (unless it is still hidden while the splash is up), and moves
  // it to (0, 0) with the desktop's size when its client area has another
  // size.
  void FitToDesktop();

  eHandle GetHandle() const { return handle_.load(); }
  void SetHandle(eHandle handle) { handle_.store(handle); }
  // Set while the window's thread is the active one.
  bool IsActive() const { return active_.load(); }
  void SetActive(bool active) { active_.store(active); }

 private:
  std::atomic<bool> active_{false};
  std::atomic<eHandle> handle_{0};
};

// Called by window procedures in their catch-all: keeps the exception for the
// calling thread.
void StoreWindowError();
// Throws the exception a window procedure of this thread kept, if any.
void RethrowWindowError();

}  // namespace Device
