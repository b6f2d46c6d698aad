// Video modes asked through the GUI, on a screen over the recording device
// whose desktop is 800 x 600: the mode the user's options name, the desktop's
// own raised to 1024 x 768 at its depth and refresh rate, the screen's
// selected mode without the options, and the cap of a device short of video
// memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/service.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/option_enumerations.h"
#include "dda/server.h"
#include "device/screen.h"
#include "device/window.h"
#include "device/window_main.h"
#include "device/window_system.h"
#include "gui/screen_calls.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/window/virtual_window_system.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"

namespace {

using Device::eScreen;

// The user's video options as far as the screen and the GUI read them.
class eVideoModeOptions : public DDA::eServer {
 public:
  void DDA_Handle() override {
    if (!DDA::BeginGroup("video")) return;
    DDA::Parameter<bool>("vertical_sync", &verticalSync);
    DDA::Parameter<bool>("full_screen", &fullScreen);
    DDA::EnumParameter("antialiasing", &antialiasing);
    DDA::Parameter<int32_t>("antialiasing_quality", &antialiasingQuality);
    if (DDA::BeginGroup("resolution")) {
      DDA::Parameter<std::string>("mode", &mode);
      DDA::EnumParameter("depth", &depth);
      DDA::Parameter<std::string>("refresh", &refresh);
      DDA::EndGroup();
    }
    DDA::EndGroup();
  }

  bool verticalSync = false;
  bool fullScreen = false;
  _D3DMULTISAMPLE_TYPE antialiasing{};
  int32_t antialiasingQuality = 0;
  std::string mode = "desktop";
  User::eColorDepth depth = User::ColorDepth32;
  std::string refresh;
};

class ScreenCalls : public testing::Test {
 protected:
  void SetUp() override {
    auto windows = std::make_unique<Platform::Window::eVirtualWindowSystem>();
    windows->SetModes({{800, 600, 32, 60},
                       {1024, 768, 32, 60},
                       {1024, 768, 32, 75},
                       {1024, 768, 16, 75},
                       {1280, 1024, 32, 60},
                       {1280, 1024, 32, 75},
                       {1280, 1024, 16, 75}},
                      {800, 600, 32, 60});
    windows_ = windows.get();
    Device::SetWindowSystem(std::move(windows));
    Device::MainWindow().Reset();
    Device::MainWindow().Create();
    eScreen::SetSleepForTests([](int) {});
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    D3D9::eAdapterFacts& adapter = script.adapters[0];
    adapter.desktop = {800, 600, 60, D3D9::FMT_X8R8G8B8};
    adapter.modes.clear();
    for (D3D9::eFormat format : {D3D9::FMT_X8R8G8B8, D3D9::FMT_R5G6B5}) {
      for (const auto& [width, height] : {std::pair(1024u, 768u), std::pair(1280u, 1024u)}) {
        adapter.modes.push_back({width, height, 60, format});
        adapter.modes.push_back({width, height, 75, format});
      }
    }
    script.videoMemory = 64u << 20;
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::SetBackEnd([this] { return tRef<D3D9::eDirect3D9>(direct3d_.Get()); });
    eScreen::Init();
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
  }
  void TearDown() override {
    Startup::Menus().currentOptions.Unbind();
    eScreen::Shutdown();
    D3D9::SetBackEnd({});
    eScreen::SetSleepForTests(nullptr);
    windows_->SendMessage(Device::GetMainWindowHandle(), Device::kMsgDestroyWindow, 0, 0);
    Device::MainWindow().Reset();
    Device::SetWindowSystem(nullptr);
  }

  static eScreen::eDeviceType& Type() { return *eScreen::GetCurrentDeviceType(); }
  // The mode in use: "width x height, bits, refresh".
  static std::string Current() {
    const eScreen::eMode& mode = Type().modes[static_cast<size_t>(Type().currentMode)];
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + ", " + std::to_string(mode.bits) + ", " +
           std::to_string(mode.refresh);
  }

  Platform::Window::eVirtualWindowSystem* windows_ = nullptr;
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  eVideoModeOptions options_;
};

TEST_F(ScreenCalls, TheOptionsNameTheModeAndDesktopRaisesTheDesktopsOwnTo1024x768) {
  const CoreTests::eWarnings warnings;
  const struct {
    const char* mode;
    User::eColorDepth depth;
    const char* refresh;
    uint32_t flags;
    bool lowMemory;
    const char* expected;
  } cases[] = {
      // The 800 x 600 desktop (no mode selected): its depth and refresh rate.
      {"desktop", User::ColorDepth16, "", 1, false, "1024x768, 32, 60"},
      // A named mode with the depth and rate of the options; no rate: the highest.
      {"1280x1024", User::ColorDepth16, "", 1, false, "1280x1024, 16, 75"},
      {"1280x1024", User::ColorDepth32, "60", 1, false, "1280x1024, 32, 60"},
      // Without bit 0 the options are not read: the selected (desktop) mode.
      {"1280x1024", User::ColorDepth32, "75", 0, false, "1024x768, 32, 60"},
      // Short of video memory nothing above 1024 x 768.
      {"1280x1024", User::ColorDepth32, "75", 1, true, "1024x768, 32, 75"},
  };
  for (const auto& c : cases) {
    Type().currentMode = -1;  // nothing selected: the desktop's mode stands for it
    Type().lowMemory = c.lowMemory;
    options_.mode = c.mode;
    options_.depth = c.depth;
    options_.refresh = c.refresh;
    GUI::SetResolution(c.flags);
    EXPECT_EQ(Current(), c.expected) << c.mode << " flags " << c.flags;
    EXPECT_EQ(eScreen::GetSize().first, Type().modes[static_cast<size_t>(Type().currentMode)].width);
  }
  EXPECT_EQ(warnings.Count("Can't find video mode"), 0u) << "every request named a listed mode";
}

}  // namespace
