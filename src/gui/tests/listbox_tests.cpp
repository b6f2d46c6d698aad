// List boxes through the desktop's routing: the selection and the codes it
// raises, insertions and clearing, the geometry of rows (whole rows, the
// separator's extra pixel, only rows in view attached), the keys, the
// type-ahead on the fake clock, the rows' mouse messages, and a scrolled
// list's buffer copied into another one in the order it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "device/input_event.h"
#include "gui/dispatch_stack.h"
#include "gui/draw_context.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace ListboxTests {

namespace {

using namespace GuiTests;

constexpr int32_t kEnter = 28;
constexpr int32_t kDown = 208;
constexpr int32_t kUp = 200;
constexpr int32_t kPageDown = 209;
constexpr int32_t kHome = 199;
constexpr int32_t kEnd = 207;

class ListboxTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    reads_.keyModifiers = [this] { return modifiers_; };
    owner_ = Probe(desktop_, "owner", Rect(0, 460, 10, 470));
  }
  // 100 x height at (50, 50), rows of 16 named "row N" (or the texts), every
  // code reaching the owner.
  eListbox* Make(int rows, int height = 165, std::vector<std::string> texts = {}) {
    eListbox* list = GUI::CreateListbox(desktop_, {100, height}, 16, {50, 50});
    for (int i = 0; i < rows; ++i) list->AddItem("row " + std::to_string(i), -1);
    for (const std::string& text : texts) list->AddItem(text, -1);
    list->MapNotify(owner_, -1, 60);
    Heard().clear();
    return list;
  }
  // The codes the owner heard, in order, and forgets them.
  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const std::string& line : Heard()) {
      if (line.rfind("owner:notify 60 code ", 0) == 0) codes.push_back(std::stoi(line.substr(21)));
    }
    Heard().clear();
    return codes;
  }
  // The list's own drawing, which attaches the rows in view.
  static void Paint(eListbox* list) {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(list->GetSize().x, list->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    list->DrawContent(drawing);
  }
  void Key(int32_t key) {
    Press(key);
    Release(key);
  }

  uint32_t modifiers_ = 0;
  eProbe* owner_ = nullptr;
};

using Codes_t = std::vector<int>;

TEST_F(ListboxTest, SelectRaisesThreeOnEveryCallAndInsertingAboveKeepsTheSelectedItem) {
  eListbox* list = Make(5);
  list->Select(2);
  list->Select(2);
  EXPECT_EQ(Codes(), Codes_t({3, 3})) << "the current index raises 3 again";
  eListboxItem* chosen = list->GetItem(2);
  EXPECT_TRUE(chosen->selected);
  EXPECT_EQ(list->GetItem(-1), chosen);
  EXPECT_EQ(list->GetItem(list->GetCount()), nullptr);

  list->GetItem(4)->selectable = false;
  list->Select(4);
  EXPECT_EQ(list->selection, 2) << "not selectable";
  EXPECT_EQ(Codes(), Codes_t({3}));

  list->AddItem("new", 0);
  EXPECT_EQ(list->selection, 3);
  EXPECT_EQ(list->GetItem(3), chosen);
  EXPECT_TRUE(chosen->selected);
  EXPECT_FALSE(list->GetItem(2)->selected);
  for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetItem(i)->value, i) << "renumbered";
  EXPECT_EQ(Codes(), Codes_t({3, 4}));
  list->AddItem("after", -1);
  EXPECT_EQ(Codes(), Codes_t({4})) << "below the selection: no new selection";
  EXPECT_EQ(list->FindItem("after", false), 6);
  EXPECT_EQ(list->FindItem("nothing", false), -1);

  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->selection, -1);
  EXPECT_EQ(Codes(), Codes_t({3, 4}));
  list->Clear();
  EXPECT_EQ(Codes(), Codes_t({3, 4})) << "an empty list too";
  EXPECT_EQ(list->flags2 & eDialog::kFocusable, 0);
}

TEST_F(ListboxTest, AListHoldsWholeRowsAndAttachesOnlyTheRowsInView) {
  eListbox* list = Make(20);
  EXPECT_EQ(list->visibleRows, 10);
  EXPECT_EQ(list->GetSize(), tPoint2<int>(100, 160)) << "165 pixels hold 10 rows of 16";
  EXPECT_EQ(list->itemWidth, 100 - kScrollThickness);
  EXPECT_EQ(list->scrollBar->GetLocation(), tPoint2<int>(100 - kScrollThickness, 0));
  EXPECT_EQ(list->scrollBar->maximum, 10);
  EXPECT_EQ(list->GetItem(0)->GetSize(), tPoint2<int>(100 - kScrollThickness, 16));
  Paint(list);
  EXPECT_EQ(list->GetItem(9)->GetParent(), list);
  EXPECT_EQ(list->GetItem(9)->GetLocation().y, 9 * 16);
  EXPECT_EQ(list->GetItem(10)->GetParent(), nullptr);

  // Selecting a row below the view scrolls it in, the scroll bar along.
  list->Select(15);
  EXPECT_EQ(list->topRow, 6);
  EXPECT_EQ(list->scrollBar->value, 6);
  Paint(list);
  EXPECT_EQ(list->GetItem(5)->GetParent(), nullptr);
  EXPECT_EQ(list->GetItem(15)->GetLocation().y, 9 * 16);
  // The wheel scrolls within the rows; the scroll bar moves the list.
  list->OnWheel(100);
  EXPECT_EQ(list->topRow, 10);
  list->scrollBar->SetValue(2);
  EXPECT_EQ(list->topRow, 2);

  // Separators put rows 17 pixels apart.
  eListbox* spaced = GUI::CreateListbox(desktop_, {100, 100}, 16, {200, 50});
  spaced->options |= eListbox::kSeparators;
  spaced->Resize(100, 100);
  spaced->UpdateGeometry();
  for (int i = 0; i < 3; ++i) spaced->AddItem("x", -1);
  Paint(spaced);
  EXPECT_EQ(spaced->visibleRows, 5);
  EXPECT_EQ(spaced->GetSize().y, 85);
  EXPECT_EQ(spaced->GetItem(2)->GetLocation().y, 34);
  // All rows fit: the wheel does nothing.
  spaced->OnWheel(1);
  EXPECT_EQ(spaced->topRow, 0);
}

// A row that counts how often its value is asked for: how many rows a
// drawing looks at.
class eCountedRow : public eListboxItem {
 public:
  int32_t GetValue() const override {
    ++asked;
    return value;
  }
  static inline int asked = 0;
};

TEST_F(ListboxTest, ScrollingLooksOnlyAtTheRowsAroundTheViewHoweverLongTheList) {
  eListbox* list = Make(0);
  for (int i = 0; i < 10000; ++i) list->InsertItem(new eCountedRow(), -1)->Create();
  Paint(list);
  for (int step : {1, 1, -1, 5, -3, 9}) {
    list->OnWheel(step);
    eCountedRow::asked = 0;
    Paint(list);
    EXPECT_LE(eCountedRow::asked, 4 * list->visibleRows) << "after a scroll of " << step;
  }
  list->scrollBar->SetValue(4321);
  Paint(list);
  for (int i = 0; i < list->ItemCount(); ++i) {
    const bool shown = i >= 4321 && i < 4321 + list->visibleRows;
    ASSERT_EQ(list->GetItem(i)->GetParent() == list, shown) << "row " << i;
    if (shown) {
      EXPECT_EQ(list->GetItem(i)->GetLocation().y, (i - 4321) * 16);
    }
  }
}

// A list drawn into another buffer (a buffered owner's) copies its own: a
// scrolled list keeps its rows in a ring of slots, and the copy puts the
// ring in order, so that after every scroll, across the ring's end, the
// pixels are those of a list drawn whole at the same top row. The rows'
// texts differ in length (the test font draws every letter as a block).
TEST_F(ListboxTest, AScrolledListCopiedIntoAnotherBufferShowsWhatAWholeDrawingShows) {
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("r" + std::string(static_cast<size_t>(i % 9), 'w'));
  eListbox* scrolled = Make(0, 165, texts);
  eListbox* whole = Make(0, 165, texts);
  ASSERT_EQ(scrolled->visibleRows, 10);
  for (eListbox* list : {scrolled, whole}) list->Select(12);
  const auto copy = [](eListbox* list) {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(list->GetSize().x, list->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    list->Paint(drawing, 1);
    Render::eSurface* surface = canvas->GetSurface();
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(D3D9::Succeeded(surface->Lock()));
    for (int y = 0; y < list->GetSize().y; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(surface->GetPixels() + y * surface->GetPitch());
      pixels.insert(pixels.end(), row, row + list->GetSize().x);
    }
    surface->Unlock();
    return pixels;
  };
  (void)copy(scrolled);
  for (const int step : {1, 1, 3, -2, 4, 4, 4, -9, 7}) {
    for (eListbox* list : {scrolled, whole}) list->OnWheel(step);
    const std::vector<uint32_t> shown = copy(scrolled);
    whole->ReleaseSurface();
    const std::vector<uint32_t> expected = copy(whole);
    std::vector<uint32_t> kinds = expected;
    std::sort(kinds.begin(), kinds.end());
    ASSERT_GE(std::unique(kinds.begin(), kinds.end()) - kinds.begin(), 2) << "the texts drawn";
    const auto first = std::mismatch(shown.begin(), shown.end(), expected.begin());
    EXPECT_TRUE(first.first == shown.end()) << "after a scroll by " << step << " to row " << scrolled->topRow
                                            << ", at y " << (first.first - shown.begin()) / scrolled->GetSize().x;
  }
}

// Rows numbered by their owner as a tree numbers them (rising along the list,
// runs of hidden rows without a value): after every scroll exactly the rows
// whose values lie in view are attached, at their places, as a walk over
// every row finds them.
TEST_F(ListboxTest, TheRowsInViewOfRowsNumberedByTheOwnerAreThoseAWalkOverEveryRowFinds) {
  std::mt19937 random(85);
  for (int round = 0; round < 20; ++round) {
    eListbox* list = Make(0);
    list->options |= eListbox::kKeepValues;
    const int count = 50 + static_cast<int>(random() % 400);
    int32_t shown = 0;
    for (int i = 0; i < count; ++i) {
      eListboxItem* row = list->AddItem("r", -1);
      const bool hidden = random() % 4 == 0 || (i > 0 && list->GetItem(i - 1)->value < 0 && random() % 3 != 0);
      row->value = hidden ? -1 : shown++;
    }
    for (int step = 0; step < 30; ++step) {
      const int32_t limit = std::max(shown - list->visibleRows, 0);
      const int32_t top = random() % 3 == 0
                              ? static_cast<int32_t>(random() % (limit + 1))
                              : std::clamp(list->topRow + static_cast<int32_t>(random() % 5) - 2, 0, limit);
      list->topRow = top;
      Paint(list);
      for (int i = 0; i < count; ++i) {
        const eListboxItem* row = list->GetItem(i);
        const bool inView = row->value >= top && row->value < top + list->visibleRows;
        ASSERT_EQ(row->GetParent() == list, inView) << "round " << round << " step " << step << " row " << i;
        if (inView) {
          ASSERT_EQ(row->GetLocation().y, (row->value - top) * 16);
        }
      }
    }
    list->Destroy();
  }
}

TEST_F(ListboxTest, ClearingRowsOutOfViewDropsTheFocusTheyHoldAndHidesARowWhoseHandlerRuns) {
  eListbox* list = Make(20);
  Paint(list);
  // A control that took the focus in view keeps it when its row scrolls
  // out.
  eProbe* held = Probe(list->GetItem(5), "held", Rect(0, 0, 10, 10));
  held->flags2 |= eDialog::kFocusable;
  GUI::SetKeyboardFocus(held);
  list->scrollBar->SetValue(10);
  Paint(list);
  ASSERT_EQ(list->GetItem(5)->GetParent(), nullptr) << "out of view";
  ASSERT_EQ(GUI::GetKeyboardFocus(), held);
  Heard().clear();
  eListboxItem* running = list->GetItem(2);
  {
    // The row's handler clears the list: the row lives on until the next
    // flush, out of the list, hidden and disabled.
    GUI::eDispatchScope scope(running);
    list->Clear();
    EXPECT_EQ(running->GetParent(), nullptr);
    EXPECT_EQ(running->flags & (eDialog::kVisible | eDialog::kEnabled), 0u);
  }
  EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
  int lost = 0;
  for (const std::string& line : Heard()) lost += line == "held:focus" ? 1 : 0;
  EXPECT_EQ(lost, 1);
  GUI::DestroyDeferredDialogs();
}

TEST_F(ListboxTest, KeysMoveTheSelectionOverSelectableRows) {
  eListbox* list = Make(25);
  list->GetItem(0)->selectable = false;
  list->GetItem(24)->selectable = false;
  GUI::SetKeyboardFocus(list);
  ASSERT_EQ(GUI::GetKeyboardFocus(), list);
  Key(kEnter);
  EXPECT_EQ(Codes(), Codes_t({})) << "Enter with nothing selected";
  const struct {
    int32_t key;
    int32_t selection;
  } steps[] = {
      {kHome, 1},                                  // the first selectable row
      {kDown, 2},      {kUp, 1},        {kUp, 1},  // nothing selectable above: stays
      {kPageDown, 11},                             // ten rows on
      {kPageDown, 21}, {kPageDown, 23},            // the last selectable one
      {kEnd, 23},      {kDown, 23},
  };
  for (const auto& step : steps) {
    Key(step.key);
    EXPECT_EQ(list->selection, step.selection) << "key " << step.key;
    EXPECT_EQ(Codes(), Codes_t({3})) << "key " << step.key;
  }
  Key(kEnter);
  EXPECT_EQ(Codes(), Codes_t({5}));
  modifiers_ = Device::Input::kShift;
  EXPECT_FALSE(list->OnMouseDown(GuiTests::eGuiTest::Key(kUp, eMessage::kPress))) << "Up with Shift is not the list's";
  EXPECT_EQ(list->selection, 23);
}

TEST_F(ListboxTest, TypeAheadExtendsThePrefixWithinASecondAndStartsAnewAfter) {
  eListbox* list = Make(0, 165, {"alpha", "beta", "Bar", "axe", "bAt"});
  list->options |= eListbox::kTypeAhead;
  GUI::SetKeyboardFocus(list);
  Key(48);  // b
  EXPECT_EQ(list->selection, 1);
  RunMs(500);
  Key(30);  // a
  EXPECT_EQ(list->typedText, "ba");
  EXPECT_EQ(list->selection, 2) << "the first text beginning with b, a in either case";
  RunMs(2000);
  EXPECT_EQ(list->typedText, "");
  Key(30);  // a alone
  EXPECT_EQ(list->selection, 0);
}

TEST_F(ListboxTest, RowsTurnTheMouseIntoSelectionAcceptReleaseAndContextCodes) {
  eListbox* list = Make(5);
  Paint(list);
  const int rowY = 50 + 2 * 16 + 5;  // inside row 2
  MoveTo(60, rowY);
  Codes();
  LeftDown();
  EXPECT_EQ(list->selection, 2);
  EXPECT_EQ(GUI::GetKeyboardFocus(), list);
  LeftUp();
  EXPECT_EQ(Codes(), Codes_t({3, 6}));
  GUI::SendInputToDesktop(Mouse(eMessage::kDoublePress, 0x100));
  LeftUp();
  EXPECT_EQ(Codes(), Codes_t({5, 6})) << "a double click on the selected row accepts";
  GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x200));
  EXPECT_EQ(Codes(), Codes_t({3, 7})) << "a right release selects and asks for a context menu";

  // Dragging with the button held selects the rows entered.
  LeftDown();
  MoveTo(60, rowY + 16);
  EXPECT_EQ(list->selection, 3);
  LeftUp();

  // With 0x80 a press on the selected row clears the selection.
  list->options |= eListbox::kPressDeselects;
  LeftDown();
  EXPECT_EQ(list->selection, -1);
  LeftUp();
}

}  // namespace

}  // namespace ListboxTests
