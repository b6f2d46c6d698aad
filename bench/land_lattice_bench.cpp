// The terrain editor's lattice refinement beside a plain loop.
//
// The land: a new 200 x 200 m map as the polygon tool lays it out, square
// cells of 2.2 m (44 units) over (-2000, -2000) to (2000, 2000), level 0
// (about 8,300 cells, 16,600 faces). One refine is the polygon tool's
// left-button step at the map's centre with a brush of 50 m (1,000 units)
// at level 3, and one back at level 0: the lattice grid is made over the
// brush grown by the longest lattice edge, re-triangulates, fills and
// stitches, and the big-mesh modifier applies everything once. The plain
// loop does the same edit in plain arrays, without the modifier or the
// lattice: vertices and faces in vectors, corners welded by their place,
// the faces listed by lattice cell; for each cell whose four corners lie
// inside the brush it marks the cell's faces removed and appends the cell's
// level-3 triangles (then the level-0 ones).
//
// Before timing, both run on fresh lands, and the faces whose centroids lie
// well inside the brush (two cells in from its rim, where neither stitches)
// must be the same triangles at the same places; the lattice's land must
// also cover the same area as before. A difference fails the run. Both
// report `refine`, the figure of the table: time per refine. What the
// lattice does beyond the plain loop (filling, stitching, matching the new
// triangles against the old faces, heights, colours and texture
// coordinates from the faces under them, the cells' boxes) is its own work;
// every search in it goes by place, so the goal is a fixed factor of the
// plain loop (about 20 on a loaded machine; a search over every face, as
// the modifier's were, made it 580).
//
//   taskset -c 2 build/bench/land_lattice_bench --benchmark_repetitions=5
//
// Texture strokes: a flat land of 512 x 512 squares of 40 units (the
// terrain tests' grid, 524,288 faces), the texture tool's current layer on
// its material, and a stroke of eleven brush steps 40 units apart along x
// through the middle (radius 400, sharpness and intensity 0.5, opacity 1),
// once with the right button and once with the left, so the alpha neither
// settles nor saturates. The plain loop knows the land is a grid: for each
// step it walks the squares around the brush, gives both triangles of a
// square that meets the circle the layer's material, and moves the alpha of
// the grid vertices inside the circle by the same falloff, in a plain array
// of face words and one of alphas. Before timing, both paint fresh lands
// with the same strokes and every face word and alpha must agree. Their
// figure in the table is the time per stroke (under the table's one
// counter); the tool's vertex change list is emptied after each stroke, as
// the view's upload does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/lattice_grid.h"
#include "editor/land/texture_tool.h"
#include "editor/tests/land_meshes.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_area.h"
#include "geometry/planar_tests.h"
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

// The plain loop's land: vertices and faces in plain arrays, a face
// removed by a flag, corners welded by their whole-unit place, and the faces
// of each lattice cell (by their centroids) listed, as an editor that knows
// its land is that lattice keeps them.
struct ePlainLand {
  std::vector<Vec3> vertices;
  std::vector<std::array<uint32_t, 3>> faces;
  std::vector<uint8_t> removed;
  std::unordered_map<uint64_t, uint32_t> vertexAt;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cellFaces;

  static uint64_t Key(int64_t a, int64_t b) {
    return (static_cast<uint64_t>(a) << 32) ^ static_cast<uint64_t>(static_cast<uint32_t>(b));
  }
  uint32_t Vertex(const Vec3& p) {
    const auto [at, added] =
        vertexAt.try_emplace(Key(std::lround(p.x), std::lround(p.y)), static_cast<uint32_t>(vertices.size()));
    if (added) vertices.push_back(p);
    return at->second;
  }
  void AddFace(const Vec3& a, const Vec3& b, const Vec3& c) {
    const auto face = static_cast<uint32_t>(faces.size());
    faces.push_back({Vertex(a), Vertex(b), Vertex(c)});
    removed.push_back(0);
    const float cx = (a.x + b.x + c.x) / 3.0f;
    const float cy = (a.y + b.y + c.y) / 3.0f;
    cellFaces[Key(static_cast<int64_t>(std::floor(cx / kCell)), static_cast<int64_t>(std::floor(-cy / kCell)))]
        .push_back(face);
  }
  template <class F>
  void ForLiveFaces(F f) const {
    for (size_t i = 0; i < faces.size(); ++i) {
      if (removed[i]) continue;
      const Vec3 t[3] = {vertices[faces[i][0]], vertices[faces[i][1]], vertices[faces[i][2]]};
      f(t);
    }
  }
};

// The plain land of a fresh land's faces.
ePlainLand NewPlainLand() {
  const tRef<eBigMesh> mesh = NewLand();
  ePlainLand land;
  for (uint32_t f = 0; f < mesh->GetFaceCount(); ++f) {
    if (mesh->grid.faceWords[f] & eBigMesh::FaceRemoved) continue;
    Vec3 t[3];
    mesh->GetTriangle(f, t);
    land.AddFace(t[0], t[1], t[2]);
  }
  return land;
}

// The plain loop: whole cells inside the brush, their faces out and the
// level's triangles in.
void PlainRefine(ePlainLand& land, int32_t level) {
  const int32_t cells = static_cast<int32_t>(std::ceil(kBrush / kCell));
  const auto inside = [](float x, float y) { return x * x + y * y <= kBrush * kBrush; };
  // The cell's triangles at the level, as the lattice makes them (levels 0
  // and 3 only).
  const int32_t n = 1 << (level / 2);
  const float step = kCell / static_cast<float>(n);
  for (int32_t v = -cells; v < cells; ++v) {
    for (int32_t u = -cells; u < cells; ++u) {
      const float x0 = static_cast<float>(u) * kCell, x1 = x0 + kCell;
      const float y0 = -static_cast<float>(v) * kCell, y1 = y0 - kCell;
      if (!inside(x0, y0) || !inside(x1, y0) || !inside(x0, y1) || !inside(x1, y1)) continue;
      std::vector<uint32_t>& listed = land.cellFaces[ePlainLand::Key(u, v)];
      for (const uint32_t face : listed) land.removed[face] = 1;
      listed.clear();
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          const float x = static_cast<float>(u) * kCell + static_cast<float>(j) * step;
          const float y = -static_cast<float>(v) * kCell - static_cast<float>(i) * step;
          const Vec3 p00(x, y, 0), p10(x + step, y, 0), p01(x, y - step, 0), p11(x + step, y - step, 0);
          // Counter-clockwise seen from above, as the land's faces turn.
          if (level % 2 == 1) {
            const Vec3 c(x + step / 2, y - step / 2, 0);
            land.AddFace(p00, p01, c);
            land.AddFace(p01, p11, c);
            land.AddFace(p11, p10, c);
            land.AddFace(p10, p00, c);
          } else {
            land.AddFace(p01, p10, p00);
            land.AddFace(p10, p01, p11);
          }
        }
      }
    }
  }
}

using eFaceSet = std::multiset<std::tuple<long, long, long, long, long, long>>;

// The faces well inside the brush, corners in whole units and starting at
// the lowest corner, and the area of all faces, of the live faces a walk
// hands over.
template <class Walk>
eFaceSet InnerFaces(Walk walk, double& area) {
  eFaceSet out;
  area = 0.0;
  const float inner = kBrush - 2.0f * kCell * std::sqrt(2.0f);
  walk([&](const Vec3(&t)[3]) {
    area += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x)) / 2.0;
    const float cx = (t[0].x + t[1].x + t[2].x) / 3.0f;
    const float cy = (t[0].y + t[1].y + t[2].y) / 3.0f;
    if (cx * cx + cy * cy > inner * inner) return;
    int first = 0;
    for (int i = 1; i < 3; ++i) {
      if (std::make_pair(t[i].x, t[i].y) < std::make_pair(t[first].x, t[first].y)) first = i;
    }
    const auto r = [](float value) { return std::lround(value); };
    const Vec3& a = t[first];
    const Vec3& b = t[(first + 1) % 3];
    const Vec3& c = t[(first + 2) % 3];
    out.emplace(r(a.x), r(a.y), r(b.x), r(b.y), r(c.x), r(c.y));
  });
  return out;
}

eFaceSet InnerFaces(const eBigMesh& mesh, double& area) {
  return InnerFaces(
      [&mesh](auto f) {
        for (uint32_t face = 0; face < mesh.GetFaceCount(); ++face) {
          if (mesh.grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
          Vec3 t[3];
          mesh.GetTriangle(face, t);
          f(t);
        }
      },
      area);
}

eFaceSet InnerFaces(const ePlainLand& land, double& area) {
  return InnerFaces([&land](auto f) { land.ForLiveFaces(f); }, area);
}

// Both ways agree on a fresh land, forward and back.
bool Agree() {
  tRef<eBigMesh> lattice = NewLand();
  ePlainLand plain = NewPlainLand();
  double before = 0.0, latticeArea = 0.0, plainArea = 0.0;
  (void)InnerFaces(*lattice, before);
  for (const int32_t level : {kFineLevel, 0}) {
    LatticeRefine(*lattice, level);
    PlainRefine(plain, level);
    const eFaceSet a = InnerFaces(*lattice, latticeArea);
    const eFaceSet b = InnerFaces(plain, plainArea);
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

void BM_PlainRefine(benchmark::State& state) {
  ePlainLand land = NewPlainLand();
  for (auto _ : state) {
    PlainRefine(land, kFineLevel);
    PlainRefine(land, 0);
  }
  state.counters["faces"] = static_cast<double>(land.faces.size());
  RefineCounter(state);
}

// --- Texture strokes -------------------------------------------------------------------------

constexpr int32_t kTextureSquares = 512;
constexpr int32_t kTextureSide = kTextureSquares + 1;
constexpr float kTextureStep = 40.0f;
constexpr float kTextureRadius = 400.0f;
constexpr int kTextureMoves = 10;
constexpr float kTextureStartX = 10000.0f;
constexpr float kTextureStartY = 10240.0f;
constexpr float kTextureAmount = 0.01f;
constexpr size_t kStride = 36;
constexpr size_t kAlphaOffset = 27;

// The terrain mode with the texture tool current over a fresh flat land;
// the tool's layer draws with the land's material 0.
class eTextureLand {
 public:
  eTextureLand() {
    eSceneControl::SetCurrent(SceneEditor::eLandEditor::kModeName);
    auto* editor = dynamic_cast<SceneEditor::eLandEditor*>(eSceneControl::Current());
    tool_ = static_cast<SceneEditor::eLE_TextureTool*>(editor->GetTool(SceneEditor::eLandEditor::kToolTexture));
    tool_->radius = kTextureRadius;
    tool_->sharpness = 0.5f;
    tool_->intensity = 0.5f;
    tool_->opacity = 1.0f;
    entity_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    mesh_ = LandTests::FlatMesh(kTextureSquares, kTextureStep);
    // A second material for the layer, so the faces under the brush change.
    eMultiMesh::eSubMesh sub;
    sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
    sub.info->format = mesh_->subMeshes[0].info->format;
    material_ = mesh_->AddSubMesh(sub);
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = entity_.Get();
    context.bigMesh = mesh_.Get();
    tool_->AppendLayer("a", "b");
    tool_->GetCurrentLayer()->material = material_;
  }
  ~eTextureLand() {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(SceneEditor::eLandEditor::kModeName));
    SceneEditor::LandContext().Clear();
  }
  eTextureLand(const eTextureLand&) = delete;
  eTextureLand& operator=(const eTextureLand&) = delete;

  void Stroke(int32_t sign) {
    for (int i = 0; i <= kTextureMoves; ++i) {
      tool_->ApplyBrush(Vec3(kTextureStartX + kTextureStep * static_cast<float>(i), kTextureStartY, 0.0f),
                        SceneEditor::eBrushParams{sign, static_cast<float>(sign) * kTextureAmount});
    }
    mesh_->changes.vertices.clear();
  }
  const eBigMesh& Mesh() const { return *mesh_; }
  int32_t Material() const { return material_; }

 private:
  SceneEditor::eLE_TextureTool* tool_ = nullptr;
  tRef<eGameEntity> entity_;
  tRef<eBigMesh> mesh_;
  int32_t material_ = 0;
};

// The plain loop's land: a face word and an alpha each, in the grid's order
// (square (x, y) holds faces 2 (y 512 + x) and the next; vertex (x, y) is
// y 513 + x).
struct ePlainTextureLand {
  std::vector<uint16_t> words = std::vector<uint16_t>(static_cast<size_t>(2 * kTextureSquares * kTextureSquares), 0);
  std::vector<uint8_t> alphas = std::vector<uint8_t>(static_cast<size_t>(kTextureSide * kTextureSide), 0xFF);
};

Vec3 GridPoint(int32_t x, int32_t y) {
  return Vec3(static_cast<float>(x) * kTextureStep, static_cast<float>(y) * kTextureStep, 0.0f);
}

void PlainTextureStep(ePlainTextureLand& land, float cx, float cy, int32_t sign, uint16_t material) {
  const float r2 = kTextureRadius * kTextureRadius;
  const float sharpness = 0.5f, intensity = 0.5f, speed = SceneEditor::TextureSpeed();
  const float amount = static_cast<float>(sign) * kTextureAmount;
  // The button's bounds at opacity 1: the whole range either way.
  const float opacity = 1.0f;
  const float low = sign == -1 ? (1.0f - opacity) * 255.0f : 0.0f;
  const float high = sign == -1 ? 255.0f : opacity * 255.0f;
  const auto clampIndex = [](float at) { return std::clamp(static_cast<int32_t>(std::floor(at)), 0, kTextureSquares); };
  const int32_t x0 = clampIndex((cx - kTextureRadius) / kTextureStep);
  const int32_t x1 = clampIndex((cx + kTextureRadius) / kTextureStep + 1.0f);
  const int32_t y0 = clampIndex((cy - kTextureRadius) / kTextureStep);
  const int32_t y1 = clampIndex((cy + kTextureRadius) / kTextureStep + 1.0f);
  const Vec2 centre(cx, cy);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const Vec3 a = GridPoint(x, y), b = GridPoint(x + 1, y), c = GridPoint(x, y + 1), d = GridPoint(x + 1, y + 1);
      const size_t face = 2 * static_cast<size_t>(y * kTextureSquares + x);
      if (Triangle::IntersectsCircleXY(a, b, d, centre, kTextureRadius)) land.words[face] = material;
      if (Triangle::IntersectsCircleXY(a, d, c, centre, kTextureRadius)) land.words[face + 1] = material;
    }
  }
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      const Vec3 p = GridPoint(x, y);
      const float d2 = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
      if (!(d2 <= r2)) continue;
      float delta = (d2 * (sharpness - 1.0f) / r2 + 1.0f) * intensity * amount * speed;
      if (std::fabs(delta) < 1.0f) delta = delta < -0.00001f ? -1.0f : delta > 0.00001f ? 1.0f : 0.0f;
      uint8_t& alpha = land.alphas[static_cast<size_t>(y * kTextureSide + x)];
      alpha = static_cast<uint8_t>(std::clamp(static_cast<float>(alpha) + delta, low, high));
    }
  }
}

void PlainTextureStroke(ePlainTextureLand& land, int32_t sign, uint16_t material) {
  for (int i = 0; i <= kTextureMoves; ++i)
    PlainTextureStep(land, kTextureStartX + kTextureStep * static_cast<float>(i), kTextureStartY, sign, material);
}

// Both paint a fresh land with the same strokes: the same face words and
// alphas everywhere, and some of each changed.
bool SameTexturing() {
  eTextureLand tool;
  ePlainTextureLand plain;
  const auto material = static_cast<uint16_t>(tool.Material());
  for (const int32_t sign : {-1, -1, 1, -1}) {
    tool.Stroke(sign);
    PlainTextureStroke(plain, sign, material);
  }
  const eBigMesh& mesh = tool.Mesh();
  size_t painted = 0, blended = 0;
  for (size_t f = 0; f < plain.words.size(); ++f) {
    if (mesh.grid.faceWords[f] != plain.words[f]) {
      std::fprintf(stderr, "face %zu: word %x, plain %x\n", f, mesh.grid.faceWords[f], plain.words[f]);
      return false;
    }
    painted += plain.words[f] == material;
  }
  for (size_t v = 0; v < plain.alphas.size(); ++v) {
    const uint8_t alpha = mesh.vertexCopy[v * kStride + kAlphaOffset];
    if (alpha != plain.alphas[v]) {
      std::fprintf(stderr, "vertex %zu: alpha %d, plain %d\n", v, alpha, plain.alphas[v]);
      return false;
    }
    blended += alpha != 0xFF;
  }
  return painted > 0 && blended > 0;
}

void StrokeCounter(benchmark::State& state) {
  state.counters["refine"] =
      benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextureStroke(benchmark::State& state) {
  if (!SameTexturing()) {
    state.SkipWithError("the texture tool and the plain loop painted differently");
    return;
  }
  eTextureLand land;
  for (auto _ : state) {
    land.Stroke(-1);
    land.Stroke(1);
  }
  StrokeCounter(state);
}

void BM_PlainTextureStroke(benchmark::State& state) {
  ePlainTextureLand land;
  for (auto _ : state) {
    PlainTextureStroke(land, -1, 1);
    PlainTextureStroke(land, 1, 1);
  }
  benchmark::DoNotOptimize(land.alphas.data());
  StrokeCounter(state);
}

BENCHMARK(BM_LatticeRefine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRefine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextureStroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"lattice refine / plain arrays, same faces", "BM_LatticeRefine", "BM_PlainRefine", 30.0},
       {"texture stroke / plain loop over the grid", "BM_TextureStroke", "BM_PlainTextureStroke", 3.0}},
      "refine");
}
