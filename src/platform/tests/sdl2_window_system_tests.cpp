// The real back end on SDL's offscreen driver, which needs no display: a
// window opens, paints, pumps and closes through SDL. Where SDL's video
// cannot start at all the test says so and skips.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/sdl2_window_system.h"
#include "testsupport/scoped_environment.h"

namespace {

using namespace Platform::Window;

// Proc is a plain function with no argument for its own data, so it finds the system through this
// pointer. It must be set before CreateWindow, which already runs Proc.
eWindowSystem* g_system = nullptr;
int g_created = 0;

intptr_t Proc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kMsgCreate) ++g_created;
  return g_system->DefWindowProc(window, message, wParam, lParam);
}

TEST(Sdl2WindowSystem, OpensPaintsAndClosesAWindowOnTheOffscreenDriver) {
  // SDL reads this variable when its video starts, so it must be set before Create.
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
  std::string error;
  auto system = eSdl2WindowSystem::Create(error);
  if (!system) GTEST_SKIP() << "SDL's video does not start here: " << error;
  g_system = system.get();
  g_created = 0;
  EXPECT_EQ(system->GetDriverName(), "offscreen");

  eWindowClass windowClass;
  windowClass.name = "KTR_TEST";
  windowClass.procedure = &Proc;
  ASSERT_TRUE(system->RegisterClass(windowClass));
  const eRect desktop = system->GetDesktopRect();
  EXPECT_GT(desktop.Width(), 0);
  const eHandle window = system->CreateWindow("KTR_TEST", "test", kStylePopup, 0, 0, 320, 200);
  ASSERT_NE(window, 0u);
  // No message has been pumped yet, so the create message must have reached Proc inside
  // CreateWindow itself, not through the queue.
  EXPECT_EQ(g_created, 1);
  EXPECT_NE(system->GetNativeWindow(window), nullptr);

  system->ShowWindow(window, eShow::Normal);
  system->SetForegroundWindow(window);
  system->UpdateWindow(window);
  eMessage message;
  while (system->PeekMessage(message, 0, true)) system->DispatchMessage(message);
  system->SetCursor(eCursor::None);
  system->ShowWindow(window, eShow::Minimize);
  EXPECT_TRUE(system->IsIconic(window));

  EXPECT_TRUE(system->DestroyWindow(window));
  // The handle's number is still held here, but after DestroyWindow it must no longer lead to a
  // native window.
  EXPECT_EQ(system->GetNativeWindow(window), nullptr);
  // Messages for a destroyed window must not stay queued.
  EXPECT_FALSE(system->PeekMessage(message, 0, false));
  g_system = nullptr;
}

}  // namespace
