// What the input tests share: the window tests' virtual windows with the main
// window created and in front, the virtual input layer behind the input
// object, the mouse and keyboard initialised through the start-up's entries,
// and a desktop that records every input event it receives.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "device/input.h"
#include "device/input_event.h"
#include "device/keyboard.h"
#include "device/mouse.h"
#include "device/services.h"
#include "device/tests/window_test_support.h"
#include "platform/input/virtual_input.h"
#include "startup/services.h"

namespace DeviceTests {

// Hands the devices' creation on to a virtual input the test owns, so that
// what it recorded stays readable after the input object is released.
class eBorrowedInput : public Platform::Input::eInput {
 public:
  explicit eBorrowedInput(Platform::Input::eInput& input) : input_(input) {}
  Platform::Input::eResult CreateDevice(Platform::Input::eDeviceKind kind,
                                        std::unique_ptr<Platform::Input::eInputDevice>& device) override {
    return input_.CreateDevice(kind, device);
  }

 private:
  Platform::Input::eInput& input_;
};

class InputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Device::SetInputFactory([this](Device::eInstance, uint32_t version,
                                   std::unique_ptr<Platform::Input::eInput>& input) -> Platform::Input::eResult {
      if (version != Platform::Input::kVersion) return Platform::Input::kErrOldVersion;
      owned_ = std::make_unique<Platform::Input::eVirtualInput>(*windows_);
      input_ = owned_.get();
      if (configure_) configure_(*input_);
      input = std::make_unique<eBorrowedInput>(*input_);
      return Platform::Input::kOk;
    });
    Device::Services::Gui().hasDesktop.Bind([this] { return desktop_; });
    Device::Services::Gui().handleInput.Bind(
        [this](const Device::Input::eInputEvent& event) { events_.push_back(event); });
    Device::MainWindow().Create();
    Device::MainWindow().Activate();
  }

  void TearDown() override {
    // The mouse is a program-wide object that remembers the pointer's last
    // position: bring the pointer back to where a fresh window system has it
    // and let the mouse see it, so that no motion of this test's pointer
    // shows up in the next test's first poll.
    windows_->MovePointer(0, 0);
    Device::Input::PollAll();
    Device::Input::Keyboard().Release();
    Device::Input::Mouse().Release();
    Device::ReleaseInput();
    Device::SetInputFactory({});
    WindowTest::TearDown();
  }

  // The start-up's input steps.
  void StartInput() {
    Startup::Devices().initInput();
    Startup::Devices().initMouse();
    Startup::Devices().initKeyboard();
    events_.clear();
  }

  // One poll of both devices, as the pump makes before each message; the
  // events it delivered.
  std::vector<Device::Input::eInputEvent> Poll() {
    events_.clear();
    Device::Input::PollAll();
    return events_;
  }

  std::unique_ptr<Platform::Input::eVirtualInput> owned_;
  Platform::Input::eVirtualInput* input_ = nullptr;
  std::function<void(Platform::Input::eVirtualInput&)> configure_;
  bool desktop_ = true;
  std::vector<Device::Input::eInputEvent> events_;
};

}  // namespace DeviceTests
