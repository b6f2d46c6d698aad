// A resizable box with 1,000 managed children (a 40 x 25 grid of stretching
// cells) laid out for a new size every frame through GUI::eChildLayout::Apply,
// beside a hand-written loop that moves and stretches the same 1,000 dialogs
// by the same rule, knowing the grid. Both sum the rectangles they produce;
// the counter "mismatches" counts the frames where the two differ and must
// stay 0. The goal is at most twice the hand loop per resize.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/dialog.h"
#include "gui/widgets/child_layout.h"
#include "side_by_side.h"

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

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv, {{"resize, 1,000 children", "BM_ChildLayoutApply", "BM_HandLoop", 2.0}},
                              "us_per_resize");
}
