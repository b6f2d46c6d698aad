// Dragging a land patch over the map, as the map editor does on every mouse
// move: a raise-only "land_patch" whose land mesh has 2,000 triangles (a
// 25 x 40 grid of quads over 200 x 200 units on a rolling surface) moves by
// a few units, and its extender takes its change out of a 1024 x 1024-cell
// territory (the base cells of its rectangle put back) and presses itself
// in again at the new place. The peer does the same work per cell: it puts
// the base cells back, then asks every triangle of the placed mesh for
// every cell of the patch's rectangle. Both report the cells they touch per
// move; after the run the extender's cells must equal the peer's over the
// whole grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "entity/land/land_services.h"
#include "entity/services.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/render_device.h"
#include "side_by_side.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"

namespace {

constexpr int32_t kGrid = 1024;
constexpr int32_t kCell = 10;
constexpr int32_t kQuadsX = 25;
constexpr int32_t kQuadsY = 40;
constexpr float kPatchSize = 200.0f;
// Each move goes this far along x, back to the start past the map's middle.
constexpr float kStep = 3.7f;
constexpr float kStart = 1000.0f;
constexpr float kEnd = 9000.0f;

using Entity::eHeightCell;

// The patch's surface over its own square.
float PatchHeight(float x, float y) { return 40.0f + 25.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f); }

std::vector<eHeightCell> BaseCells() {
  std::vector<eHeightCell> cells(static_cast<size_t>(kGrid) * kGrid);
  for (int32_t y = 0; y < kGrid; ++y) {
    for (int32_t x = 0; x < kGrid; ++x) {
      cells[static_cast<size_t>(x + y * kGrid)].height = static_cast<int16_t>((x * 7 + y * 13) % 60);
    }
  }
  return cells;
}

// The mesh's triangles in its own space, two per quad.
std::vector<std::array<Vec3, 3>> PatchTriangles() {
  const auto at = [](int x, int y) {
    const float px = kPatchSize * static_cast<float>(x) / kQuadsX;
    const float py = kPatchSize * static_cast<float>(y) / kQuadsY;
    return Vec3(px, py, PatchHeight(px, py));
  };
  std::vector<std::array<Vec3, 3>> triangles;
  for (int y = 0; y < kQuadsY; ++y) {
    for (int x = 0; x < kQuadsX; ++x) {
      triangles.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      triangles.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  return triangles;
}

// The base cells of a world rectangle (cells whose points it holds) back.
void RestoreRect(std::vector<eHeightCell>& cells, const std::vector<eHeightCell>& base, const Rect& rect) {
  const int32_t x0 = std::max((rect.left + kCell - 1) / kCell, 0);
  const int32_t y0 = std::max((rect.top + kCell - 1) / kCell, 0);
  const int32_t x1 = std::min(rect.right / kCell, kGrid - 1);
  const int32_t y1 = std::min(rect.bottom / kCell, kGrid - 1);
  for (int32_t y = y0; y <= y1; ++y) {
    const size_t row = static_cast<size_t>(y) * kGrid;
    std::copy(base.begin() + static_cast<ptrdiff_t>(row + x0), base.begin() + static_cast<ptrdiff_t>(row + x1 + 1),
              cells.begin() + static_cast<ptrdiff_t>(row + x0));
  }
}

// The extender's side: a recording render device for the mesh, a territory
// of one base copy and its cells, and the patch entity.
class eDragBench {
 public:
  eDragBench() : base(BaseCells()), cells(base) {
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    (void)direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_);
    Render::CreateDevice(device_.Get());
    BindTerritory();
    MakePatch();
  }
  ~eDragBench() {
    patch.Reset();
    for (const Core::eServiceBase* service : Entity::TerritoryCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    Entity::SceneCalls().getState.Unbind();
    Entity::EditorCalls().getDocumentKind.Unbind();
    Render::DeleteDevice();
  }
  eDragBench(const eDragBench&) = delete;
  eDragBench& operator=(const eDragBench&) = delete;

  // One drag step: the patch moves and applies itself again.
  void Move() {
    float x = patch->GetPosition().x + kStep;
    if (x > kEnd) x = kStart;
    patch->WorldMatrix().T = Vec3(x, kStart, 0);
    patch->NotifyTransform();
  }

  std::vector<eHeightCell> base;
  std::vector<eHeightCell> cells;
  tRef<eGameEntity> patch;
  int32_t touched = 0;

 private:
  void BindTerritory() {
    Entity::SceneCalls().getState.Bind([] { return 1; });
    // The map editor: entities stay where the ground puts them.
    Entity::EditorCalls().getDocumentKind.Bind([] { return 1; });
    Entity::eTerritoryCalls& territory = Entity::TerritoryCalls();
    territory.hasTerritory.Bind([] { return true; });
    territory.getCells.Bind([this] {
      Entity::eHeightCells view;
      view.width = view.height = kGrid;
      view.cellSize = kCell;
      view.cells = cells.data();
      return view;
    });
    territory.rebuildLevels.Bind(
        [this](const Rect& rect) { touched += (rect.right - rect.left + 1) * (rect.bottom - rect.top + 1); });
    territory.addLandExtender.Bind([](Entity::eLandExtender* land) { land->Modify(nullptr); });
    territory.removeLandExtender.Bind(
        [this](Entity::eLandExtender* land) { RestoreRect(cells, base, land->GetCellRect()); });
    territory.getMapEntity.Bind([this] { return map_.Get(); });
  }

  void MakePatch() {
    map_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    std::string text = R"({game_entity {Skeleton {Bone "ground" {Parameters "land"}}} {Extender "land_patch"}})";
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    tRef<eEntity> prototype;
    Entity::Raw::Parse(reader, prototype, "patch");
    reader.Close();
    tRef<eResource> copy = prototype->Instance(eResource::CopyFlag);
    patch = tRef<eGameEntity>(static_cast<eGameEntity*>(copy.Get()));
    patch->SetState(eEntity::StatePrototype, false);
    patch->SetConstraint(eEntity::ConstrainNone);

    const std::vector<std::array<Vec3, 3>> triangles = PatchTriangles();
    constexpr uint32_t kFormat = 0x112;  // position, normal, one texture coordinate set
    struct eVertex {
      Vec3 position;
      Vec3 normal;
      float u, v;
    };
    tRef<ePolyMesh> mesh(new ePolyMesh(false), kAdoptRef);
    const auto count = static_cast<int32_t>(3 * triangles.size());
    mesh->Create(kFormat, count, count);
    auto* vertices = static_cast<eVertex*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0));
    auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, 0, 0));
    Box3 bounds(triangles[0][0], triangles[0][0]);
    for (size_t t = 0; t < triangles.size(); ++t) {
      for (size_t c = 0; c < 3; ++c) {
        const Vec3& p = triangles[t][c];
        vertices[3 * t + c] = {p, Vec3::UnitZ, 0, 0};
        indices[3 * t + c] = static_cast<uint16_t>(3 * t + c);
        bounds.min = Vec3(std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z));
        bounds.max = Vec3(std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z));
      }
    }
    mesh->UnlockIndices();
    mesh->UnlockVertices();
    eMultiMesh::eSubMesh sub;
    sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
    sub.info->format = kFormat;
    sub.info->triangleCount = static_cast<uint32_t>(triangles.size());
    mesh->subMeshes.push_back(std::move(sub));
    mesh->bounds = bounds;
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    patch->GetSkeleton()->FindBone(eTag("ground"))->AttachView(view.Get(), 0, true);

    patch->WorldMatrix().T = Vec3(kStart, kStart, 0);
    patch->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    patch->NotifyTransform();
    patch->SendExtenderEvent(Entity::eExtender::EventRefresh);
  }

  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
  tRef<eGameEntity> map_;
};

// The peer's press of the patch placed at (x, y): the cell rectangle of its
// area, each cell's point against every triangle.
void ReferencePress(std::vector<eHeightCell>& cells, const std::vector<std::array<Vec3, 3>>& triangles, float x,
                    float y, const Rect& rect) {
  const int32_t x0 = std::max((rect.left + kCell - 1) / kCell, 0);
  const int32_t y0 = std::max((rect.top + kCell - 1) / kCell, 0);
  const int32_t x1 = std::min(rect.right / kCell, kGrid - 1);
  const int32_t y1 = std::min(rect.bottom / kCell, kGrid - 1);
  for (int32_t j = y0; j <= y1; ++j) {
    for (int32_t i = x0; i <= x1; ++i) {
      const double px = static_cast<double>(i) * kCell - x;
      const double py = static_cast<double>(j) * kCell - y;
      eHeightCell& cell = cells[static_cast<size_t>(i + j * kGrid)];
      for (const auto& t : triangles) {
        const auto cross = [&](const Vec3& a, const Vec3& b) {
          return (static_cast<double>(a.x) - px) * (static_cast<double>(b.y) - py) -
                 (static_cast<double>(a.y) - py) * (static_cast<double>(b.x) - px);
        };
        const double w0 = cross(t[1], t[2]), w1 = cross(t[2], t[0]), w2 = cross(t[0], t[1]);
        if (!((w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0))) continue;
        const double sum = w0 + w1 + w2;
        if (sum == 0.0) continue;
        const auto h =
            static_cast<float>(std::clamp((w0 * t[0].z + w1 * t[1].z + w2 * t[2].z) / sum, -32768.0, 32767.0));
        if (static_cast<float>(cell.height) > h) continue;
        cell.height = static_cast<int16_t>(std::trunc(h));
      }
    }
  }
}

// The patch's cell rectangle at (x, y): its mesh box grown by 1.
Rect PatchRect(float x, float y) {
  return Rect(static_cast<int32_t>(x - 1.0f), static_cast<int32_t>(y - 1.0f),
              static_cast<int32_t>(x + kPatchSize + 1.0f), static_cast<int32_t>(y + kPatchSize + 1.0f));
}

void BM_PatchDrag(benchmark::State& state) {
  eDragBench bench;
  bench.touched = 0;
  int64_t moves = 0;
  for (auto _ : state) {
    bench.Move();
    ++moves;
  }
  // The cells must be what the peer makes of the same ground at the same
  // place.
  const float x = bench.patch->GetPosition().x;
  std::vector<eHeightCell> expected = bench.base;
  ReferencePress(expected, PatchTriangles(), x, kStart, PatchRect(x, kStart));
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].height != bench.cells[i].height) {
      state.SkipWithError("the cells differ from the per-cell reference");
      break;
    }
  }
  state.counters["cells"] = moves ? static_cast<double>(bench.touched) / static_cast<double>(moves) : 0.0;
  state.counters["per_move"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PatchDrag)->Unit(benchmark::kMillisecond);

void BM_ReferenceDrag(benchmark::State& state) {
  const std::vector<eHeightCell> base = BaseCells();
  std::vector<eHeightCell> cells = base;
  const std::vector<std::array<Vec3, 3>> triangles = PatchTriangles();
  float x = kStart;
  int64_t moves = 0;
  for (auto _ : state) {
    RestoreRect(cells, base, PatchRect(x, kStart));
    x += kStep;
    if (x > kEnd) x = kStart;
    ReferencePress(cells, triangles, x, kStart, PatchRect(x, kStart));
    ++moves;
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["per_move"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceDrag)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The figure is the time per move; the extender must not be slower than
  // asking every triangle for every cell.
  return Bench::RunSideBySide(
      argc, argv, {{"patch drag / per-cell reference", "BM_PatchDrag", "BM_ReferenceDrag", 1.0}}, "per_move");
}
