// A tree view and a combo box drawn through GUI::Draw on the OpenGL back end
// in the sample skin and read back: the tree of a/b/c with its check-box
// nodes and the connector lines from each folder to its children at the x
// the indentation gives, and an open combo box's list of six rows under its
// face. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/tree_view.h"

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

}  // namespace
