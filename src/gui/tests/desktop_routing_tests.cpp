// The desktop's routing: keys through the focus chain, the modal root and
// the bindings of its subtree, Tab order, key repeat, the screen's edges,
// the wheel, the modal list's saved focus and the global keys.
#include <gtest/gtest.h>

#include "core/timer_queue.h"
#include "gui/console.h"
#include "gui/focus_order.h"
#include "gui/tests/gui_test_support.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace DesktopRoutingTests {

namespace {

using namespace GuiTests;
using Device::Input::kAlt;
using Device::Input::kCtrl;
using Device::Input::kShift;

// The timer queue outlives a single test, so it is cleared on both sides: before Start, and again
// once the base fixture has gone down. Time moves only through RunMs, so key repeats come at exact
// moments.
class DesktopRouting : public eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    eTimerQueue::Clear();
    eTimerQueue::Start();
    desktop_ = &MakeDesktop();
  }
  void TearDown() override {
    eGuiTest::TearDown();
    eTimerQueue::Clear();
  }
  // Moves the clock on in 10-ms periods, ticking the timers.
  void RunMs(int ms) {
    // A hundredth of the counter's frequency is 10 ms in counter ticks. The loop rounds up to
    // whole periods: 490 gives 49 ticks of the queue, 15 would give two.
    const int64_t period = Platform::QueryPerformanceFrequency() / 100;
    for (int t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      eTimerQueue::Tick(clock_.Counter(), period);
    }
  }
  eProbe* Focusable(eDialog* parent, const std::string& name, const Rect& rect) {
    eProbe* probe = Probe(parent, name, rect);
    probe->flags2 |= eDialog::kFocusable;
    return probe;
  }
  void MakeModal(eDialog* dialog, bool modal) {
    dialog->flags = modal ? (dialog->flags | eDialog::kModal) : (dialog->flags & ~eDialog::kModal);
    // Setting the flag alone does not tell the desktop; this call does, and with it come the
    // saving and restoring of focus and the end of a key repeat.
    dialog->OnModalChanged();
  }
  static void Press(int32_t key, uint32_t modifiers = 0) {
    GUI::SendInputToDesktop(Key(key, eMessage::kPress, modifiers));
    // The release ends the press, so no key stays held to start repeating in a later step.
    GUI::SendInputToDesktop(Key(key, eMessage::kRelease, modifiers));
  }

  TestSupport::eFakeClock clock_;
  GUI::eDesktop* desktop_ = nullptr;
};

TEST_F(DesktopRouting, KeysFollowTheFocusChainAndStopAtTheModalRoot) {
  eProbe* outside = Probe(desktop_, "outside", Rect(0, 0, 100, 100));
  outside->BindKey(30, 1001, nullptr);                             // A, outside the modal dialog
  outside->BindKey(31 | Device::Input::kAnyShift, 1002, nullptr);  // S, shift or not
  eProbe* modal = Probe(desktop_, "modal", Rect(100, 0, 200, 100));
  eProbe* field = Focusable(modal, "field", Rect(0, 0, 50, 20));
  modal->BindKey(32, 1003, nullptr);  // D, on the modal root itself
  MakeModal(modal, true);
  GUI::SetKeyboardFocus(field);
  ASSERT_EQ(GUI::GetKeyboardFocus(), field);
  Heard().clear();

  const struct {
    int32_t key;
    uint32_t modifiers;
    std::vector<std::string> heard;
  } cases[] = {
      {30, 0, {}},                             // bound outside: never reached
      {31, kShift, {}},                        // likewise
      {32, 0, {"modal:notify 1003 code 32"}},  // the subtree search starts at the root
  };
  for (const auto& c : cases) {
    Heard().clear();
    Press(c.key, c.modifiers);
    EXPECT_EQ(Heard(), c.heard) << c.key;
  }
  MakeModal(modal, false);
  Heard().clear();
  // The same key and modifier were silent in the table above, so it was the modal root that kept
  // them from outside, not the binding.
  Press(31, kShift);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"outside:notify 1002 code 31"})) << "without the modal root";
}

// The dialogs are made in the order c, a, b so that creation order cannot pass for Tab order. By
// rows, a (50,10) and b (70,10) come before c (10,50). The hidden one at (0,0) would come first if
// it were not skipped. The fourth step wraps from c to a, the fifth goes back from a to c, and Tab
// with Ctrl or Alt leaves the focus on b.
TEST_F(DesktopRouting, TabMovesByRowsThenColumnsAndWraps) {
  eProbe* c = Focusable(desktop_, "c", Rect(10, 50, 20, 60));
  eProbe* a = Focusable(desktop_, "a", Rect(50, 10, 60, 20));
  eProbe* b = Focusable(desktop_, "b", Rect(70, 10, 80, 20));
  eProbe* hidden = Focusable(desktop_, "hidden", Rect(0, 0, 5, 5));
  hidden->SetVisible(false);
  const struct {
    uint32_t modifiers;
    eDialog* focus;
  } steps[] = {{0, a}, {0, b}, {0, c}, {0, a}, {kShift, c}, {kShift, b}, {kCtrl, b}, {kAlt, b}};
  for (const auto& step : steps) {
    Press(15, step.modifiers);
    EXPECT_EQ(GUI::GetKeyboardFocus(), step.focus) << step.modifiers;
  }
}

TEST_F(DesktopRouting, AHeldKeyRepeatsAfter500MsThenEvery20UntilAModalChange) {
  eProbe* field = Focusable(desktop_, "field", Rect(0, 0, 50, 20));
  field->flags2 |= eDialog::kTakesRepeats;
  field->BindKey(30, 7, nullptr);
  GUI::SetKeyboardFocus(field);
  Heard().clear();
  // Only the press is sent: without a release the key counts as held, and the repeats run from
  // this moment.
  GUI::SendInputToDesktop(Key(30, eMessage::kPress));
  ASSERT_EQ(Heard(), (std::vector<std::string>{"field:notify 7 code 30"}));
  Heard().clear();
  RunMs(490);
  EXPECT_TRUE(Heard().empty());
  RunMs(10);
  EXPECT_EQ(Heard().size(), 1u) << "the first repeat at 500 ms";
  RunMs(60);
  // Heard is not cleared after the first repeat, so the count is 1 + 60 / 20 = 4.
  EXPECT_EQ(Heard().size(), 4u) << "then one every 20 ms";
  eProbe* box = Probe(desktop_, "box", Rect(0, 0, 10, 10));
  MakeModal(box, true);
  Heard().clear();
  // A repeat still running would have been heard five times in these 100 ms.
  RunMs(100);
  EXPECT_TRUE(Heard().empty()) << "event 105 stopped it";
}

// The position in mouse_ picks the event, while the message carries the same deltas of -7 and -3
// in each case. An edge passes on only the delta across it, so at (0,200) the y delta arrives as
// 0, and the corner at (639,479) passes both. Event 110 carries no deltas.
TEST_F(DesktopRouting, TheScreenEdgesSendEvent109AndTheInsideEvent110) {
  struct eEdgeProbe : eEventable {
    void HandleEvent(eEvent& event) override {
      heard.push_back(std::to_string(event.id) + " " + std::to_string(event.data) + " " + std::to_string(event.extra1));
    }
    std::vector<std::string> heard;
  } probe;
  probe.Subscribe(109);
  probe.Subscribe(110);
  const struct {
    int x, y;
    std::vector<std::string> heard;
  } cases[] = {
      {0, 200, {"109 -7 0"}},     // the left edge: the x delta alone
      {639, 479, {"109 -7 -3"}},  // a corner: both
      {3, 200, {}},               // between the bands: neither
      {5, 5, {"110 0 0"}},        // inside
  };
  for (const auto& c : cases) {
    probe.heard.clear();
    mouse_ = {c.x, c.y};
    GUI::SendInputToDesktop(Mouse(eMessage::kMotion, 0, -7, -3));
    EXPECT_EQ(probe.heard, c.heard) << c.x << "," << c.y;
  }
}

// The mouse lies over cell, which like row lacks the wheel flag, so the search climbs from cell
// through row to list. The wheel's amount travels in dx and arrives with its sign.
TEST_F(DesktopRouting, TheWheelGoesToTheNearestWheelReceiverAboveTheHover) {
  eProbe* list = Probe(desktop_, "list", Rect(0, 0, 100, 100));
  list->flags2 |= eDialog::kWheelReceiver;
  eProbe* row = Probe(list, "row", Rect(0, 0, 100, 20));
  Probe(row, "cell", Rect(0, 0, 10, 20));
  MoveTo(5, 5);
  Heard().clear();
  eMessage wheel;
  wheel.kind = eMessage::kWheel;
  wheel.dx = -2;
  GUI::SendInputToDesktop(wheel);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"list:wheel -2"}));
}

// Each modal dialog saves the focus it displaces: lower saves start, upper saves lower_field. When
// lower closes first, upper takes over start as its saved focus, since lower_field belongs to a
// dialog no longer modal. Closing upper therefore gives the focus to start.
TEST_F(DesktopRouting, ClosingTheLowerModalDialogRestoresNothingThenTheUpperRestoresItsFocus) {
  eProbe* start = Focusable(desktop_, "start", Rect(0, 0, 10, 10));
  GUI::SetKeyboardFocus(start);
  eProbe* lower = Probe(desktop_, "lower", Rect(0, 0, 100, 100));
  MakeModal(lower, true);
  EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
  eProbe* lowerField = Focusable(lower, "lower_field", Rect(0, 0, 10, 10));
  GUI::SetKeyboardFocus(lowerField);
  eProbe* upper = Probe(desktop_, "upper", Rect(0, 0, 100, 100));
  MakeModal(upper, true);
  eProbe* upperField = Focusable(upper, "upper_field", Rect(0, 0, 10, 10));
  GUI::SetKeyboardFocus(upperField);
  // A focus outside the top modal dialog is refused and the present one kept, so start can only
  // come back through the closing dialogs below.
  GUI::SetKeyboardFocus(start);
  EXPECT_EQ(GUI::GetKeyboardFocus(), upperField) << "outside the modal root: unchanged";

  MakeModal(lower, false);
  EXPECT_EQ(GUI::GetKeyboardFocus(), upperField) << "closing the lower one restores nothing";
  MakeModal(upper, false);
  EXPECT_EQ(GUI::GetKeyboardFocus(), start) << "the upper one gives back what the lower one saved";
}

TEST_F(DesktopRouting, GraveTogglesTheConsoleAndAltXAsksToQuit) {
  auto* console = dynamic_cast<GUI::eConsole*>(desktop_->FindByPath("console"));
  ASSERT_NE(console, nullptr) << "the desktop makes its console by the registered class";
  EXPECT_FALSE(console->flags & eDialog::kEnabled) << "it starts closed";
  Press(41);
  EXPECT_TRUE(console->flags & eDialog::kEnabled);
  EXPECT_EQ(GUI::GetConsole(), console);
  Press(41);
  EXPECT_FALSE(console->flags & eDialog::kEnabled);

  struct eQuitProbe : eEventable {
    // The ids are kept in order of arrival, because the test checks that event 2 comes before
    // event 1.
    void HandleEvent(eEvent& event) override { heard.push_back(event.id); }
    std::vector<int> heard;
  } probe;
  probe.Subscribe(2);
  probe.Subscribe(1);
  Press(45);
  EXPECT_TRUE(probe.heard.empty()) << "X alone is a plain key";
  Press(45, kAlt);
  EXPECT_EQ(probe.heard, (std::vector<int>{2, 1})) << "the quit request, then the console's q";
}

TEST_F(DesktopRouting, AConsoleDestroyedIsForgottenAndTheNextChildStillArrives) {
  eDialog* console = desktop_->FindByPath("console");
  ASSERT_NE(console, nullptr);
  // The desktop keeps its own pointer to the console besides the child list, and destroying the
  // console must reset both.
  ASSERT_EQ(desktop_->GetConsoleWindow(), console);
  console->Destroy();
  EXPECT_EQ(desktop_->GetConsoleWindow(), nullptr);
  // Adding a child brings the kept dialogs to the front: the destroyed console
  // must not be touched (the sanitizer build reads freed memory otherwise).
  eProbe* later = Probe(desktop_, "later", Rect(0, 0, 10, 10));
  EXPECT_EQ(later->GetParent(), desktop_);
  EXPECT_NE(desktop_->GetHintWindow(), nullptr);
}

TEST_F(DesktopRouting, TheCaptureDialogGetsTheReleaseOverNothing) {
  eProbe* knob = Probe(desktop_, "knob", Rect(10, 10, 20, 20));
  knob->flags2 |= eDialog::kDragStart;
  MoveTo(15, 15);
  GUI::SendInputToDesktop(Mouse(eMessage::kPress, 0x100));
  EXPECT_EQ(GUI::GetMouseCapture(), knob);
  MoveTo(18, 18);  // 3 pixels: still a candidate
  EXPECT_EQ(GUI::GetMouseCapture(), knob);
  // The position is set without a motion message. MoveTo would be seen as a drag well past 3
  // pixels, and the capture would end before the release could be sent.
  mouse_ = {300, 300};
  GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x100));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"knob:left press", "knob:left release"}));
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);

  Heard().clear();
  MoveTo(15, 15);
  GUI::SendInputToDesktop(Mouse(eMessage::kPress, 0x100));
  MoveTo(19, 15);  // 4 pixels: a drag
  // The drag reports the button mask, 0x100 printed as 256, and the point of the press, not the
  // point where the threshold was reached. Starting the drag also gives up the capture, with no
  // release sent to knob.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"knob:left press", "knob:drag 256 from 15,15"}));
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
}

// Each pass presses on knob to give it the capture, then hides or disables either knob or its
// panel. The capture must end at once in the four cases, since a holder that kept it would also
// take the clicks meant for other.
TEST_F(DesktopRouting, ACaptureHolderHiddenOrDisabledItselfOrThroughAParentLetsGoOfTheMouse) {
  const struct {
    bool parent;  // the holder's parent is hidden or disabled, not the holder
    bool hide;    // hidden rather than disabled
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.parent ? "parent " : "holder ") + (c.hide ? "hidden" : "disabled"));
    eProbe* panel = Probe(desktop_, "panel", Rect(0, 0, 100, 100));
    eProbe* knob = Probe(panel, "knob", Rect(10, 10, 20, 20));
    eProbe* other = Probe(desktop_, "other", Rect(200, 200, 300, 300));
    knob->flags2 |= eDialog::kDragStart;
    MoveTo(15, 15);
    GUI::SendInputToDesktop(Mouse(eMessage::kPress, 0x100));
    ASSERT_EQ(GUI::GetMouseCapture(), knob);
    eDialog* subject = c.parent ? static_cast<eDialog*>(panel) : knob;
    if (c.hide) {
      subject->SetVisible(false);
    } else {
      subject->SetEnabled(false);
    }
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    Heard().clear();
    Click(250, 250);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"other:left press", "other:left release"}))
        << "later clicks reach what is under the mouse";

    // Shown and enabled again, the old press is no drag candidate.
    subject->SetVisible(true);
    subject->SetEnabled(true);
    MoveTo(15, 15);
    Heard().clear();
    // The same 4 pixels start a drag in the test above, so silence here means that the lost
    // capture also dropped the press point.
    MoveTo(19, 19);  // 4 pixels from the old press, still on the knob
    EXPECT_TRUE(Heard().empty());
    // The next pass makes dialogs of the same names in the same places, so the old ones must not
    // be left under the mouse.
    panel->Destroy();
    other->Destroy();
  }
}

TEST_F(DesktopRouting, ADisabledDialogSwallowsClicksWithoutItsHandlers) {
  eProbe* dialog = Probe(desktop_, "dialog", Rect(0, 0, 50, 50));
  dialog->SetEnabled(false);
  eMessage press = Mouse(eMessage::kPress, 0x100);
  // OnInput answers true, so the press counts as taken and goes no further, though no handler
  // hears it. The click after it checks the same through the desktop's routing.
  EXPECT_TRUE(dialog->OnInput(press));
  Click(10, 10);
  EXPECT_TRUE(Heard().empty());
}

}  // namespace

}  // namespace DesktopRoutingTests
