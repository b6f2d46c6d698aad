// The map mesh's grid: a generated terrain of 512 x 512 squares of 256
// units (the cell size), two faces each: 524,288 faces over 263,169
// vertices, gently rolling. BuildGrid sorts every face into its cell and
// computes the cell boxes; GetVisibleCells walks the cells against a camera
// looking straight down at a sixteenth of the map (a quarter of each side)
// or at all of it.
//
// Beside the query, the reference: the same cell boxes in a flat array,
// tested with the same frustum and no grid walk; both report the cells
// they find ("cells"), which must be equal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "map_files.h"
#include "math/frustum.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "view/big_mesh/big_mesh.h"

namespace {

constexpr int kSquares = Bench::kMapSquares;
constexpr float kStep = Bench::kMapStep;

tRef<eBigMesh> MakeTerrain() { return Bench::MakeMapTerrain(); }

// A camera looking straight down at `fraction` of each side of the map.
void LookDown(float fraction) {
  const float w = kSquares * kStep * fraction;
  Mat44 projection;
  projection.m[0] = 2.0f / w;
  projection.m[5] = 2.0f / w;
  projection.m[10] = 1.0f / 2000.0f;
  projection.m[12] = -1.0f;
  projection.m[13] = -1.0f;
  projection.m[14] = 0.5f;
  projection.m[15] = 1.0f;
  eCamera::Perspective().SetProjectionMatrix(projection);
}

void BM_BuildGrid(benchmark::State& state) {
  const tRef<eBigMesh> mesh = MakeTerrain();
  for (auto _ : state) {
    mesh->grid.Clear();
    mesh->BuildGrid();
    benchmark::DoNotOptimize(mesh->grid.cells.data());
  }
  state.counters["faces"] = mesh->GetFaceCount();
  state.counters["vertices"] = mesh->vertexCount;
  state.counters["cells"] = static_cast<double>(mesh->grid.cells.size());
}
BENCHMARK(BM_BuildGrid)->Unit(benchmark::kMillisecond);

// Argument: the share of each side in view, in percent (25: a sixteenth).
void BM_GetVisibleCells(benchmark::State& state) {
  const tRef<eBigMesh> mesh = MakeTerrain();
  mesh->BuildGrid();
  LookDown(static_cast<float>(state.range(0)) / 100.0f);
  size_t cells = 0;
  for (auto _ : state) {
    const eBigMesh::eCellRange range = mesh->GetVisibleCells(Mat34::Identity);
    cells = range.cells.size();
    benchmark::DoNotOptimize(range.cells.data());
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_GetVisibleCells)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_FlatBoxScan(benchmark::State& state) {
  const tRef<eBigMesh> mesh = MakeTerrain();
  mesh->BuildGrid();
  std::vector<Box3> boxes;
  for (const eBigMesh::eCell& cell : mesh->grid.cells) {
    if (!cell.faces.empty()) boxes.push_back(cell.box);
  }
  LookDown(static_cast<float>(state.range(0)) / 100.0f);
  Mat44 inverse;
  Mat44::Invert(inverse, eCamera::Perspective().GetViewProjection());
  eFrustum frustum;
  frustum.Build(inverse);
  size_t cells = 0;
  for (auto _ : state) {
    cells = 0;
    for (const Box3& box : boxes) cells += frustum.IntersectsBox(box);
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_FlatBoxScan)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
