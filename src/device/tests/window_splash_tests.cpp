/*
 * Drives the splash through a virtual window system and judges it by captured frames, window
 * handles, the pointer and the log. A picture has to be written before ShowSplash, because the
 * splash thread loads it once while creating its window. ShowSplash returns when that window is
 * active, or 0 when it cannot come up; later work of the thread is polled for. CloseSplash joins
 * the thread, so its results can be read directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "device/tests/window_test_support.h"
#include "device/window_splash.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"
#include "testsupport/window/bmp_writer.h"

namespace WindowSplashTests {

namespace {

using namespace Platform::Window;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Waits for something the splash thread does; false after ten seconds.
template <class Condition>
bool WaitFor(Condition condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so it runs at least once; FrameWhen relies on that
  // to capture a frame.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string StatusLine() {
  // The splash thread locks the same string while it paints. The returned copy is made before the
  // guard lets go.
  eCriticalResource<std::string>::eGuard line(Device::SplashWindow().StatusLine());
  return *line;
}

// The splash runs in a game folder of its own, which may hold the picture.
class Splash : public DeviceTests::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(workingFolder_.Enter(folder_.Path()));
  }
  void WritePicture(const eBitmap& picture) {
    folder_.Write("resource/interface/splash_editor.bmp", TestSupport::EncodeBmp24(picture));
  }
  // The splash's frame once the pixel at (x, y) has the colour.
  eBitmap FrameWhen(eHandle window, int x, int y, uint32_t color) {
    eBitmap frame;
    // A timeout is not reported here: the last frame goes back, and the caller's own colour check
    // fails on it. The size tests come first so that At is not asked for a pixel outside a smaller
    // frame.
    WaitFor([&] {
      frame = windows_->CapturedFrame(window);
      return frame.Width() > x && frame.Height() > y && frame.At(x, y) == color;
    });
    return frame;
  }

  TestSupport::eTempFolder folder_;
  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(Splash, StepsAddDotsAndANullStepEmptiesTheRow) {
  // The wording does not matter: a text adds one dot whatever it says. No splash is up here, and
  // the row still changes.
  Device::SplashStep("Mounting resources...");
  Device::SplashStep("Starting engine...");
  EXPECT_EQ(StatusLine(), "..");
  Device::SplashStep(nullptr);
  EXPECT_EQ(StatusLine(), "");
}

TEST_F(Splash, ASmallerPictureIsDrawnCentredWithTheDotsBelowAndThePointerHidden) {
  eBitmap picture(640, 480);
  for (uint32_t& pixel : picture.Pixels()) pixel = kBlue;
  picture.At(0, 0) = kRed;
  picture.At(639, 479) = kRed;
  WritePicture(picture);

  const eHandle window = Device::ShowSplash();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(Device::SplashWindow().IsActive());
  EXPECT_EQ(Device::SplashWindow().Picture().width, 640);
  EXPECT_EQ(windows_->GetWindowText(window), "editor");
  // No wait is needed: the splash thread hides the pointer before the activation that lets
  // ShowSplash return.
  EXPECT_EQ(windows_->GetCursor(), eCursor::None);

  // The margins are (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. Both are above zero, so the
  // picture is copied unscaled.
  eBitmap frame = FrameWhen(window, 192, 144, kRed);
  EXPECT_EQ(frame.At(192, 144), kRed) << "a 640 x 480 picture on 1024 x 768 sits at (192, 144)";
  EXPECT_EQ(frame.At(192 + 639, 144 + 479), kRed);
  EXPECT_EQ(frame.At(193, 144), kBlue);
  EXPECT_EQ(frame.At(191, 144), kBlack);
  EXPECT_EQ(frame.At(192, 143), kBlack);

  Device::SplashStep("Mounting resources...");
  Device::SplashStep("Starting engine...");
  // Periods of 2 x 2 pixels, grey at (5, bottom - 20) over their black
  // shadow one pixel lower right, 8 pixels apart.
  frame = FrameWhen(window, 5 + 8 + 3, 768 - 20 + 11, kGrey);
  EXPECT_EQ(frame.At(5 + 3, 768 - 20 + 11), kGrey);
  EXPECT_EQ(frame.At(5 + 16 + 3, 768 - 20 + 11), kBlack) << "two dots, not three";

  // The pointer stays hidden over the window.
  windows_->SetCursor(eCursor::Arrow);
  windows_->MovePointer(500, 500);
  EXPECT_TRUE(WaitFor([&] { return windows_->GetCursor() == eCursor::None; }));

  Device::CloseSplash();
  EXPECT_FALSE(windows_->IsWindow(window)) << "closed and its thread joined";
  EXPECT_EQ(Device::SplashWindow().GetHandle(), 0u);
  EXPECT_EQ(Device::SplashWindow().Picture().width, 0) << "the picture went with it";
}

TEST_F(Splash, APictureAsLargeAsTheWindowOrLargerIsStretched) {
  // Centring needs both margins above zero. At 1024 x 768 they are 0 and 0, at 1100 x 800 they are
  // -38 and -16.
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1100, 800}}) {
    SCOPED_TRACE(width);
    eBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) picture.At(x, y) = x < width / 2 ? kRed : kBlue;
    }
    WritePicture(picture);
    const eHandle window = Device::ShowSplash();
    ASSERT_NE(window, 0u);
    const eBitmap frame = FrameWhen(window, 0, 0, kRed);
    EXPECT_EQ(frame.At(0, 0), kRed) << "no margin: stretched from the corner";
    EXPECT_EQ(frame.At(10, 767), kRed);
    EXPECT_EQ(frame.At(1023, 0), kBlue);
    EXPECT_EQ(frame.At(1013, 400), kBlue);
    // Needed before the next round: while the splash thread runs, ShowSplash only hands back the
    // existing window and would not load the new picture.
    Device::CloseSplash();
  }
}

TEST_F(Splash, WithoutAPictureTheWindowIsBlackWithTheDots) {
  const eHandle window = Device::ShowSplash();
  ASSERT_NE(window, 0u);
  const eBitmap black = windows_->CapturedFrame(window);
  ASSERT_EQ(black.Width(), 1024);
  EXPECT_EQ(black.At(512, 384), kBlack);
  EXPECT_EQ(std::count(black.Pixels().begin(), black.Pixels().end(), kBlack), 1024 * 768);
  Device::SplashStep("Mounting resources...");
  const eBitmap frame = FrameWhen(window, 5 + 3, 768 - 20 + 11, kGrey);
  EXPECT_EQ(frame.At(5 + 3, 768 - 20 + 11), kGrey);
  Device::CloseSplash();
}

TEST_F(Splash, ADamagedPictureIsNamedInTheLogAndLeftOut) {
  const std::string line = "The splash picture resource/interface/splash_editor.bmp cannot be read";
  {
    // A missing picture is no fault: the splash is black.
    const CoreTests::eWarnings warnings;
    ASSERT_NE(Device::ShowSplash(), 0u);
    Device::CloseSplash();
    EXPECT_EQ(warnings.Count(line), 0u);
  }
  folder_.Write("resource/interface/splash_editor.bmp", "BM damaged beyond its signature");
  const CoreTests::eWarnings warnings;
  const eHandle window = Device::ShowSplash();
  ASSERT_NE(window, 0u);
  // Create logs the warning before it activates the window, so it is already there when ShowSplash
  // returns.
  EXPECT_EQ(warnings.Count(line), 1u);
  const eBitmap black = windows_->CapturedFrame(window);
  EXPECT_EQ(std::count(black.Pixels().begin(), black.Pixels().end(), kBlack), 1024 * 768);
  Device::CloseSplash();
}

TEST_F(Splash, ASplashThatCannotComeUpDoesNotStopTheStartUp) {
  struct eCase {
    const char* failure;
    bool registration;
  };
  for (const eCase& c :
       {eCase{"Cannot register splash window class", true}, eCase{"Cannot create splash window", false}}) {
    SCOPED_TRACE(c.failure);
    const CoreTests::eWarnings warnings;
    if (c.registration) {
      windows_->FailRegisterClass("KTR_WND_SPLASH");
    } else {
      windows_->FailRegisterClass("");
      windows_->FailCreateWindow("KTR_WND_SPLASH");
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Device::ShowSplash(), 0u);
    // The error thrown in Create sets a failure flag that ShowSplash looks at about every 3 ms. It
    // therefore joins the thread and gives up early instead of using the whole waiting time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Device::kSplashWaitMs));
    EXPECT_EQ(warnings.Count(c.failure), 1u);
    Device::SplashStep("Mounting resources...");
    Device::CloseSplash();
  }
  windows_->FailCreateWindow("");
  EXPECT_NE(Device::ShowSplash(), 0u) << "the next try is a fresh start";
}

// The main window is made early in the start-up and sized to the desktop
// when the screen's mode is set; shown then, it would cover the splash for
// the rest of the splash time.
TEST_F(Splash, TheMainWindowStaysBehindTheSplashUntilTheStartUpActivatesIt) {
  const eHandle splash = Device::ShowSplash();
  ASSERT_NE(splash, 0u);
  Device::MainWindow().Create();
  const eHandle main = Device::GetMainWindowHandle();
  // The window is sized here but not shown, because the splash is up and the window was hidden.
  // Activate below shows it without asking about the splash.
  Device::MainWindow().FitToDesktop();
  EXPECT_FALSE(windows_->IsWindowVisible(main));
  EXPECT_TRUE(windows_->IsWindowVisible(splash));

  Device::MainWindow().Activate();
  EXPECT_TRUE(windows_->IsWindowVisible(main));
  Device::CloseSplash();
  EXPECT_FALSE(Device::IsSplashUp());
  // Later mode changes show the window as always.
  windows_->ShowWindow(main, eShow::Hide);
  Device::MainWindow().FitToDesktop();
  EXPECT_TRUE(windows_->IsWindowVisible(main));
}

TEST_F(Splash, AHeadlessRunHasNoSplash) {
  Device::SetWindowSystem(nullptr);  // chosen again: the tests run headless
  EXPECT_TRUE(Device::IsHeadlessRun());
  // The headless check comes before the thread is started, so there is no splash to close here.
  EXPECT_EQ(Device::ShowSplash(), 0u);
}

}  // namespace

}  // namespace WindowSplashTests
