/*
 * Checks how the mouse and keyboard turn injected raw input into events: paired presses, delivery
 * to the desktop, window focus, lost input and failed creation. SetUp starts both devices, a test
 * injects changes with chosen timestamps, and Poll returns what arrived. Polling consumes the
 * input, so a second poll shows whether anything was kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/input_generic.h"
#include "device/tests/input_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Device::Input::eInputEvent;
using Platform::Input::eDeviceKind;

// Injected as the raw code and expected back unchanged as the event's key.
constexpr uint8_t kA = 0x1E;

class InputGeneric : public DeviceTests::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    StartInput();
  }

  // The flags of the press events of a poll (releases left out).
  std::vector<int> PressFlags() {
    std::vector<int> flags;
    for (const eInputEvent& event : Poll()) {
      if (event.flags != eInputEvent::kRelease) flags.push_back(event.flags);
    }
    return flags;
  }

  int CountCalls(const std::string& call) const {
    int count = 0;
    for (const std::string& entry : input_->Calls()) count += entry == call;
    return count;
  }
};

// A pair needs less than 330 ms between its presses, and a double press uses both up, so a third
// begins afresh. The difference is taken modulo 2^32: from 0xFFFFFF00 to 0x20 is 0x120, or 288 ms,
// hence a double press across the wrap.
TEST_F(InputGeneric, PressesOfOneKeyBecomeDoublePressesWithin330Milliseconds) {
  struct eCase {
    const char* name;
    std::vector<uint32_t> pressTimes;
    std::vector<int> flags;
  };
  const eCase cases[] = {
      {"329 ms apart: press, double", {1000, 1329}, {eInputEvent::kPress, eInputEvent::kDoublePress}},
      {"330 ms apart: two presses", {1000, 1330}, {eInputEvent::kPress, eInputEvent::kPress}},
      {"a third quick press starts a new pair",
       {1000, 1100, 1200},
       {eInputEvent::kPress, eInputEvent::kDoublePress, eInputEvent::kPress}},
      {"the clock wrapping between two presses", {0xFFFFFF00u, 0x20}, {eInputEvent::kPress, eInputEvent::kDoublePress}},
  };
  for (const eCase& c : cases) {
    // The cases share one keyboard object, so a press left from one must not pair with the first
    // press of the next.
    Device::Input::Keyboard().Reset();
    for (uint32_t time : c.pressTimes) {
      input_->InjectKey(kA, true, time);
      input_->InjectKey(kA, false, time + 10);
    }
    EXPECT_EQ(PressFlags(), c.flags) << c.name;
  }
}

TEST_F(InputGeneric, EachDeviceRemembersItsOwnPress) {
  // A click between two presses of a key does not part them: the mouse and
  // the keyboard keep their own last press.
  input_->InjectKey(kA, true, 1000);
  input_->InjectButton(0, true, 1050);
  input_->InjectButton(0, false, 1060);
  input_->InjectKey(kA, false, 1010);
  input_->InjectKey(kA, true, 1100);
  std::vector<int> keyFlags;
  for (const eInputEvent& event : Poll()) {
    // The click's own press is in the same list, so the kind is tested too. The key presses are
    // 100 ms apart; a last press shared with the mouse could lose the pair.
    if (event.kind == eInputEvent::kKeyboard && event.flags != eInputEvent::kRelease) keyFlags.push_back(event.flags);
  }
  EXPECT_EQ(keyFlags, (std::vector<int>{eInputEvent::kPress, eInputEvent::kDoublePress}));
}

TEST_F(InputGeneric, EventsReachOnlyADesktopThatExists) {
  desktop_ = false;
  input_->InjectKey(kA, true, 1000);
  EXPECT_TRUE(Poll().empty());
  desktop_ = true;
  EXPECT_TRUE(Poll().empty()) << "dropped, not kept for later";

  // What is typed during the start-up is discarded by the first acquisition
  // after the desktop exists.
  input_->InjectKey(kA, false, 1100);
  input_->InjectButton(1, true, 1100);
  Device::Input::AcquireAll();
  EXPECT_TRUE(Poll().empty());
}

TEST_F(InputGeneric, OnlyTheWindowInFrontReadsInput) {
  windows_->FocusOtherProgram();
  input_->InjectKey(kA, true, 1000);
  EXPECT_FALSE(Device::Input::Keyboard().Update(false));
  EXPECT_TRUE(Poll().empty());

  // The key went down while another program had the focus, and the first poll after the return
  // must drop it; the press at 2000 shows that reading works again.
  windows_->FocusWindow(Device::GetMainWindowHandle());
  EXPECT_TRUE(Poll().empty()) << "what was typed into another program is not ours";
  input_->InjectKey(kA, true, 2000);
  const auto events = Poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, kA);
  EXPECT_EQ(events[0].kind, eInputEvent::kKeyboard);
}

TEST_F(InputGeneric, LostInputIsAskedForAgainAFewTimesPerPoll) {
  input_->InjectKey(kA, true, 1000);
  input_->LoseInput(3);
  ASSERT_EQ(Poll().size(), 1u) << "the fourth attempt acquires";

  // Leaves just the acquire calls of the single Update below to be counted.
  input_->ClearCalls();
  input_->LoseInput(1000);
  input_->InjectKey(kA, false, 1100);
  EXPECT_FALSE(Device::Input::Keyboard().Update(false));
  EXPECT_EQ(CountCalls("keyboard acquire"), Device::Input::eGeneric::kAcquireAttempts) << "bounded, not a hang";
  // TearDown still polls both devices, so the simulated loss is ended here.
  input_->LoseInput(0);
}

TEST_F(InputGeneric, CreationAndSetUpFailures) {
  // The old devices go first: the factory replaces owned_, which destroys the virtual input they
  // were made from.
  Device::Input::Mouse().Release();
  Device::Input::Keyboard().Release();
  Device::ReleaseInput();

  // No mouse: the program runs without one.
  configure_ = [](Platform::Input::eVirtualInput& input) { input.FailCreateDevice(eDeviceKind::Mouse); };
  // The factory runs configure_ during this step, so the failure is in place before initMouse asks
  // for the device.
  Startup::Devices().initInput();
  Startup::Devices().initMouse();
  EXPECT_FALSE(Device::Input::Mouse().HasDevice());
  EXPECT_FALSE(Device::Input::Mouse().Update(false));

  // No keyboard is fatal, with the result code.
  input_->FailCreateDevice(eDeviceKind::Keyboard);
  EXPECT_NE(CoreTests::FatalMessage([] { Startup::Devices().initKeyboard(); }).find("Input::ERR_DEVICENOTREG"),
            std::string::npos);
  input_->FailCreateDevice(eDeviceKind::Keyboard, false);

  // An input object that cannot be created is fatal.
  Device::ReleaseInput();
  Device::SetInputFactory([](Device::eInstance, uint32_t, std::unique_ptr<Platform::Input::eInput>&) {
    return Platform::Input::kErrOldVersion;
  });
  EXPECT_NE(CoreTests::FatalMessage([] { Device::InitInput(); }).find("Input::ERR_OLDDIRECTINPUTVERSION"),
            std::string::npos);
  EXPECT_EQ(Device::GetDirectInput(), nullptr);
}

}  // namespace
