// A resizable box with 1,000 managed children (a 40 x 25 grid of stretching
// cells) laid out for a new size every frame through GUI::eChildLayout::Apply,
// beside a hand-written loop that moves and stretches the same 1,000 dialogs
// by the same rule, knowing the grid. Both sum the rectangles they produce;
// the counter "mismatches" counts the frames where the two differ and must
// stay 0. The goal is at most twice the hand loop per resize.
//
// A tree view of 10,000 rows (100 open folders of 99 leaves) scrolled by one
// row and drawn through GUI::Draw every frame on the recorded screen of the
// sample game folder (gui_bench_screen.h), beside a plain list box of the
// same 10,000 rows and texts: what the tree adds (its numbering walk and the
// connector lines) must stay within twice the list's frame. The counters
// give the rows in view and the operations queued per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/path.h"
#include "gui/dialog.h"
#include "gui/gui_frame.h"
#include "gui/skins.h"
#include "gui/widgets/child_layout.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/tree_view.h"
#include "gui_bench_screen.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "side_by_side.h"
#include "startup/core_init.h"

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kCellWidth = 20;
constexpr int kCellHeight = 15;
constexpr int kStepX = 25;  // cell and gap
constexpr int kStepY = 20;
constexpr int kMargin = 5;
constexpr tPoint2<int> kReference{1000, 500};

tPoint2<int> SizeOfFrame(int64_t frame) {
  return {kReference.x + static_cast<int>(frame % 300) - 100, kReference.y + static_cast<int>(frame % 150) - 50};
}

struct eGrid {
  eGrid() {
    layout.SetInitialSize(kReference);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        auto cell = std::make_unique<eDialog>();
        cell->PlaceAt({kMargin + column * kStepX, kMargin + row * kStepY});
        cell->SetSize(kCellWidth, kCellHeight);
        layout.AddStretching(cell.get(), 3);
        cells.push_back(std::move(cell));
      }
    }
  }
  int64_t Sum() const {
    int64_t sum = 0;
    for (const auto& cell : cells) {
      sum =
          sum * 31 + cell->GetLocation().x * 7 + cell->GetLocation().y * 5 + cell->GetSize().x * 3 + cell->GetSize().y;
    }
    return sum;
  }
  GUI::eChildLayout layout;
  std::vector<std::unique_ptr<eDialog>> cells;
};

// The rule for one axis of a row of equal stretching cells: each grows by
// the scale, the chain keeps its gaps.
void HandAxis(int count, int margin, int step, int extent, int reference, int size, std::vector<int>& near,
              std::vector<int>& length) {
  const float scale = static_cast<float>(size - reference) / static_cast<float>(count * extent);
  near.resize(count);
  length.resize(count);
  float p = 0.0f;
  for (int i = 0; i < count; ++i) {
    const int refNear = margin + i * step;
    const int grown =
        static_cast<int>(static_cast<float>(extent) * scale + static_cast<float>(refNear + extent)) - refNear;
    const int gap = i == 0 ? margin : step - extent;
    near[i] = static_cast<int>(p + static_cast<float>(gap));
    length[i] = grown;
    p = static_cast<float>(near[i] + grown);
  }
}

void BM_ChildLayoutApply(benchmark::State& state) {
  eGrid grid;
  int64_t frame = 0;
  for (auto _ : state) {
    grid.layout.Apply(SizeOfFrame(frame++));
  }
  state.counters["children"] = kRows * kColumns;
  state.counters["us_per_resize"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChildLayoutApply);

void BM_HandLoop(benchmark::State& state) {
  eGrid grid;
  std::vector<int> xs, widths, ys, heights;
  int64_t frame = 0;
  auto apply = [&](const tPoint2<int>& size) {
    HandAxis(kColumns, kMargin, kStepX, kCellWidth, kReference.x, size.x, xs, widths);
    HandAxis(kRows, kMargin, kStepY, kCellHeight, kReference.y, size.y, ys, heights);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        eDialog& cell = *grid.cells[static_cast<size_t>(row * kColumns + column)];
        cell.SetLocation({xs[column], ys[row]});
        cell.Resize(widths[column], heights[row]);
      }
    }
  };
  for (auto _ : state) apply(SizeOfFrame(frame++));
  // The same sizes through the layout give the same rectangles.
  int mismatches = 0;
  eGrid reference;
  for (int64_t f = 0; f < 400; ++f) {
    apply(SizeOfFrame(f));
    reference.layout.Apply(SizeOfFrame(f));
    mismatches += grid.Sum() != reference.Sum();
  }
  state.counters["children"] = kRows * kColumns;
  state.counters["mismatches"] = mismatches;
  state.counters["us_per_resize"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HandLoop);

constexpr int kFolders = 100;
constexpr int kLeavesPerFolder = 99;
constexpr int kTreeRows = kFolders * (1 + kLeavesPerFolder);

// The recorded screen with the sample skin (the tree's connector pictures
// among its looks).
Bench::eRecordedScreen& Screen() {
  static Bench::eRecordedScreen screen;
  static const bool skinned = [] {
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    return true;
  }();
  (void)skinned;
  return screen;
}

// The rows' paths in tree order.
std::vector<DDA::ePath> TreePaths() {
  std::vector<DDA::ePath> paths;
  char name[32];
  for (int f = 0; f < kFolders; ++f) {
    std::snprintf(name, sizeof name, "folder%03d/", f);
    paths.emplace_back(name);
    for (int l = 0; l < kLeavesPerFolder; ++l) {
      std::snprintf(name, sizeof name, "folder%03d/leaf%02d", f, l);
      paths.emplace_back(name);
    }
  }
  return paths;
}

// One frame: a row further down (from the top again at the end), drawn.
template <class L>
void ScrollAndDraw(benchmark::State& state, L* list) {
  Bench::eRecordedScreen& screen = Screen();
  Bench::eRecordedScreen::eQueued queued;
  for (auto _ : state) {
    if (list->topRow + list->visibleRows >= list->GetCount()) {
      list->scrollBar->SetValue(0);
    } else {
      list->OnWheel(1);
    }
    GUI::Draw(screen.context);
    queued = screen.EndFrame();
  }
  state.counters["rows"] = list->GetCount();
  state.counters["rows_in_view"] = list->visibleRows;
  state.counters["clears"] = static_cast<double>(queued.clears);
  state.counters["sprites"] = static_cast<double>(queued.sprites);
}

void BM_TreeScrollDraw(benchmark::State& state) {
  Bench::eRecordedScreen& screen = Screen();
  eTreeView* tree = GUI::CreateTreeView(screen.desktop, {300, 480}, 16, {10, 10});
  for (const DDA::ePath& path : TreePaths()) tree->AddPath(path);
  if (tree->GetCount() != kTreeRows) state.SkipWithError("the tree does not show every row");
  ScrollAndDraw(state, tree);
  tree->Destroy();
}
BENCHMARK(BM_TreeScrollDraw)->Unit(benchmark::kMicrosecond);

// The same texts (indented as the tree indents them) in a plain list.
void BM_ListScrollDraw(benchmark::State& state) {
  Bench::eRecordedScreen& screen = Screen();
  eListbox* list = GUI::CreateListbox(screen.desktop, {300, 480}, 16, {10, 10});
  for (const DDA::ePath& path : TreePaths()) {
    const int x = path.IsGroup() ? 17 : 32;
    list->AddItem("<x(" + std::to_string(x) + ")>" + std::string(path.Back().Name()), -1);
  }
  ScrollAndDraw(state, list);
  list->Destroy();
}
BENCHMARK(BM_ListScrollDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each row's figure is the CPU time per iteration: a resize, or a
  // scrolled and drawn frame.
  return Bench::RunSideBySide(
      argc, argv,
      {{"resize, 1,000 children", "BM_ChildLayoutApply", "BM_HandLoop", 2.0},
       {"tree of 10,000 rows, scroll and draw", "BM_TreeScrollDraw", "BM_ListScrollDraw", 2.0}});
}
