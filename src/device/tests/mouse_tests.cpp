/*
 * Feeds wheel turns, motion, buttons and pointer moves to the input back end and checks the events
 * of the next poll. Motion can come from the device or from the window's pointer, and a poll
 * merges it into one event. Button events use key codes starting at 0x100, one bit for each
 * button. Reset sends its releases outside a poll, so that test reads them from the fixture's
 * event list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/mouse.h"
#include "device/tests/input_test_support.h"

namespace {

using Device::Input::eInputEvent;

class Mouse : public DeviceTests::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    StartInput();
    windows_->MovePointer(100, 100);
    // The poll uses up the move to the start position, so the first poll of a test does not report
    // it.
    Poll();
  }
};

TEST_F(Mouse, WheelTurnsAreNotchesTowardTheUserPositive) {
  struct eCase {
    int delta;
    int notches;
  };
  // 240 away from the user is two notches up, reported as -2; less than a
  // notch still reports that the wheel moved.
  for (const eCase c : {eCase{240, -2}, eCase{-120, 1}, eCase{60, 0}}) {
    input_->InjectWheel(c.delta, 1000);
    const auto events = Poll();
    ASSERT_EQ(events.size(), 1u) << c.delta;
    EXPECT_EQ(events[0].kind, eInputEvent::kWheel);
    // A notch is 120 units, and the sign is turned round: 240 gives -2, -120 gives 1, and 60 is
    // cut to 0.
    EXPECT_EQ(events[0].dx, c.notches) << c.delta;
  }
}

TEST_F(Mouse, MotionComesFromTheDeviceBeforeThePointer) {
  // Both move: one event, with the device's motion.
  input_->InjectMotion(3, -2, 1000);
  input_->InjectMotion(4, 0, 1001);
  windows_->MovePointer(150, 120);
  auto events = Poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].flags, eInputEvent::kMotion);
  EXPECT_EQ(events[0].kind, eInputEvent::kMouse);
  // The device's steps add up to 3 + 4 = 7 across and -2 down. The pointer's own move of 50 and 20
  // is left out.
  EXPECT_EQ(events[0].dx, 7);
  EXPECT_EQ(events[0].dy, -2);

  // Only the pointer moved (a tablet, or the desktop warped it).
  windows_->MovePointer(140, 125);
  events = Poll();
  ASSERT_EQ(events.size(), 1u);
  // Measured from 150, 120: the pointer's last position was taken over even in the poll that
  // ignored its motion. Otherwise dx would be 140 - 100 = 40.
  EXPECT_EQ(events[0].dx, -10);
  EXPECT_EQ(events[0].dy, 5);

  EXPECT_TRUE(Poll().empty()) << "nothing moved";
}

TEST_F(Mouse, AClickAfterAMoveOfMoreThanFivePixelsIsNeverADoublePress) {
  struct eCase {
    int moveX;
    int flags;
  };
  uint32_t time = 10000;
  // Five pixels is the last distance that still allows a double press.
  for (const eCase c : {eCase{5, eInputEvent::kDoublePress}, eCase{6, eInputEvent::kPress}}) {
    // Forgets the press of the round before, which the jump of 10,000 in time also keeps apart.
    Device::Input::Mouse().Reset();
    const Platform::Window::ePoint at = Device::Input::Mouse().GetCursor();
    input_->InjectButton(0, true, time);
    input_->InjectButton(0, false, time + 20);
    Poll();
    windows_->MovePointer(at.x + c.moveX, at.y);
    input_->InjectButton(0, true, time + 100);
    std::vector<int> flags;
    for (const eInputEvent& event : Poll()) {
      // The pointer's move is reported in the same poll, so the events are filtered by the code of
      // button 0.
      if (event.key == 0x100) flags.push_back(event.flags);
    }
    EXPECT_EQ(flags, std::vector<int>{c.flags}) << c.moveX << " pixels";
    input_->InjectButton(0, false, time + 120);
    Poll();
    time += 10000;
  }
}

TEST_F(Mouse, ButtonsAreHeldAsKeyCodesAndAResetReleasesThem) {
  input_->InjectButton(0, true, 1000);
  input_->InjectButton(7, true, 1001);
  input_->InjectButton(2, true, 1002);
  auto events = Poll();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].key, 0x8000) << "button 7";
  // Button n is 0x100 shifted left by n, so buttons 0, 2 and 7 give 0x100, 0x400 and 0x8000.
  EXPECT_EQ(Device::Input::Mouse().GetButtons(), 0x100u | 0x400u | 0x8000u);

  // A reset releases what the last state held of buttons 0-3, at time 0.
  events_.clear();
  Device::Input::Mouse().Reset();
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].key, 0x100);
  EXPECT_EQ(events_[0].flags, eInputEvent::kRelease);
  EXPECT_EQ(events_[1].key, 0x400);
  EXPECT_EQ(Device::Input::Mouse().GetButtons(), 0x8000u);
}

}  // namespace
