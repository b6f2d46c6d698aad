/*
 * Plants, clears and samples grass in the cells of the land's grass grid. A stroke turns its area
 * into a clamped rectangle of cells, draws a random number for each cell centre inside the area,
 * then writes the chosen cells' words and rebuilds the rectangle once. Cell words pack the
 * pattern, variant, turn and a has-grass flag, and picking reads the pattern back from the same
 * bits. The remaining methods keep the grid in line with the land's extent and heights.
 */
#include "editor/land/grass_tool.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/random.h"
#include "editor/land/land_context.h"
#include "entity/land/grass_extender.h"
#include "geometry/bounding_volume.h"
#include "platform/counted_ref.h"
#include "scene/grass/grass.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

eLandEditorTool* CreateGrassTool() { return new eLE_GrassTool(); }

const eLandToolRegistration s_grass("grass", &CreateGrassTool);

// Grass density is given per square metre.
constexpr float kGrassMetre = 20.0f;

// The cells whose index lies in [floor(lo / s), floor(hi / s) + 1), within
// [first, end): a far coordinate cannot overflow the index.
std::pair<int32_t, int32_t> CellSpan(float lo, float hi, float s, int32_t first, int32_t end) {
  // With cells of 20, a span from 25 to 60 gives from 1 and to 4, so cells 1, 2 and 3: an end
  // exactly on a border takes in the next cell too.
  const double from = std::floor(static_cast<double>(lo) / s);
  const double to = std::floor(static_cast<double>(hi) / s) + 1.0;
  const auto clamp = [first, end](double v) {
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(first), static_cast<double>(end)));
  };
  // NaN compares false everywhere: an empty span.
  if (!(from < to)) return {first, first};
  // Clamping happens on doubles, before the cast, because casting an out-of-range value to an
  // integer is undefined. A span wholly outside the grid ends with both values equal, which
  // callers treat as empty.
  return {clamp(from), clamp(to)};
}

}  // namespace

Scene::Grass::eManager* eLE_GrassTool::GetGrass() const {
  return land_ && land_->grassExtender ? land_->grassExtender->GetGrass() : nullptr;
}

Box2 eLE_GrassTool::GetLandExtent() const {
  if (!land_ || !land_->bigMesh) return Box2(Vec2(0, 0), Vec2(0, 0));
  eBoundingBox3 placed;
  placed.SetTransformed(land_->bigMesh->bounds, land_->GetViewMatrix());
  return Box2(Vec2(placed.min.x, placed.min.y), Vec2(placed.max.x, placed.max.y));
}

Scene::Grass::eManager* eLE_GrassTool::GetOrMakeGrid() {
  if (!land_ || !land_->grassExtender) return nullptr;
  Scene::Grass::eManager* grass = GetGrass();
  // A grid of no width or height counts as none and is replaced by one over the land's extent.
  if (grass && grass->GetWidth() > 0 && grass->GetHeight() > 0) return grass;
  tRef<Scene::Grass::eManager> grid(new Scene::Grass::eManager(kGrassMetre), kAdoptRef);
  grid->ExtendTo(GetLandExtent());
  const Scene::Grass::eSource source(*grid);
  land_->grassExtender->SetGrass(&source);
  return GetGrass();
}

void eLE_GrassTool::ApplyArea(const eBoundingArea& area, const eBrushParams& params) {
  const std::vector<Scene::Grass::ePattern>& patterns = Scene::Grass::GetPatterns();
  const bool planting = params.sign == 1;
  // A pattern index the list does not hold (none chosen, or the list
  // changed since) has nothing to plant.
  if (planting && (pattern < 0 || pattern >= static_cast<int32_t>(patterns.size()))) return;
  eBoundingBox2 box;
  area.GetBoundingRect(box);
  eBoundingCircle2 circle;
  area.GetBoundingCircle(circle);
  Scene::Grass::eManager* grass = GetOrMakeGrid();
  if (!grass) return;
  const float s = grass->GetCellSize();
  const Scene::Grass::eCellRect grid = grass->GetGrid();
  const auto [x0, x1] = CellSpan(box.min.x, box.max.x, s, grid.x0, grid.x1);
  const auto [y0, y1] = CellSpan(box.min.y, box.max.y, s, grid.y0, grid.y1);
  if (x0 >= x1 || y0 >= y1) return;

  // The cell's area in square metres: a cell size of 10 against a metre of 20 gives 0.5 * 0.5 =
  // 0.25.
  const float density = (s / kGrassMetre) * (s / kGrassMetre);
  const float r2 = radius * radius;
  std::vector<std::pair<int32_t, int32_t>> chosen;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const Vec2 centre((static_cast<float>(x) + 0.5f) * s, (static_cast<float>(y) + 0.5f) * s);
      if (!area.Contains2(centre)) continue;
      const float u = Core::RandomUnit();
      const float dx = centre.x - circle.centre.x;
      const float dy = centre.y - circle.centre.y;
      const float d2 = dx * dx + dy * dy;
      // The chance of the cell being chosen. With sharpness 0.5, intensity 1 and density 0.25 it
      // is 0.25 at the centre and 0.125 at the tool's radius.
      const float p = (d2 * (sharpness - 1.0f) / r2 + 1.0f) * intensity * density;
      if (p > u) chosen.emplace_back(x, y);
    }
  }

  if (planting) {
    const Scene::Grass::ePattern& chosenPattern = patterns[static_cast<size_t>(pattern)];
    const auto variants = static_cast<uint32_t>(chosenPattern.models.size());
    for (const auto& [x, y] : chosen) {
      uint32_t word = grass->GetCell(x, y);
      // A pattern without models gets variant 0, which also avoids a modulo by zero.
      const uint32_t variant = variants > 0 ? Core::Random() % variants : 0u;
      // The low 16 bits are cleared before the new variant and pattern go in, so nothing of the
      // old ones mixes with them.
      word = (word & ~0xFFFFu) | (variant << Scene::Grass::kVariantShift) |
             (static_cast<uint32_t>(pattern) & Scene::Grass::kPatternMask);
      word |= Scene::Grass::kHasGrass;
      if (!chosenPattern.strictAngle) {
        // Truncated to a whole step: a draw of 0.5 gives 127.5 and so a turn of 127.
        const auto turn = static_cast<uint32_t>(std::trunc(Core::RandomUnit() * 255.0f));
        word = (word & ~Scene::Grass::kRotationMask) | (turn << Scene::Grass::kRotationShift);
      }
      grass->SetCell(x, y, word);
    }
  } else {
    for (const auto& [x, y] : chosen) grass->SetCell(x, y, 0u);
  }
  // One rebuild covers the whole rectangle after the last cell is written. The changed flag is
  // then set even if no cell won its draw.
  grass->UpdateArea({x0, y0, x1, y1});
  land_->changedFlags |= eLandContext::kChangedGrass;
}

void eLE_GrassTool::ApplyBrush(const Vec3& point, const eBrushParams& params) {
  ApplyArea(eBoundingCircle2(Vec2(point.x, point.y), radius), params);
}

void eLE_GrassTool::Pick(const Vec3& point) {
  const Scene::Grass::eManager* grass = GetGrass();
  if (!grass || grass->GetWidth() <= 0 || grass->GetHeight() <= 0) return;
  const float s = grass->GetCellSize();
  const double fx = std::floor(static_cast<double>(point.x) / s);
  const double fy = std::floor(static_cast<double>(point.y) / s);
  const Scene::Grass::eCellRect grid = grass->GetGrid();
  // Compared as doubles before the casts below, so a far point cannot overflow the index, and a
  // NaN coordinate fails the test and leaves the pattern alone.
  if (!(fx >= grid.x0 && fx < grid.x1 && fy >= grid.y0 && fy < grid.y1)) return;
  pattern = static_cast<int32_t>(grass->GetCell(static_cast<int32_t>(fx), static_cast<int32_t>(fy)) &
                                 Scene::Grass::kPatternMask);
}

void eLE_GrassTool::RefreshGrassDisplay() {
  Scene::Grass::eManager* grass = GetGrass();
  if (grass && grass->GetWidth() > 0 && grass->GetHeight() > 0) grass->RefreshDisplay();
}

void eLE_GrassTool::FitGridToLand() {
  if (Scene::Grass::eManager* grass = GetGrass()) grass->ExtendTo(GetLandExtent());
}

void eLE_GrassTool::UpdateGrassInBox(const eBoundingBox2& box) {
  Scene::Grass::eManager* grass = GetGrass();
  if (!grass) return;
  const float s = grass->GetCellSize();
  const Scene::Grass::eCellRect grid = grass->GetGrid();
  const auto [x0, x1] = CellSpan(box.min.x, box.max.x, s, grid.x0, grid.x1);
  const auto [y0, y1] = CellSpan(box.min.y, box.max.y, s, grid.y0, grid.y1);
  if (x0 < x1 && y0 < y1) grass->UpdateArea({x0, y0, x1, y1});
}

}  // namespace SceneEditor
