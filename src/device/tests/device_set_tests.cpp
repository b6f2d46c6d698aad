/*
 * Takes the input devices through start-up, emergency stop and a pumped message, on virtual
 * windows and a virtual input layer. Two logs are compared: journal_ holds the program's own
 * steps, input_->Calls() what reached the virtual devices. Clearing a log after the preparation
 * leaves just the calls of the step under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_services.h"
#include "device/device_set.h"
#include "device/tests/input_test_support.h"
#include "device/window_main.h"

namespace {

using Entries = std::vector<std::string>;

class DeviceSet : public DeviceTests::InputTest {};

TEST_F(DeviceSet, TheStartUpsInputStepsCreateTheObjectThenMouseThenKeyboard) {
  journal_.clear();
  StartInput();
  EXPECT_EQ(journal_, (Entries{"Device::InitInput", "Device::Input::eMouse::Init", "Device::Input::eKeyboard::Init"}));
  const Entries setUp = {"create", "format", "cooperative 6", "buffer 512", "acquire"};
  Entries expected;
  for (const char* device : {"mouse ", "keyboard "}) {
    // Ten entries result, "mouse create" to "mouse acquire" and then the same five for the
    // keyboard: one device is fully set up before the next is created.
    for (const std::string& call : setUp) expected.push_back(device + call);
  }
  EXPECT_EQ(input_->Calls(), expected);
}

TEST_F(DeviceSet, TheEmergencyStopReleasesInItsOrderAndOnlyOnce) {
  StartInput();
  input_->ClearCalls();
  journal_.clear();
  Core::DeviceCalls().shutdown();
  // The device steps (the screen's own calls into the renderer left out).
  Entries steps;
  for (const std::string& entry : journal_) {
    if (entry.rfind("Device::", 0) == 0) steps.push_back(entry);
  }
  EXPECT_EQ(steps, (Entries{"Device::Shutdown", "Device::eScreen::Shutdown", "Device::Media::eManager::Shutdown",
                            "Device::Sound::eManager::Shutdown", "Device::Input::eKeyboard::Release",
                            "Device::Input::eMouse::Release", "Device::ReleaseInput"}));
  // The keyboard goes before the mouse, the reverse of their creation, and each is unacquired
  // before it is released.
  EXPECT_EQ(input_->Calls(), (Entries{"keyboard unacquire", "keyboard release", "mouse unacquire", "mouse release"}));
  EXPECT_EQ(Device::GetDirectInput(), nullptr);
  EXPECT_FALSE(Device::Input::Mouse().HasDevice());

  // After a normal shut-down, or twice, there is nothing left to release.
  input_->ClearCalls();
  Device::Shutdown();
  EXPECT_TRUE(input_->Calls().empty());
}

TEST_F(DeviceSet, KeysTypedIntoTheMainWindowReachTheProgramThroughThePump) {
  StartInput();
  const Platform::Window::eHandle window = Device::GetMainWindowHandle();
  input_->InjectKey(0x1F, true, 5000);
  input_->InjectKey(0x1F, false, 5040);
  // Input is polled only when the pump takes a message.
  Device::PumpMessage();
  EXPECT_TRUE(events_.empty());
  // The first pump found no message and left both key changes waiting; this one gives the second
  // pump a reason to poll, which delivers press and release together.
  windows_->PostMessage(window, Platform::Window::kMsgUser + 100, 0, 0);
  Device::PumpMessage();
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].GetKeyCode(), Device::Input::StringToKey("KEY_S"));
  EXPECT_EQ(events_[0].flags, Device::Input::eInputEvent::kPress);
  EXPECT_EQ(events_[1].flags, Device::Input::eInputEvent::kRelease);
}

}  // namespace
