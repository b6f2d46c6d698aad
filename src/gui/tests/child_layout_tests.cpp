// The child layout of resizable dialogs: children registered at a reference
// size and laid out again for new sizes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/dialog.h"
#include "gui/widgets/child_layout.h"

namespace {

// Registers dialogs with a layout at a reference size, applies other sizes and compares the
// rectangles that result. MakeChildren builds the children of a case and registers them, and Apply
// then moves and sizes them. The caller owns the children and the layout holds only pointers to
// them, which lets a test destroy one while it is still registered. Counting dialogs show whether
// Apply touched a child at all, which the final rectangles alone would not tell.
struct eChildSpec {
  Rect rect;
  char kind;  // 's' stretching, 'a' anchored
  int mode;
};

// Both sizes are width and height. A child the layout does not manage still has an entry in
// expected, equal to its starting rectangle.
struct eLayoutCase {
  const char* what;
  tPoint2<int> reference;
  std::vector<eChildSpec> children;
  tPoint2<int> size;
  std::vector<Rect> expected;  // per child, in order
};

// Right and bottom lie one past the last pixel, so right minus left is the width, as in the
// rectangles of the cases.
Rect RectOf(const eDialog& d) {
  return Rect(d.GetLocation().x, d.GetLocation().y, d.GetLocation().x + d.GetSize().x,
              d.GetLocation().y + d.GetSize().y);
}

// Counts the calls and passes them on, so the dialog behaves as usual. Calls made while a child is
// being set up count too.
class eCountingDialog : public eDialog {
 public:
  void OnMove() override {
    ++moves;
    eDialog::OnMove();
  }
  void SetSize(int32_t width, int32_t height) override {
    ++sizes;
    eDialog::SetSize(width, height);
  }
  int moves = 0;
  int sizes = 0;
};

// The reference size has to be set first, because a child is checked against it when added, and
// each child needs its rectangle before it is registered. Keep the returned vector for as long as
// the children are to be laid out.
std::vector<std::unique_ptr<eCountingDialog>> MakeChildren(GUI::eChildLayout& layout, const eLayoutCase& c) {
  std::vector<std::unique_ptr<eCountingDialog>> made;
  layout.SetInitialSize(c.reference);
  for (const eChildSpec& spec : c.children) {
    auto child = std::make_unique<eCountingDialog>();
    child->PlaceAt({spec.rect.left, spec.rect.top});
    child->SetSize(spec.rect.right - spec.rect.left, spec.rect.bottom - spec.rect.top);
    // In the cases a stretching child grows along both axes with mode 3, along y only with mode 1,
    // and not at all with mode 0, where it is only moved by the growth of others.
    if (spec.kind == 's') {
      layout.AddStretching(child.get(), spec.mode);
    } else {
      layout.AddAnchored(child.get(), spec.mode);
    }
    made.push_back(std::move(child));
  }
  return made;
}

TEST(ChildLayout, ChildrenStretchAlongTheirChainsAndAnchoredOnesKeepToTheFarEdges) {
  // Growing from 300 x 200 to 400 x 260 adds 100 and 60: the list's right edge goes from 290 to
  // 390, and the anchored button moves by both amounts. With two stretchers in a row, 130 more is
  // split into 65 each, so the second starts at 150 + 65 = 215. Beside a mode 0 child, the single
  // stretcher takes all 130. In the stack the fixed middle child takes nothing and the outer two
  // get 50 each.
  const eLayoutCase cases[] = {
      {"a list and its ok button",
       {300, 200},
       {{Rect(10, 10, 290, 150), 's', 3}, {Rect(220, 160, 290, 190), 'a', 1}},
       {400, 260},
       {Rect(10, 10, 390, 210), Rect(320, 220, 390, 250)}},
      {"two stretchers side by side share the growth and keep their gaps",
       {290, 200},
       {{Rect(10, 10, 140, 100), 's', 3}, {Rect(150, 10, 280, 100), 's', 3}},
       {420, 200},
       {Rect(10, 10, 205, 100), Rect(215, 10, 410, 100)}},
      {"mode 1 keeps its width and left edge",
       {300, 200},
       {{Rect(10, 10, 140, 100), 's', 1}},
       {500, 300},
       {Rect(10, 10, 140, 200)}},
      {"mode 0 moves but keeps its size",
       {300, 200},
       {{Rect(10, 10, 140, 100), 's', 3}, {Rect(150, 10, 280, 100), 's', 0}},
       {430, 200},
       {Rect(10, 10, 270, 100), Rect(280, 10, 410, 100)}},
      {"shrinking shrinks by the same rule",
       {290, 200},
       {{Rect(10, 10, 140, 100), 's', 3}, {Rect(150, 10, 280, 100), 's', 3}},
       {160, 200},
       {Rect(10, 10, 75, 100), Rect(85, 10, 150, 100)}},
      {"a child touching another is not managed",
       {300, 200},
       {{Rect(10, 10, 140, 100), 's', 3}, {Rect(140, 10, 200, 100), 's', 3}, {Rect(220, 160, 290, 190), 'a', 1}},
       {400, 260},
       {Rect(10, 10, 240, 160), Rect(140, 10, 200, 100), Rect(320, 220, 390, 250)}},
      {"a child reaching outside the reference is not managed",
       {300, 200},
       {{Rect(10, 10, 140, 100), 's', 3}, {Rect(200, 10, 310, 100), 's', 3}, {Rect(200, 150, 290, 210), 'a', 1}},
       {400, 300},
       {Rect(10, 10, 240, 200), Rect(200, 10, 310, 100), Rect(200, 150, 290, 210)}},
      {"a stack along y: the longest chain takes the change",
       {200, 300},
       {{Rect(10, 10, 190, 110), 's', 1}, {Rect(10, 120, 190, 170), 's', 0}, {Rect(10, 180, 190, 280), 's', 1}},
       {200, 400},
       {Rect(10, 10, 190, 160), Rect(10, 170, 190, 220), Rect(10, 230, 190, 380)}},
  };
  for (const eLayoutCase& c : cases) {
    GUI::eChildLayout layout;
    auto children = MakeChildren(layout, c);
    for (int round = 0; round < 2; ++round) {  // the same size twice gives the same
      // The sizes are worked out from the reference, not from the current rectangles. Otherwise
      // the second round would grow the list again, its right edge going from 390 to 490.
      layout.Apply(c.size);
      for (size_t i = 0; i < children.size(); ++i) {
        const Rect got = RectOf(*children[i]);
        const Rect& want = c.expected[i];
        EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                    got.bottom == want.bottom)
            << c.what << ", child " << i << ", round " << round << ": got " << got.left << "," << got.top << ","
            << got.right << "," << got.bottom;
      }
    }
  }
}

TEST(ChildLayout, ApplyMovesAndSizesOnlyWhatChangesAndSkipsADestroyedChild) {
  GUI::eChildLayout layout;
  const eLayoutCase c{"", {300, 200}, {{Rect(10, 10, 290, 150), 's', 1}, {Rect(220, 160, 290, 190), 'a', 1}}, {}, {}};
  auto children = MakeChildren(layout, c);
  // Placing and sizing the children in MakeChildren went through the counters, so they start again
  // from zero.
  for (auto& child : children) child->moves = child->sizes = 0;
  // At the reference size each child is already where it belongs, so no call may be made.
  layout.Apply({300, 200});
  EXPECT_EQ(children[0]->moves + children[0]->sizes + children[1]->moves + children[1]->sizes, 0);
  layout.Apply({400, 200});
  EXPECT_EQ(children[0]->moves, 0) << "a y-only stretcher keeps its place on a wider box";
  EXPECT_EQ(children[0]->sizes, 0);
  EXPECT_EQ(children[1]->moves, 1);
  EXPECT_EQ(children[1]->sizes, 0);
  // Deletes the anchored child while the layout still has it registered; the next Apply must pass
  // over it and still lay out the other.
  children[1].reset();
  layout.Apply({400, 300});
  // 100 more in height takes the list from 140 to 240, and its width stays 280 because mode 1 does
  // not stretch along x.
  EXPECT_EQ(children[0]->GetSize(), tPoint2<int>(280, 240));
}

TEST(ChildLayout, AnInitialSizeWithoutAreaIsRefused) {
  GUI::eChildLayout layout;
  // One side of 0 is enough for the refusal, even though the height is usable.
  layout.SetInitialSize({0, 200});
  eDialog child;
  child.PlaceAt({10, 10});
  child.SetSize(50, 50);
  layout.AddStretching(&child, 3);  // outside a 0 x 0 reference: unmanaged
  layout.Apply({400, 400});
  EXPECT_EQ(child.GetLocation(), tPoint2<int>(10, 10));
  EXPECT_EQ(child.GetSize(), tPoint2<int>(50, 50));
}

}  // namespace
