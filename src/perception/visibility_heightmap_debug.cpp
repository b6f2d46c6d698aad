// The visibility grid's diagnostic view: the grid lines drawn slightly above
// each cell's level, coloured by how far the cell stands above its ground, so
// that raised cells show where occluders stand. Only blocks in the view and
// within 8,000 units are drawn, far ones with every 2nd, 5th or 10th cell;
// when a line mesh is full the lines go on in another, so none is lost.
#include <algorithm>
#include <cstdint>

#include "math/box3.h"
#include "math/frustum.h"
#include "math/vec3.h"
#include "perception/visibility_heightmap.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "view/line_mesh.h"

namespace {

// Asked of the line mesh, which caps it at its own limit.
constexpr int32_t kGridDebugLines = 40000;

// The step between drawn cells by the squared distance from the camera; 0:
// the block is not drawn.
int GridSampleStep(float distanceSq) {
  if (distanceSq < 1000000.0f) return 1;
  if (distanceSq < 4000000.0f) return 2;
  if (distanceSq < 16000000.0f) return 5;
  if (distanceSq < 64000000.0f) return 10;
  return 0;
}

// The colour of a cell standing `above` units over its ground.
uint32_t GridHeightColour(float above) {
  if (above <= 5.0f) return 0xff0000ffu;
  if (above <= 25.0f) return 0xffff00ffu;
  if (above <= 40.0f) return 0xffffff00u;
  if (above <= 60.0f) return 0xff7fff7fu;
  return 0xffff0000u;
}

}  // namespace

void eVisibilityHeightmap::DrawDebug(Render::eContext& context) {
  if (levels_.empty()) return;
  // A full mesh is queued and the lines go on in the next one: a queued
  // mesh is drawn later, so it must not be refilled in the same frame.
  size_t used = 0;
  const auto mesh = [&]() -> eLineMesh& {
    if (used == debugMeshes_.size()) {
      debugMeshes_.emplace_back(
          new eLineMesh(std::min(kGridDebugLines, eLineMesh::kMaxLines), Render::LAYER_DEBUG), kAdoptRef);
    }
    return *debugMeshes_[used];
  };
  bool stopped = false;
  const eCamera& camera = eCamera::Perspective();
  const Vec3& eye = camera.GetEye();
  const float blockSize = kCellSize * static_cast<float>(kBlockCells);
  const auto point = [&](int i, int j) {
    return Vec3(originX_ + kCellSize * static_cast<float>(i), originY_ + kCellSize * static_cast<float>(j),
                ToHeight(static_cast<float>(GetLevel(i, j))) + 2.5f);
  };
  const auto line = [&](const Vec3& a, const Vec3& b, uint32_t colour) {
    if (stopped || mesh().AddLine(a, b, colour)) return;
    // A mesh that takes no first line cannot be mapped: stop drawing.
    if (mesh().GetLineCount() == 0) {
      stopped = true;
      return;
    }
    mesh().Flush(context);
    ++used;
    if (!mesh().AddLine(a, b, colour)) stopped = true;
  };
  for (int by = blocksY_ - 1; by >= 0; --by) {
    for (int bx = blocksX_ - 1; bx >= 0; --bx) {
      const Vec3 corner(originX_ + blockSize * static_cast<float>(bx), originY_ + blockSize * static_cast<float>(by),
                        base_);
      const float dx = corner.x - eye.x;
      const float dy = corner.y - eye.y;
      const float dz = corner.z - eye.z;
      const int s = GridSampleStep(dx * dx + dy * dy + dz * dz);
      if (s == 0) continue;
      const Box3 box(corner, Vec3(corner.x + blockSize, corner.y + blockSize, top_));
      if (!camera.GetFrustum().IntersectsBox(box)) continue;
      for (int r = 0; r < kBlockCells; r += s) {
        for (int c = 0; c < kBlockCells; c += s) {
          const int i = bx * kBlockCells + c;
          const int j = by * kBlockCells + r;
          if (i + s >= width_ - 1 || j + s >= height_ - 1) continue;
          const Vec3 p = point(i, j);
          const float level = static_cast<float>(GetLevel(i, j));
          const uint32_t colour = GridHeightColour(ToHeight(level) - GetFineHeight(i, j));
          line(p, point(i + s, j), colour);
          line(p, point(i, j + s), colour);
        }
      }
    }
  }
  mesh().Flush(context);
}
