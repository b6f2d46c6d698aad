// Dialog boxes on a 640 x 480 desktop: their children and layout, the
// standard buttons and their keys, the commands that end a box, the title
// bar's move and active look, the status bar, the grip of a resizable box,
// and the place and size a box with a state key saves and comes back to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "gui/coordinates.h"
#include "gui/dialog_states.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/static_text.h"
#include "testsupport/io/text_data.h"

namespace DialogBoxTests {

namespace {

using namespace GuiTests;

// Builds dialog boxes on the fixture's desktop, acts on them with mouse, keys or direct commands,
// and reads the outcome from their geometry, from the saved states or from the codes an owner
// probe was sent. Notifications land in the shared Heard() log; Codes() turns it into numbers and
// empties it, so each check covers just what happened since the last one. Ending a box hides it at
// once but deletes it at the next GUI::FlushEvents(), so tests that look at its end hold a
// SoftLink. The state store outlives a single box and is cleared around each test.
constexpr int32_t kEnter = 28;
constexpr int32_t kEscape = 1;

// The owner probe sits in the bottom left 10 x 10 pixels, clear of a centred 300 x 200 box, which
// covers 170 to 470 across and 140 to 340 down.
class DialogBoxTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    auto grey = [](int, int, int) { return 0xFF808080u; };
    PutStrip("/interface/cursor/", "resizer", 1, 8, 8, grey);
    // The store is reached through static calls, so a "find" entry left by another test would move
    // and resize the next box given that key.
    GUI::DialogState::ClearStates();
    LoadButtonCaptions();
    owner_ = Probe(desktop_, "owner", Rect(0, 470, 10, 480));
  }
  void TearDown() override {
    GUI::DialogState::ClearStates();
    eWidgetTest::TearDown();
  }
  // A 300 x 200 box with a frame, titled, with OK and Cancel, every code it
  // raises reaching the owner as command 70.
  eDialogBox* Box(uint32_t buttons = eDialogBox::kButtonOk | eDialogBox::kButtonCancel) {
    // Nothing here deletes the box. It becomes a child of the desktop and goes away through
    // EndDialog() and a flush, or through Destroy().
    auto* box = new eDialogBox(true);
    box->Create();
    box->SetTitle("Find");
    box->SetSize(300, 200);
    box->AddButtons(buttons);
    // The -1 matches whatever code the box raises, and the code itself still arrives next to the
    // 70, which is what Codes() picks out.
    box->MapNotify(owner_, -1, 70);
    // Drops what building the box logged. It also drops codes of an earlier box that were not read
    // yet, so call Codes() before asking for another box.
    Heard().clear();
    return box;
  }
  // The codes the owner heard, in order; forgets them.
  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const std::string& line : Heard()) {
      // The prefix is 21 characters long, so "owner:notify 70 code 3" leaves "3" to convert.
      // Searching backwards from position 0 can only match at the start of the line. Lines with
      // another prefix are passed over, then lost with the clear below.
      if (line.rfind("owner:notify 70 code ", 0) == 0) codes.push_back(std::stoi(line.substr(21)));
    }
    Heard().clear();
    return codes;
  }
  // Locations are relative to the parent while the mouse helpers take desktop positions, so a
  // click target has to go through ToScreen() first.
  static Rect ScreenRect(const eDialog* dialog) {
    const tPoint2<int> at = dialog->ToScreen({0, 0});
    return Rect(at.x, at.y, at.x + dialog->GetSize().x, at.y + dialog->GetSize().y);
  }
  void Key(int32_t key) {
    Press(key);
    Release(key);
  }
  // GetState() makes a missing state when its kind is registered, so a pointer that is not null
  // does not prove that anything was saved; the values in it do. The cast gives null if the kind
  // makes some other type.
  static GUI::eDialogBoxState* State(const char* kind, const char* key) {
    return dynamic_cast<GUI::eDialogBoxState*>(GUI::DialogState::GetState(eTag(kind), eTag(key)));
  }

  eProbe* owner_ = nullptr;
};

using Codes_t = std::vector<int>;

TEST_F(DialogBoxTest, ABoxIsAModalSnappingWindowWithShadowBackgroundTitleAndButtonsAtTheBottomRight) {
  eDialogBox* box = Box();
  EXPECT_EQ(box->GetParent(), desktop_);
  EXPECT_TRUE(box->flags & eDialog::kModal);
  EXPECT_EQ(GUI::ModalDialogs().Top(), box);
  EXPECT_TRUE(box->flags2 & eDialog::kSnap);
  EXPECT_TRUE(GUI::IsDialogBox(box));
  EXPECT_FALSE(GUI::IsDialogBox(owner_));
  // That is 170, 140. Later tests rely on the same place for a box that was never saved.
  EXPECT_EQ(box->GetLocation(), tPoint2<int>((640 - 300) / 2, (480 - 200) / 2)) << "the first box sits centred";

  // Checked before the children are fetched by index; the order shadow, background, title bar is
  // part of what is tested.
  ASSERT_GE(box->GetChildCount(), 4);
  auto* shadow = dynamic_cast<eFrameView*>(box->GetChild(0));
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetName(), "shadow");
  EXPECT_EQ(shadow->kind, eFrameView::kShadow);
  EXPECT_EQ(shadow->GetLocation(), tPoint2<int>(1, 1));
  // Starting at 1 and 303 wide, the shadow ends at 304, four pixels past the box's right edge;
  // downwards it ends at 204 against 200.
  EXPECT_EQ(shadow->GetSize(), tPoint2<int>(303, 203)) << "its pieces lie past the box's right and bottom edges";
  // The frame lays its (empty) client out inside its own border.
  const tPoint2<int>& border = shadow->GetBorder();
  EXPECT_EQ(shadow->client->GetSize(), tPoint2<int>(303 - 2 * border.x, 203 - 2 * border.y));
  // The shadow covers pixels outside the box, so both the frame and its client must let the mouse
  // through to whatever lies there.
  EXPECT_FALSE(shadow->flags2 & eDialog::kHitTestable);
  EXPECT_FALSE(shadow->client->flags2 & eDialog::kHitTestable);
  eDialog* background = box->GetChild(1);
  EXPECT_EQ(background->GetName(), "background");
  EXPECT_EQ(background->GetSize(), tPoint2<int>(300, 200));
  EXPECT_TRUE(background->flags & eDialog::kFill);
  EXPECT_TRUE(background->flags & eDialog::kFrame);

  eTitleBar* title = box->GetTitleBar();
  EXPECT_EQ(box->GetChild(2), title);
  EXPECT_EQ(box->GetTitle(), "Find");
  EXPECT_EQ(title->caption->GetCaption(), "Find");
  EXPECT_EQ(title->GetLocation(), tPoint2<int>(1, 1));
  EXPECT_EQ(title->GetSize().x, 298);
  // The close button (10 x 10) two pixels in from the right edge; the
  // caption from the offset (3) up to the offset before the button.
  EXPECT_EQ(title->GetSize().y, std::max(title->caption->GetPreferredSize().y, 10 + 2 * 3));
  EXPECT_EQ(title->closeButton->GetSize(), tPoint2<int>(10, 10));
  EXPECT_EQ(title->closeButton->GetLocation().x, 298 - 10 - 2);
  EXPECT_EQ(title->caption->GetLocation().x, 3);
  // The width is 280: the caption runs from 3 to 283 and the button starts at 286, leaving the
  // same 3 pixels on both sides of the text.
  EXPECT_EQ(title->caption->GetSize().x, 298 - 10 - 2 - 2 * 3);
  const Rect client = box->GetClientRect();
  // Five pixels are kept free on each side, measured at the top from the lower edge of the title
  // bar and elsewhere from the box's own edges.
  EXPECT_EQ(client, Rect(5, 1 + title->GetSize().y + 5, 295, 195));

  eDialog* ok = box->FindByPath("ok");
  eDialog* cancel = box->FindByPath("cancel");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(ok->GetCaption(), "OK");
  EXPECT_EQ(cancel->GetCaption(), "Cancel");
  EXPECT_EQ(cancel->GetLocation().x + cancel->GetSize().x, 290);
  EXPECT_EQ(cancel->GetLocation().y + cancel->GetSize().y, 190);
  EXPECT_EQ(ok->GetLocation().x + ok->GetSize().x, cancel->GetLocation().x - 10) << "OK left of Cancel";
  EXPECT_EQ(ok->GetLocation().y, cancel->GetLocation().y);
  EXPECT_TRUE(ok->flags2 & eDialog::kFocusable);

  // Yes and No: right-aligned at the middle + 30, 20 above the bottom.
  eDialogBox* question = Box(eDialogBox::kButtonYes | eDialogBox::kButtonNo);
  eDialog* yes = question->FindByPath("yes");
  eDialog* no = question->FindByPath("no");
  ASSERT_NE(yes, nullptr);
  ASSERT_NE(no, nullptr);
  EXPECT_EQ(no->GetLocation().x + no->GetSize().x, 150 + 30);
  EXPECT_EQ(no->GetLocation().y + no->GetSize().y, 180);
  EXPECT_EQ(yes->GetLocation().x + yes->GetSize().x, no->GetLocation().x - 10);
}

TEST_F(DialogBoxTest, CommandsEndTheBoxWithTheirCodeWhileOkWaitsForAShownEnabledOkButton) {
  eDialogBox* box = Box();
  // Reads null once the dialog is deleted, so its end can be checked without touching the dead
  // pointer.
  const SoftLink<eDialog> alive(box);
  eDialog* ok = box->FindByPath("ok");
  // Disabled and hidden are tried one at a time, the other condition being restored in between, so
  // that each is shown to block the command by itself.
  ok->SetEnabled(false);
  box->SendNotify(eDialogBox::kOk, nullptr);
  ok->SetEnabled(true);
  ok->SetVisible(false);
  box->SendNotify(eDialogBox::kOk, nullptr);
  ok->SetVisible(true);
  box->SendNotify(eDialogBox::kResized, nullptr);
  EXPECT_EQ(Codes(), Codes_t{}) << "a hidden or disabled OK, or 8 without a layout, ends nothing";
  ASSERT_TRUE(alive.Get());

  // Enter, bound on the box, ends it with 3: hidden and no longer modal
  // before the owner hears it, deleted at the next flush.
  owner_->onNotify = [&](eDialog::eNotifyInfo&) {
    EXPECT_FALSE(box->flags & eDialog::kVisible);
    EXPECT_FALSE(box->flags & eDialog::kModal);
  };
  Key(kEnter);
  // The handler refers to this box, which the flush deletes; left in place it would run for the
  // boxes opened further down.
  owner_->onNotify = nullptr;
  EXPECT_EQ(Codes(), Codes_t{3});
  GUI::FlushEvents();
  EXPECT_EQ(alive.Get(), nullptr);

  // The close button, Escape and Cancel give 4; a box that is not closable
  // hides its close button and ignores Escape.
  const struct {
    const char* how;
    int code;
  } closes[] = {{"close button", 4}, {"escape", 4}, {"cancel", 4}, {"not closable", -1}};
  for (const auto& close : closes) {
    eDialogBox* next = Box();
    const SoftLink<eDialog> nextAlive(next);
    const std::string how = close.how;
    if (how == "close button") {
      const Rect button = ScreenRect(next->GetTitleBar()->closeButton);
      Click(button.left + 4, button.top + 4);
    } else if (how == "escape") {
      Key(kEscape);
    } else if (how == "cancel") {
      const Rect button = ScreenRect(next->FindByPath("cancel"));
      Click(button.left + 4, button.top + 4);
    } else {
      next->SetClosable(false);
      EXPECT_FALSE(next->GetTitleBar()->closeButton->flags & eDialog::kVisible);
      Key(kEscape);
    }
    GUI::FlushEvents();
    EXPECT_EQ(Codes(), close.code < 0 ? Codes_t{} : Codes_t{close.code}) << how;
    // Compares both ways at once: a box with a code must be gone, and one without must still be
    // there.
    EXPECT_EQ(nextAlive.Get() == nullptr, close.code >= 0) << how;
    // The box that ignored Escape is still open and modal, so it is removed by hand.
    if (eDialog* left = nextAlive.Get()) left->Destroy();
  }
}

TEST_F(DialogBoxTest, TheTitleBarMovesTheBoxAndLooksActiveWhileTheBoxHoldsTheFocus) {
  eDialogBox* box = Box();
  eTitleBar* title = box->GetTitleBar();
  EXPECT_FALSE(title->active);
  box->Activate();
  EXPECT_EQ(GUI::GetKeyboardFocus(), box->FindByPath("ok")) << "the first control in the focus order";
  EXPECT_TRUE(title->active);
  // Compared with the bar's own defaults instead of a fixed colour: parameter 0 is the face in
  // use, default 5 the active one and default 0, checked below, the inactive one.
  EXPECT_EQ(title->GetSkinParameter(0)->value, title->GetDefaultSkinParameter(5)->value) << "the active face";
  EXPECT_EQ(title->caption->GetSkinParameter(2)->text, "c(ffffff)") << "the caption's active text style";

  // A second box above takes the focus and the active look; coming back,
  // the first box's focus returns to where it was.
  eDialogBox* other = Box();
  other->Activate();
  EXPECT_TRUE(other->GetTitleBar()->active);
  EXPECT_FALSE(title->active);
  EXPECT_EQ(title->GetSkinParameter(0)->value, title->GetDefaultSkinParameter(0)->value);
  EXPECT_EQ(title->caption->GetSkinParameter(2)->text, "c(c0c0c0)");
  // The upper box has to end first, so that the one below can be activated again.
  other->EndDialog(eDialogBox::kCancel);
  // Cancel is picked because OK is where a first activation lands; coming back to OK would not
  // show that the old focus was remembered. Clearing the focus next makes Activate() restore it.
  GUI::SetKeyboardFocus(box->FindByPath("cancel"));
  GUI::SetKeyboardFocus(nullptr);
  box->Activate();
  EXPECT_EQ(GUI::GetKeyboardFocus(), box->FindByPath("cancel"));

  // Dragging the title bar moves the box; past the left edge without limit,
  // but no further right than 15 pixels inside the desktop.
  const tPoint2<int> start = box->GetLocation();
  // Taken once, before the drag, so the mouse positions below are all measured from the grab point
  // and not from where the bar has moved to. The point 20, 3 is well away from the close button at
  // the right end.
  const Rect bar = ScreenRect(title);
  MoveTo(bar.left + 20, bar.top + 3);
  LeftDown();
  MoveTo(bar.left + 20 - 700, bar.top + 3 + 10);
  EXPECT_EQ(box->GetLocation(), tPoint2<int>(start.x - 700, start.y + 10));
  // The start plus 900 lies far beyond the desktop, so the left edge stops at 625. The earlier
  // step far to the left does not shift this result.
  MoveTo(bar.left + 20 + 900, bar.top + 3);
  EXPECT_EQ(box->GetLocation().x, 640 - 15);
  LeftUp();
}

TEST_F(DialogBoxTest, AStatusBarSitsAlongTheBottomAndTheButtonsAboveIt) {
  // Built by hand because Box() adds its buttons at once, while here the OK button is to be laid
  // out with the status bar already showing.
  auto* box = new eDialogBox(true);
  box->Create();
  box->SetSize(300, 200);
  box->ShowStatusBar();
  eStatusBar* bar = box->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(box->GetStatusBarHeight(), 14);
  EXPECT_EQ(bar->GetSize(), tPoint2<int>(300, 14));
  EXPECT_EQ(bar->GetLocation(), tPoint2<int>(0, 186));
  // The client area ends at 181, the bar's 14 pixels and the usual margin of 5 being taken off the
  // height.
  EXPECT_EQ(box->GetClientRect().bottom, 200 - 14 - 5);
  bar->SetText("3 found");
  EXPECT_EQ(bar->caption->GetCaption(), "3 found");
  EXPECT_EQ(bar->caption->GetLocation(), tPoint2<int>(2, 2)) << "inset by the frame size";
  EXPECT_EQ(bar->caption->GetSkinParameter(2)->text, "c(a0a0a0)") << "the bar's text style";
  box->AddButtons(eDialogBox::kButtonOk);
  eDialog* ok = box->FindByPath("ok");
  EXPECT_EQ(ok->GetLocation().y + ok->GetSize().y, 200 - 14 - 10);
  // The bar keeps its height of 14, so its top goes from 186 to 220 - 14 = 206 and its width
  // follows the box.
  box->SetSize(320, 220);
  EXPECT_EQ(bar->GetLocation(), tPoint2<int>(0, 206)) << "laid out again with the box";
  EXPECT_EQ(bar->GetSize().x, 320);
}

TEST_F(DialogBoxTest, AResizableBoxGrowsByItsGripWithinFourHundredPixelsAndKeepsItsButtonsInTheCorner) {
  eDialogBox* box = Box();
  // The size at this call becomes the minimum, and 400 more in each direction the maximum, so the
  // box must have its size before it is made resizable.
  box->MakeResizable();
  GUI::eDialogResizer* grip = box->resizer;
  ASSERT_NE(grip, nullptr);
  EXPECT_TRUE(grip->flags & eDialog::kVisible);
  EXPECT_TRUE(grip->flags & eDialog::kEnabled);
  EXPECT_FALSE(box->IsCascading());
  EXPECT_EQ(grip->GetMinSize(), tPoint2<int>(300, 200));
  EXPECT_EQ(grip->GetMaxSize(), tPoint2<int>(700, 600));
  eDialog* cancel = box->FindByPath("cancel");
  const tPoint2<int> at = box->GetLocation();

  // Each drag starts from the size the one before it left. 300 + 520 is cut to 700 and 200 + 480
  // to 600; from there -600 gives 100 x 0, raised to 300 x 200; the last adds 40 and 30 without
  // meeting a limit.
  const struct {
    int dx, dy;
    tPoint2<int> size;
  } drags[] = {{520, 480, {700, 600}}, {-600, -600, {300, 200}}, {40, 30, {340, 230}}};
  for (const auto& drag : drags) {
    // Fetched anew for each drag because the grip moves with the corner. Seven pixels in is the
    // middle of its 15.
    const Rect corner = ScreenRect(grip);
    MoveTo(corner.left + 7, corner.top + 7);
    LeftDown();
    MoveTo(corner.left + 7 + drag.dx, corner.top + 7 + drag.dy);
    EXPECT_NE(box->GetSize(), drag.size) << "nothing changes before the release";
    LeftUp();
    EXPECT_EQ(box->GetSize(), drag.size);
    EXPECT_EQ(box->GetLocation(), at) << "no cascading once resizable";
    EXPECT_EQ(cancel->GetLocation().x + cancel->GetSize().x, drag.size.x - 10) << "the button follows the corner";
    EXPECT_EQ(cancel->GetLocation().y + cancel->GetSize().y, drag.size.y - 10);
    EXPECT_EQ(grip->GetLocation(), tPoint2<int>(drag.size.x - 15, drag.size.y - 15));
    EXPECT_EQ(Codes(), Codes_t{}) << "8 keeps the box open";
  }
}

TEST_F(DialogBoxTest, ABoxWithAStateKeyComesBackToItsPlaceKeptWhereItsTitleBarCanBeGrabbed) {
  // Closing saves the place and size under the box's class and key.
  eDialogBox* box = Box();
  // Setting the key also places the box from its state, as the table below shows, so the location
  // and size under test are set after it. The key has a capital here and is looked up as "find".
  box->SetStateKey(eTag("Find"));
  box->SetLocation({40, 30});
  box->SetSize(320, 220);
  box->EndDialog(eDialogBox::kCancel);
  GUI::eDialogBoxState* saved = State("dialog_box", "find");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->location, tPoint2<int>(40, 30));
  EXPECT_EQ(saved->size, tPoint2<int>(320, 220));
  const std::string written =
      IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::DialogState::Serializer(), writer); });
  EXPECT_NE(written.find("{location 40 30}"), std::string::npos) << written;
  EXPECT_NE(written.find("{size 320 220}"), std::string::npos) << written;

  // Limits are traced with the box's size: 1000, 900 stops at 640 - 15 and 480 - 15, while -2000
  // stops at 15 - 300 = -285, leaving 15 pixels on the desktop. The top never goes above 0, as the
  // title bar is there. A zero size means nothing was saved, so the location next to it is
  // ignored.
  const struct {
    tPoint2<int> location;
    tPoint2<int> size;
    tPoint2<int> expected;
    const char* what;
  } cases[] = {
      {{100, 80}, {320, 220}, {100, 80}, "where it was"},
      {{1000, 900}, {320, 220}, {625, 465}, "pulled back to the desktop - 15"},
      {{-2000, -50}, {300, 200}, {-285, 0}, "its title bar reachable"},
      {{eDialog::kCentre, eDialog::kCentre}, {400, 300}, {120, 90}, "centred"},
      {{100, 80}, {0, 0}, {170, 140}, "never saved: where cascading put it"},
  };
  for (const auto& c : cases) {
    // Written straight into the stored object, which the next SetStateKey() with this key finds.
    saved->location = c.location;
    saved->size = c.size;
    eDialogBox* again = Box();
    again->SetStateKey(eTag("find"));
    EXPECT_EQ(again->GetLocation(), c.expected) << c.what;
    EXPECT_EQ(again->GetSize(), c.size.x == 0 ? tPoint2<int>(300, 200) : c.size) << c.what;
    EXPECT_FALSE(again->IsCascading()) << c.what;
    again->Destroy();
  }
  // The centring pair is not written; the size always is.
  saved->location = {eDialog::kCentre, eDialog::kCentre};
  saved->size = {400, 300};
  const std::string centred =
      IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::DialogState::Serializer(), writer); });
  EXPECT_EQ(centred.find("location"), std::string::npos) << centred;
  EXPECT_NE(centred.find("{size 400 300}"), std::string::npos) << centred;

  // Read back from the settings text.
  GUI::DialogState::ClearStates();
  IoTests::eTextReader reader("{dialog_box {\"find\" {location -7 12} {size 310 210}}}");
  GUI::ReadStateNode(GUI::DialogState::Serializer(), *reader);
  saved = State("dialog_box", "find");
  // Reading keeps -7 as it is; positions are pulled back only when a box is placed.
  EXPECT_EQ(saved->location, tPoint2<int>(-7, 12));
  EXPECT_EQ(saved->size, tPoint2<int>(310, 210));
}

TEST_F(DialogBoxTest, ASettingsTextWithCoordinatesAtTheIntLimitsIsReadIntoTheirRangeAndPlacesTheBox) {
  constexpr int32_t kLimit = GUI::kCoordinateLimit;
  constexpr int32_t kKeepReachable = 15;  // pixels of the box kept on the desktop
  // The placed column follows from the size read. In the first row the left bound is 15 - kLimit,
  // just above the saved -kLimit, and the top stops at 465. In the second the negative width turns
  // that bound into 15 + kLimit, which wins over the right bound of 625, and the top is raised to
  // 0.
  const struct {
    const char* text;
    tPoint2<int> location, size;  // as read
    tPoint2<int> placed;          // the box's title bar kept reachable
  } cases[] = {
      {"{location -2147483648 2147483647} {size 2147483647 -2147483648}", {-kLimit, kLimit}, {kLimit, -kLimit},
       {kKeepReachable - kLimit, 465}},
      {"{location 2147483647 -2147483648} {size -2147483648 2147483647}", {kLimit, -kLimit}, {-kLimit, kLimit},
       {kKeepReachable + kLimit, 0}},
  };
  for (const auto& c : cases) {
    GUI::DialogState::ClearStates();
    IoTests::eTextReader reader(std::string("{dialog_box {\"find\" ") + c.text + "}}");
    GUI::ReadStateNode(GUI::DialogState::Serializer(), *reader);
    const GUI::eDialogBoxState* saved = State("dialog_box", "find");
    ASSERT_NE(saved, nullptr) << c.text;
    EXPECT_EQ(saved->location, c.location) << c.text;
    EXPECT_EQ(saved->size, c.size) << c.text;
    const std::string written =
        IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::DialogState::Serializer(), writer); });
    // Writing, reading and writing again must give the same text, so limited values are stable.
    // The box below then uses the state that was read back, and the earlier pointer is finished
    // with.
    GUI::DialogState::ClearStates();
    IoTests::eTextReader again(written);
    GUI::ReadStateNode(GUI::DialogState::Serializer(), *again);
    EXPECT_EQ(IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::DialogState::Serializer(), writer); }),
              written);

    eDialogBox* box = Box();
    box->SetStateKey(eTag("find"));
    EXPECT_EQ(box->GetLocation(), c.placed) << c.text;
    // Hit-tested and converted from the desktop down: the left box reaches
    // (0, 470) from far off, above the owner; the right one is off the desktop.
    const eDialog* hit = desktop_->FindDialogAt({5, 475});
    while (hit && hit != box) hit = hit->GetParent();
    // In the first row the right edge is at 15 - kLimit + kLimit = 15, so x = 5 is inside the box.
    EXPECT_EQ(hit == box, c.placed.x < 0) << c.text;
    // Going to the screen and back must lose nothing even with a location near the coordinate
    // limit.
    EXPECT_EQ(box->ToLocal(box->ToScreen({3, 4})), tPoint2<int>(3, 4)) << c.text;
    box->Destroy();
  }
}

}  // namespace

}  // namespace DialogBoxTests
