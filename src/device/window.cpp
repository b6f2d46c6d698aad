#include "device/window.h"

#include <exception>

#include "device/window_splash.h"
#include "device/window_system.h"

namespace Device {
namespace {

thread_local std::exception_ptr t_windowError;

}  // namespace

using Platform::Window::eRect;
using Platform::Window::eShow;
using Platform::Window::eWindowSystem;
using Platform::Window::kMsgActivate;
using Platform::Window::kMsgActivateApp;

bool eWindow::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgActivate:
      if (wParam != 0) Show();
      return false;
    case kMsgActivateApp:
      SetActive(wParam != 0);
      if (wParam != 0) Show();
      return false;
    case kMsgDestroyWindow:
      (void)WindowSystem().DestroyWindow(GetHandle());
      return true;
    default:
      return false;
  }
}

void eWindow::Show() {
  eWindowSystem& windows = WindowSystem();
  windows.ShowWindow(GetHandle(), eShow::Normal);
  windows.UpdateWindow(GetHandle());
}

void eWindow::Activate() {
  Show();
  eWindowSystem& windows = WindowSystem();
  windows.SetForegroundWindow(GetHandle());
  windows.SetFocus(GetHandle());
}

void eWindow::FitToDesktop() {
  eWindowSystem& windows = WindowSystem();
  // While the splash is up, a window not shown yet stays hidden: as large
  // as the desktop, it would cover the splash. The start-up shows it when
  // it activates it, after the splash time.
  if (!IsSplashUp() || windows.IsWindowVisible(GetHandle())) Show();
  const eRect desktop = windows.GetDesktopRect();
  eRect client;
  if (!windows.GetClientRect(GetHandle(), client)) return;
  if (client.Width() != desktop.Width() || client.Height() != desktop.Height()) {
    windows.MoveWindow(GetHandle(), 0, 0, desktop.Width(), desktop.Height(), true);
  }
}

void StoreWindowError() { t_windowError = std::current_exception(); }

void RethrowWindowError() {
  if (!t_windowError) return;
  std::exception_ptr error = t_windowError;
  t_windowError = nullptr;
  std::rethrow_exception(error);
}

}  // namespace Device
