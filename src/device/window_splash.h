// The splash window: while the program starts, a window as large as the
// desktop shows the splash picture and a growing row of dots, one per step of
// the start-up. It lives on a thread of its own with its own message loop, so
// it keeps painting while the main thread mounts resources and starts the
// engine. The core drives it with three calls: ShowSplash, SplashStep and
// CloseSplash.
//
// The picture is "resource" + GetSplashPictureName() + ".bmp", read from the
// disk (not through the resource tree); without it the window is black with
// the dots. It is drawn centred when it is smaller than the window, and
// stretched smoothly over the whole window otherwise.
//
// The splash never stops the program from starting: ShowSplash waits a few
// seconds at most for it to come up, and a failure on the splash thread
// reaches the main thread as a warning, the start-up going on without it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/thread_storage.h"
#include "device/window.h"
#include "platform/window/device_context.h"

namespace Device {

// The splash picture: a drawing context holding it (none without a
// picture), and its size.
struct eSplashPicture {
  std::unique_ptr<Platform::Window::eDC> dc;
  int width = 0;
  int height = 0;
};

class eWindowSplash : public eWindow {
 public:
  // Loads the picture, registers "KTR_WND_SPLASH", creates and activates the
  // window and hides the pointer. Raises std::runtime_error on failure.
  void Create() override;
  // Drops the picture and the class.
  void Destroy() override;
  // Takes and dispatches the window's messages until the quit message.
  void RunMessageLoop();
  bool HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  // The row of dots; the only data both threads touch.
  eCriticalResource<std::string>& StatusLine() { return statusLine_; }
  const eSplashPicture& Picture() const { return picture_; }

 private:
  void Paint();

  eCriticalResource<std::string> statusLine_;
  eSplashPicture picture_;
};

eWindowSplash& SplashWindow();
intptr_t SplashWindowProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SplashThreadProc();

// Starts the splash thread and waits (at most kSplashWaitMs) until the splash
// is up; its handle, or 0 without a splash.
eHandle ShowSplash();
// One progress step: a text adds a dot (the text itself is not shown), null
// empties the row.
void SplashStep(const char* text);
// Destroys the splash and waits for its thread to end.
void CloseSplash();
// True from ShowSplash until CloseSplash while the splash has a window.
bool IsSplashUp();
// "/interface/splash_editor"; the menu pages show the same picture.
const char* GetSplashPictureName();

inline constexpr int kSplashWaitMs = 5000;

}  // namespace Device
