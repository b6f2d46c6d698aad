// A tree view and a combo box drawn through GUI::Draw on the OpenGL back end
// in the sample skin and read back: the tree of a/b/c with its check-box
// nodes and the connector lines from each folder to its children at the x
// the indentation gives, a tree's row separators repeated across its buffer
// under rows whose names are drawn into it, and an open combo box's list of
// six rows under its face. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/tree_view.h"
#include "render/tests/image_files.h"
#include "testsupport/io/memory_storage.h"

namespace {

using GuiTests::kNothingDrawn;
using GuiTests::kScreenSide;
using TreeComboGl = GuiTests::eWidgetsGlTest;

// The sample skin's colours.
constexpr uint32_t kListFace = 0xFF1C2230u;
constexpr uint32_t kHorizontal = 0xFF8C9AB4u;
constexpr uint32_t kVertical = 0xFF8C9AB5u;

TEST_F(TreeComboGl, ATreeOfThreeRowsDrawsItsConnectorsFromEachFolderToItsChild) {
  if (!Opened()) return;
  // Rows of 16 at (4, 4): a/ at y 4, a/b/ at 20, c at 36. A folder of depth
  // e has its line at x 15 e - 7: 8 for a, 23 for a/b. Each child is its
  // folder's last: a vertical line of 16 / 2 - 1 = 7 from the row's top,
  // then the horizontal of 8 at the row's y + 7.
  eTreeView* tree = GUI::CreateTreeView(desktop_, {100, 64}, 16, {4, 4});
  tree->AddPath(DDA::ePath("a/b/c"));
  ASSERT_EQ(tree->GetCount(), 3);
  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {4 + 8, 20, kVertical, "a's line at a/b's top"},
      {4 + 8, 26, kVertical, "its last pixel"},
      {4 + 8, 28, kListFace, "below the half row: a/b is a's last child"},
      {4 + 8, 27, kHorizontal, "the branch to a/b, first pixel"},
      {4 + 15, 27, kHorizontal, "its eighth"},
      {4 + 7, 27, kListFace, "left of the branch"},
      {4 + 8, 36, kListFace, "no line of a beside c: a has no later child"},
      {4 + 23, 36, kVertical, "a/b's line at c's top"},
      {4 + 23, 43, kHorizontal, "the branch to c"},
      {4 + 30, 43, kHorizontal, "its eighth"},
      {4 + 23, 44, kListFace, "below it"},
      {4 + 22, 38, kListFace, "left of a/b's line"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(probe.x, probe.y);
  }
  // The folders' check boxes at x 2 and 17 (13 square, centred in the
  // row) draw their open state; the leaf has none.
  auto marked = [&](int left, int top) {
    int count = 0;
    for (int y = top; y < top + 13; ++y) {
      for (int x = left; x < left + 13; ++x) {
        const uint32_t pixel = at(x, y);
        count += pixel != kListFace && pixel != kHorizontal && pixel != kVertical;
      }
    }
    return count;
  };
  EXPECT_GT(marked(4 + 2, 4 + 1), 10) << "a's box";
  EXPECT_GT(marked(4 + 17, 20 + 1), 10) << "a/b's box";
  EXPECT_EQ(marked(4 + 17, 36 + 1), 0) << "c is a leaf";
  EXPECT_EQ(at(110, 30), kNothingDrawn);
}

// A folder's check box waits until its row is drawn: a tree drawn so shows,
// pixel for pixel, what one shows whose boxes were all made with their
// rows, with a folder closed, and scrolled to rows not drawn before.
TEST_F(TreeComboGl, CheckBoxesMadeAsTheirRowsAreFirstDrawnShowTheSamePixels) {
  if (!Opened()) return;
  eTreeView* trees[2];
  for (int i = 0; i < 2; ++i) {
    trees[i] = GUI::CreateTreeView(desktop_, {100, 64}, 16, {4, 4});
    for (const char* path : {"a/b/c", "a/d", "e/f/g", "e/h/", "i/j", "k/l/m/n", "o"}) trees[i]->AddPath(DDA::ePath(path));
    if (i == 0) {
      for (int32_t row = 0; row < trees[i]->ItemCount(); ++row) trees[i]->GetRow(row)->CheckBox();
    }
    trees[i]->FindRow(DDA::ePath("e/"))->SetOpen(false);
    trees[i]->Renumber();
  }
  ASSERT_EQ(trees[0]->GetCount(), trees[1]->GetCount());
  for (const int32_t top : {0, 5, 2}) {
    std::vector<uint32_t> pixels[2];
    for (int i = 0; i < 2; ++i) {
      trees[i]->topRow = top;
      trees[i]->UpdateLayout();
      trees[i]->SetVisible(true);
      trees[1 - i]->SetVisible(false);
      pixels[i] = DrawAndRead();
    }
    int differing = 0;
    int boxPixels = 0;
    for (size_t p = 0; p < pixels[0].size(); ++p) {
      differing += pixels[0][p] != pixels[1][p];
      const int x = static_cast<int>(p % kScreenSide);
      // The boxes of depth 1 stand at x 2 to 14 of the tree.
      boxPixels += x >= 4 + 2 && x < 4 + 15 && pixels[1][p] != kListFace && pixels[1][p] != kHorizontal &&
                   pixels[1][p] != kVertical && pixels[1][p] != kNothingDrawn;
    }
    EXPECT_EQ(differing, 0) << "top row " << top;
    EXPECT_GT(boxPixels, 10) << "top row " << top << ": boxes drawn";
  }
}

// A separator picture of 5 x 3 whose top row has five colours of its own;
// the rows below it must never show.
constexpr int kStripWidth = 5;
constexpr uint32_t kStripTop[kStripWidth] = {0xFFE01010u, 0xFF10E010u, 0xFF1010E0u, 0xFFE0E010u, 0xFF10E0E0u};
constexpr uint32_t kStripBelow = 0xFF808080u;

class TreeSeparatorGl : public GuiTests::eWidgetsGlTest {
 protected:
  void PutFiles() override {
    std::string body;
    for (uint32_t colour : kStripTop) RenderTests::PutLong(body, colour);
    for (int i = 0; i < 2 * kStripWidth; ++i) RenderTests::PutLong(body, kStripBelow);
    IoTests::PutMemoryFile("resource/texture/test/strip.tga", RenderTests::MakeTga(2, kStripWidth, 3, 32, 0x28, body));
  }
};

TEST_F(TreeSeparatorGl, SeparatorsRepeatTheTopRowOfTheirPictureAndRowNamesShowGlyphForGlyph) {
  if (!Opened()) return;
  // Rows of 16 and a separator line under each (pitch 17) at (4, 4): the
  // lines at y 16 and 33 of the tree, between a, b and c. Everything lies
  // in the tree's buffer, redrawn twice: once new, once after a change.
  eTreeView* tree = GUI::CreateTreeView(desktop_, {100, 64}, 16, {4, 4});
  tree->options |= eListbox::kSeparators;
  ASSERT_TRUE(tree->SetFX(0, "/texture/test/strip", 0));
  tree->SetCurrent(-1);  // a separator, not the list's picture
  for (const char* name : {"a", "b", "c"}) tree->AddPath(DDA::ePath(name));
  ASSERT_EQ(tree->GetCount(), 3);
  ASSERT_GE(tree->GetSize().y, 3 * 17);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) tree->Select(1);
    const std::vector<uint32_t> pixels = DrawAndRead();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
    int differ = 0;
    for (int line : {16, 33}) {
      for (int x = 0; x < tree->itemWidth; ++x) {
        const uint32_t expected = kStripTop[x % kStripWidth];
        if (at(4 + x, 4 + line) != expected && ++differ <= 5) {
          ADD_FAILURE() << "round " << round << ", the line at y " << line << ", x " << x << ": " << std::hex
                        << at(4 + x, 4 + line) << " != " << expected;
        }
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_NE(at(4 + tree->itemWidth / 2, 4 + 17 + 8), kStripBelow) << "a row, not the picture";
    // The unselected rows' names, as the text drawing lays them out on the
    // row's face (a leaf's text 4 in), below the first line.
    const tPoint2<int> size(30, 16);
    for (int row : {0, 2}) {
      const char* name = row == 0 ? "a" : "c";
      const std::vector<uint32_t> reference = CaptionOnFace(name, "f(dejavu)c(dde3ea)", size, kListFace);
      int ink = 0;
      int wrong = 0;
      for (int y = 1; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
          const uint32_t expected = reference[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)];
          ink += expected != kListFace;
          const uint32_t shown = at(4 + 4 + x, 4 + 17 * row + y);
          if (shown != expected && ++wrong <= 5) {
            ADD_FAILURE() << "round " << round << ", row " << name << " at " << x << "," << y << ": " << std::hex
                          << shown << " != " << expected;
          }
        }
      }
      EXPECT_GT(ink, 5) << name;
      EXPECT_EQ(wrong, 0) << name;
    }
  }
}

TEST_F(TreeComboGl, ARowNameHoldingLessThanSignsShowsAsItStands) {
  if (!Opened()) return;
  // Markup would read "< 5 >" as a tag and show "3  1", and "<b>" as bold;
  // in browse mode too.
  const std::string name = "3 < 5 > 1<b>";
  for (const bool browse : {false, true}) {
    eTreeView* tree = GUI::CreateTreeView(desktop_, {100, 64}, 16, {4, 4});
    if (browse) tree->treeFlags |= eTreeView::kBrowse;
    tree->AddPath(DDA::ePath(name));
    ASSERT_EQ(tree->GetCount(), 1);
    const std::vector<uint32_t> pixels = DrawAndRead();
    // The list's text offset of 2, and a tree row's pen at 2 beyond it.
    const int left = browse ? 2 : 4;
    // Short of the row's end, where the row cuts its text.
    const tPoint2<int> size(tree->itemWidth - left - 8, 16);
    const std::vector<uint32_t> reference = CaptionOnFace(name, "f(dejavu)c(dde3ea)", size, kListFace, true);
    int ink = 0;
    int wrong = 0;
    for (int y = 1; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x) {
        const uint32_t expected = reference[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)];
        ink += expected != kListFace;
        const uint32_t shown = pixels[static_cast<size_t>(4 + y) * kScreenSide + static_cast<size_t>(4 + left + x)];
        if (shown != expected && ++wrong <= 5) {
          ADD_FAILURE() << (browse ? "browse" : "tree") << " at " << x << "," << y << ": " << std::hex << shown
                        << " != " << expected;
        }
      }
    }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(wrong, 0) << (browse ? "browse" : "tree");
    tree->Destroy();
  }
}

TEST_F(TreeComboGl, AnOpenComboBoxShowsSixRowsInAFrameBelowItsFaceAndTheChosenEntryInTheFace) {
  if (!Opened()) return;
  constexpr uint32_t kFace = 0xFF2A3140u;
  constexpr uint32_t kFocusedRow = 0xFF4A70B0u;
  constexpr uint32_t kButton = 0xFF4A5568u;
  constexpr uint32_t kPrevious = 0xFF6A7890u;
  constexpr uint32_t kFrame = 0xFF7A8699u;
  // 100 wide at (10, 8) with rows of 14; the button (16 square) makes the
  // face 16 high. Ten entries, the third chosen: the list opens six rows
  // (84 pixels) high, the skin's 2 pixels below the face, with a scroll bar.
  eCombobox* box = GUI::CreateCombobox(desktop_, {100, 14}, {10, 8});
  for (int i = 0; i < 10; ++i) box->AddItem("entry " + std::to_string(i));
  box->SetSelection(2);
  box->Open(true, -1);
  eListbox* list = box->GetList();
  ASSERT_EQ(box->GetSize(), tPoint2<int>(100, 16));
  ASSERT_EQ(list->visibleRows, 6);
  ASSERT_EQ(list->GetLocation(), tPoint2<int>(10, 26));
  ASSERT_EQ(list->GetSize(), tPoint2<int>(100, 84));
  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {70, 12, kFace, "the face right of its entry"},
      {96, 9, kButton, "the button's face"},
      {85, 29, kListFace, "the first row"},
      {85, 26 + 28, kFocusedRow, "the chosen row's band in the focused list, top"},
      {85, 26 + 41, kFocusedRow, "its bottom"},
      {85, 26 + 42, kListFace, "the row below"},
      {85, 109, kListFace, "the sixth row's last line"},
      {103, 28, kPrevious, "the scroll bar's upper button"},
      {60, 24, kFrame, "the frame above the list"},
      {60, 111, kFrame, "the frame below the sixth row"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(probe.x, probe.y);
  }
  // The face shows the entry chosen when the list opened, glyph for glyph
  // as the text drawing lays it out (the row's text inset 2).
  const tPoint2<int> size(60, 14);
  const std::vector<uint32_t> reference = CaptionOnFace("entry 2", "f(dejavu)c(dde3ea)", size, kFace);
  int ink = 0;
  int differ = 0;
  for (int y = 0; y < size.y; ++y) {
    for (int x = 0; x < size.x; ++x) {
      const uint32_t expected = reference[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)];
      ink += expected != kFace;
      if (at(10 + 2 + x, 9 + y) != expected && ++differ <= 5) {
        ADD_FAILURE() << "the face's text at " << x << "," << y << ": " << std::hex << at(10 + 2 + x, 9 + y)
                      << " != " << expected;
      }
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(differ, 0);
}

}  // namespace
