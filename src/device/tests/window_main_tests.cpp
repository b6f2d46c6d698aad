/*
 * Checks the main window's creation, its message handling and the message pump against a simulated
 * desktop that records calls and delivers messages. A test creates the window, then activates it
 * or moves the focus to another program, and looks at the desktop's state or at the counted calls
 * to other parts. Posted messages wait for the pump, while sent ones are answered at once. Tests
 * that check the pump drain the queue first, so that earlier messages do not disturb the results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/version.h"
#include "device/tests/window_test_support.h"
#include "device/window_main.h"
#include "io/key_tree.h"
#include "startup/core_init.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace WindowMainTests {

namespace {

using namespace Platform::Window;
using Device::MainWindow;

class WindowMain : public DeviceTests::WindowTest {
 protected:
  // Returns the handle that was stored while the window was being created, since the result of
  // MainWindow().Create() is not used for it.
  eHandle Create() {
    MainWindow().Create();
    return Device::GetMainWindowHandle();
  }
  static Core::eConsoleVariable& WorkInBackground() { return *Core::FindVariable("s_workInBackground"); }
};

TEST_F(WindowMain, CreationCoversTheDesktopHiddenAndTheHandleComesFromTheCreateMessage) {
  const eHandle window = Create();
  ASSERT_NE(window, 0u) << "set by the creation message, inside the create call";
  EXPECT_EQ(windows_->Calls().front(),
            "create " + std::to_string(window) + " KTR_WND " + std::string(Core::GetAppTitle()) + " 0,0,1024,768");
  EXPECT_FALSE(windows_->IsWindowVisible(window));
  EXPECT_FALSE(MainWindow().IsActive());
}

TEST_F(WindowMain, ClassAndWindowFailuresAreFatal) {
  windows_->FailRegisterClass("KTR_WND");
  EXPECT_EQ(CoreTests::FatalMessage([] { MainWindow().Create(); }), "Cannot register window class");
  // An empty name lifts the first failure, so the second Create gets past registration and fails
  // at the window itself.
  windows_->FailRegisterClass("");
  windows_->FailCreateWindow("KTR_WND");
  EXPECT_EQ(CoreTests::FatalMessage([] { MainWindow().Create(); }), "Cannot create window");
}

TEST_F(WindowMain, MessagesAndWhatTheyDo) {
  struct eExitProbe : eEventable {
    int heard = 0;
    void HandleEvent(eEvent& event) override { heard += event.id == Core::kEventExitRequest; }
  } probe;
  probe.Subscribe(Core::kEventExitRequest);

  const eHandle window = Create();
  struct eCase {
    const char* name;
    uint32_t message;
    uintptr_t wParam;
    intptr_t result;
    bool exitRequest;
    bool quitBound;
    bool quitAsked;
  };
  // Close requests are told apart by wParam. The user's quit goes to requestQuit when something is
  // bound there, and becomes the exit event only otherwise, so no row expects both.
  const eCase cases[] = {
      {"close from the keyboard is ignored", kMsgClose, kCloseByKeyboard, 0, false, true, false},
      {"close from the window manager is the user's quit, which asks first", kMsgClose, kCloseByWindowManager, 0,
       false, true, true},
      {"with nobody to ask, it asks the program to exit", kMsgClose, kCloseByWindowManager, 0, true, false, false},
      {"a timer only wakes the pump", kMsgTimer, 1, 0, false, true, false},
  };
  int asked = 0;
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    probe.heard = 0;
    asked = 0;
    if (c.quitBound) {
      Startup::Menus().requestQuit.Bind([&asked] { ++asked; });
    } else {
      Startup::Menus().requestQuit.Unbind();
    }
    EXPECT_EQ(windows_->SendMessage(window, c.message, c.wParam, 0), c.result);
    EXPECT_TRUE(windows_->IsWindow(window));
    EXPECT_EQ(probe.heard, c.exitRequest ? 1 : 0);
    EXPECT_EQ(asked, c.quitAsked ? 1 : 0);
  }
  // The bound function refers to the local counter, so it must not outlive the test.
  Startup::Menus().requestQuit.Unbind();

  // The private destroy message destroys the window, which posts the quit.
  EXPECT_EQ(windows_->SendMessage(window, Device::kMsgDestroyWindow, 0, 0), 1);
  EXPECT_FALSE(windows_->IsWindow(window));
  EXPECT_EQ(Device::GetMainWindowHandle(), 0u) << "cleared by the final destroy message";
  eMessage message;
  ASSERT_TRUE(windows_->PeekMessage(message, 0, true));
  EXPECT_EQ(message.message, kMsgQuit);
  EXPECT_EQ(message.wParam, 0u);
}

TEST_F(WindowMain, ActivationSavesAndSwitchesOffTheAccessibilityKeysAndDeactivationGivesThemBack) {
  const eStickyKeys sticky{8, 0x1FE};
  const eFilterKeys filter{24, 0x7E, 1000, 500, 500, 0};
  const eToggleKeys toggle{8, 0x1E};
  windows_->SetStickyKeys(sticky);
  windows_->SetFilterKeys(filter);
  windows_->SetToggleKeys(toggle);
  const eHandle window = Create();

  MainWindow().Activate();
  EXPECT_TRUE(MainWindow().IsActive());
  EXPECT_EQ(MainWindow().GetAccessibilityKeys().sticky, sticky);
  EXPECT_EQ(MainWindow().GetAccessibilityKeys().filter, filter);
  EXPECT_EQ(MainWindow().GetAccessibilityKeys().toggle, toggle);
  eStickyKeys nowSticky;
  eFilterKeys nowFilter;
  eToggleKeys nowToggle;
  windows_->GetStickyKeys(nowSticky);
  windows_->GetFilterKeys(nowFilter);
  windows_->GetToggleKeys(nowToggle);
  // Only the first value, the structure's size, survives; flags and times are set to 0 while the
  // window is active.
  EXPECT_EQ(nowSticky, (eStickyKeys{8, 0}));
  EXPECT_EQ(nowFilter, (eFilterKeys{24, 0, 0, 0, 0, 0}));
  EXPECT_EQ(nowToggle, (eToggleKeys{8, 0}));
  EXPECT_EQ(Count("GUI::RedrawNow"), 1);
  EXPECT_EQ(Count("Device::Input::eKeyboard::Reset"), 1);
  EXPECT_EQ(Count("Device::Input::AcquireAll"), 1);

  // Losing the focus undoes the change: the saved values are written back, the window is minimised
  // and input is acquired once more.
  windows_->FocusOtherProgram();
  EXPECT_FALSE(MainWindow().IsActive());
  EXPECT_TRUE(windows_->IsIconic(window));
  windows_->GetStickyKeys(nowSticky);
  windows_->GetFilterKeys(nowFilter);
  windows_->GetToggleKeys(nowToggle);
  EXPECT_EQ(nowSticky, sticky);
  EXPECT_EQ(nowFilter, filter);
  EXPECT_EQ(nowToggle, toggle);
  EXPECT_EQ(Count("Device::Input::AcquireAll"), 2);

  // A second deactivation has nothing saved to give back.
  windows_->SetStickyKeys(eStickyKeys{8, 0x5});
  windows_->SendMessage(window, kMsgActivateApp, 0, 0);
  windows_->GetStickyKeys(nowSticky);
  // 0x5 was set after the saved values had been given back, so finding 0x1FE here would mean that
  // they were written twice.
  EXPECT_EQ(nowSticky.flags, 0x5u);
}

TEST_F(WindowMain, DeactivationStartsTheBackgroundTimerOnlyWhenWorkingInBackground) {
  const CoreTests::eSavedVariable saved(WorkInBackground());
  const eHandle window = Create();
  for (const int workInBackground : {0, 1}) {
    SCOPED_TRACE(workInBackground);
    WorkInBackground().SetInt(workInBackground);
    MainWindow().Activate();
    EXPECT_EQ(windows_->GetTimerInterval(window, 1), -1) << "activation kills the timer";
    windows_->FocusOtherProgram();
    // Timer 1 runs at an interval of 20 when background work is on; -1 means that the window has
    // no such timer.
    EXPECT_EQ(windows_->GetTimerInterval(window, 1), workInBackground ? 20 : -1);
    EXPECT_TRUE(windows_->IsIconic(window));
  }
}

TEST_F(WindowMain, ThePumpTakesWithoutWaitingWhileActiveOrLoadingAndWaitsOtherwise) {
  const CoreTests::eSavedVariable saved(WorkInBackground());
  const eHandle window = Create();
  MainWindow().Activate();
  Drain();
  // The queue is empty and the window active, so the pump must come back at once; waiting here
  // would hang the test.
  EXPECT_EQ(Device::PumpMessage(), 0) << "nothing was taken";
  windows_->PostMessage(window, kMsgClose, kCloseByKeyboard, 0);
  EXPECT_EQ(Device::PumpMessage(), 0) << "the close's own answer";
  windows_->PostMessage(window, Device::kMsgRepaintStatus, 0, 0);
  EXPECT_EQ(Device::PumpMessage(), 0) << "not the main window's message: the default answer";
  EXPECT_EQ(Count("Device::Input::PollAll"), 2) << "input is polled for each message taken, and only then";

  // In the background the pump waits; a message from another thread ends it.
  windows_->FocusOtherProgram();
  Drain();
  std::atomic<bool> posted{false};
  // The delay gives the pump time to begin waiting. The flag is set before the post, so a pump
  // that returns for the message must find it true, while one that did not wait would most likely
  // find it false.
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    posted.store(true);
    windows_->PostMessage(window, Device::kMsgDestroyWindow, 0, 0);
  });
  EXPECT_EQ(Device::PumpMessage(), 1);
  EXPECT_TRUE(posted.load()) << "the pump returned only for the message";
  poster.join();
  EXPECT_FALSE(windows_->IsWindow(window));
  EXPECT_EQ(Device::PumpMessage(), 0) << "the quit message is swallowed";

  // Working in the background, the timer wakes the waiting pump.
  WorkInBackground().SetInt(1);
  // The destroyed window leaves its class registered, so the class is removed and the main
  // window's state reset before a second one is created.
  const eHandle second = [&] {
    MainWindow().Reset();
    windows_->UnregisterClass("KTR_WND");
    return Create();
  }();
  MainWindow().Activate();
  windows_->FocusOtherProgram();
  Drain();
  EXPECT_EQ(Device::PumpMessage(), 0) << "a timer message, answered by the default handling";
  EXPECT_EQ(windows_->GetTimerInterval(second, 1), 20);

  // While a scene loads, the pump never waits.
  WorkInBackground().SetInt(0);
  // With the timer gone and background work off, nothing here would end a wait, so a return shows
  // that the loading state alone prevents it.
  windows_->KillTimer(second, 1);
  Device::Services::Scene().state.Bind([] { return Device::Services::kSceneLoading; });
  EXPECT_EQ(Device::PumpMessage(), 0);
}

TEST_F(WindowMain, ALayoutSwitchPlaysTheSoundTheKeyTreeNamesForIt) {
  // No such sound here: each play the switch makes is told by the sound
  // front end's warning, which names the sound.
  CoreTests::eWarnings warnings;
  // The last part of the key is the layout's name. The value's backslashes and capitals come back
  // as slashes and small letters in the warning counted below.
  eRegistry::GetRoot().CreatePath("languageswitcher/00000419", false)->value = "Sound\\Interface\\Lang_RU.wav";
  Create();
  MainWindow().Activate();
  Drain();

  // Only 00000419 has an entry, so the switch to 00000407 plays nothing and three switches give
  // two warnings.
  windows_->SwitchKeyboardLayout("00000419");
  Drain();
  windows_->SwitchKeyboardLayout("00000407");
  Drain();
  windows_->SwitchKeyboardLayout("00000419");
  Drain();
  EXPECT_EQ(warnings.Count("unknown sound file 'sound/interface/lang_ru.wav'"), 2u);
  eRegistry::GetRoot().Clear();
}

TEST_F(WindowMain, AnExceptionInTheProcedureReachesTheCallerOfThePump) {
  Create();
  MainWindow().Activate();
  Drain();
  // Activation redraws at once, so this makes the window procedure throw. The window is active
  // already, so it must first lose the focus and get it back.
  Device::Services::Gui().redrawNow.Bind([] { throw std::runtime_error("redraw failed"); });
  windows_->FocusOtherProgram();
  windows_->FocusWindow(Device::GetMainWindowHandle());
  EXPECT_THROW(Device::PumpMessage(), std::runtime_error)
      << "the activation ran the procedure inside the desktop's report; the pump throws it on";
  EXPECT_NO_THROW(Device::PumpMessage()) << "thrown once";
}

}  // namespace

}  // namespace WindowMainTests
