#include "device/window_main.h"

#include <atomic>
#include <string>

#include "core/console.h"
#include "core/core_services.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/version.h"
#include "device/input_generic.h"
#include "device/keyboard.h"
#include "device/services.h"
#include "device/sound/sound_front_end.h"
#include "device/window_system.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "startup/core_init.h"
#include "startup/headless_pump.h"
#include "startup/services.h"

namespace Device {
namespace {

using Platform::Window::eFilterKeys;
using Platform::Window::eMessage;
using Platform::Window::eRect;
using Platform::Window::eShow;
using Platform::Window::eStickyKeys;
using Platform::Window::eToggleKeys;
using Platform::Window::eWindowClass;
using Platform::Window::eWindowSystem;
using Platform::Window::kClassOwnDC;
using Platform::Window::kCloseByWindowManager;
using Platform::Window::kMsgActivate;
using Platform::Window::kMsgActivateApp;
using Platform::Window::kMsgClose;
using Platform::Window::kMsgCreate;
using Platform::Window::kMsgDestroy;
using Platform::Window::kMsgInputLanguageChange;
using Platform::Window::kMsgNcDestroy;
using Platform::Window::kMsgQuit;
using Platform::Window::kStyleClipChildren;
using Platform::Window::kStylePopup;

constexpr const char* kClassName = "KTR_WND";
constexpr int kIcon = 120;
constexpr uintptr_t kBackgroundTimer = 1;
constexpr int kBackgroundTimerMs = 20;
// While the pump waits for a message, how often the idle step still runs.
constexpr int kWaitSliceMs = 20;

Core::eConsoleVariable s_workInBackground("s_workInBackground", 0);

std::atomic<eIdleStep> g_idleStep{nullptr};

void IdleStep() {
  const eIdleStep step = g_idleStep.load();
  if (step) {
    step();
  } else if (IsHeadlessRun()) {
    // Virtual windows get no messages from a desktop: the step may wait on
    // the terminal until the logical threads are due.
    Startup::HeadlessPump();
  } else {
    Startup::ServeTerminal(1);
  }
}

// The start-up's device entries that the main window serves. The start-up
// keeps the window's desktop-wide id in the instance block, so that a second
// copy can bring it to the front.
const Core::tBinding g_createMainWindow(Startup::Devices().createMainWindow, [] {
  MainWindow().Create();
  return WindowSystem().GetSystemId(GetMainWindowHandle());
});
const Core::tBinding g_activateMainWindow(Startup::Devices().activateMainWindow, [] { MainWindow().Activate(); });
const Core::tBinding g_activateWindow(Startup::Devices().activateWindow,
                                      [](Startup::eWindowId id) { (void)WindowSystem().ActivateSystemWindow(id); });
const Core::tBinding g_pumpMessage(Startup::Devices().pumpMessage, [] { (void)PumpMessage(); });
// The core asks whether the program is in front (its logical threads run
// only then), and clears the flag while the "Exception" box is up so that
// the pump does not spin behind it.
const Core::tBinding g_isActive(Core::DeviceCalls().isMainWindowActive, [] { return MainWindow().IsActive(); });
const Core::tBinding g_setActive(Core::DeviceCalls().setMainWindowActive,
                                 [](bool active) { MainWindow().SetActive(active); });
const Core::tBinding g_closeMainWindow(Startup::Devices().closeMainWindow, [] {
  WindowSystem().SendMessage(GetMainWindowHandle(), kMsgDestroyWindow, 0, 0);
  RethrowWindowError();
});

}  // namespace

eWindowMain& MainWindow() {
  static eWindowMain window;
  return window;
}

eHandle GetMainWindowHandle() { return MainWindow().GetHandle(); }

int PumpMessage() { return MainWindow().PumpMessage(); }

void SetIdleStep(eIdleStep step) { g_idleStep.store(step); }

void eWindowMain::Create() {
  eWindowSystem& windows = WindowSystem();
  LogWindowSystemChoice();
  eWindowClass windowClass;
  windowClass.name = kClassName;
  windowClass.procedure = &MainWindowProc;
  windowClass.icon = kIcon;
  // The Direct3D layer draws the main window's frames.
  windowClass.style = kClassOwnDC;
  if (!windows.RegisterClass(windowClass)) ERROR_REPORT("Cannot register window class");
  const eRect desktop = windows.GetDesktopRect();
  windows.CreateWindow(kClassName, Core::GetAppTitle(), kStylePopup | kStyleClipChildren, 0, 0, desktop.Width(),
                       desktop.Height());
  RethrowWindowError();
  if (GetHandle() == 0) ERROR_REPORT("Cannot create window");
}

void eWindowMain::Reset() {
  SetHandle(0);
  SetActive(false);
  accessibilityKeys_ = eAccessibilityKeys();
}

intptr_t MainWindowProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  try {
    eWindowMain& main = MainWindow();
    eWindowSystem& windows = WindowSystem();
    switch (message) {
      case kMsgCreate:
        main.SetHandle(window);
        break;
      case kMsgDestroy:
        windows.PostQuitMessage(0);
        break;
      case kMsgClose:
        // The keyboard's close is ignored; the window manager's is the user
        // quitting, which must always be possible: whoever holds changed
        // documents asks first, as for Alt+X.
        if (wParam == kCloseByWindowManager) Startup::Menus().requestQuit();
        return 0;
      case kMsgNcDestroy:
        main.SetHandle(0);
        break;
      default:
        break;
    }
    if (main.HandleMessage(message, wParam, lParam)) return 1;
    return windows.DefWindowProc(window, message, wParam, lParam);
  } catch (...) {
    StoreWindowError();
    return 0;
  }
}

bool eWindowMain::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (eWindow::HandleMessage(message, wParam, lParam)) return true;
  eWindowSystem& windows = WindowSystem();
  switch (message) {
    case kMsgActivate:
      if (wParam != 0 && !Error::IsReported()) Services::Gui().redrawNow();
      break;
    case kMsgActivateApp: {
      eAccessibilityKeys& keys = accessibilityKeys_;
      if (wParam != 0) {
        windows.KillTimer(GetHandle(), kBackgroundTimer);
        windows.GetStickyKeys(keys.sticky);
        windows.GetFilterKeys(keys.filter);
        windows.GetToggleKeys(keys.toggle);
        keys.saved = true;
        windows.SetStickyKeys(eStickyKeys{keys.sticky.size, 0});
        eFilterKeys off;
        off.size = keys.filter.size;
        windows.SetFilterKeys(off);
        windows.SetToggleKeys(eToggleKeys{keys.toggle.size, 0});
      } else {
        if (s_workInBackground.GetInt() != 0) windows.SetTimer(GetHandle(), kBackgroundTimer, kBackgroundTimerMs);
        // Only what was read is written back: a deactivation without an
        // activation before it must not wipe the user's settings.
        if (keys.saved) {
          windows.SetStickyKeys(keys.sticky);
          windows.SetFilterKeys(keys.filter);
          windows.SetToggleKeys(keys.toggle);
          keys.saved = false;
        }
        windows.ShowWindow(GetHandle(), eShow::Minimize);
      }
      Input::Keyboard().Reset();
      Startup::Devices().acquireAllInput();
      break;
    }
    case kMsgInputLanguageChange: {
      const std::string layout = windows.GetKeyboardLayoutName();
      if (layout.empty() || layout.find('/') != std::string::npos) break;
      const eRegistry::eKey key("languageswitcher/" + layout);
      if (!key.Exists()) break;
      std::string sound = key.GetNode()->value;
      eResourceName::NormalizeBytes(sound.data(), sound.size());
      (void)Sound::PlayInterface(sound);
      break;
    }
    default:
      break;
  }
  return false;
}

int eWindowMain::PumpMessage() {
  eWindowSystem& windows = WindowSystem();
  eMessage message;
  bool taken = false;
  if (IsActive() || Services::Scene().state() == Services::kSceneLoading) {
    taken = windows.PeekMessage(message, 0, true);
    if (!taken) IdleStep();
  } else {
    taken = WaitForMessage(message);
  }
  // Taking a message may have run procedures for the desktop's own reports.
  RethrowWindowError();
  // The quit message is swallowed: the main loop ends by its own flag.
  if (!taken || message.message == kMsgQuit) return 0;
  // Journalled under the name the clock and quant steps' polls carry, so the
  // order of polls reads the same whoever polls.
  Core::Journal("Device::Input::PollAll");
  Input::PollAll();
  windows.TranslateMessage(message);
  const intptr_t result = windows.DispatchMessage(message);
  RethrowWindowError();
  return static_cast<int>(result);
}

// Waits for a message as the desktop's blocking get does. The terminal, which
// stands in for the console window, is another source of input: it is served
// while waiting, and a quit it asked for ends the wait.
bool eWindowMain::WaitForMessage(eMessage& message) {
  eWindowSystem& windows = WindowSystem();
  for (;;) {
    if (windows.PeekMessage(message, 0, true)) return true;
    IdleStep();
    if (Core::IsQuitRequested()) return false;
    (void)windows.WaitMessage(kWaitSliceMs);
  }
}

}  // namespace Device
