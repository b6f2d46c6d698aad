/*
 * Starts, changes, resets and shuts down the screen on a recording Direct3D object and virtual
 * windows. SetUp installs the display, the sleep hook and the journal, and Start then puts a
 * scripted adapter behind D3D9 and runs eScreen::Init. The screen's state is static, so each
 * started screen must be shut down before the next Start. Tests read the result from four places:
 * the mode table, the log of device calls, the journal of entries, and the events 103 and 104
 * around a mode change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/eventable.h"
#include "core/service.h"
#include "device/render_services.h"
#include "device/screen.h"
#include "device/window_system.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/message_box.h"
#include "platform/window/device_context.h"
#include "platform/window/virtual_window_system.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace ScreenTests {

namespace {

using namespace D3D9;
using Device::eScreen;
namespace Window = Platform::Window;

// Virtual windows whose display refuses changes the test asks it to.
class eScriptedDisplay : public Window::eVirtualWindowSystem {
 public:
  // Counts each call, but records only those that name a mode, since a null mode has none to copy.
  // A queued answer is used up first, then the standing refusal applies, and only without either
  // does the virtual display really change.
  Window::eDisplayChange ChangeDisplaySettings(const Window::eDisplayMode* mode) override {
    ++changes;
    if (mode) requested.push_back(*mode);
    if (!answers.empty()) {
      const Window::eDisplayChange answer = answers.front();
      answers.pop_front();
      return answer;
    }
    if (refuse) return *refuse;
    return eVirtualWindowSystem::ChangeDisplaySettings(mode);
  }
  std::deque<Window::eDisplayChange> answers;  // the next answers, before `refuse`
  std::optional<Window::eDisplayChange> refuse;
  int changes = 0;
  std::vector<Window::eDisplayMode> requested;
};

// Writes the ids of the events it hears, in order.
class eEventRecorder : public eEventable {
 public:
  void HandleEvent(eEvent& event) override { heard.push_back(event.id); }
  std::vector<int> heard;
};

// Describes an adapter whose desktop is 800 x 600, smaller than the 1024 x 768 at which the
// screen's own table begins. The 640 x 480 modes are there to be left out of that table. Each size
// appears in a 32-bit and a 16-bit format, so that searches have to choose.
eRecordingScript Script800x600() {
  eRecordingScript script = eRecordingScript::Default();
  eAdapterFacts& adapter = script.adapters[0];
  adapter.desktop = {800, 600, 60, FMT_X8R8G8B8};
  adapter.modes.clear();
  for (D3D9::eFormat format : {FMT_X8R8G8B8, FMT_R5G6B5}) {
    adapter.modes.push_back({640, 480, 60, format});
    adapter.modes.push_back({1024, 768, 60, format});
    adapter.modes.push_back({1024, 768, 75, format});
    adapter.modes.push_back({1280, 1024, 60, format});
    adapter.modes.push_back({1280, 1024, 75, format});
  }
  return script;
}

class eScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    auto display = std::make_unique<eScriptedDisplay>();
    // Keeps a plain pointer for the tests, because ownership moves to the device below. It is
    // valid until TearDown replaces the window system.
    display_ = display.get();
    display_->SetModes({{800, 600, 32, 60},
                        {1024, 768, 32, 60},
                        {1024, 768, 32, 75},
                        {1024, 768, 16, 75},
                        {1280, 1024, 32, 60},
                        {1280, 1024, 32, 75}},
                       {800, 600, 32, 60});
    Device::SetWindowSystem(std::move(display));
    // Records the waits instead of sleeping, so tests of retries run at once and can count them.
    eScreen::SetSleepForTests([this](int ms) { sleeps_.push_back(ms); });
    Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });
    events_.Subscribe(103);
    events_.Subscribe(104);
  }

  void TearDown() override {
    // The screen is shut down first, while the display, the back end and the sleep hook it uses
    // are still in place. The hooks capture this fixture and have to be gone before it is
    // destroyed.
    eScreen::Shutdown();
    Core::SetJournal({});
    D3D9::SetBackEnd({});
    eScreen::SetSleepForTests(nullptr);
    Device::SetWindowSystem(nullptr);
    Device::Services::Render().createDevice.Unbind();
  }

  // Starts the screen on a recording Direct3D object with the script.
  void Start(eRecordingScript script = Script800x600()) {
    // kAdoptRef takes over the reference that new made, so the count is not raised a second time.
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(std::move(script)), kAdoptRef);
    // The screen gets a reference of its own, so the object and its log are still there for the
    // test after the screen has released it.
    D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
    eScreen::Init();
    // Forgets what starting up caused, so a test sees only the effects of its own calls.
    journal_.clear();
    events_.heard.clear();
    direct3d_->Log().Clear();
  }

  // Needs a started screen, because the pointer is followed without a check.
  eScreen::eDeviceType& Type() { return *eScreen::GetCurrentDeviceType(); }
  eCoreDevice& Recording() { return *direct3d_->LastDevice(); }
  // The journal's entries and the events, in order, that name one of these.
  std::vector<std::string> Sequence() {
    std::vector<std::string> sequence;
    for (const std::string& entry : journal_) {
      // Asking rfind to search at position 0 only makes it a test of the beginning of the entry.
      // The ids of events are kept apart in events_.
      if (entry.rfind("Render::", 0) == 0) sequence.push_back(entry);
    }
    return sequence;
  }

  // The tests write to these two variables, so their values are captured when the fixture is
  // built.
  const CoreTests::eSavedVariable backBuffers_{*Core::FindVariable("r_backBufferCount")};
  const CoreTests::eSavedVariable threshold_{*Core::FindVariable("r_lowMemoryThresholdMB")};
  eScriptedDisplay* display_ = nullptr;
  tRef<eRecordingDirect3D> direct3d_;
  std::vector<int> sleeps_;
  std::vector<std::string> journal_;
  eEventRecorder events_;
};

TEST_F(eScreenTest, ASmallDesktopAddsItselfAndAWorkingModeToTheTable) {
  Start();
  const eScreen::eDeviceType& type = Type();
  EXPECT_STREQ(type.name, "HAL");
  ASSERT_GE(type.modes.size(), 2u);
  // Enumerated modes start at 1024 x 768, R5G6B5 (23) before X8R8G8B8 (22).
  EXPECT_EQ(type.modes[0].format, FMT_R5G6B5);
  EXPECT_EQ(type.modes[0].width, 1024);
  // The desktop's own mode is too small to be enumerated, so it is added by hand, with the working
  // mode placed right after it.
  const eScreen::eMode& desktop = type.modes[type.desktopMode];
  EXPECT_EQ(desktop.width, 800);
  EXPECT_EQ(desktop.height, 600);
  EXPECT_EQ(desktop.behaviour, 0x20u);
  const eScreen::eMode& working = type.modes[type.desktopMode + 1];
  EXPECT_EQ(working.width, 1024);
  EXPECT_EQ(working.height, 768);
  EXPECT_EQ(working.refresh, 60);
  // The start mode is the table's own 1024 x 768 at 60 Hz in 32 bits.
  const eScreen::eMode& current = type.modes[type.currentMode];
  EXPECT_EQ(current.width, 1024);
  EXPECT_EQ(current.format, FMT_X8R8G8B8);
  EXPECT_EQ(current.behaviour, 0x50u);
  // The screen runs at 1024 x 768 although the desktop was 800 x 600, so the display has been
  // changed even for a window.
  EXPECT_EQ(eScreen::GetSize(), std::make_pair(1024, 768));
  EXPECT_EQ(eScreen::GetSurfaceDepth(), 32);
  EXPECT_TRUE(eScreen::GetFlags() & eScreen::kWindowed);
  EXPECT_NE(eScreen::GetBackBuffer(), nullptr);
}

TEST_F(eScreenTest, ADesktopWithNoModeLargeEnoughRunsInTheWorkingMode) {
  // An 800 x 600 display that lists nothing larger.
  display_->SetModes({{800, 600, 32, 60}}, {800, 600, 32, 60});
  eRecordingScript script = Script800x600();
  script.adapters[0].modes = {{800, 600, 60, FMT_X8R8G8B8}};
  Start(script);
  ASSERT_NE(eScreen::GetDevice(), nullptr);
  EXPECT_EQ(eScreen::GetSize(), std::make_pair(1024, 768));
  EXPECT_EQ(eScreen::GetPresentParameters().backBufferWidth, 1024u);
  // The desktop itself has grown to the working mode, which neither the display nor the adapter
  // listed.
  EXPECT_EQ(Device::WindowSystem().GetDesktopRect(), (Window::eRect{0, 0, 1024, 768}));
}

TEST_F(eScreenTest, AFirstModeTheDisplayRefusesEndsTheProgramWithTheDeviceBox) {
  // The statement runs in a child process that is expected to exit with code 1. The message box
  // handler writes to standard error because that is the stream the pattern is matched against.
  EXPECT_EXIT(
      {
        Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest& request) {
          std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
          return Platform::eAnswer::Ok;
        });
        display_->refuse = Window::eDisplayChange::BadMode;
        direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(Script800x600()), kAdoptRef);
        D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
        eScreen::Init();
      },
      testing::ExitedWithCode(1), "\\[Error\\] Error initializing Direct3D! Device is not available\\.");
}

TEST_F(eScreenTest, FindModeRaisesTheRequestAndPicksTheRefresh) {
  Start();
  auto mode = [this](int32_t index) { return Type().modes[index]; };
  // The request is raised to the smallest size and depth in the table, 1024 x 768 in 16 bits. A
  // refresh of 0 leaves the choice open, and of 60 and 75 the higher is taken.
  const eScreen::eMode low = mode(eScreen::FindMode(640, 480, 8, 0));
  EXPECT_EQ(low.width, 1024);
  EXPECT_EQ(low.format, FMT_R5G6B5);
  EXPECT_EQ(low.refresh, 75);
  EXPECT_EQ(mode(eScreen::FindMode(1280, 1024, 32, 0)).refresh, 75);
  EXPECT_EQ(mode(eScreen::FindMode(1280, 1024, 32, 60)).refresh, 60);
  CoreTests::eWarnings warnings;
  // A refresh that is named must exist. There is no 85 Hz mode, so the search warns and answers
  // with the current mode instead of the nearest one.
  EXPECT_EQ(eScreen::FindMode(1280, 1024, 32, 85), Type().currentMode);
  EXPECT_EQ(warnings.Count("Can't find video mode : 1280x1024,85hz,32bpp"), 1u);
}

TEST_F(eScreenTest, NoUsableAdapterIsFatal) {
  eRecordingScript script = Script800x600();
  script.adapters.clear();
  direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(script), kAdoptRef);
  D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
  EXPECT_EQ(CoreTests::FatalMessage([] { eScreen::Init(); }), "No Compatible devices found");
  // A back end that returns a null object stands for a failed creation and has a message of its
  // own, different from an object without adapters.
  D3D9::SetBackEnd([] { return tRef<eDirect3D9>(); });
  EXPECT_EQ(CoreTests::FatalMessage([] { eScreen::Init(); }), "Cannot create Direct3D 9.0b object");
}

TEST_F(eScreenTest, TheSameModeChangesNothingAndAForcedOneRunsTheWholeSequence) {
  Start();
  // -1 stands for the current mode, so both calls ask for what is already set. They return false
  // and must neither send events nor touch the renderer.
  EXPECT_FALSE(eScreen::SetMode(-1, false));
  EXPECT_FALSE(eScreen::SetMode(Type().currentMode, false));
  EXPECT_TRUE(events_.heard.empty());
  EXPECT_TRUE(journal_.empty());

  ASSERT_TRUE(eScreen::SetMode(-1, true));
  // 103 is sent before the change and 104 after it, so listeners can let go of their resources and
  // take them up again.
  EXPECT_EQ(events_.heard, (std::vector<int>{103, 104}));
  EXPECT_EQ(Sequence(),
            (std::vector<std::string>{"Render::Shutdown", "Render::eDevice::ResetStateCache", "Render::Startup"}));
  // The existing device is reset and not created anew.
  EXPECT_EQ(direct3d_->Log().Count("Reset"), 1u);
  EXPECT_EQ(direct3d_->Log().Count("CreateDevice"), 0u);
}

TEST_F(eScreenTest, BackBufferCountsAreClamped) {
  struct eCase {
    int wanted;
    uint32_t windowed;
  };
  // The count is held between 1 and 3: 0 becomes 1 and 5 becomes 3, while 1 and 2 pass unchanged.
  for (const eCase& c : {eCase{0, 1}, eCase{1, 1}, eCase{2, 2}, eCase{5, 3}}) {
    Core::FindVariable("r_backBufferCount")->SetInt(c.wanted);
    Start();
    EXPECT_EQ(eScreen::GetPresentParameters().backBufferCount, c.windowed) << c.wanted;
    // Without this the next round would start on a running screen. TearDown covers only the last
    // one.
    eScreen::Shutdown();
  }
}

TEST_F(eScreenTest, ADeviceThatCannotBeCreatedEndsTheProgramWithABox) {
  // The failure ends the whole program, so it has to happen in a child process. Here the display
  // accepts the mode and it is the creation of the device that fails.
  EXPECT_EXIT(
      {
        // The box says it on standard error, where the test can read it.
        Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest& request) {
          std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
          return Platform::eAnswer::Ok;
        });
        eRecordingScript script = Script800x600();
        direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(script), kAdoptRef);
        direct3d_->Log().FailNext("CreateDevice", ERR_NOTAVAILABLE);
        D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
        eScreen::Init();
      },
      testing::ExitedWithCode(1), "\\[Error\\] Error initializing Direct3D! Device is not available\\.");
}

TEST_F(eScreenTest, ALostDeviceIsResetWhenItCanBeWithTheModeEventsAround) {
  Start();
  // The device answers three times that it is lost before it can be reset.
  Recording().LoseDevice(3);
  eScreen::CheckDevice();
  EXPECT_EQ(events_.heard, (std::vector<int>{103, 104}));
  // One answer went to the frame's test, two to resets that had to wait.
  EXPECT_EQ(direct3d_->Log().Count("Reset"), 3u);
  // Each of the two failed resets is followed by a wait of 100 ms, and the third reset succeeds.
  EXPECT_EQ(sleeps_, (std::vector<int>{100, 100}));
  EXPECT_FALSE(Recording().IsLost());

  events_.heard.clear();
  // A healthy device is left alone, so a call in each frame sends no mode events.
  eScreen::CheckDevice();
  EXPECT_TRUE(events_.heard.empty());
  eScreen::RequestReset();
  eScreen::CheckDevice();
  EXPECT_EQ(events_.heard.size(), 2u);
  // The request is cleared once it is served, or each later check would reset the device again.
  EXPECT_FALSE(eScreen::GetFlags() & eScreen::kResetRequested);
}

TEST_F(eScreenTest, AResetThatFailsOtherwiseIsFatal) {
  Start();
  // Only a lost device is worth waiting for. Another error would come back on each try, so it ends
  // in a fatal message at once.
  direct3d_->Log().FailNext("Reset", ERR_INVALIDCALL);
  EXPECT_EQ(CoreTests::FatalMessage([] { eScreen::SetMode(-1, true); }),
            "D3D9::ERR_INVALIDCALL (0x8876086C): the call or one of its arguments is not valid");
}

TEST_F(eScreenTest, ARefusedDisplayChangeLeavesTheDeviceAlone) {
  Start();
  const int32_t before = Type().currentMode;
  const int32_t other = eScreen::FindMode(1280, 1024, 32, 60);
  display_->refuse = Window::eDisplayChange::Failed;
  // The display is asked before anything is torn down. When it refuses, the current mode, the
  // listeners and the device all stay as they were.
  EXPECT_FALSE(eScreen::SetMode(other, false));
  EXPECT_EQ(Type().currentMode, before);
  EXPECT_TRUE(events_.heard.empty());
  EXPECT_EQ(direct3d_->Log().Count("Reset"), 0u);

  // A bad mode is tried once more at the default refresh.
  display_->refuse.reset();
  display_->changes = 0;
  display_->requested.clear();
  // Only the first answer is scripted. The second request reaches the virtual display, which
  // accepts it.
  display_->answers = {Window::eDisplayChange::BadMode};
  EXPECT_TRUE(eScreen::SetMode(other, false));
  ASSERT_EQ(display_->requested.size(), 2u);
  // A refresh of 0 leaves the rate to the display.
  EXPECT_EQ(display_->requested[1].refresh, 0);
}

TEST_F(eScreenTest, WaitingForTheDesktopModeGivesUpAfterFiftyTries) {
  Start();
  display_->refuse = Window::eDisplayChange::Failed;
  display_->changes = 0;
  CoreTests::eWarnings warnings;
  const int32_t before = Type().currentMode;
  // The second argument asks it to keep trying while the display refuses.
  EXPECT_FALSE(eScreen::ChangeResolution(Type().desktopMode, true));
  EXPECT_EQ(Type().currentMode, before) << "the table keeps the mode the display kept";
  EXPECT_EQ(display_->changes, 50);
  // There is a wait between two tries but none after the last, hence 49 for 50.
  EXPECT_EQ(sleeps_.size(), 49u);
  EXPECT_EQ(warnings.Count("Can't restore video mode"), 1u);

  display_->changes = 0;
  eScreen::Shutdown();
  // Shutting down restores the desktop with the same limit, so a display that keeps refusing
  // cannot hold up the end of the program.
  EXPECT_EQ(display_->changes, 50);
  EXPECT_EQ(warnings.Count("Can't restore video mode"), 2u);
}

TEST_F(eScreenTest, DepthFormatsFallBackToD16) {
  Start();
  EXPECT_EQ(eScreen::GetPresentParameters().autoDepthStencilFormat, FMT_D24X8);
  // The script is changed while the screen runs, so the calls below ask the adapter again instead
  // of repeating the choice made at the start.
  direct3d_->Script().depthFormats = {FMT_D24S8};
  EXPECT_EQ(eScreen::ChooseDepthFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8), FMT_D24S8);
  direct3d_->Script().depthFormats.clear();
  // D16 comes back even though the script now supports no depth format at all, so a caller gets a
  // format in any case.
  EXPECT_EQ(eScreen::ChooseDepthFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8), FMT_D16);
}

TEST_F(eScreenTest, VideoMemoryAddsTheFrameBuffersAndWarnsBelowTheThreshold) {
  // The renderer's hook answers with a size in bytes, here 64 MB.
  Device::Services::Render().createDevice.Bind([](D3D9::eDevice9*) -> uint64_t { return 64ull << 20; });
  CoreTests::eWarnings warnings;
  Start();
  // Four bytes of a 32-bit pixel and two more make 6 for each of 1024 x 768 pixels. That is
  // 4,718,592 bytes, or 4.5 MB, on top of the 64 MB.
  EXPECT_EQ(Type().videoMemory, (64ull << 20) + (32 / 8 + 2) * 1024ull * 768ull);
  EXPECT_FALSE(Type().lowMemory);
  eScreen::Shutdown();
  // The total of 68.5 MB lies below 100 MB, so the restrictions apply. The variable is changed
  // before Start, where the comparison is made.
  Core::FindVariable("r_lowMemoryThresholdMB")->SetInt(100);
  Start();
  EXPECT_TRUE(Type().lowMemory);
  EXPECT_EQ(warnings.Count("Low video memory restrictions applied"), 1u);
  eScreen::Shutdown();
  // A threshold of 0 turns the check off in effect: even with nothing reported by the hook, the
  // amount cannot be below it.
  Core::FindVariable("r_lowMemoryThresholdMB")->SetInt(0);
  Device::Services::Render().createDevice.Bind([](D3D9::eDevice9*) -> uint64_t { return 0; });
  Start();
  EXPECT_FALSE(Type().lowMemory);
}

TEST_F(eScreenTest, MultisampleTypesCountOnlyWhatTheModeSupports) {
  eRecordingScript script = Script800x600();
  script.multiSamples = {{MULTISAMPLE_NONE, 1}, {MULTISAMPLE_NONMASKABLE, 2}, {MULTISAMPLE_4_SAMPLES, 1}};
  Start(script);
  // The index counts through the supported types only. With none, non-maskable and 4 samples in
  // the script, 2 means 4 samples, and 3 is past the end and falls back to none.
  EXPECT_EQ(Device::UnpackMultiSampleType(2, -1, false), MULTISAMPLE_4_SAMPLES);
  EXPECT_EQ(Device::UnpackMultiSampleType(1, -1, false), MULTISAMPLE_NONMASKABLE);
  EXPECT_EQ(Device::UnpackMultiSampleType(3, -1, false), MULTISAMPLE_NONE);
  // Receives the number of quality levels, which the script sets to 2 for the non-maskable type.
  uint32_t levels = 0;
  EXPECT_TRUE(eScreen::CheckMultiSample(-1, true, MULTISAMPLE_NONMASKABLE, &levels));
  EXPECT_EQ(levels, 2u);
}

TEST_F(eScreenTest, AScreenshotIsTheFrameTheDeviceDrew) {
  Start();
  // Filling the back buffer with one colour stands in for drawing a frame, so any pixel of the
  // picture can be checked.
  ASSERT_EQ(eScreen::GetDevice()->ColorFill(eScreen::GetBackBuffer(), nullptr, 0xFF336699u), OK);
  std::vector<uint32_t> pixels;
  Device::Services::Render().storeScreenshot.Bind(
      [&](const std::string& fileName, Window::eDC& dc, int32_t width, int32_t height) {
        EXPECT_EQ(fileName, "shot.bmp");
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        // The pixels are copied out because they are checked after the call has returned.
        pixels = dc.Bitmap().Pixels();
        return true;
      });
  const bool saved = eScreen::SaveScreenshot("shot.bmp");
  // The bound function refers to the local pixels, and TearDown does not unbind this hook, so it
  // has to go before the test ends.
  Device::Services::Render().storeScreenshot.Unbind();
  EXPECT_TRUE(saved);
  ASSERT_EQ(pixels.size(), 1024u * 768u);
  EXPECT_EQ(pixels.front(), 0xFF336699u);
  EXPECT_EQ(pixels.back(), 0xFF336699u);
}

TEST_F(eScreenTest, OnePixelOfTheFrameIsReadInsideTheWindowOnly) {
  EXPECT_FALSE(eScreen::ReadScreenPixel(0, 0).has_value()) << "no device, no frame";
  Start();
  ASSERT_EQ(eScreen::GetDevice()->ColorFill(eScreen::GetBackBuffer(), nullptr, 0xFF336699u), OK);
  // The right and bottom edges lie outside the rectangle, so it ends exactly at the last pixel,
  // 1023, 767.
  const D3D9::eRect corner{1000, 700, 1024, 768};
  ASSERT_EQ(eScreen::GetDevice()->ColorFill(eScreen::GetBackBuffer(), &corner, 0xFF102030u), OK);
  // 0x00BBGGRR, as a window's device context answers.
  EXPECT_EQ(eScreen::ReadScreenPixel(0, 0), std::optional<uint32_t>(0x00996633u));
  EXPECT_EQ(eScreen::ReadScreenPixel(1023, 767), std::optional<uint32_t>(0x00302010u));
  // Each point lies one pixel beyond one edge, so 1024 and 768 themselves are already outside.
  for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {1024, 0}, {0, 768}}) {
    EXPECT_FALSE(eScreen::ReadScreenPixel(x, y).has_value()) << x << ", " << y;
  }
}

TEST_F(eScreenTest, ShutdownReleasesTheDeviceAndRestoresTheDesktop) {
  Start();
  // Drops the requests made while starting, so the one counted below is the return to the
  // desktop's 800 x 600.
  display_->requested.clear();
  eScreen::Shutdown();
  EXPECT_EQ(eScreen::GetDevice(), nullptr);
  EXPECT_EQ(eScreen::GetDirect3D(), nullptr);
  ASSERT_EQ(display_->requested.size(), 1u);
  EXPECT_EQ(display_->requested[0].width, 800);
  eScreen::Shutdown();  // a second time does nothing
}

}  // namespace

}  // namespace ScreenTests
