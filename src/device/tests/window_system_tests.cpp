// The windows on the real back end: SDL2 on its offscreen driver, which needs
// no display. Where SDL's video cannot start at all the test says so and
// skips.
#include <gtest/gtest.h>

#include <string>

#include "device/window_main.h"
#include "device/window_splash.h"
#include "device/window_system.h"
#include "platform/window/sdl2_window_system.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/scoped_environment.h"

namespace WindowSystemTests {

namespace {

using namespace Platform::Window;

TEST(DeviceWindows, TheMainWindowAndTheSplashOpenAndCloseOnTheirThreadsWithSdl2) {
  // Set before the window system is created, so that SDL finds the driver's name when its video
  // starts.
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
  std::string error;
  auto created = eSdl2WindowSystem::Create(error);
  if (!created) GTEST_SKIP() << "SDL's video does not start here: " << error;
  // Ownership moves to the device layer on the next line. This pointer serves the SDL-only queries
  // and must not be used once the system is replaced at the end.
  eSdl2WindowSystem* sdl = created.get();
  Device::SetWindowSystem(std::move(created));
  Device::MainWindow().Reset();
  Device::SetIdleStep([] {});
  const CoreTests::eConsoleLines problems({"con_warnings", "con_errors"});

  const eHandle splash = Device::ShowSplash();
  ASSERT_NE(splash, 0u);
  EXPECT_NE(sdl->GetNativeWindow(splash), nullptr);
  Device::SplashStep("Mounting resources...");
  Device::SplashStep("Starting engine...");

  Device::MainWindow().Create();
  const eHandle main = Device::GetMainWindowHandle();
  ASSERT_NE(main, 0u);
  EXPECT_NE(sdl->GetNativeWindow(main), nullptr);
  EXPECT_NE(sdl->GetSystemId(main), 0u);
  Device::MainWindow().Activate();
  EXPECT_TRUE(Device::MainWindow().IsActive());
  // The window is active, so each step only peeks: an empty queue runs the idle step, replaced
  // above by one that does nothing, and the loop cannot block.
  for (int i = 0; i < 20; ++i) Device::PumpMessage();

  Device::SplashStep(nullptr);
  Device::CloseSplash();
  EXPECT_FALSE(sdl->IsWindow(splash));
  EXPECT_EQ(sdl->GetNativeWindow(splash), nullptr);
  // Sent, not posted: the window procedure has destroyed the window by the time the call returns.
  sdl->SendMessage(main, Device::kMsgDestroyWindow, 0, 0);
  EXPECT_FALSE(sdl->IsWindow(main));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(problems.Lines().empty()) << problems.Lines().front();

  Device::SetIdleStep(nullptr);
  Device::MainWindow().Reset();
  Device::SetWindowSystem(nullptr);
}

}  // namespace

}  // namespace WindowSystemTests
