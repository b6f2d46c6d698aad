// Movers, resizers and splitters dragged through the desktop's routing on a
// 640 x 480 screen, and snapping between windows that carry the snap bit.
#include <gtest/gtest.h>

#include "gui/tests/widget_test_support.h"
#include "gui/widgets/dialog_handlers.h"

namespace DialogHandlerTests {

namespace {

using namespace GuiTests;

// Hangs a mover, resizer or splitter on a plain probe window, drags it with the mouse helpers and
// compares the window, the tracked value and the mouse capture at each stage. A mover changes its
// window while the mouse moves, whereas a resizer and a splitter hold a tracked value and apply it
// at the release. Snapping is checked first by direct calls with proposed rectangles, then through
// real drags. Window() makes the target and Attach() puts the handler on it, and the mouse must be
// over the handler before the button goes down.
class DialogHandlerTest : public eWidgetTest {
 protected:
  // The splitter and cursor images are put in place before a test creates a handler: one pixel by
  // four for the vertical bar, four by one for the horizontal.
  void SetUp() override {
    eWidgetTest::SetUp();
    auto pixel = [](int, int, int) { return 0xFF808080u; };
    PutStrip("/interface/test/splitter/", "splitter_vertical", 1, 1, 4, pixel);
    PutStrip("/interface/test/splitter/", "splitter_horizontal", 1, 4, 1, pixel);
    PutStrip("/interface/cursor/", "resizer", 1, 8, 8, pixel);
    PutStrip("/interface/cursor/", "splitter", 1, 8, 8, pixel);
  }
  // The handler gets its parent before Create(), then its size and place. The rectangle is in the
  // parent's coordinates: 0, 0, 200, 20 on a window at 100, 100 covers 100 to 300 across the
  // desktop. The caller does not delete the result.
  template <class H, class... Args>
  H* Attach(eDialog* parent, const Rect& rect, Args... args) {
    H* handler = new H(args...);
    handler->SetParent(parent);
    handler->Create();
    handler->Resize(rect.right - rect.left, rect.bottom - rect.top);
    handler->SetLocation({rect.left, rect.top});
    return handler;
  }
  // Only windows asked for with snap carry the bit, so the others neither attract nor jump unless
  // a test sets it.
  eProbe* Window(const Rect& rect, bool snap = false) {
    eProbe* window = Probe(desktop_, "window", rect);
    if (snap) window->flags2 |= eDialog::kSnap;
    return window;
  }
};

TEST_F(DialogHandlerTest, AMoverKeepsFifteenPixelsInsideTheRightAndBottomEdgesButFollowsPastTheLeftAndTop) {
  eProbe* window = Window(Rect(100, 100, 300, 200));
  auto* mover = Attach<GUI::eDialogMover>(window, Rect(0, 0, 200, 20));
  mover->MapNotify(window, -1, -1);
  MoveTo(110, 105);
  // Cleared after the mouse is in place and before the press, so that the first line logged
  // belongs to the drag.
  Heard().clear();
  LeftDown();
  EXPECT_EQ(GUI::GetMouseCapture(), mover);
  // The grab point is 10, 5 into the window, so its place is the mouse position less that: 160,
  // 125 gives 150, 120. The third row gives exactly -1010, -905 although the second was held at
  // 625, 465, because steps are measured from the grab and not from the last place.
  const struct {
    int x, y;
    tPoint2<int> at;
  } moves[] = {
      {160, 125, {150, 120}},
      {2000, 2000, {640 - 15, 480 - 15}},
      {-1000, -900, {-1010, -905}},
  };
  for (const auto& move : moves) {
    MoveTo(move.x, move.y);
    EXPECT_EQ(window->GetLocation(), move.at) << move.x << "," << move.y;
  }
  LeftUp();
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
  // The drag opens with code 3 and closes with code 5; what is sent between them is left
  // unchecked.
  EXPECT_EQ(Heard().front(), "window:notify -1 code 3");
  EXPECT_EQ(Heard().back(), "window:notify -1 code 5");
}

TEST_F(DialogHandlerTest, AMoverMovesTheTargetItWasGivenAndItsParentOnceThatTargetIsGone) {
  eProbe* strip = Window(Rect(0, 0, 200, 20));
  eProbe* page = Window(Rect(100, 100, 300, 300));
  auto* mover = Attach<GUI::eDialogMover>(strip, Rect(0, 0, 200, 20));
  mover->SetTarget(page);
  MoveTo(10, 10);
  LeftDown();
  MoveTo(30, 40);
  EXPECT_EQ(page->GetLocation(), tPoint2<int>(120, 130));
  EXPECT_EQ(strip->GetLocation(), tPoint2<int>(0, 0));
  // The target goes in the middle of the drag. The parent then takes over with the page's starting
  // place: the mouse has gone 30, 40 from the press, so 100, 100 becomes 130, 140, though the
  // strip itself stood at 0, 0.
  page->Destroy();
  MoveTo(40, 50);  // the parent now, from where its drag began
  EXPECT_EQ(strip->GetLocation(), tPoint2<int>(130, 140));
  LeftUp();
}

TEST_F(DialogHandlerTest, AMoverWhoseWindowIsDisabledMidDragStopsTrackingAndLetsGoOfTheMouse) {
  eProbe* window = Window(Rect(100, 100, 300, 200));
  auto* mover = Attach<GUI::eDialogMover>(window, Rect(0, 0, 200, 20));
  MoveTo(110, 105);
  LeftDown();
  MoveTo(120, 115);
  ASSERT_EQ(window->GetLocation(), tPoint2<int>(110, 110));
  // The window is disabled, not the mover, so the handler has to notice a change in its parent.
  window->SetEnabled(false);
  EXPECT_FALSE(mover->IsTracking());
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
  LeftUp();
  window->SetEnabled(true);
  // The window is at 110, 110, so the mover covers 110 to 310 by 110 to 130 and this point lies on
  // it. If tracking had survived, the next step would pull the window along.
  MoveTo(125, 120);  // over the mover, no button held
  MoveTo(200, 150);
  EXPECT_EQ(window->GetLocation(), tPoint2<int>(110, 110)) << "the window stays where the drag ended";
}

TEST_F(DialogHandlerTest, AResizerClampsToItsLimitsAndResizesItsTargetOnlyOnRelease) {
  eProbe* window = Window(Rect(50, 50, 350, 250));
  auto* grip = Attach<GUI::eDialogResizer>(window, Rect(0, 0, 15, 15));
  grip->PlaceInCorner();
  EXPECT_EQ(grip->GetLocation(), tPoint2<int>(285, 185));
  EXPECT_EQ(grip->GetSize(), tPoint2<int>(15, 15));
  // Sizes start from 300 x 200, so a drag of 20, -30 gives 320 x 170; the other rows run into the
  // minimum or maximum.
  const struct {
    tPoint2<int> minimum, maximum;
    tPoint2<int> drag;  // the mouse moved by this much
    tPoint2<int> size;
  } cases[] = {
      {{50, 50}, {2048, 2048}, {-1000, -1000}, {50, 50}},
      {{50, 50}, {2048, 2048}, {5000, 5000}, {2048, 2048}},
      {{50, 50}, {2048, 2048}, {20, -30}, {320, 170}},
      // A 300 x 200 box made resizable.
      {{300, 200}, {700, 600}, {-10, -10}, {300, 200}},
      {{300, 200}, {700, 600}, {1000, 1000}, {700, 600}},
  };
  for (const auto& c : cases) {
    // The last release changed the window, so its size is restored first and the grip placed after
    // it, since the corner depends on the size.
    window->Resize(300, 200);
    grip->PlaceInCorner();
    grip->SetMinSize(c.minimum.x, c.minimum.y);
    grip->SetMaxSize(c.maximum.x, c.maximum.y);
    // This is 290, 190 inside the window, within the grip that starts at 285, 185.
    MoveTo(50 + 290, 50 + 190);
    LeftDown();
    MoveTo(340 + c.drag.x, 240 + c.drag.y);
    EXPECT_EQ(grip->GetTrackedSize(), c.size);
    EXPECT_EQ(window->GetSize(), tPoint2<int>(300, 200)) << "not resized during the drag";
    LeftUp();
    EXPECT_EQ(window->GetSize(), c.size);
    // Zero means that no drag is going on.
    EXPECT_EQ(grip->GetTrackedSize(), tPoint2<int>(0, 0));
    EXPECT_EQ(grip->GetLocation(), tPoint2<int>(c.size.x - 15, c.size.y - 15)) << "back in the corner";
    EXPECT_EQ(window->GetChildren().back(), grip);
  }
  // Narrowing the limits mid-drag clamps what is being dragged.
  window->Resize(300, 200);
  grip->PlaceInCorner();
  MoveTo(340, 240);
  LeftDown();
  MoveTo(540, 440);
  EXPECT_EQ(grip->GetTrackedSize(), tPoint2<int>(500, 400));
  // The new maximum takes effect at once, without another mouse move: 500 x 400 drops to 400 x
  // 300, and the release applies that.
  grip->SetMaxSize(400, 300);
  EXPECT_EQ(grip->GetTrackedSize(), tPoint2<int>(400, 300));
  LeftUp();
  EXPECT_EQ(window->GetSize(), tPoint2<int>(400, 300));
}

TEST_F(DialogHandlerTest, SnappingJumpsUnderTenPixelsAndIgnoresHiddenWindows) {
  Window(Rect(300, 100, 400, 200), true);
  eProbe* moving = Window(Rect(0, 0, 100, 100), true);
  // Fills the screen but carries no snap bit. Only this parent is hidden, not the child, so
  // snapping has to take the windows above a candidate into account.
  eProbe* hiddenParent = Window(Rect(0, 0, 640, 480));
  eProbe* hiddenChild = Probe(hiddenParent, "child", Rect(200, 300, 260, 360));
  hiddenChild->flags2 |= eDialog::kSnap;
  hiddenParent->SetVisible(false);
  eProbe* hidden = Window(Rect(500, 300, 560, 360), true);
  hidden->SetVisible(false);
  const struct {
    Rect proposed;
    tPoint2<int> location;
  } moves[] = {
      {Rect(409, 120, 509, 220), {400, 120}},  // 9 from the right edge: touches it
      {Rect(410, 120, 510, 220), {410, 120}},  // 10: stays
      {Rect(191, 120, 291, 220), {200, 120}},  // its right edge 9 from the left edge
      {Rect(5, 240, 105, 340), {0, 240}},      // the screen's left edge
      {Rect(300, 203, 400, 303), {300, 200}},  // both axes
      {Rect(266, 300, 366, 400), {266, 300}},  // the hidden child's right edge is 6 away
      {Rect(395, 300, 495, 400), {395, 300}},  // the hidden window's left edge is 5 away
  };
  for (const auto& move : moves) {
    EXPECT_EQ(GUI::SnapLocation(move.proposed, moving), move.location) << move.proposed.left;
  }
  // Resizing moves only the right and bottom edges: a left edge 5 from the
  // screen's stays, a right edge 4 from the fixed window's left edge grows.
  EXPECT_EQ(GUI::SnapSize(Rect(5, 120, 296, 220), moving), tPoint2<int>(295, 100));
  // The right edge gains 4 and the bottom 3, from 97 to 100, so 91 x 47 becomes 95 x 50.
  EXPECT_EQ(GUI::SnapSize(Rect(205, 50, 296, 97), moving), tPoint2<int>(95, 50)) << "to the fixed corner";
}

TEST_F(DialogHandlerTest, ASnappingWindowDraggedNearAnotherJumpsWhileMovingAndGrowsToItWhileResizing) {
  Window(Rect(300, 100, 400, 200), true);
  eProbe* moving = Window(Rect(0, 120, 100, 220), true);
  auto* mover = Attach<GUI::eDialogMover>(moving, Rect(0, 0, 100, 20));
  auto* grip = Attach<GUI::eDialogResizer>(moving, Rect(0, 0, 15, 15));
  grip->PlaceInCorner();
  MoveTo(10, 125);
  LeftDown();
  // The left edge would be at 193 and the right at 293; being 7 from 300, the window jumps to 200.
  // Its top and bottom are 20 from the other's, too far to pull.
  MoveTo(10 + 193, 125);  // right edge 7 short of the other's left edge
  EXPECT_EQ(moving->GetLocation(), tPoint2<int>(200, 120));
  LeftUp();
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
  (void)mover;
  // Moved back so that there is room to grow: the right edge is now at 200, and 92, 92 inside the
  // window lies on the grip.
  moving->SetLocation({100, 120});
  MoveTo(100 + 92, 120 + 92);
  LeftDown();
  // The bare drag would give 195 wide; the edge at 295 is 5 short of 300 and is taken there.
  MoveTo(100 + 92 + 95, 120 + 92);  // right edge at 295
  EXPECT_EQ(grip->GetTrackedSize(), tPoint2<int>(200, 100));
  LeftUp();
  EXPECT_EQ(moving->GetSize(), tPoint2<int>(200, 100));
}

TEST_F(DialogHandlerTest, ASplitterStaysInsideItsMarginsAndAModalDialogMidDragKeepsItsPosition) {
  eProbe* panes = Window(Rect(20, 20, 320, 220));
  auto* bar = Attach<GUI::eDialogSplitter>(panes, Rect(0, 0, 5, 200), 1);
  bar->MapNotify(panes, 5, 55);
  // With panes 300 wide the position stays between 45 and 300 - 50 = 250.
  bar->nearMargin = 45;
  bar->farMargin = 50;
  bar->SetPosition(100);
  // The position is the middle of the bar: 100 less half of its 5 pixels, rounded down, is 98.
  EXPECT_EQ(bar->GetLocation(), tPoint2<int>(98, 0));
  // Each drag starts at 100, so 149 is the last step inside the margin, 150 meets it and 400 is
  // held at 250. To the left, -200 would give -100 and is held at 45.
  const struct {
    int dx;
    int32_t tracked;
  } drags[] = {{-30, 70}, {-200, 45}, {149, 249}, {150, 250}, {400, 250}};
  for (const auto& drag : drags) {
    MoveTo(20 + 100, 100);
    LeftDown();
    MoveTo(20 + 100 + drag.dx, 100);
    EXPECT_EQ(bar->GetTrackedPosition(), drag.tracked) << drag.dx;
    EXPECT_EQ(bar->GetLocation().x, 98) << "the bar stays during the drag";
    // The owner reacting to the release reads the new position.
    int32_t heard = -1;
    // Read inside the notification, so the new position has to be stored before the owner is told.
    panes->onNotify = [&](eDialog::eNotifyInfo&) { heard = bar->GetPosition(); };
    LeftUp();
    EXPECT_EQ(heard, drag.tracked);
    EXPECT_EQ(bar->GetLocation().x, drag.tracked - 2);
    // Puts the bar back where the next drag presses the button.
    bar->SetPosition(100);
  }
  MoveTo(120, 100);
  LeftDown();
  MoveTo(60, 100);
  eEvent modal;
  modal.id = GUI::kEventModalChanged;
  // A change of modal dialog drops the drag without applying it, so both the position and the
  // tracked position read 100 again.
  eEvent::Send(modal);
  EXPECT_FALSE(bar->IsTracking());
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
  EXPECT_EQ(bar->GetPosition(), 100);
  EXPECT_EQ(bar->GetTrackedPosition(), 100);
}

TEST_F(DialogHandlerTest, SettingTheSameSplitPositionTwiceMovesTheBarOnce) {
  class eCountedSplitter : public GUI::eDialogSplitter {
   public:
    eCountedSplitter() : GUI::eDialogSplitter(0) {}
    // Counts the call, then passes it on so that the bar still behaves as a normal splitter.
    void OnMove() override {
      ++moves;
      GUI::eDialogSplitter::OnMove();
    }
    int moves = 0;
  };
  eProbe* panes = Window(Rect(0, 0, 300, 300));
  auto* bar = Attach<eCountedSplitter>(panes, Rect(0, 0, 300, 5));
  EXPECT_EQ(bar->GetSize(), tPoint2<int>(300, 5));
  // Attach() places the bar, which may already have counted.
  bar->moves = 0;
  bar->SetPosition(120);
  bar->SetPosition(120);
  EXPECT_EQ(bar->moves, 1);
  // A splitter made with 0 moves down the window, so 120 less 2 lands in y.
  EXPECT_EQ(bar->GetLocation(), tPoint2<int>(0, 118));
}

}  // namespace

}  // namespace DialogHandlerTests
