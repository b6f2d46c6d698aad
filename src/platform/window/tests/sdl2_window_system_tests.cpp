// The real back end on SDL's offscreen driver, which needs no display: a
// window opens, paints, pumps and closes through SDL. Where SDL's video
// cannot start at all the test says so and skips.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/window/sdl2_window_system.h"
#include "testsupport/scoped_environment.h"

namespace Sdl2WindowSystemTests {

namespace {

using namespace Platform::Window;

// A window procedure is a plain function pointer that receives no window system, so SdlProc finds
// it here. It must be set before CreateWindow, which calls the procedure while the window is still
// being made.
eWindowSystem* g_sdlSystem = nullptr;
int g_created = 0;

// Counts creations and leaves the rest to the default handling, so paint and close messages take
// the layer's own path.
intptr_t SdlProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kMsgCreate) ++g_created;
  return g_sdlSystem->DefWindowProc(window, message, wParam, lParam);
}

TEST(Sdl2WindowSystem, OpensPaintsAndClosesAWindowOnTheOffscreenDriver) {
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
  std::string error;
  auto system = eSdl2WindowSystem::Create(error);
  // A machine on which SDL video cannot start gives a skip with SDL's reason, not a failure.
  if (!system) GTEST_SKIP() << "SDL's video does not start here: " << error;
  g_sdlSystem = system.get();
  g_created = 0;
  EXPECT_EQ(system->GetDriverName(), "offscreen");

  eWindowClass windowClass;
  windowClass.name = "KTR_TEST";
  windowClass.procedure = &SdlProc;
  ASSERT_TRUE(system->RegisterClass(windowClass));
  const eRect desktop = system->GetDesktopRect();
  EXPECT_GT(desktop.Width(), 0);
  const eHandle window = system->CreateWindow("KTR_TEST", "test", kStylePopup, 0, 0, 320, 200);
  ASSERT_NE(window, 0u);
  // The creation message is delivered inside CreateWindow, so the count is 1 before a single
  // message has been pumped.
  EXPECT_EQ(g_created, 1);
  EXPECT_NE(system->GetNativeWindow(window), nullptr);

  system->ShowWindow(window, eShow::Normal);
  system->SetForegroundWindow(window);
  system->UpdateWindow(window);
  // One message variable serves both the loop that empties the queue and the check after
  // destruction. The loop ends because default paint handling clears the update rectangle that
  // produces paint messages.
  eMessage message;
  while (system->PeekMessage(message, 0, true)) system->DispatchMessage(message);
  system->SetCursor(eCursor::None);
  system->ShowWindow(window, eShow::Minimize);
  EXPECT_TRUE(system->IsIconic(window));

  EXPECT_TRUE(system->DestroyWindow(window));
  EXPECT_EQ(system->GetNativeWindow(window), nullptr);
  // Destroying the window must also leave nothing behind in the queue for its handle.
  EXPECT_FALSE(system->PeekMessage(message, 0, false));
  // The system is destroyed at the end of the test, so the global pointer must not outlive it.
  g_sdlSystem = nullptr;
}

TEST(Sdl2WindowSystem, ADisplayThatCannotBeOpenedIsNoDisplay) {
  // A DISPLAY left over from an ssh session names no server; SDL must not
  // stand in with a driver that shows nothing.
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", nullptr);
  const TestSupport::eScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  const TestSupport::eScopedEnvironment display("DISPLAY", ":65000");
  std::string error;
  auto system = eSdl2WindowSystem::Create(error);
  // The streamed text is evaluated after a failed comparison, when system is not null, so the call
  // on it is valid there.
  EXPECT_EQ(system, nullptr) << "opened on " << system->GetDriverName();
  EXPECT_EQ(error, "x11 not available");
  // A failed Create must leave SDL's video subsystem closed as well.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(Sdl2WindowSystem, AClassWithItsOwnContextMakesOpenGLWindowsThatKeepTheirCpuPixels) {
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
  std::string error;
  auto system = eSdl2WindowSystem::Create(error);
  if (!system) GTEST_SKIP() << "SDL's video does not start here: " << error;
  g_sdlSystem = system.get();
  eWindowClass gpu;
  gpu.name = "KTR_GPU";
  gpu.procedure = &SdlProc;
  gpu.style = kClassOwnDC;
  // The copy differs in name and style alone, so a difference in the OpenGL flag comes from
  // kClassOwnDC.
  eWindowClass plain = gpu;
  plain.name = "KTR_PLAIN";
  plain.style = 0;
  ASSERT_TRUE(system->RegisterClass(gpu));
  ASSERT_TRUE(system->RegisterClass(plain));
  const eHandle drawn = system->CreateWindow("KTR_GPU", "gpu", kStylePopup, 0, 0, 32, 16);
  const eHandle painted = system->CreateWindow("KTR_PLAIN", "plain", kStylePopup, 0, 0, 32, 16);
  ASSERT_NE(drawn, 0u);
  ASSERT_NE(painted, 0u);
  EXPECT_TRUE(SDL_GetWindowFlags(system->GetNativeWindow(drawn)) & SDL_WINDOW_OPENGL);
  EXPECT_FALSE(SDL_GetWindowFlags(system->GetNativeWindow(painted)) & SDL_WINDOW_OPENGL);
  // Painting still reaches the window's CPU pixels, which GetDC reads.
  ePaintStruct paint;
  // The window was not shown, so it has no update rectangle yet. This makes its whole area due,
  // and BeginPaint then takes that area as the paint rectangle.
  system->InvalidateRect(drawn, nullptr, false);
  eDC* dc = system->BeginPaint(drawn, paint);
  ASSERT_NE(dc, nullptr);
  dc->FillRect(eRect{0, 0, 32, 16}, 0x123456);
  system->EndPaint(drawn, paint);
  // The point 3,3 lies inside the filled 32 by 16 area, and a fresh context must read the pixels
  // the finished paint left.
  EXPECT_EQ(system->GetDC(drawn)->Bitmap().At(3, 3), ToPixel(0x123456));
  EXPECT_TRUE(system->DestroyWindow(drawn));
  EXPECT_TRUE(system->DestroyWindow(painted));
  g_sdlSystem = nullptr;
}

}  // namespace

}  // namespace Sdl2WindowSystemTests
