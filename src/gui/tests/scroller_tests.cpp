// Scroll bars and sliders through the desktop's routing: the keys and the
// notify codes they raise, clamping to a changed range, the bar's buttons
// and track clicks, the thumb dragged along a track with the value moving in
// rounded steps, and a disabled slider. Their pictures are flat strips made
// here, so every length is known: the scroll bar's ends are 16 pixels and
// its thumb 10, the slider's ends 6 and its thumb 8.
#include <gtest/gtest.h>

#include <type_traits>

#include "gui/tests/widget_test_support.h"
#include "gui/widgets/scroller.h"

namespace ScrollerTests {

namespace {

using namespace GuiTests;

constexpr int kThickness = kScrollThickness;
constexpr int kBarEnd = kScrollBarEnd;
constexpr int kBarThumb = kScrollBarThumb;

class ScrollerTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    owner_ = Probe(desktop_, "owner", Rect(0, 400, 10, 410));
  }
  // Placed at the location, its codes 3 and 4 reaching the owner as 77 and 78.
  template <class S>
  S* Make(uint8_t orientation, int length, const tPoint2<int>& location, int minimum, int maximum, int page = 1) {
    S* control = nullptr;
    if constexpr (std::is_same_v<S, eScrollBar>) {
      control = GUI::CreateScrollBar(desktop_, orientation);
    } else {
      control = GUI::CreateSlider(desktop_, orientation);
    }
    control->SetLength(length);
    control->SetRange(minimum, maximum);
    control->SetPage(page);
    control->SetLocation(location);
    control->MapNotify(owner_, 3, 77);
    control->MapNotify(owner_, 4, 78);
    Heard().clear();
    return control;
  }
  static size_t Count(const char* line) {
    size_t n = 0;
    for (const std::string& heard : Heard()) n += heard == line;
    return n;
  }
  static size_t Changes() { return Count("owner:notify 77 code 3"); }
  static size_t Releases() { return Count("owner:notify 78 code 4"); }

  eProbe* owner_ = nullptr;
};

TEST_F(ScrollerTest, KeysStepAndPageTheValueInsideTheRangeAndRaiseCodeThreeOnlyOnChange) {
  eScrollBar* bar = Make<eScrollBar>(1, 200, {100, 50}, 0, 100, 10);
  bar->SetValue(95);
  Heard().clear();
  GUI::SetKeyboardFocus(bar);
  const struct {
    int32_t key;
    int32_t value;
    size_t changes;
  } steps[] = {
      {209, 100, 1},  // Page Down stops at the maximum
      {207, 100, 1},  // End: unchanged, nothing raised
      {199, 0, 2},    // Home
      {200, 0, 2},    // Up at the minimum
      {208, 1, 3},    // Down
      {205, 2, 4},    // Right
      {203, 1, 5},    // Left
      {209, 11, 6},   // Page Down
      {201, 1, 7},    // Page Up
  };
  for (const auto& step : steps) {
    Press(step.key);
    Release(step.key);
    EXPECT_EQ(bar->value, step.value) << "key " << step.key;
    EXPECT_EQ(Changes(), step.changes) << "key " << step.key;
  }
  // Auto-repeated keys reach it too.
  Press(208, 0, eMessage::kRepeat);
  EXPECT_EQ(bar->value, 2);

  // Disabled, a value set by code changes silently.
  bar->SetEnabled(false);
  bar->SetValue(50);
  EXPECT_EQ(bar->value, 50);
  EXPECT_EQ(Changes(), 8u);
  bar->SetEnabled(true);

  // Set outside the range: the nearest bound. A range that leaves the value
  // outside moves it there and says so; a reversed range gives the minimum.
  bar->SetValue(-5);
  EXPECT_EQ(bar->value, 0);
  bar->SetValue(60);
  Heard().clear();
  bar->SetRange(0, 30);
  EXPECT_EQ(bar->value, 30);
  EXPECT_EQ(Changes(), 1u);
  bar->SetRange(10, 5);
  EXPECT_EQ(bar->value, 10);
  EXPECT_EQ(Changes(), 2u);
}

TEST_F(ScrollerTest, TheBarsButtonsStepByOneAndATrackClickPagesTowardsTheClick) {
  eScrollBar* bar = Make<eScrollBar>(1, 200, {100, 50}, 0, 100, 10);
  EXPECT_EQ(bar->GetSize(), tPoint2<int>(kThickness, 200));
  EXPECT_EQ(bar->previous->GetLocation(), tPoint2<int>(0, 0));
  EXPECT_EQ(bar->next->GetLocation(), tPoint2<int>(0, 200 - kBarEnd));
  EXPECT_EQ(bar->thumb->GetLocation(), tPoint2<int>(0, kBarEnd));
  const int track = 200 - 2 * kBarEnd - kBarThumb;
  EXPECT_EQ(bar->GetTrackLength(), track);
  bar->SetValue(50);
  EXPECT_EQ(bar->thumb->GetLocation().y, kBarEnd + track / 2);

  Click(105, 50 + 195);  // next
  EXPECT_EQ(bar->value, 51);
  Click(105, 52);  // previous
  EXPECT_EQ(bar->value, 50);
  EXPECT_EQ(Changes(), 3u);

  // Below the thumb a page down, above it a page up; every release raises 4.
  Heard().clear();
  Click(105, 50 + 150);
  EXPECT_EQ(bar->value, 60);
  Click(105, 50 + 20);
  EXPECT_EQ(bar->value, 50);
  EXPECT_EQ(Changes(), 2u);
  EXPECT_EQ(Releases(), 2u);
  EXPECT_EQ(bar->thumb->GetLocation().y, kBarEnd + track / 2) << "the thumb follows the value";
}

TEST_F(ScrollerTest, ADraggedThumbFollowsTheMouseWhileTheValueMovesInRoundedSteps) {
  // A horizontal bar with a 300-pixel track over 0..3: the value changes at
  // a sixth, a half and five sixths of the track.
  const int track = 300;
  eScrollBar* bar = Make<eScrollBar>(0, track + 2 * kBarEnd + kBarThumb, {0, 100}, 0, 3);
  ASSERT_EQ(bar->GetTrackLength(), track);
  MoveTo(kBarEnd + 4, 105);  // 4 pixels into the thumb
  LeftDown();
  EXPECT_TRUE(bar->dragging);
  EXPECT_EQ(bar->grabOffset, 4);
  EXPECT_EQ(GUI::GetMouseCapture(), bar);
  EXPECT_EQ(bar->thumb->visualState, eButton::kStatePressed) << "drawn pressed while dragged";
  const struct {
    int along;  // the thumb's start along the track
    int32_t value;
    int thumbAt;
  } moves[] = {
      {49, 0, 49},   {50, 1, 50},   {149, 1, 149}, {150, 2, 150},
      {249, 2, 249}, {250, 3, 250}, {400, 3, 300},  // past the end
      {-50, 0, 0},   {120, 1, 120},
  };
  for (const auto& move : moves) {
    MoveTo(kBarEnd + 4 + move.along, 105);
    EXPECT_EQ(bar->value, move.value) << "at " << move.along;
    EXPECT_EQ(bar->thumb->GetLocation().x, kBarEnd + move.thumbAt) << "at " << move.along;
  }
  Heard().clear();
  LeftUp();
  EXPECT_FALSE(bar->dragging);
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
  EXPECT_EQ(bar->thumb->GetLocation().x, kBarEnd + track / 3) << "snapped to the value";
  EXPECT_FALSE(bar->thumb->checked);
  EXPECT_EQ(Releases(), 1u);
  EXPECT_EQ(Changes(), 0u) << "letting the thumb look unpressed is no change";
}

TEST_F(ScrollerTest, ANegativeRangePlacesAndRoundsLikeAPositiveOneAndAnEmptyRangeSitsAtTheStart) {
  const int track = 200;
  eScrollBar* bar = Make<eScrollBar>(0, track + 2 * kBarEnd + kBarThumb, {0, 100}, -10, 10);
  EXPECT_EQ(bar->value, 0);
  EXPECT_EQ(bar->thumb->GetLocation().x, kBarEnd + track / 2) << "0 lies half way";
  MoveTo(kBarEnd + track / 2 + 2, 105);  // on the thumb
  LeftDown();
  ASSERT_TRUE(bar->dragging);
  MoveTo(kBarEnd + 2 + 4, 105);  // 0.4 of a step past the start
  EXPECT_EQ(bar->value, -10);
  MoveTo(kBarEnd + 2 + 5, 105);  // half a step
  EXPECT_EQ(bar->value, -9);
  LeftUp();

  bar->SetRange(7, 7);
  EXPECT_EQ(bar->value, 7);
  EXPECT_EQ(bar->thumb->GetLocation().x, kBarEnd);
}

TEST_F(ScrollerTest, AControlDisabledOrHiddenWhileDraggedEndsTheDragAndLetsLaterClicksThrough) {
  const struct {
    bool slider;
    bool hide;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.slider ? "slider " : "bar ") + (c.hide ? "hidden" : "disabled"));
    // Over 0..10, the thumb at the track's start.
    eScroller* control = c.slider ? static_cast<eScroller*>(Make<eSlider>(0, 100, {50, 200}, 0, 10))
                                  : Make<eScrollBar>(0, 100, {50, 200}, 0, 10);
    const int start = 50 + control->GetEndSize() + 2;
    MoveTo(start, 205);
    LeftDown();
    ASSERT_TRUE(control->dragging);
    MoveTo(start + 30, 205);
    const int32_t dragged = control->value;
    ASSERT_GT(dragged, 0);
    if (c.hide) {
      control->SetVisible(false);
    } else {
      control->SetEnabled(false);
    }
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_FALSE(control->dragging);
    EXPECT_FALSE(control->thumb->checked) << "the thumb no longer looks pressed";
    EXPECT_EQ(control->thumb->GetLocation().x,
              static_cast<int>(control->GetEndSize() + control->GetTrackLength() * control->GetFraction()))
        << "snapped to the value";
    LeftUp();
    Heard().clear();
    Click(5, 405);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:left press", "owner:left release"}));

    // Back, the mouse over the track moves nothing without a press.
    control->SetVisible(true);
    control->SetEnabled(true);
    MoveTo(start + 60, 205);
    EXPECT_EQ(control->value, dragged);
    EXPECT_EQ(Releases(), 0u) << "the button was never released on it";
    control->Destroy();
  }
}

TEST_F(ScrollerTest, ADisabledSliderHidesItsThumbAndTakesNoKeysNorTheMouse) {
  eSlider* slider = Make<eSlider>(0, 100, {50, 200}, 0, 10);
  EXPECT_EQ(slider->GetEndSize(), 6);
  EXPECT_EQ(slider->GetSize(), tPoint2<int>(100, kThickness));
  GUI::SetKeyboardFocus(slider);
  Press(208);
  EXPECT_EQ(slider->value, 1);

  slider->SetEnabled(false);
  EXPECT_EQ(slider->thumb->flags & eDialog::kVisible, 0u);
  EXPECT_EQ(slider->thumb->flags & eDialog::kEnabled, 0u);
  EXPECT_EQ(slider->flags2 & (eDialog::kFocusable | eDialog::kHitTestable), 0);
  eMessage key = Key(208, eMessage::kPress);
  EXPECT_FALSE(slider->OnMouseDown(key));
  Click(90, 205);
  EXPECT_EQ(slider->value, 1);
  EXPECT_EQ(Changes(), 1u);

  slider->SetEnabled(true);
  EXPECT_NE(slider->thumb->flags & eDialog::kVisible, 0u);
  EXPECT_NE(slider->flags2 & eDialog::kFocusable, 0);
  Click(140, 205);  // right of the thumb: a page of 1
  EXPECT_EQ(slider->value, 2);
}

}  // namespace

}  // namespace ScrollerTests
