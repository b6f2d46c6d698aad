// The real back end on SDL's X11 driver, against a private X server: what
// only a real X server shows. Where Xvfb is not installed the test says so
// and skips.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/window/sdl2_window_system.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/window/x_server.h"

namespace Sdl2X11Tests {

namespace {

using namespace Platform::Window;

eWindowSystem* g_x11System = nullptr;

intptr_t X11TestProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return g_x11System->DefWindowProc(window, message, wParam, lParam);
}

TEST(Sdl2X11, AnOpenGLWindowIsBlackWhereAWindowOverItWent) {
  const TestSupport::eXServer server(320, 240);
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start here";
  const TestSupport::eScopedEnvironment display("DISPLAY", server.Display().c_str());
  const TestSupport::eScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
  std::string error;
  auto system = eSdl2WindowSystem::Create(error);
  ASSERT_NE(system, nullptr) << error;
  g_x11System = system.get();

  eWindowClass gpu;
  gpu.name = "KTR_X11_GPU";
  gpu.procedure = &X11TestProc;
  gpu.style = kClassOwnDC;
  eWindowClass plain = gpu;
  plain.name = "KTR_X11_PLAIN";
  plain.style = 0;
  ASSERT_TRUE(system->RegisterClass(gpu));
  ASSERT_TRUE(system->RegisterClass(plain));

  // The main window, which the GPU has not drawn into (and, without
  // OpenGL, never will); the splash, painted white, over it and then gone.
  const eHandle main = system->CreateWindow("KTR_X11_GPU", "main", kStylePopup, 0, 0, 320, 240);
  ASSERT_NE(main, 0u);
  system->ShowWindow(main, eShow::Normal);
  const eHandle splash = system->CreateWindow("KTR_X11_PLAIN", "splash", kStylePopup, 0, 0, 320, 240);
  ASSERT_NE(splash, 0u);
  system->ShowWindow(splash, eShow::Normal);
  ePaintStruct paint;
  system->InvalidateRect(splash, nullptr, false);
  eDC* dc = system->BeginPaint(splash, paint);
  ASSERT_NE(dc, nullptr);
  dc->FillRect(eRect{0, 0, 320, 240}, 0xFFFFFF);
  system->EndPaint(splash, paint);
  ASSERT_EQ(server.ScreenPixel(system->GetNativeWindow(splash), 160, 120), 0xFFFFFFu);
  EXPECT_TRUE(system->DestroyWindow(splash));

  EXPECT_EQ(server.ScreenPixel(system->GetNativeWindow(main), 160, 120), 0u)
      << "the splash's white stayed on the main window";
  EXPECT_TRUE(system->DestroyWindow(main));
  g_x11System = nullptr;
}

// A server started without -noreset (as these are) resets once its last
// client leaves, and refuses connections for a moment while it does. The
// display check at start-up must therefore hand its connection on to the
// window layer instead of closing it: otherwise the windows fail to open on
// some starts and the run goes headless.
TEST(Sdl2X11, OnABareServerTheDisplayCheckHandsItsConnectionToTheWindows) {
  const TestSupport::eScopedEnvironment headless("KESTRAND_HEADLESS", nullptr);
  const TestSupport::eScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", nullptr);
  for (int start = 0; start < 5; ++start) {
    const TestSupport::eXServer server(320, 240);
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start here";
    const TestSupport::eScopedEnvironment display("DISPLAY", server.Display().c_str());
    EXPECT_EQ(Platform::GetDisplayBitsPerPixel(), 24) << start;
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the connection was closed after the check";
    std::string error;
    auto system = eSdl2WindowSystem::Create(error);
    ASSERT_NE(system, nullptr) << "start " << start << ": " << error;
    EXPECT_EQ(system->GetDriverName(), "x11");
    system.reset();
    // The layer took the check's connection over: nothing is left open.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  }
}

// A pointer another program places over the window (a warp, as xdotool
// moves it) is where the layer reads it, move after move: the editor's
// brush follows it.
TEST(Sdl2X11, APointerPlacedByAnotherClientIsReadWhereItWasPlaced) {
  const TestSupport::eXServer server(320, 240);
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start here";
  const TestSupport::eScopedEnvironment display("DISPLAY", server.Display().c_str());
  const TestSupport::eScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
  std::string error;
  auto system = eSdl2WindowSystem::Create(error);
  ASSERT_NE(system, nullptr) << error;
  g_x11System = system.get();
  eWindowClass windowClass;
  windowClass.name = "KTR_X11_POINTER";
  windowClass.procedure = &X11TestProc;
  ASSERT_TRUE(system->RegisterClass(windowClass));
  const eHandle window = system->CreateWindow("KTR_X11_POINTER", "pointer", kStylePopup, 0, 0, 320, 240);
  ASSERT_NE(window, 0u);
  system->ShowWindow(window, eShow::Normal);
  // Pumps until the pointer reads as the point, for at most two seconds.
  const auto readsAs = [&system](const ePoint& wanted) {
    ePoint read;
    for (int attempt = 0; attempt < 200; ++attempt) {
      eMessage message;
      while (system->PeekMessage(message, 0, true)) system->DispatchMessage(message);
      EXPECT_TRUE(system->GetCursorPos(read));
      if (read == wanted) return read;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read;
  };
  for (const ePoint& placed : {ePoint{100, 50}, ePoint{210, 170}, ePoint{40, 200}}) {
    ASSERT_TRUE(server.WarpPointer(placed.x, placed.y));
    const ePoint read = readsAs(placed);
    EXPECT_EQ(read.x, placed.x) << placed.x << "," << placed.y;
    EXPECT_EQ(read.y, placed.y) << placed.x << "," << placed.y;
  }
  EXPECT_TRUE(system->DestroyWindow(window));
  g_x11System = nullptr;
}

}  // namespace

}  // namespace Sdl2X11Tests
