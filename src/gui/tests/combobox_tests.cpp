// Combo boxes through the desktop's routing: opening and closing with the
// list on the desktop under or above the face, the rows it shows, the codes
// of each way of closing, the keys and the wheel, edit mode, and SetSize
// reached through an eDialog*.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "render/sprite/sprite.h"

namespace ComboboxTests {

namespace {

using namespace GuiTests;

// Opens, steps and edits combo boxes and checks both their state and the exact order of the codes
// they raise. The box maps all its codes to command 60 on an owner probe, and Codes returns those
// heard since the last call and empties the log. In the sequences below, opening gives 10 and 6
// and closing 9 and 6, with 3 before them for a choice or 12 for a cancelled one. The list is one
// object kept across openings: it is put on the desktop when opened and has no parent when closed.
constexpr int32_t kEscape = 1;
constexpr int32_t kEnter = 28;
constexpr int32_t kUp = 200;
constexpr int32_t kDown = 208;
constexpr int kButtonSide = 12;

class ComboboxTest : public eWidgetTest {
 protected:
  // The pictures are put in place before a test creates a box, since the box takes the size of its
  // button from the strip, 12 x 12 here.
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    PutStrip("/interface/test/", "combo_button", 5, kButtonSide, kButtonSide,
             [](int f, int, int) { return 0xFF102030u + static_cast<uint32_t>(f); });
    owner_ = Probe(desktop_, "owner", Rect(0, 470, 10, 480));
  }
  // 120 wide with rows of 16 at the place, the entries "entry N", every code
  // reaching the owner.
  eCombobox* Make(int entries, const tPoint2<int>& at = {50, 50}) {
    eCombobox* box = GUI::CreateCombobox(desktop_, {120, 16}, at);
    for (int i = 0; i < entries; ++i) box->AddItem("entry " + std::to_string(i));
    box->MapNotify(owner_, -1, 60);
    // Drops what filling the box raised, so a test starts with an empty log.
    Heard().clear();
    return box;
  }
  // Emptying the log means each check sees only its own step. A call whose result is not used
  // throws away codes that do not matter to the next check.
  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const std::string& line : Heard()) {
      // The prefix is 21 characters long, so the number starts at index 21.
      if (line.rfind("owner:notify 60 code ", 0) == 0) codes.push_back(std::stoi(line.substr(21)));
    }
    Heard().clear();
    return codes;
  }
  void Key(int32_t key, uint32_t modifiers = 0) {
    Press(key, modifiers);
    Release(key, modifiers);
  }

  eProbe* owner_ = nullptr;
};

using Codes_t = std::vector<int>;

TEST_F(ComboboxTest, TheListOpensOnTheDesktopWithAtMostSixRowsBelowOrAboveTheFace) {
  eCombobox* box = Make(0);
  EXPECT_EQ(box->GetSize(), tPoint2<int>(120, 16));
  // The button sits at the right end, 120 - 12 = 108, and is centred in the height, (16 - 12) / 2
  // = 2.
  EXPECT_EQ(box->button->GetLocation(), tPoint2<int>(120 - kButtonSide, 2));
  box->Open(true, -1);
  EXPECT_FALSE(box->IsOpen());
  EXPECT_EQ(Codes(), Codes_t({})) << "an empty box raises nothing";

  // The list shows as many rows as there are entries up to 6, and the scroll bar only comes with
  // more entries than that: 6 entries still fit without it.
  const struct {
    int entries;
    int rows;
    bool scrollBar;
  } cases[] = {{10, 6, true}, {3, 3, false}, {6, 6, false}};
  for (const auto& c : cases) {
    // The same box is refilled for each case, so the list must also shrink and drop its scroll bar
    // after the first one.
    box->Clear();
    for (int i = 0; i < c.entries; ++i) box->AddItem("entry " + std::to_string(i));
    Codes();
    box->Open(true, -1);
    eListbox* list = box->GetList();
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(list->visibleRows, c.rows) << c.entries << " entries";
    EXPECT_EQ(list->GetSize(), tPoint2<int>(120, c.rows * 16));
    EXPECT_EQ((list->options & eListbox::kScrollBarShown) != 0, c.scrollBar);
    EXPECT_EQ(list->GetParent(), desktop_);
    EXPECT_EQ(list->GetLocation(), tPoint2<int>(50, 50 + 16 + 3)) << "the skin's drop offset below the face";
    // While open, the list is modal and has the keyboard focus; closing has to undo both and give
    // the focus back to the box.
    EXPECT_NE(list->flags & eDialog::kModal, 0u);
    EXPECT_EQ(GUI::GetKeyboardFocus(), list);
    EXPECT_EQ(Codes(), Codes_t({10, 6}));
    box->Open(false, -1);
    EXPECT_EQ(list->GetParent(), nullptr);
    EXPECT_EQ(list->flags & eDialog::kModal, 0u);
    EXPECT_EQ(GUI::GetKeyboardFocus(), box);
    EXPECT_EQ(Codes(), Codes_t({9, 6}));
  }

  // 480 - 400 - 16 leaves 64 below: 6 rows of 16 and the gap do not fit.
  eCombobox* low = Make(10, {50, 400});
  low->Open(true, -1);
  // The list needs 6 * 16 + 3 = 99, more than the 64 below, so it goes above the face with the
  // same gap of 3 and starts at 301.
  EXPECT_EQ(low->GetList()->GetLocation(), tPoint2<int>(50, 400 - 96 - 3));
  low->Open(false, -1);
  eCombobox* high = Make(3, {200, 100});
  // There is plenty of room below this box, so only the option can send the list above: 100 - 48 -
  // 3 = 49.
  high->options |= eCombobox::kOpensAbove;
  high->Open(true, -1);
  EXPECT_EQ(high->GetList()->GetLocation(), tPoint2<int>(200, 100 - 48 - 3)) << "always above";
}

TEST_F(ComboboxTest, EscapeOrAClickOutsideKeepsTheOpeningSelectionAndAChoiceSelects) {
  eCombobox* box = Make(10);
  box->SetSelection(2);
  EXPECT_EQ(Codes(), Codes_t({3}));
  EXPECT_EQ(box->GetText(), "entry 2");
  box->Open(true, -1);
  eListbox* list = box->GetList();
  // Moving through the open list changes the box's selection at once, so cancelling has to bring
  // back the 2 it had on opening.
  list->Select(4);  // as the mouse over a row does
  EXPECT_EQ(box->GetSelection(), 4);
  Codes();
  Key(kEscape);
  EXPECT_FALSE(box->IsOpen());
  EXPECT_EQ(box->GetSelection(), 2);
  EXPECT_EQ(Codes(), Codes_t({12, 9, 6}));

  // A press outside the open list closes it the same way.
  box->Open(true, -1);
  list->Select(5);
  Codes();
  // The open list covers x 50 to 170 and y 69 to 165, so the point is outside it and outside the
  // face as well.
  MoveTo(400, 300);
  LeftDown();
  LeftUp();
  EXPECT_FALSE(box->IsOpen());
  EXPECT_EQ(box->GetSelection(), 2);
  EXPECT_EQ(Codes(), Codes_t({12, 9, 6}));

  // Enter on the list chooses its selection.
  box->Open(true, -1);
  list->Select(5);
  // Drops the codes of the Select above; what follows comes from Enter alone, with 3 in the place
  // of the 12 of a cancelled list.
  Codes();
  Key(kEnter);
  EXPECT_FALSE(box->IsOpen());
  EXPECT_EQ(box->GetSelection(), 5);
  EXPECT_EQ(box->GetText(), "entry 5");
  EXPECT_EQ(Codes(), Codes_t({3, 9, 6}));

  // The mouse over an entry selects it; releasing the button there chooses
  // it.
  box->Open(true, -1);
  {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(list->GetSize().x, list->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    // The rows in view get their entries attached while the list draws. Without a drawing the
    // mouse would find no entry under it.
    list->DrawContent(drawing);  // attaches the rows in view
  }
  Codes();
  // The middle of the third row: two rows of 16 and half of another. The list still starts at
  // entry 0, so this is entry 2.
  const tPoint2<int> third = list->ToScreen({20, 2 * 16 + 8});
  MoveTo(third.x, third.y);
  EXPECT_EQ(list->selection, 2);
  EXPECT_TRUE(box->IsOpen());
  LeftDown();
  LeftUp();
  EXPECT_FALSE(box->IsOpen());
  EXPECT_EQ(box->GetSelection(), 2);
  // Passing over the entry and releasing on it give a single 3 between them.
  EXPECT_EQ(Codes(), Codes_t({3, 9, 6}));

  // The button opens and closes; a click on the face of a plain box opens.
  box->button->SendNotify(-1, nullptr);
  Click(box->ToScreen({5, 5}).x, box->ToScreen({5, 5}).y);
  EXPECT_TRUE(box->IsOpen());
  Click(400, 300);
  EXPECT_FALSE(box->IsOpen());
}

TEST_F(ComboboxTest, TheWheelAndTheArrowsStepTheSelectionWithinTheEntries) {
  eCombobox* box = Make(3);
  const struct {
    int32_t steps;
    int32_t selection;
    Codes_t codes;
  } wheel[] = {
      {1, 0, {3}},  // nothing selected: the first entry
      {-1, 0, {}},  // already the first: nothing
      {5, 2, {3}},  // clamped to the last
      {-1, 1, {3}},
  };
  // The steps run on one box, each from where the last one ended: none, 0, 0, 2, 1. Five steps
  // from 0 are clamped to 2, the last of three entries, and a step that changes nothing raises
  // nothing.
  for (const auto& step : wheel) {
    box->OnWheel(step.steps);
    EXPECT_EQ(box->GetSelection(), step.selection) << "wheel " << step.steps;
    EXPECT_EQ(Codes(), step.codes) << "wheel " << step.steps;
  }
  GUI::SetKeyboardFocus(box);
  Key(kUp);
  EXPECT_EQ(box->GetSelection(), 0);
  Key(kUp);
  // The two presses of Up are checked together: the first went from 1 to 0 and raised the 3, the
  // second had nowhere to go.
  EXPECT_EQ(Codes(), Codes_t({3})) << "nothing above the first";
  Key(kDown);
  EXPECT_EQ(box->GetSelection(), 1);
  // With this option the arrows raise codes of their own, 7 for Up and 8 for Down, and leave the
  // selection alone.
  box->options |= eCombobox::kArrowCodes;
  Codes();
  Key(kUp);
  Key(kDown);
  EXPECT_EQ(Codes(), Codes_t({7, 8}));
  EXPECT_EQ(box->GetSelection(), 1);
  // Alt+Down still opens the list with the arrow codes switched on.
  Key(kDown, Device::Input::kAlt);
  EXPECT_TRUE(box->IsOpen()) << "Alt+Down opens";
}

TEST_F(ComboboxTest, FittingTheRowHeightTakesTheTallestTextOrChildOfAnyEntry) {
  eCombobox* box = Make(2);
  auto* tall = new eDialog();
  tall->Create();
  // The child hangs on the second entry at y 4 and is 30 high, so it reaches down to 34, more than
  // the text. Both the rows and the face take that height.
  tall->SetParent(box->GetItem(1));
  tall->Resize(5, 30);
  tall->SetLocation({0, 4});
  box->FitRowHeight();
  EXPECT_EQ(box->GetList()->rowHeight, 34);
  EXPECT_EQ(box->GetSize().y, 34);
  tall->Destroy();
  // With the child gone the height must shrink again, so fitting measures anew and does not just
  // keep the largest height seen.
  box->FitRowHeight();
  EXPECT_EQ(box->GetList()->rowHeight, GUI::GetLineHeight("c(ffffff)")) << "the text's height";
}

TEST_F(ComboboxTest, SetSizeThroughTheDialogBaseSizesTheItemBesideTheButton) {
  eCombobox* box = Make(3);
  eDialog* dialog = box;
  // The call goes through a base pointer, so it reaches the combo box's own sizing only if that
  // overrides the virtual one. The button keeps its 12 pixels and the item gets the other 188.
  dialog->SetSize(200, 20);
  EXPECT_EQ(box->GetSize(), tPoint2<int>(200, 20));
  EXPECT_EQ(box->GetList()->itemWidth, 200 - kButtonSide);
  EXPECT_EQ(box->GetList()->rowHeight, 20);
  EXPECT_EQ(box->inputLine->GetSize().x, 200 - kButtonSide - 2);
  // The button moves along with the right edge, to 188, and is centred again at (20 - 12) / 2 = 4.
  EXPECT_EQ(box->button->GetLocation().x, 200 - kButtonSide);
  EXPECT_EQ(box->button->GetLocation().y, (20 - kButtonSide) / 2);
}

TEST_F(ComboboxTest, AnEditableBoxKeepsUnknownTextsAndEditsModallyWhenAsked) {
  eCombobox* box = Make(3);
  box->SetText("entry 1", false);
  EXPECT_EQ(box->GetSelection(), 1);
  EXPECT_EQ(Codes(), Codes_t({5})) << "the selection follows silently";
  box->SetText("other", false);
  EXPECT_EQ(box->GetSelection(), -1) << "a plain box has no such entry";

  box->options |= eCombobox::kEditable | eCombobox::kModalEdit;
  // The options were changed on a finished box, so the input line has to be brought in line with
  // them by hand.
  box->UpdateInputLineState();
  box->SetSelection(2);
  Codes();
  box->SetText("free text", false);
  EXPECT_EQ(box->GetSelection(), 2) << "an editable box keeps its selection";
  EXPECT_EQ(box->GetText(), "free text");
  EXPECT_EQ(Codes(), Codes_t({5}));

  eDialog* frame = GUI::CreateComboboxFrame(box, 2);
  // The mask leaves out the top byte, so only the colour itself is compared.
  EXPECT_EQ(frame->GetSkinParameter(1)->value & 0xFFFFFF, 0x8090a0) << "the frame colour";
  // Code 5 from the input line is what sends the box into edit mode; nothing else is called to
  // start it.
  box->inputLine->RaiseNotify(5);
  EXPECT_NE(box->flags & eDialog::kModal, 0u) << "edit mode";
  EXPECT_EQ(GUI::GetKeyboardFocus(), box->inputLine);
  EXPECT_EQ(Codes(), Codes_t({13}));
  EXPECT_EQ(frame->GetSkinParameter(1)->value & 0xFFFFFF, 0xff0000) << "the modal frame colour in edit mode";
  // Key messages come in through OnMouseDown too, and true means the box took the key. Enter ends
  // edit mode with code 11, Escape below with 12.
  EXPECT_TRUE(box->OnMouseDown(eGuiTest::Key(kEnter, eMessage::kPress)));
  EXPECT_EQ(box->flags & eDialog::kModal, 0u);
  EXPECT_EQ(Codes(), Codes_t({11}));
  box->inputLine->RaiseNotify(5);
  EXPECT_TRUE(box->OnMouseDown(eGuiTest::Key(kEscape, eMessage::kPress)));
  EXPECT_EQ(box->flags & eDialog::kModal, 0u);
  // The log was not emptied after edit mode began, so the 13 of its start stands before the 12 of
  // the cancel.
  EXPECT_EQ(Codes(), Codes_t({13, 12}));

  // Without modal edit the box refuses edit mode.
  box->options &= static_cast<uint8_t>(~eCombobox::kModalEdit);
  box->inputLine->RaiseNotify(5);
  EXPECT_EQ(box->flags & eDialog::kModal, 0u);
}

}  // namespace

}  // namespace ComboboxTests
