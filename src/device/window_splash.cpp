#include "device/window_splash.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "core/log_message.h"
#include "device/window_system.h"
#include "platform/posix_files.h"
#include "platform/thread.h"
#include "platform/window/bmp_file.h"
#include "platform/window/native_window.h"
#include "startup/services.h"

namespace Device {
namespace {

using Platform::Window::LoadImage;

using Platform::Window::eBackgroundMode;
using Platform::Window::eBitmap;
using Platform::Window::eColor;
using Platform::Window::eCursor;
using Platform::Window::eDC;
using Platform::Window::eMessage;
using Platform::Window::ePaintStruct;
using Platform::Window::eRect;
using Platform::Window::eStretchMode;
using Platform::Window::eWindowClass;
using Platform::Window::eWindowSystem;
using Platform::Window::kMsgClose;
using Platform::Window::kMsgCreate;
using Platform::Window::kMsgDestroy;
using Platform::Window::kMsgNcDestroy;
using Platform::Window::kMsgPaint;
using Platform::Window::kMsgSetCursor;
using Platform::Window::kStyleClipChildren;
using Platform::Window::kStylePopup;

constexpr const char* kSplashClassName = "KTR_WND_SPLASH";
constexpr const char* kTitle = "editor";
constexpr int kSplashIcon = 120;
// The band at the bottom that holds the dots, and the part repainted per step.
constexpr int kBandHeight = 20;
constexpr int kRepaintHeight = 30;
constexpr eColor kShadowColor = 0x000000;
constexpr eColor kTextColor = 0x808080;

// The splash thread and what it tells the main thread.
struct eSplashThread {
  Platform::eSystemThread thread;
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::mutex lock;
  std::string error;  // why it failed, under the lock
};

eSplashThread& SplashThread() {
  static eSplashThread state;
  return state;
}

void Fail(const std::string& error) {
  eSplashThread& state = SplashThread();
  {
    std::lock_guard guard(state.lock);
    if (state.error.empty()) state.error = error;
  }
  state.failed.store(true);
}

std::string TakeError() {
  eSplashThread& state = SplashThread();
  std::lock_guard guard(state.lock);
  std::string error;
  error.swap(state.error);
  return error;
}

// The start-up's splash entries; the instance block gets the splash's
// desktop-wide id.
const Core::tBinding g_showSplash(Startup::Devices().showSplash,
                                  [] { return WindowSystem().GetSystemId(ShowSplash()); });
const Core::tBinding g_splashStep(Startup::Devices().splashStep, &SplashStep);
const Core::tBinding g_closeSplash(Startup::Devices().closeSplash, &CloseSplash);

}  // namespace

eWindowSplash& SplashWindow() {
  static eWindowSplash window;
  return window;
}

const char* GetSplashPictureName() { return "/interface/splash_editor"; }

void eWindowSplash::Create() {
  eWindowSystem& windows = WindowSystem();
  const std::string path = std::string("resource") + GetSplashPictureName() + ".bmp";
  if (std::shared_ptr<eBitmap> bitmap = LoadImage(path)) {
    picture_.width = bitmap->Width();
    picture_.height = bitmap->Height();
    picture_.dc = eDC::CreateCompatibleDC();
    picture_.dc->SelectBitmap(std::move(bitmap));
  } else if (Platform::FileExists(path)) {
    // Without the file the splash is black on purpose; a file that is there
    // and does not read is a damaged install worth a line.
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "The splash picture " << path << " cannot be read as a .bmp picture; the splash shows without it\n";
  }

  eWindowClass windowClass;
  windowClass.name = kSplashClassName;
  windowClass.procedure = &SplashWindowProc;
  windowClass.icon = kSplashIcon;
  if (!windows.RegisterClass(windowClass)) throw std::runtime_error("Cannot register splash window class");
  const eRect desktop = windows.GetDesktopRect();
  windows.CreateWindow(kSplashClassName, kTitle, kStylePopup | kStyleClipChildren, 0, 0, desktop.Width(),
                       desktop.Height());
  RethrowWindowError();
  if (GetHandle() == 0) throw std::runtime_error("Cannot create splash window");
  // Hidden before the activation: that sets the flag the main thread waits
  // for, and the pointer must be gone once the main thread goes on.
  windows.SetCursor(eCursor::None);
  Activate();
  RethrowWindowError();
}

void eWindowSplash::Destroy() {
  picture_ = eSplashPicture();
  (void)WindowSystem().UnregisterClass(kSplashClassName);
}

void eWindowSplash::RunMessageLoop() {
  eWindowSystem& windows = WindowSystem();
  eMessage message;
  // The filter is the window while it exists; once it is gone, every message
  // of the thread, so the quit message its destruction posted ends the loop.
  for (;;) {
    const int result = windows.GetMessage(message, GetHandle());
    if (result == 0 || result == -1) break;
    windows.TranslateMessage(message);
    windows.DispatchMessage(message);
    RethrowWindowError();
  }
}

intptr_t SplashWindowProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  try {
    eWindowSplash& splash = SplashWindow();
    eWindowSystem& windows = WindowSystem();
    switch (message) {
      case kMsgCreate:
        splash.SetHandle(window);
        break;
      case kMsgDestroy:
        windows.PostQuitMessage(0);
        break;
      case kMsgClose:
        return 0;
      case kMsgNcDestroy:
        splash.SetHandle(0);
        break;
      default:
        break;
    }
    if (splash.HandleMessage(message, wParam, lParam)) return 1;
    return windows.DefWindowProc(window, message, wParam, lParam);
  } catch (...) {
    StoreWindowError();
    return 0;
  }
}

bool eWindowSplash::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (eWindow::HandleMessage(message, wParam, lParam)) return true;
  eWindowSystem& windows = WindowSystem();
  switch (message) {
    case kMsgPaint:
      Paint();
      return true;
    case kMsgSetCursor:
      windows.SetCursor(eCursor::None);
      return true;
    case kMsgRepaintStatus: {
      eRect client;
      if (!windows.GetClientRect(GetHandle(), client)) return true;
      const eRect band{0, client.bottom - kRepaintHeight, client.right, client.bottom};
      windows.InvalidateRect(GetHandle(), &band, true);
      if (!windows.IsIconic(GetHandle())) windows.UpdateWindow(GetHandle());
      return true;
    }
    default:
      return false;
  }
}

void eWindowSplash::Paint() {
  eWindowSystem& windows = WindowSystem();
  const eHandle window = GetHandle();
  eCriticalResource<std::string>::eGuard line(statusLine_);
  // The paint cycle runs even with neither picture nor dots: it validates the
  // region (else the queue would hand out the paint message forever) and
  // leaves the window black.
  ePaintStruct paint;
  eDC* dc = windows.BeginPaint(window, paint);
  if (!dc) return;
  eRect client;
  (void)windows.GetClientRect(window, client);
  if (picture_.dc) {
    const int x = (client.Width() - picture_.width) / 2;
    const int y = (client.Height() - picture_.height) / 2;
    if (x > 0 && y > 0) {
      dc->BitBlt(x, y, picture_.width, picture_.height, *picture_.dc, 0, 0);
    } else {
      dc->SetStretchBltMode(eStretchMode::Halftone);
      dc->StretchBlt(0, 0, client.Width(), client.Height(), *picture_.dc, 0, 0, picture_.width, picture_.height);
    }
  }
  if (!line->empty()) {
    dc->FillRect({0, client.bottom - kBandHeight, client.right, client.bottom}, 0x000000);
    dc->SetBkMode(eBackgroundMode::Transparent);
    dc->SetTextColor(kShadowColor);
    dc->TextOut(6, client.bottom - 19, *line);
    dc->SetTextColor(kTextColor);
    dc->TextOut(5, client.bottom - 20, *line);
  }
  windows.EndPaint(window, paint);
}

void SplashThreadProc() {
  eWindowSplash& splash = SplashWindow();
  try {
    splash.Create();
    splash.RunMessageLoop();
  } catch (const std::exception& error) {
    Fail(error.what());
  } catch (...) {
    Fail("The splash window failed");
  }
  // A window left behind by a failure goes with its thread.
  if (const eHandle window = splash.GetHandle()) (void)WindowSystem().DestroyWindow(window);
  splash.SetHandle(0);
  splash.Destroy();
  // Nothing of this thread's queue (a quit message, say) may reach a later
  // thread that the system gives the same id.
  eMessage message;
  while (WindowSystem().PeekMessage(message, 0, true)) {
  }
  SplashThread().done.store(true);
}

eHandle ShowSplash() {
  eSplashThread& state = SplashThread();
  eWindowSplash& splash = SplashWindow();
  if (IsHeadlessRun()) {
    Core::eLogMessage(Core::eLogMessage::Debug) << "No display: no splash\n";
    return 0;
  }
  if (state.thread.IsRunning()) return splash.GetHandle();
  state.failed.store(false);
  state.done.store(false);
  (void)TakeError();
  splash.SetActive(false);
  if (!state.thread.Start(&SplashThreadProc)) {
    Core::eLogMessage(Core::eLogMessage::Warning) << "Cannot start the splash thread; starting without the splash\n";
    return 0;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSplashWaitMs);
  while (!splash.IsActive()) {
    if (state.failed.load()) {
      state.thread.Join();
      Core::eLogMessage(Core::eLogMessage::Warning) << TakeError() << "; starting without the splash\n";
      return 0;
    }
    if (std::chrono::steady_clock::now() >= limit) {
      Core::eLogMessage(Core::eLogMessage::Warning)
          << "The splash window did not come up within " << kSplashWaitMs / 1000 << " s; starting without it\n";
      return 0;
    }
    Platform::Sleep(3);
  }
  return splash.GetHandle();
}

void SplashStep(const char* text) {
  eWindowSplash& splash = SplashWindow();
  eCriticalResource<std::string>::eGuard line(splash.StatusLine());
  if (text) {
    line->push_back('.');
  } else {
    line->clear();
  }
  (void)WindowSystem().PostMessage(splash.GetHandle(), kMsgRepaintStatus, 0, 0);
}

bool IsSplashUp() { return SplashThread().thread.IsRunning() && SplashWindow().GetHandle() != 0; }

void CloseSplash() {
  eSplashThread& state = SplashThread();
  if (!state.thread.IsRunning()) return;
  // The window may not exist yet when the splash was slow to come up: the
  // request goes out as soon as it does.
  while (!state.done.load()) {
    const eHandle window = SplashWindow().GetHandle();
    if (window != 0 && WindowSystem().PostMessage(window, kMsgDestroyWindow, 0, 0)) break;
    Platform::Sleep(3);
  }
  state.thread.Join();
  const std::string error = TakeError();
  if (!error.empty()) Core::eLogMessage(Core::eLogMessage::Warning) << "Splash window: " << error << "\n";
}

}  // namespace Device
