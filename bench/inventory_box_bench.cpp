// Placing 40 mixed items (2x2, 2x1, 1x2 and 1x1 cells, one unit per stack)
// one after the other into an empty 12x8 grid box: FindPlace then PutAt
// for each, new item objects included, beside a plain first-fit loop over
// a grid of occupied cells that gives the same cells. Before timing both
// sides run once and their cells are compared (a difference fails the
// run); each benchmark reports the items it placed (`placed`).
//
//   taskset -c 2 build/bench/inventory_box_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/stuff.h"
#include "side_by_side.h"

namespace {

using Inventory::eCell;
using Inventory::eGridBox;
using Inventory::eItem;

constexpr int kWidth = 12;
constexpr int kHeight = 8;
constexpr int kItems = 40;

tRef<eStuff> MakeStuff(int width, int height) {
  tRef<eStuff> stuff(new eStuff(), kAdoptRef);
  std::string text = "{{Inventory {Size " + std::to_string(width) + " " + std::to_string(height) + "} {Weight 1}}}";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  stuff->Load(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  return stuff;
}

struct eStuffs {
  eStuffs() : kinds{MakeStuff(2, 2), MakeStuff(2, 1), MakeStuff(1, 2), MakeStuff(1, 1)} {
    // A mixed order, the same every run.
    uint32_t seed = 12345;
    for (int i = 0; i < kItems; ++i) {
      seed = seed * 1103515245u + 12345u;
      order.push_back(kinds[(seed >> 16) % kinds.size()].Get());
    }
  }
  std::array<tRef<eStuff>, 4> kinds;
  std::vector<const eStuff*> order;
};

const eStuffs& Stuffs() {
  static const eStuffs stuffs;
  return stuffs;
}

// The box's way: each item found a place and put there (or dropped).
std::vector<eCell> PlaceInBox() {
  eGridBox box;
  box.SetSize(kWidth, kHeight);
  box.SetWeight(1.0f);
  std::vector<eCell> cells;
  for (const eStuff* stuff : Stuffs().order) {
    auto* item = new eItem(eStuffObject{stuff, 1});
    eCell cell;
    if (box.FindPlace(*item, cell) > 0) {
      box.PutAt(item, cell, 1);
    } else {
      delete item;
    }
    cells.push_back(cell);
  }
  return cells;
}

// The plain way: a grid of occupied cells, the first free area in row order.
std::vector<eCell> PlaceInGrid() {
  std::array<bool, kWidth * kHeight> used{};
  std::vector<eCell> cells;
  for (const eStuff* stuff : Stuffs().order) {
    const int w = stuff->GetInventoryParams().width;
    const int h = stuff->GetInventoryParams().height;
    eCell found = eCell::None();
    for (int y = 0; y + h <= kHeight && found.IsNone(); ++y) {
      for (int x = 0; x + w <= kWidth && found.IsNone(); ++x) {
        bool free = true;
        for (int dy = 0; dy < h && free; ++dy) {
          for (int dx = 0; dx < w && free; ++dx) free = !used[static_cast<size_t>((y + dy) * kWidth + x + dx)];
        }
        if (free) found = eCell{static_cast<int8_t>(x), static_cast<int8_t>(y)};
      }
    }
    if (!found.IsNone()) {
      for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) used[static_cast<size_t>((found.y + dy) * kWidth + found.x + dx)] = true;
      }
    }
    cells.push_back(found);
  }
  return cells;
}

bool SameCells(benchmark::State& state) {
  if (PlaceInBox() == PlaceInGrid()) return true;
  state.SkipWithError("the box and the plain loop place items differently");
  return false;
}

int Placed(const std::vector<eCell>& cells) {
  int n = 0;
  for (const eCell& cell : cells) n += cell.IsNone() ? 0 : 1;
  return n;
}

void BM_BoxPlace(benchmark::State& state) {
  if (!SameCells(state)) return;
  int placed = 0;
  for (auto _ : state) {
    const std::vector<eCell> cells = PlaceInBox();
    placed = Placed(cells);
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["placed"] = placed;
}

void BM_PlainPlace(benchmark::State& state) {
  if (!SameCells(state)) return;
  int placed = 0;
  for (auto _ : state) {
    const std::vector<eCell> cells = PlaceInGrid();
    placed = Placed(cells);
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["placed"] = placed;
}

BENCHMARK(BM_BoxPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv,
                              {{"box FindPlace + PutAt, 40 items in 12x8 / plain first-fit loop", "BM_BoxPlace",
                                "BM_PlainPlace", 3.0}});
}
