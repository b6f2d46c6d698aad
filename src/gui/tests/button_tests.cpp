// Buttons through the desktop's routing: clicks and their cancelling, Enter
// and its repeats, the row keys, the auto button's repeats on the fake
// clock, the state button's toggles, the visual states with the picture
// slots they show, and the sizes the creators give.
#include <gtest/gtest.h>

#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "render/sprite/sprite.h"

namespace ButtonTests {

namespace {

using namespace GuiTests;

// Feeds simulated mouse, key and clock input to real buttons and checks what comes out of them.
// The fixture puts an owner probe on the desktop, Make maps a button's code 3 to command 77 on
// that probe, and Clicks counts the matching lines in the probe's log. The log is not cleared
// within a test, so the expected counts are running totals and a step added early in a test shifts
// the numbers after it.
constexpr int32_t kEnter = 28;

class ButtonTest : public eWidgetTest {
 protected:
  // The probe is parented to desktop_, which belongs to the base fixture, so the base SetUp runs
  // first. Its place at y 300 keeps it clear of the points the tests click.
  void SetUp() override {
    eWidgetTest::SetUp();
    owner_ = Probe(desktop_, "owner", Rect(0, 300, 10, 310));
  }
  // A text button at (100, 100) whose clicks reach the owner as command 77.
  template <class B>
  B* Make(const std::string& text = "ab") {
    B* button = GUI::CreateTextButtonOf<B>(desktop_, text, {100, 100});
    button->MapNotify(owner_, 3, 77);
    return button;
  }
  // Compares whole lines, so another command or another code reaching the owner does not count as
  // a click.
  static size_t Clicks() {
    size_t n = 0;
    for (const std::string& line : Heard()) n += line == "owner:notify 77 code 3";
    return n;
  }

  eProbe* owner_ = nullptr;
};

TEST_F(ButtonTest, AClickIsAPressAndAReleaseOnTheButtonAndLeavingCancelsIt) {
  eTextbutton* button = Make<eTextbutton>();
  // The button starts at (100, 100), so this is 5 pixels inside it, while (400, 400) below is far
  // outside.
  MoveTo(105, 105);
  EXPECT_EQ(button->visualState, eButton::kStateMouseFocus);
  LeftDown();
  EXPECT_EQ(button->visualState, eButton::kStatePressed);
  LeftUp();
  EXPECT_EQ(Clicks(), 1u);
  EXPECT_EQ(button->visualState, eButton::kStateMouseFocus);

  // Press, move off, release: no click.
  LeftDown();
  // Leaving with the mouse button held already clears pressed, so the release that follows has no
  // press left to complete.
  MoveTo(400, 400);
  EXPECT_FALSE(button->pressed);
  EXPECT_EQ(button->visualState, eButton::kStateNormal);
  LeftUp();
  EXPECT_EQ(Clicks(), 1u);
  // The same with the keyboard focus on it: back to the focused look.
  button->flags2 |= eDialog::kFocusable;
  GUI::SetKeyboardFocus(button);
  MoveTo(105, 105);
  LeftDown();
  MoveTo(400, 400);
  LeftUp();
  EXPECT_EQ(Clicks(), 1u);
  EXPECT_EQ(button->visualState, eButton::kStateKeyboardFocus);

  // A release that was not pressed on the button clicks nothing.
  LeftDown();
  MoveTo(105, 105);
  LeftUp();
  EXPECT_EQ(Clicks(), 1u);
}

TEST_F(ButtonTest, EnterClicksAFocusedButtonOncePerPressAndRepeatWithoutThePressedLook) {
  eTextbutton* button = Make<eTextbutton>();
  button->flags2 |= eDialog::kFocusable;
  GUI::SetKeyboardFocus(button);
  Press(kEnter);
  EXPECT_EQ(button->visualState, eButton::kStateKeyboardFocus);
  Press(kEnter, 0, eMessage::kRepeat);
  Press(kEnter, 0, eMessage::kRepeat);
  Release(kEnter);
  Press(156);  // keypad Enter
  Release(156);
  // One for the first Enter, two for its repeats and one for the keypad Enter; the releases add
  // nothing.
  EXPECT_EQ(Clicks(), 4u);
  EXPECT_EQ(button->visualState, eButton::kStateKeyboardFocus);

  // Disabled, it shows state 4, keeps the focus and takes no keys.
  button->SetEnabled(false);
  EXPECT_EQ(button->visualState, eButton::kStateDisabled);
  EXPECT_EQ(GUI::GetKeyboardFocus(), button);
  Press(kEnter);
  Release(kEnter);
  EXPECT_EQ(Clicks(), 4u);
}

TEST_F(ButtonTest, LeftAndRightMoveTheFocusAlongTheButtonsOfTheRow) {
  auto make = [&](const char* text, int x, int y) {
    eTextbutton* button = GUI::CreateTextButton(desktop_, text, {x, y});
    button->flags2 |= eDialog::kFocusable;
    return button;
  };
  eTextbutton* a = make("a", 10, 50);
  eTextbutton* b = make("b", 60, 50);
  eTextbutton* c = make("c", 110, 50);
  make("d", 10, 90);  // another row
  eProbe* field = Probe(desktop_, "field", Rect(160, 50, 200, 60));
  field->flags2 |= eDialog::kFocusable;  // same row, but no button
  GUI::SetKeyboardFocus(a);
  // Three presses of Right go from a to b, to c and back to a. If the button of the other row or
  // the probe counted as part of the row, the third press would stop there instead.
  Press(205);
  EXPECT_EQ(GUI::GetKeyboardFocus(), b);
  Press(205);
  Press(205);
  EXPECT_EQ(GUI::GetKeyboardFocus(), a) << "wraps past the last button of the row";
  // Left from the first button wraps backwards to the last.
  Press(203);
  EXPECT_EQ(GUI::GetKeyboardFocus(), c);
}

TEST_F(ButtonTest, AnAutoButtonRepeatsWhileHeldAndStopsOnReleaseOrLeaving) {
  eTextAutobutton* button = Make<eTextAutobutton>();
  MoveTo(105, 105);
  LeftDown();
  EXPECT_EQ(Clicks(), 1u) << "the first click comes with the press";
  // Stops 10 ms short of the first repeat, so the next short step shows that the delay is 500 ms
  // and not less.
  RunMs(490);
  EXPECT_EQ(Clicks(), 1u);
  RunMs(10);
  EXPECT_EQ(Clicks(), 2u) << "the second 500 ms later";
  // 500 ms at one click every 50 ms gives 10 more on top of the 2 so far.
  RunMs(500);
  EXPECT_EQ(Clicks(), 12u) << "then one every 50 ms";
  LeftUp();
  EXPECT_EQ(Clicks(), 12u) << "none on the release";
  EXPECT_EQ(button->visualState, eButton::kStateMouseFocus);
  RunMs(200);
  EXPECT_EQ(Clicks(), 12u);

  LeftDown();
  // The press gives one click and the 500 ms mark another, 12 + 2 = 14; the next would be due at
  // 550 ms, so leaving at 520 ms falls between two repeats.
  RunMs(520);
  EXPECT_EQ(Clicks(), 14u);
  MoveTo(400, 400);
  RunMs(200);
  EXPECT_EQ(Clicks(), 14u) << "leaving ends the repeats";
  LeftUp();
}

TEST_F(ButtonTest, AStateButtonTogglesOnThePressAndLooksPressedWhileChecked) {
  eTextStatebutton* button = Make<eTextStatebutton>();
  MoveTo(105, 105);
  LeftDown();
  EXPECT_TRUE(button->checked);
  EXPECT_EQ(Clicks(), 1u) << "on the press";
  LeftUp();
  EXPECT_EQ(Clicks(), 1u) << "not on the release";
  MoveTo(400, 400);
  EXPECT_EQ(button->visualState, eButton::kStatePressed) << "leaving keeps the checked look";
  // The second press unchecks the button, and since the pointer stays on it the look goes back to
  // the one under the mouse.
  MoveTo(105, 105);
  LeftDown();
  LeftUp();
  EXPECT_FALSE(button->checked);
  EXPECT_EQ(Clicks(), 2u);
  EXPECT_EQ(button->visualState, eButton::kStateMouseFocus);

  // Code that checks it raises 3 as a toggle does.
  button->checked = true;
  // Writing the field is not enough: this call raises the code and brings pressed in line with
  // checked, with no mouse involved.
  button->OnStateChanged();
  EXPECT_EQ(Clicks(), 3u);
  EXPECT_TRUE(button->pressed);
}

TEST_F(ButtonTest, PictureButtonsShowTheFrameOfTheirStateOrTheMouseOverOne) {
  // The pixels do not matter here, only the frame size and the number of frames, which decides how
  // the states are given pictures.
  PutStrip("/interface/test/", "five", 5, 16, 8, [](int, int, int) { return ~0u; });
  PutStrip("/interface/test/", "two", 2, 16, 8, [](int, int, int) { return ~0u; });
  ePicturebutton* five = GUI::CreatePictureButton(desktop_, "/interface/test/five", {100, 100});
  ePicturebutton* two = GUI::CreatePictureButton(desktop_, "/interface/test/two", {200, 100});
  EXPECT_EQ(five->GetSize(), (tPoint2<int>(16, 8)));
  EXPECT_FALSE(five->displayFlags & GUI::eFXViewer::kSmooth) << "point sampled";
  // The strip holds normal, under the mouse, pressed, disabled, keyboard focus.
  const int32_t frameOfState[5] = {0, 2, 1, 4, 3};
  // States and frames are numbered in different orders: state 1 is pressed and takes frame 2,
  // state 2 is under the mouse and takes frame 1, state 3 is keyboard focus and takes frame 4,
  // state 4 is disabled and takes frame 3.
  for (int32_t state = 0; state < 5; ++state) {
    five->SetVisualState(state);
    EXPECT_EQ(five->GetCurrent(), state);
    EXPECT_EQ(five->GetFX(state)->sprite->GetCurrentFrame(), frameOfState[state]) << state;
    two->SetVisualState(state);
    // A strip of two frames has a normal picture and one other, so each state but 0 falls back to
    // the mouse-over slot.
    EXPECT_EQ(two->GetCurrent(), state == 0 ? 0 : eButton::kStateMouseFocus) << state;
  }

  // An empty path still gives a button at the asked place, but with no size and no current slot.
  ePicturebutton* none = GUI::CreatePictureButton(desktop_, "", {300, 100});
  EXPECT_EQ(none->GetSize(), (tPoint2<int>(0, 0)));
  EXPECT_EQ(none->GetCurrent(), -1);
  EXPECT_EQ(none->GetLocation(), (tPoint2<int>(300, 100)));
}

TEST_F(ButtonTest, ATextButtonIsSizedInTheNormalStyleAndKeepsItsSize) {
  eTextbutton* button = Make<eTextbutton>("ab");
  EXPECT_TRUE(button->flags & eDialog::kBuffered);
  tPoint2<int> normal;
  GUI::MeasureText(normal, "ab", "c(ffffff)");
  tPoint2<int> pressed;
  GUI::MeasureText(pressed, "ab", "c(ff8000)p(4)");
  // Were both styles equally wide, the size checks below could not tell which style the button was
  // measured in.
  ASSERT_NE(normal.x, pressed.x) << "the fixture's pressed style is wider";
  EXPECT_EQ(button->GetSize(), (tPoint2<int>(normal.x + 11, normal.y + 5)));
  MoveTo(105, 105);
  LeftDown();
  // The preferred size follows the style of the current state, the text plus 11 across and 5 down,
  // while the real size stays as the creator set it.
  EXPECT_EQ(button->GetPreferredSize(), (tPoint2<int>(pressed.x + 11, pressed.y + 5)));
  EXPECT_EQ(button->GetSize(), (tPoint2<int>(normal.x + 11, normal.y + 5))) << "states do not resize it";
  LeftUp();
}

}  // namespace

}  // namespace ButtonTests
