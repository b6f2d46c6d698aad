// A territory to stand in for the scene's while the land extenders are
// tested or measured: a grid of cells (10 units each unless told, origin at
// the grid's corner) composed from a base copy and the land extenders added
// to it, as the scene's territory composes its heightmap. Removing an
// extender puts the base cells of its rectangle back and has the other
// extenders that overlap it write there again. It answers the heights
// under a point from its cells, names the terrain types "grass" (pp 2) and
// "dust" (fx 3), and counts what it is asked. Every territory entry is
// unbound when it goes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/rect.h"
#include "entity/land/land_extender.h"
#include "entity/land/land_services.h"
#include "entity/services.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_poly_view.h"

namespace EntityTests {

class eTerritoryDouble {
 public:
  using eHeightCell = Entity::eHeightCell;

  eTerritoryDouble(int32_t width, int32_t height, int32_t cellSize = 10, int16_t ground = 0)
      : width_(width), height_(height), cellSize_(cellSize) {
    eHeightCell cell;
    cell.height = ground;
    cell.kind = 0x0011;
    base.assign(static_cast<size_t>(width) * static_cast<size_t>(height), cell);
    cells = base;
    Entity::eTerritoryCalls& calls = Entity::TerritoryCalls();
    calls.hasTerritory.Bind([] { return true; });
    calls.getCells.Bind([this] {
      Entity::eHeightCells view;
      view.width = width_;
      view.height = height_;
      view.cellSize = cellSize_;
      view.cells = cells.data();
      return view;
    });
    calls.widenHeightRange.Bind([this](float a, float b) {
      low = std::min(low, a);
      high = std::max(high, b);
    });
    calls.rebuildLevels.Bind([this](const Rect& rect) { rebuilt.push_back(rect); });
    calls.updateSlopes.Bind([this](const Rect& rect) { sloped.push_back(rect); });
    calls.addLandExtender.Bind([this](Entity::eLandExtender* land) {
      lands.push_back(land);
      ++adds;
      land->Modify(nullptr);
    });
    calls.removeLandExtender.Bind([this](Entity::eLandExtender* land) {
      const auto found = std::find(lands.begin(), lands.end(), land);
      if (found != lands.end()) lands.erase(found);
      ++removes;
      const Rect rect = land->GetCellRect();
      RestoreBase(rect);
      for (Entity::eLandExtender* other : lands) {
        const Rect mine = other->GetCellRect();
        if (std::max(mine.left, rect.left) < std::min(mine.right, rect.right) &&
            std::max(mine.top, rect.top) < std::min(mine.bottom, rect.bottom)) {
          other->Modify(&rect);
        }
      }
    });
    calls.getMapEntity.Bind([this] { return map; });
    calls.isEditorActive.Bind([this] { return editorActive; });
    calls.findTerrainPP.Bind([](const std::string& name) { return name == "grass" ? 2 : -1; });
    calls.findTerrainFX.Bind([](const std::string& name) { return name == "dust" ? 3 : -1; });
    Entity::SceneCalls().getTerrainHeight.Bind([this](const Vec3& point) { return HeightAt(point.x, point.y); });
  }
  ~eTerritoryDouble() {
    for (const Core::eServiceBase* service : Entity::TerritoryCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    Entity::SceneCalls().getTerrainHeight.Unbind();
  }
  eTerritoryDouble(const eTerritoryDouble&) = delete;
  eTerritoryDouble& operator=(const eTerritoryDouble&) = delete;

  eHeightCell& At(int32_t x, int32_t y) { return cells[static_cast<size_t>(x + y * width_)]; }
  int16_t Height(int32_t x, int32_t y) { return At(x, y).height; }
  // The height of the cell under the point (the nearest cell outside).
  float HeightAt(float x, float y) {
    const int32_t cx = std::clamp(static_cast<int32_t>(x) / cellSize_, 0, width_ - 1);
    const int32_t cy = std::clamp(static_cast<int32_t>(y) / cellSize_, 0, height_ - 1);
    return static_cast<float>(Height(cx, cy));
  }
  // The base cells whose points lie in a world rectangle back.
  void RestoreBase(const Rect& rect) {
    const auto first = [this](int32_t at) {
      return static_cast<int32_t>(std::ceil(static_cast<double>(at) / cellSize_));
    };
    const auto last = [this](int32_t at) {
      return static_cast<int32_t>(std::floor(static_cast<double>(at) / cellSize_));
    };
    const int32_t x0 = std::max(first(rect.left), 0);
    const int32_t x1 = std::min(last(rect.right), width_ - 1);
    const int32_t y0 = std::max(first(rect.top), 0);
    const int32_t y1 = std::min(last(rect.bottom), height_ - 1);
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        cells[static_cast<size_t>(x + y * width_)] = base[static_cast<size_t>(x + y * width_)];
      }
    }
  }

  std::vector<eHeightCell> base;
  std::vector<eHeightCell> cells;
  std::vector<Entity::eLandExtender*> lands;
  std::vector<Rect> rebuilt;
  std::vector<Rect> sloped;
  int32_t adds = 0;
  int32_t removes = 0;
  float low = 0.0f;
  float high = 0.0f;
  eGameEntity* map = nullptr;
  bool editorActive = false;

 private:
  int32_t width_;
  int32_t height_;
  int32_t cellSize_;
};

// A flat map mesh at height 0: cells x cells squares of `step` units from the
// origin, two faces each over shared vertices (position, normal, white, one
// texture coordinate set: 36 bytes), read by a big poly view as from its
// map file.
inline tRef<eBigPolyView> FlatMapView(int32_t cells, float step) {
  constexpr uint32_t kFormat = 0x152;
  constexpr size_t kStride = 36;
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = static_cast<int32_t>(kStride);
  mesh->fvf = kFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kFormat;
  mesh->AddSubMesh(sub);
  const int32_t side = cells + 1;
  mesh->AddVertices(side * side);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const float px = static_cast<float>(x) * step;
      const float py = static_cast<float>(y) * step;
      const float vertex[9] = {px, py, 0, 0, 0, 1, 0, px / 64, py / 64};
      uint8_t* at = mesh->vertexCopy.data() + static_cast<size_t>(y * side + x) * kStride;
      std::memcpy(at, vertex, 24);
      const uint32_t white = 0xFFFFFFFF;
      std::memcpy(at + 24, &white, 4);
      std::memcpy(at + 28, vertex + 7, 8);
    }
  }
  for (int32_t y = 0; y < cells; ++y) {
    for (int32_t x = 0; x < cells; ++x) {
      const auto a = static_cast<uint32_t>(y * side + x);
      const uint32_t b = a + 1, c = a + static_cast<uint32_t>(side), d = c + 1;
      for (const uint32_t index : {a, b, d, a, d, c}) mesh->indexList.push_back(index);
    }
  }
  mesh->indexCount = static_cast<int32_t>(mesh->indexList.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  mesh->BuildGrid();
  IO::eMemoryStream file;
  mesh->WriteBody(file);
  std::string bytes(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<size_t>(file.GetLength()));
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetFlags(IO::eStream::Strict);
  tRef<eBigPolyView> view(new eBigPolyView("/maps/map.ply"), kAdoptRef);
  view->LoadBinary(stream);
  return view;
}

}  // namespace EntityTests
