// What the window tests share: a fresh virtual window layer for each test,
// the main window forgotten before and after, a pump whose idle step does
// nothing (instead of reading the terminal), the journal of service calls,
// and every device service unbound again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/services.h"
#include "device/window_main.h"
#include "device/window_splash.h"
#include "device/window_system.h"
#include "platform/window/virtual_window_system.h"
#include "startup/services.h"

namespace DeviceTests {

inline void UnbindDeviceServices() {
  const Core::eServiceGroup* groups[] = {&Device::Services::Gui(), &Device::Services::Scene(),
                                         &Device::Services::GameControl()};
  for (const Core::eServiceGroup* group : groups) {
    for (const Core::eServiceBase* service : group->Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    auto system = std::make_unique<Platform::Window::eVirtualWindowSystem>();
    windows_ = system.get();
    Device::SetWindowSystem(std::move(system));
    Device::MainWindow().Reset();
    Device::SetIdleStep([] {});
    Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });
  }

  void TearDown() override {
    Device::CloseSplash();
    if (Device::GetMainWindowHandle() != 0) {
      windows_->SendMessage(Device::GetMainWindowHandle(), Device::kMsgDestroyWindow, 0, 0);
    }
    Core::SetJournal({});
    UnbindDeviceServices();
    Device::SetIdleStep(nullptr);
    Device::MainWindow().Reset();
    Device::SplashStep(nullptr);
    Device::SetWindowSystem(nullptr);
  }

  // Dispatches what the main thread's queue holds now.
  void Drain() {
    Platform::Window::eMessage message;
    while (windows_->PeekMessage(message, 0, true)) windows_->DispatchMessage(message);
  }
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(journal_.begin(), journal_.end(), entry));
  }

  Platform::Window::eVirtualWindowSystem* windows_ = nullptr;
  std::vector<std::string> journal_;
};

}  // namespace DeviceTests
