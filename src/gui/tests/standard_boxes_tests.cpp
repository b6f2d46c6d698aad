// The standard boxes on a 640 x 480 desktop: message boxes cascading and
// sized to their text, the confirmation box's keys, the input box handing
// its text over whatever ends it, and the select box's selection, its
// disabled OK and the selection it remembers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/dialog_states.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "render/tests/text_fixture.h"

namespace StandardBoxesTests {

namespace {

using namespace GuiTests;

// Key codes handed to Press and Release. The main Enter and the pad's Enter have separate codes,
// so the confirmation test tries both.
constexpr int32_t kEnter = 28;
constexpr int32_t kEscape = 1;
constexpr int32_t kKeyY = 21;
constexpr int32_t kKeyN = 49;
constexpr int32_t kPadEnter = 156;

// Fixture for the box tests. A test opens a box, calls Listen on it, acts through keys or the
// mouse, then compares Codes() and heardText_ with what the box should have raised.
class StandardBoxTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    // Remembered states outlive their boxes, so they are cleared here and again in TearDown.
    // Otherwise a size or selection saved under a key by one test could be restored in another.
    GUI::DialogState::ClearStates();
    LoadButtonCaptions();
    owner_ = Probe(desktop_, "owner", Rect(0, 470, 10, 480));
  }
  void TearDown() override {
    GUI::DialogState::ClearStates();
    eWidgetTest::TearDown();
  }
  // Every code the box raises reaches the owner as command 70, with the
  // box's text at that moment.
  void Listen(eDialogBox* box) {
    box->MapNotify(owner_, -1, 70);
    // The caption is read inside the handler, so heardText_ holds the text as it stood when the
    // code was raised, not after. A notification without a source still adds an empty string,
    // which keeps one entry per notification.
    owner_->onNotify = [this](eDialog::eNotifyInfo& info) {
      heardText_.push_back(info.source ? info.source->GetCaption() : std::string());
    };
    // Whatever was logged while the box was being built is dropped, so the next Codes() call
    // starts from this point.
    Heard().clear();
    heardText_.clear();
  }
  // Returns the codes heard since the last call, in order, and empties the log. The prefix is 21
  // characters long, so "owner:notify 70 code 3" gives 3. heardText_ is left alone and keeps
  // growing until the next Listen.
  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const std::string& line : Heard()) {
      if (line.rfind("owner:notify 70 code ", 0) == 0) codes.push_back(std::stoi(line.substr(21)));
    }
    Heard().clear();
    return codes;
  }
  void Key(int32_t key) {
    Press(key);
    Release(key);
  }
  // The box's label: its first static text.
  static eStaticText* Label(const eDialog* box) {
    for (eDialog* child : box->GetChildren()) {
      if (auto* text = dynamic_cast<eStaticText*>(child)) return text;
    }
    return nullptr;
  }
  // Converts the dialog's own origin to the screen, so the rectangle is right for a nested child
  // too and can be used to aim the mouse.
  static Rect ScreenRect(const eDialog* dialog) {
    const tPoint2<int> at = dialog->ToScreen({0, 0});
    return Rect(at.x, at.y, at.x + dialog->GetSize().x, at.y + dialog->GetSize().y);
  }
  // The list's own drawing attaches the rows in view.
  static void Paint(eListbox* list) {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(list->GetSize().x, list->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    list->DrawContent(drawing);
  }

  eProbe* owner_ = nullptr;
  std::vector<std::string> heardText_;
};

using Codes_t = std::vector<int>;

TEST_F(StandardBoxTest, MessageBoxesCascadeFromTheCentreAndTheNextBoxTakesAFreedSlot) {
  eMessageBox* first = GUI::ShowMessage("Hi");
  EXPECT_EQ(first->GetTitle(), "Message");
  const tPoint2<int> size = first->GetSize();
  EXPECT_EQ(size.x, 120) << "a short message gets the smallest box";
  // With a width of 120 the left edge is (640 - 120) / 2 = 260. Each later box is expected 30
  // further right and 30 further down.
  const tPoint2<int> centre((640 - size.x) / 2, (480 - size.y) / 2);
  eMessageBox* second = GUI::ShowMessage("Ho");
  eMessageBox* third = GUI::ShowMessage("Hu");
  EXPECT_EQ(first->GetLocation(), centre);
  EXPECT_EQ(second->GetLocation(), tPoint2<int>(centre.x + 30, centre.y + 30));
  EXPECT_EQ(third->GetLocation(), tPoint2<int>(centre.x + 60, centre.y + 60));
  // No events are flushed before the fourth box opens, so the slot must be free as soon as
  // EndDialog returns.
  second->EndDialog(eDialogBox::kOk);
  eMessageBox* fourth = GUI::ShowMessage("He");
  EXPECT_EQ(fourth->GetLocation(), tPoint2<int>(centre.x + 30, centre.y + 30)) << "the freed second slot";
  eMessageBox* fifth = GUI::ShowMessage("Ha");
  // The first three slots are all taken again, so the fifth box gets the next one, at 3 * 30 = 90.
  EXPECT_EQ(fifth->GetLocation(), tPoint2<int>(centre.x + 90, centre.y + 90));

  // The label: the message at text size 10, centred below the title bar;
  // OK centred with its bottom 15 above the box's, holding the focus.
  eStaticText* label = Label(first);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetCaption(), "<s(10)>Hi");
  EXPECT_EQ(size.y, label->GetSize().y + 70);
  EXPECT_EQ(label->GetLocation(), tPoint2<int>((120 - label->GetSize().x) / 2, first->GetClientRect().top + 5));
  eDialog* ok = fifth->FindByPath("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetLocation().x, (120 - ok->GetSize().x) / 2);
  EXPECT_EQ(ok->GetLocation().y + ok->GetSize().y, fifth->GetSize().y - 15);
  EXPECT_EQ(GUI::GetKeyboardFocus(), ok);

  // A long message: its width and 30 pixels.
  eMessageBox* wide = GUI::ShowMessage(std::string(40, 'w'));
  eStaticText* longLabel = Label(wide);
  ASSERT_NE(longLabel, nullptr);
  // A label narrower than 90 would fall under the minimum box width of 120, and the width check
  // below (label plus 30) would no longer hold.
  ASSERT_GE(longLabel->GetSize().x, 90);
  EXPECT_EQ(wide->GetSize().x, longLabel->GetSize().x + 30);
  Listen(wide);
  Key(kEnter);
  EXPECT_EQ(Codes(), Codes_t{3});
}

TEST_F(StandardBoxTest, AConfirmBoxGivesYesForEnterAndYAndNoForNAndEscape) {
  const struct {
    int32_t key;
    int code;
  } keys[] = {{kEnter, 5}, {kPadEnter, 5}, {kKeyY, 5}, {kKeyN, 6}, {kEscape, 6}};
  for (const auto& k : keys) {
    eConfirmBox* box = GUI::ShowConfirm("Delete the zone?");
    // The link turns null once the box is destroyed. It is checked after FlushEvents, and each
    // round then opens its box at the centre again.
    const SoftLink<eDialog> alive(box);
    EXPECT_EQ(box->GetTitle(), "Confirm");
    EXPECT_GE(box->GetSize().x, 120);
    EXPECT_EQ(box->GetLocation(), tPoint2<int>((640 - box->GetSize().x) / 2, (480 - box->GetSize().y) / 2));
    Listen(box);
    Key(k.key);
    EXPECT_EQ(Codes(), Codes_t{k.code}) << "key " << k.key;
    GUI::FlushEvents();
    EXPECT_EQ(alive.Get(), nullptr) << "key " << k.key;
  }
}

TEST_F(StandardBoxTest, AnInputBoxHandsItsLineTextOverBeforeRaisingItsCodeEvenOnCancel) {
  const struct {
    const char* how;
    int code;
  } ends[] = {{"enter", 3}, {"cancel", 4}, {"escape", 4}};
  for (const auto& end : ends) {
    eInputBox* box = GUI::ShowInput("Name", "map01");
    EXPECT_EQ(box->GetTitle(), "Input");
    auto* line = dynamic_cast<eInputLine*>(box->FindByPath("name"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetCaption(), "map01");
    EXPECT_EQ(line->GetSize().x, 200);
    EXPECT_EQ(GUI::GetKeyboardFocus(), line);
    int32_t from = 0;
    int32_t to = 0;
    ASSERT_TRUE(line->GetSelection(from, to));
    // "map01" has five characters, so a selection of length 5 covers it all.
    EXPECT_EQ(to - from, 5) << "the whole text selected";
    EXPECT_EQ(box->GetSize(), tPoint2<int>(line->GetLocation().x + 200 + 30, 120));
    Listen(box);
    // The text is changed after opening, so hearing "map02" proves that the box passes on the
    // line's current text and not the initial one.
    line->SetText("map02");
    const std::string how = end.how;
    if (how == "enter") {
      Key(kEnter);
    } else if (how == "escape") {
      Key(kEscape);
    } else {
      const Rect cancel = ScreenRect(box->FindByPath("cancel"));
      Click(cancel.left + 4, cancel.top + 4);
    }
    EXPECT_EQ(Codes(), Codes_t{end.code}) << how;
    // Comparing the whole vector also proves that exactly one notification came.
    EXPECT_EQ(heardText_, std::vector<std::string>{"map02"}) << how;
    GUI::FlushEvents();
  }
}

TEST_F(StandardBoxTest, ASelectBoxClosesWithThreeAndTheEntryOnlyOnceSomethingIsSelected) {
  for (const char* how : {"enter", "double click", "ok"}) {
    eSelectBox* box = GUI::ShowSelect("Pick a breed", {"alpha", "beta", "gamma"}, "none of them");
    const SoftLink<eDialog> alive(box);
    EXPECT_EQ(box->GetTitle(), "Pick a breed");
    EXPECT_EQ(box->GetSize(), tPoint2<int>(300, 250));
    eListbox* list = box->list;
    ASSERT_NE(list, nullptr);
    // "none of them" matches no entry, so the box opens with nothing selected.
    EXPECT_EQ(list->selection, -1);
    EXPECT_EQ(list->rowHeight, 16);
    EXPECT_EQ(GUI::GetKeyboardFocus(), list);
    eDialog* ok = box->FindByPath("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->flags & eDialog::kEnabled) << "OK waits for a selection";
    eDialog* frame = box->FindByPath("frame_select_list");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetLocation(), tPoint2<int>(list->GetLocation().x - 2, list->GetLocation().y - 2));
    Listen(box);
    // Both Enter and a click on the disabled OK are tried, and neither may raise a code or close
    // the box.
    Key(kEnter);
    const Rect okRect = ScreenRect(ok);
    Click(okRect.left + 3, okRect.top + 3);
    EXPECT_EQ(Codes(), Codes_t{}) << "nothing to accept yet";
    ASSERT_TRUE(alive.Get());

    list->Select(1);
    EXPECT_EQ(Codes(), Codes_t{7}) << "the owner hears every change";
    EXPECT_TRUE(ok->flags & eDialog::kEnabled);
    EXPECT_EQ(box->GetCaption(), "beta");
    const std::string way = how;
    if (way == "enter") {
      Key(kEnter);
    } else if (way == "ok") {
      // The earlier click was on OK, so the pointer is first moved 20 pixels away and comes onto
      // the button afresh now that it is enabled.
      MoveTo(okRect.left - 20, okRect.top - 20);
      Click(okRect.left + 3, okRect.top + 3);
    } else {
      // The row has to be attached by a drawing before its screen rectangle can serve as a target.
      Paint(list);
      const Rect row = ScreenRect(list->GetItem(1));
      MoveTo(row.left + 5, row.top + 5);
      GUI::SendInputToDesktop(Mouse(eMessage::kDoublePress, 0x100));
      LeftUp();
    }
    EXPECT_EQ(Codes(), Codes_t{3}) << way;
    // The entry heard with code 7 is still in the vector, so only the last one belongs to the
    // closing code.
    EXPECT_EQ(heardText_.back(), "beta") << way;
    GUI::FlushEvents();
    EXPECT_EQ(alive.Get(), nullptr) << way;
  }

  // The current value selects the last entry equal to it.
  eSelectBox* box = GUI::ShowSelect("Pick", {"a", "b", "b", "c"}, "b");
  // "b" stands at indices 1 and 2, and the later one wins.
  EXPECT_EQ(box->list->selection, 2);
  EXPECT_TRUE(box->FindByPath("ok")->flags & eDialog::kEnabled);
  EXPECT_EQ(box->GetCaption(), "b");
}

TEST_F(StandardBoxTest, ASelectBoxRemembersItsSelectionAndStretchesItsListWithTheBox) {
  eSelectBox* box = GUI::ShowSelect("Pick", {"a", "b", "c"}, "b");
  box->SetStateKey(eTag("breeds"));
  const Rect list = ScreenRect(box->list);
  box->SetSize(400, 300);
  // The test resizes the box directly, so it sends the resize notification itself before looking
  // at the list. The box grows from 300 to 400, hence the 100.
  box->SendNotify(eDialogBox::kResized, nullptr);
  EXPECT_EQ(ScreenRect(box->list).right - list.right, 100) << "the list takes the growth";
  // Cancelling saves the state as well: the checks below find the selected index 1, for "b", and
  // the new size.
  box->EndDialog(eDialogBox::kCancel);
  auto* state = dynamic_cast<eSelectBoxState*>(GUI::DialogState::GetState(eTag("select_box"), eTag("breeds")));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->selected, 1);
  EXPECT_EQ(state->size, tPoint2<int>(400, 300));

  // A saved index beyond the end falls back to the last entry, so 7 becomes 2 in a list of three,
  // while -1 stays "nothing selected".
  const struct {
    int32_t saved;
    int32_t expected;
  } selections[] = {{0, 0}, {7, 2}, {-1, -1}};
  for (const auto& s : selections) {
    // Each round writes into the same stored state object, which the new box reads when
    // SetStateKey gives it the key.
    state->selected = s.saved;
    eSelectBox* again = GUI::ShowSelect("Pick", {"a", "b", "c"}, "");
    again->SetStateKey(eTag("breeds"));
    EXPECT_EQ(again->list->selection, s.expected) << s.saved;
    EXPECT_EQ(again->GetSize(), tPoint2<int>(400, 300));
    const int listWidth = again->list->GetSize().x;
    // 300 - 10 - 4 is the list's width in a box of the usual size, and the restored box is 100
    // wider, giving 386.
    EXPECT_EQ(listWidth, 300 - 10 - 4 + 100) << "laid out for the restored size";
    eDialog* frame = again->FindByPath("frame_select_list");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize().x, listWidth + 4) << "the frame made again around the list";
    again->Destroy();
  }
}

}  // namespace

}  // namespace StandardBoxesTests
