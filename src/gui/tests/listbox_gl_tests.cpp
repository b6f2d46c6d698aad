// A list box scrolled on the OpenGL back end in the sample game folder's
// "default_skin": the rows that stay in view keep their pixels in the
// buffer's ring of rows and only the rows that come into view are drawn
// into it, and what the screen shows after any run of scrolls, selections
// and new texts is what a list drawn whole in the same state shows, pixel
// for pixel, with and without separators. Skipped where no OpenGL context
// can be made.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"

namespace {

// A row that counts how often it draws itself in the list watched.
class eCountingRow : public eListboxItem {
 public:
  void DrawContent(GUI::eDrawContext& context) override {
    if (GetParent() == watched) ++drawn;
    eListboxItem::DrawContent(context);
  }
  static inline int drawn = 0;
  static inline const eDialog* watched = nullptr;
};

class ListboxGl : public GuiTests::eWidgetsGlTest {
 protected:
  ListboxGl() { side_ = 256; }

  static constexpr int kRows = 60;

  eListbox* MakeList(int x, bool separators) {
    eListbox* list = GUI::CreateListbox(desktop_, {100, 120}, 10, {x, 4});
    if (separators) {
      EXPECT_TRUE(list->SetFX(0, "/interface/skin/default/treeview/separator", 0));
      list->SetCurrent(-1);
      list->options |= eListbox::kSeparators;
      list->Resize(100, 121);
      list->UpdateGeometry();
    }
    for (int i = 0; i < kRows; ++i) {
      eListboxItem* row = list->InsertItem(new eCountingRow(), -1);
      row->Create();
      row->SetText("row " + std::to_string(i));
    }
    return list;
  }

  // The pixels of the list at x (its 100 x 120 box) on the screen.
  std::vector<uint32_t> Box(const std::vector<uint32_t>& screen, int x) const {
    std::vector<uint32_t> box;
    for (int y = 4; y < 124; ++y) {
      for (int i = x; i < x + 100; ++i) box.push_back(screen[static_cast<size_t>(y) * side_ + static_cast<size_t>(i)]);
    }
    return box;
  }
};

TEST_F(ListboxGl, ScrollingDrawsOnlyTheRowsThatComeIntoViewAndShowsWhatAWholeDrawingShows) {
  if (!Opened()) return;
  for (const bool separators : {false, true}) {
    SCOPED_TRACE(separators ? "with separators" : "without separators");
    // The scrolled list, and its twin drawn whole every frame.
    eListbox* scrolled = MakeList(4, separators);
    eListbox* whole = MakeList(130, separators);
    ASSERT_GT(scrolled->visibleRows, 5);
    (void)DrawAndRead();

    // A scroll by one row draws the row that came into view (and, with
    // separators, the rows leaving and reaching the top slot with its
    // line).
    for (const int step : {1, 1, -1, 3}) {
      scrolled->OnWheel(step);
      whole->OnWheel(step);
      eCountingRow::watched = scrolled;
      eCountingRow::drawn = 0;
      GUI::Draw(context_);
      context_.ClearLayers();
      EXPECT_LE(eCountingRow::drawn, std::abs(step) + (separators ? 2 : 0)) << "a scroll by " << step;
      EXPECT_GE(eCountingRow::drawn, std::abs(step));
    }

    std::mt19937 random(separators ? 7 : 85);
    for (int step = 0; step < 40; ++step) {
      const int what = static_cast<int>(random() % 6);
      const int amount = static_cast<int>(random() % 7) - 3;
      const int row = static_cast<int>(random() % kRows);
      for (eListbox* list : {scrolled, whole}) {
        if (what <= 2) {
          list->OnWheel(amount);
        } else if (what == 3) {
          list->scrollBar->SetValue(row / 2);
        } else if (what == 4) {
          list->Select(row);
        } else {
          list->GetItem(row)->SetText("new " + std::to_string(step));
          list->OnWheel(amount);
        }
      }
      ASSERT_EQ(scrolled->topRow, whole->topRow);
      whole->ReleaseSurface();
      const std::vector<uint32_t> screen = DrawAndRead();
      const std::vector<uint32_t> expected = Box(screen, 130);
      const std::vector<uint32_t> shown = Box(screen, 4);
      int differ = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != expected[i] && ++differ <= 3) {
          ADD_FAILURE() << "step " << step << " (" << what << ", " << amount << ", row " << row << ") at " << i % 100
                        << "," << i / 100 << ": " << std::hex << shown[i] << " != " << expected[i];
        }
      }
      ASSERT_EQ(differ, 0) << "step " << step;
    }
    scrolled->Destroy();
    whole->Destroy();
  }
}

// Row by row down through twice the rows in view and back, so that the
// ring's top slot goes round it and past its end both ways: every frame
// shows what the twin drawn whole shows.
TEST_F(ListboxGl, AListScrolledRowByRowRoundItsRingShowsWhatAWholeDrawingShows) {
  if (!Opened()) return;
  eListbox* scrolled = MakeList(4, true);
  eListbox* whole = MakeList(130, true);
  scrolled->Select(9);
  whole->Select(9);
  (void)DrawAndRead();
  const int rounds = 2 * scrolled->visibleRows;
  for (int frame = 0; frame < 2 * rounds; ++frame) {
    const int step = frame < rounds ? 1 : -1;
    for (eListbox* list : {scrolled, whole}) list->OnWheel(step);
    whole->ReleaseSurface();
    const std::vector<uint32_t> screen = DrawAndRead();
    ASSERT_EQ(Box(screen, 4), Box(screen, 130)) << "frame " << frame << ", top row " << scrolled->topRow;
  }
  scrolled->Destroy();
  whole->Destroy();
}

}  // namespace
