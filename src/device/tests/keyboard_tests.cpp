/*
 * Injects key presses into the input back end, polls, and checks the events and the state the
 * keyboard keeps. Each event carries the modifiers that held at its own moment, while GetModifiers
 * and IsKeyDown answer for the end of the last poll. An injected key therefore shows only after
 * Poll. Moving the focus to another program resets the keyboard, and the last tests follow held
 * keys through that reset and back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/keyboard.h"
#include "device/tests/input_test_support.h"

namespace KeyboardTests {

namespace {

using namespace Device::Input;

constexpr uint8_t kA = 0x1E;

class Keyboard : public DeviceTests::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    StartInput();
  }
};

TEST_F(Keyboard, AModifierPressedInAPollCountsForItsOwnEventAndThoseAfter) {
  input_->InjectKey(kKeyLControl, true, 1000);
  input_->InjectKey(kA, true, 1010);
  const auto events = Poll();
  // Both keys arrive in one poll, so the modifiers cannot come from the state before it: the Ctrl
  // press has to count at once for itself and for the A after it.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].modifiers, kCtrl);
  EXPECT_EQ(events[1].modifiers, kCtrl);
  EXPECT_EQ(events[0].GetKeyCode(), kKeyLControl) << "a Ctrl press is plain KEY_LCONTROL";
  EXPECT_EQ(events[1].GetKeyCode(), kCtrl | kA);
  EXPECT_TRUE(MatchKey(events[1].GetKeyCode(), StringToKey("CTRL+KEY_A")));
  EXPECT_TRUE(MatchKey(events[0].GetKeyCode(), StringToKey("KEY_CONTROL")));
}

TEST_F(Keyboard, EachKeyOfAPollCarriesTheModifiersItWasPressedWith) {
  constexpr uint8_t kS = 0x1F;
  constexpr uint8_t kMinus = 0x0C;
  constexpr uint8_t kM = 0x32;
  constexpr uint8_t kO = 0x18;
  // "s_mo" typed quickly: one poll, Shift up again at its end.
  uint32_t time = 1000;
  // The clock advances before each injection, so the first key arrives at 1040 and the others
  // follow 40 apart.
  const auto key = [&](uint8_t scan, bool down) { input_->InjectKey(scan, down, time += 40); };
  const struct {
    uint8_t scan;
    bool down;
  } typed[] = {{kS, true},          {kS, false}, {kKeyLShift, true}, {kMinus, true}, {kMinus, false},
               {kKeyLShift, false}, {kM, true},  {kM, false},        {kO, true},     {kO, false}};
  for (const auto& t : typed) key(t.scan, t.down);
  const auto events = Poll();
  ASSERT_EQ(events.size(), 10u);
  // Shift's own press, at index 2, already counts as shifted, and its release at index 5 no longer
  // does.
  const uint32_t expected[] = {0, 0, kShift, kShift, kShift, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].modifiers, expected[i]) << i;
  // The character needs the event's own modifiers. Shift is already up when the poll ends, so the
  // keyboard's current state would lose the underscore.
  EXPECT_EQ(KeyToCharacter(kMinus, events[3].modifiers), '_');
  // The full name is needed because the fixture is also called Keyboard and hides the function
  // inside its tests.
  EXPECT_EQ(Device::Input::Keyboard().GetModifiers(), 0u) << "after the poll, the state at its end";

  // Held from an earlier poll, Shift counts until its release in this one.
  key(kKeyRShift, true);
  // This separate poll puts Shift into the held state, so the next one starts with it down.
  Poll();
  key(kS, true);
  key(kKeyRShift, false);
  key(kM, true);
  const auto later = Poll();
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later[0].modifiers, kShift);
  EXPECT_EQ(later[1].modifiers, 0u);
  EXPECT_EQ(later[2].modifiers, 0u);
}

TEST_F(Keyboard, ModifiersFollowEitherKeyOfAPair) {
  struct eCase {
    uint8_t scan;
    uint32_t modifier;
  };
  // Each key is released and polled before the next goes down, so a modifier seen in one round
  // comes from that round's key alone.
  for (const eCase c : {eCase{0x2A, kShift}, eCase{0x36, kShift}, eCase{0x1D, kCtrl}, eCase{0x9D, kCtrl},
                        eCase{0x38, kAlt}, eCase{0xB8, kAlt}}) {
    input_->InjectKey(c.scan, true, 1000);
    Poll();
    EXPECT_EQ(Device::Input::Keyboard().GetModifiers(), c.modifier) << int{c.scan};
    input_->InjectKey(c.scan, false, 1100);
    Poll();
    EXPECT_EQ(Device::Input::Keyboard().GetModifiers(), 0u);
  }
}

TEST_F(Keyboard, IsKeyDownReadsTheKeyStateAtTheEndOfAPoll) {
  constexpr uint8_t kX = 0x2D;
  constexpr uint8_t kZ = 0x2C;
  input_->InjectKey(kX, true, 1000);
  input_->InjectKey(kZ, true, 1010);
  input_->InjectKey(kZ, false, 1020);
  EXPECT_FALSE(Device::Input::Keyboard().IsKeyDown(kX)) << "not polled yet";
  Poll();
  EXPECT_TRUE(Device::Input::Keyboard().IsKeyDown(kX));
  EXPECT_FALSE(Device::Input::Keyboard().IsKeyDown(kZ));
  // An index far beyond the key table answers false.
  EXPECT_FALSE(Device::Input::Keyboard().IsKeyDown(100000u));
  windows_->FocusOtherProgram();  // a reset lets go of every key
  EXPECT_FALSE(Device::Input::Keyboard().IsKeyDown(kX));
}

TEST_F(Keyboard, AResetReleasesHeldKeysAndForgetsTheModifiers) {
  input_->InjectKey(kKeyRShift, true, 1000);
  input_->InjectKey(kA, true, 1010);
  Poll();
  // Drops the presses, so that only the events sent by the reset are counted.
  events_.clear();
  windows_->FocusOtherProgram();  // deactivation resets the keyboard
  ASSERT_EQ(events_.size(), 2u);
  // A comes first although Shift was pressed before it: the releases do not follow the order of
  // the presses.
  EXPECT_EQ(events_[0].key, kA);
  EXPECT_EQ(events_[0].flags, eInputEvent::kRelease);
  EXPECT_EQ(events_[1].key, static_cast<int32_t>(kKeyRShift));
  EXPECT_EQ(Device::Input::Keyboard().GetModifiers(), 0u);

  // Back in front: a press right after is not a double press of the one
  // before the reset.
  windows_->FocusWindow(Device::GetMainWindowHandle());
  // Only 90 after the first press of A at 1010, so the press would be a candidate for a double one
  // if the reset had kept the old time.
  input_->InjectKey(kA, true, 1100);
  const auto events = Poll();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().flags, eInputEvent::kPress);
}

TEST_F(Keyboard, AModifierLetGoInAnotherProgramIsNotHeldBackInFront) {
  // Alt+Tab: Alt goes down here and comes up after the focus has moved.
  input_->InjectKey(kKeyLAlt, true, 1000);
  Poll();
  windows_->FocusOtherProgram();
  // The release happens while the other program has the focus, so the keyboard cannot count on an
  // event of its own to learn that Alt is up.
  input_->InjectKey(kKeyLAlt, false, 1050);
  windows_->FocusWindow(Device::GetMainWindowHandle());

  constexpr uint8_t kS = 0x1F;
  input_->InjectKey(kS, true, 2000);
  const auto events = Poll();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().GetKeyCode(), kS) << "S, not ALT+S";
  EXPECT_EQ(Device::Input::Keyboard().GetModifiers(), 0u);
}

}  // namespace

}  // namespace KeyboardTests
