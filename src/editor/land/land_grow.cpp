// Heightmaps that grow with the mesh: a stroke that widens the land (the
// polygon tool's) leaves ground where the heightmaps have no cells yet.
#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/land/land_editor.h"
#include "math/mat34.h"
#include "scene/terrain/heightmap.h"

namespace SceneEditor {

namespace {

// Cells a grid must gain on one side, never more than the heightmap's reach
// holds (a box that is no area at all, or beyond every map, grows nothing
// past it).
int32_t GrowCells(double cells, int32_t cellSize) {
  if (!std::isfinite(cells) || cells <= 0.0) return 0;
  const double reach = 2.0 * static_cast<double>(eHeightmap::kLevelReach) / std::max(cellSize, 1);
  return static_cast<int32_t>(std::min(cells, reach));
}

}  // namespace

void eLandEditor::GrowHeightmapToBox(eHeightmap& heightmap, const Mat34& placement, const eBoundingBox2& box) {
  if (box.min.x > box.max.x || box.min.y > box.max.y) return;
  // The box's corners in the heightmap's frame, and their bounds there.
  float lowX = std::numeric_limits<float>::max();
  float lowY = std::numeric_limits<float>::max();
  float highX = -std::numeric_limits<float>::max();
  float highY = -std::numeric_limits<float>::max();
  for (const Vec2& corner : {box.min, Vec2(box.max.x, box.min.y), Vec2(box.min.x, box.max.y), box.max}) {
    Vec3 local;
    InverseTransformPoint(local, placement, Vec3(corner.x, corner.y, 0.0f));
    lowX = std::min(lowX, local.x);
    lowY = std::min(lowY, local.y);
    highX = std::max(highX, local.x);
    highY = std::max(highY, local.y);
  }
  const int32_t size = heightmap.GetLevelCount() > 0 ? heightmap.GetLevel(0).cellSize : 10;
  const int32_t width = heightmap.GetLevelCount() > 0 ? heightmap.GetLevel(0).grid.Width() : 0;
  const int32_t height = heightmap.GetLevelCount() > 0 ? heightmap.GetLevel(0).grid.Height() : 0;
  const double c = size;
  const double ox = heightmap.offset.x;
  const double oy = heightmap.offset.y;
  const int32_t left = GrowCells(-std::floor((lowX + ox) / c), size);
  const int32_t right = GrowCells(std::ceil((highX + ox) / c - width + 1), size);
  const int32_t bottom = GrowCells(-std::floor((lowY + oy) / c), size);
  const int32_t top = GrowCells(std::ceil((highY + oy) / c - height + 1), size);
  if (left + right + bottom + top == 0) return;
  heightmap.Grow(tPoint2<int>(left + right, bottom + top), tPoint2<int>(left, bottom), false);
}

}  // namespace SceneEditor
