// The terrain editor's lattice refinement beside a plain loop.
//
// The land: a new 200 x 200 m map as the polygon tool lays it out, square
// cells of 2.2 m (44 units) over (-2000, -2000) to (2000, 2000), level 0
// (about 8,300 cells, 16,600 faces). One refine is the polygon tool's
// left-button step at the map's centre with a brush of 50 m (1,000 units)
// at level 3, and one back at level 0: the lattice grid is made over the
// brush grown by the longest lattice edge, re-triangulates, fills and
// stitches, and the big-mesh modifier applies everything once. The plain
// loop commits the same triangles through the same modifier without any
// lattice work: for each cell whose four corners lie inside the brush it
// deletes the cell's faces and adds the cell's level-3 triangles (then the
// level-0 ones), with one commit a refine.
//
// Before timing, both run on fresh lands, and the faces whose centroids lie
// well inside the brush (two cells in from its rim, where neither stitches)
// must be the same triangles at the same places; the lattice's land must
// also cover the same area as before. A difference fails the run. Both
// report `refine`, the figure of the table: time per refine.
//
//   taskset -c 2 build/bench/land_lattice_bench --benchmark_repetitions=5
//
// Texture strokes on a 512 x 512 land are measured with the texture tool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include "editor/land/lattice_grid.h"
#include "geometry/bounding_area.h"
#include "platform/counted_ref.h"
#include "side_by_side.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace {

constexpr float kCell = 44.0f;
constexpr float kHalfMap = 2000.0f;
constexpr float kBrush = 1000.0f;
constexpr int32_t kFineLevel = 3;

eBigMesh::eBasis SquareBasis() {
  eBigMesh::eBasis basis;
  basis.edge1 = Vec2(kCell, 0.0f);
  basis.edge2 = Vec2(0.0f, -kCell);
  basis.texEdge1 = Vec2(kCell / 300.0f, 0.0f);
  basis.texEdge2 = Vec2(0.0f, kCell / 300.0f);
  return basis;
}

tRef<eBigMesh> NewLand() {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->basis = SquareBasis();
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  const eBoundingBox2 area(Vec2(-kHalfMap, -kHalfMap), Vec2(kHalfMap, kHalfMap));
  SceneEditor::eLatticeGrid grid(modifier, area);
  grid.Refine(area, 0);
  return mesh;
}

// The polygon tool's step: the grid reaches the longest lattice edge past
// the brush.
void LatticeRefine(eBigMesh& mesh, int32_t level) {
  eBigMeshModifier modifier;
  modifier.SetMesh(&mesh);
  const float reach = std::sqrt(2.0f) * kCell;
  SceneEditor::eLatticeGrid grid(modifier, eBoundingCircle2(Vec2(0, 0), kBrush + reach));
  grid.Refine(eBoundingCircle2(Vec2(0, 0), kBrush), level);
}

// The plain loop: whole cells inside the brush, their faces out and the
// level's triangles in, one commit.
void PlainRefine(eBigMesh& mesh, int32_t level) {
  eBigMeshModifier modifier;
  modifier.SetMesh(&mesh);
  const int32_t cells = static_cast<int32_t>(std::ceil(kBrush / kCell));
  const auto inside = [](float x, float y) { return x * x + y * y <= kBrush * kBrush; };
  std::vector<std::pair<int32_t, int32_t>> chosen;
  for (int32_t v = -cells; v < cells; ++v) {
    for (int32_t u = -cells; u < cells; ++u) {
      const float x0 = static_cast<float>(u) * kCell, x1 = x0 + kCell;
      const float y0 = -static_cast<float>(v) * kCell, y1 = y0 - kCell;
      if (inside(x0, y0) && inside(x1, y0) && inside(x0, y1) && inside(x1, y1)) chosen.emplace_back(u, v);
    }
  }
  // The faces of the chosen cells, by their centroids' cells.
  std::set<std::pair<int32_t, int32_t>> cellSet(chosen.begin(), chosen.end());
  eBigMesh::eFaceMask faces;
  faces.AddCells(eBigMesh::eCellRange(mesh, Box2(Vec2(-kBrush, -kBrush), Vec2(kBrush, kBrush))));
  Vec3 t[3];
  for (int f = faces.bits.FindNext(-1); f >= 0; f = faces.bits.FindNext(f)) {
    mesh.GetTriangle(static_cast<uint32_t>(f), t);
    const float cx = (t[0].x + t[1].x + t[2].x) / 3.0f;
    const float cy = (t[0].y + t[1].y + t[2].y) / 3.0f;
    if (cellSet.count({static_cast<int32_t>(std::floor(cx / kCell)), static_cast<int32_t>(std::floor(-cy / kCell))}))
      modifier.DeleteFace(f);
  }
  // The cell's triangles at the level, as the lattice makes them (levels 0
  // and 3 only).
  const int32_t n = 1 << (level / 2);
  const float step = kCell / static_cast<float>(n);
  for (const auto& [u, v] : chosen) {
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        const float x = static_cast<float>(u) * kCell + static_cast<float>(j) * step;
        const float y = -static_cast<float>(v) * kCell - static_cast<float>(i) * step;
        const Vec3 p00(x, y, 0), p10(x + step, y, 0), p01(x, y - step, 0), p11(x + step, y - step, 0);
        // Counter-clockwise seen from above, as the land's faces turn.
        if (level % 2 == 1) {
          const Vec3 c(x + step / 2, y - step / 2, 0);
          modifier.AddTriangle({p00, p01, c});
          modifier.AddTriangle({p01, p11, c});
          modifier.AddTriangle({p11, p10, c});
          modifier.AddTriangle({p10, p00, c});
        } else {
          modifier.AddTriangle({p01, p10, p00});
          modifier.AddTriangle({p10, p01, p11});
        }
      }
    }
  }
  modifier.CommitBox(Box3(Vec3(-kBrush, -kBrush, 0), Vec3(kBrush, kBrush, 0)));
}

using eFaceSet = std::multiset<std::tuple<long, long, long, long, long, long>>;

// The faces well inside the brush, corners in whole units and starting at
// the lowest corner, and the area of all faces.
eFaceSet InnerFaces(const eBigMesh& mesh, double& area) {
  eFaceSet out;
  area = 0.0;
  const float inner = kBrush - 2.0f * kCell * std::sqrt(2.0f);
  for (uint32_t f = 0; f < mesh.GetFaceCount(); ++f) {
    if (mesh.grid.faceWords[f] & eBigMesh::FaceRemoved) continue;
    Vec3 t[3];
    mesh.GetTriangle(f, t);
    area += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x)) / 2.0;
    const float cx = (t[0].x + t[1].x + t[2].x) / 3.0f;
    const float cy = (t[0].y + t[1].y + t[2].y) / 3.0f;
    if (cx * cx + cy * cy > inner * inner) continue;
    int first = 0;
    for (int i = 1; i < 3; ++i) {
      if (std::make_pair(t[i].x, t[i].y) < std::make_pair(t[first].x, t[first].y)) first = i;
    }
    const auto r = [](float value) { return std::lround(value); };
    const Vec3& a = t[first];
    const Vec3& b = t[(first + 1) % 3];
    const Vec3& c = t[(first + 2) % 3];
    out.emplace(r(a.x), r(a.y), r(b.x), r(b.y), r(c.x), r(c.y));
  }
  return out;
}

// Both ways agree on a fresh land, forward and back.
bool Agree() {
  tRef<eBigMesh> lattice = NewLand();
  tRef<eBigMesh> plain = NewLand();
  double before = 0.0, latticeArea = 0.0, plainArea = 0.0;
  (void)InnerFaces(*lattice, before);
  for (const int32_t level : {kFineLevel, 0}) {
    LatticeRefine(*lattice, level);
    PlainRefine(*plain, level);
    const eFaceSet a = InnerFaces(*lattice, latticeArea);
    const eFaceSet b = InnerFaces(*plain, plainArea);
    if (a != b || a.empty() || std::fabs(latticeArea - before) > before * 1e-6) {
      std::fprintf(stderr, "level %d: %zu lattice faces inside, %zu plain; area %.0f, was %.0f\n", level, a.size(),
                   b.size(), latticeArea, before);
      return false;
    }
  }
  return true;
}

void RefineCounter(benchmark::State& state) {
  state.counters["refine"] =
      benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LatticeRefine(benchmark::State& state) {
  if (!Agree()) {
    state.SkipWithError("the lattice and the plain loop disagree");
    return;
  }
  tRef<eBigMesh> land = NewLand();
  for (auto _ : state) {
    LatticeRefine(*land, kFineLevel);
    LatticeRefine(*land, 0);
  }
  state.counters["faces"] = static_cast<double>(land->GetFaceCount());
  RefineCounter(state);
}

void BM_PlainCommit(benchmark::State& state) {
  tRef<eBigMesh> land = NewLand();
  for (auto _ : state) {
    PlainRefine(*land, kFineLevel);
    PlainRefine(*land, 0);
  }
  state.counters["faces"] = static_cast<double>(land->GetFaceCount());
  RefineCounter(state);
}

BENCHMARK(BM_LatticeRefine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"lattice refine / plain commits of the same triangles", "BM_LatticeRefine", "BM_PlainCommit", 3.0}},
      "refine");
}
