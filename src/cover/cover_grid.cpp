/*
 * Caches object covers per square cell and answers area searches from that cache. Init lays the
 * cells out empty and dirty; the marking methods only set a cell's flag, so a change costs no
 * probing until a refreshing Query reaches the cell and has Rebuild run a real cover search with
 * the grid switched off. A refilled cell stays as it is until it is marked again. Query and
 * Rebuild both test exact positions, since cells are chosen by rectangles alone.
 */
#include "cover/cover_grid.h"

#include <algorithm>

#include "core/game_time.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_area.h"
#include "math/box3.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"

namespace Cover {
namespace {

// How long a filled cell keeps its content while dirty (game ms).
constexpr int32_t kRefillInterval = 1000;
// How far a change reaches into the cells beside it.
constexpr float kDirtyMargin = 1.5f * kMetre;
// The smallest cell side, so that no conversion divides by zero.
constexpr float kSmallestCell = 1.0f;

}  // namespace

Core::eConsoleVariable& GridSize() {
  static Core::eConsoleVariable variable("g_coverGridSize", 120.0f);
  return variable;
}

namespace {
[[maybe_unused]] const bool g_gridVariableRegistered = (GridSize(), true);
}  // namespace

void eGrid::Init() { Init(Scene::GetWorldRectangle()); }

void eGrid::Init(const Box2& rect) {
  // Emptied first so that the resize below makes new cells, empty and dirty; cells left in place
  // would keep entries laid out for the old rectangle.
  Clear();
  rect_ = rect;
  // The size is kept: a change of the variable during the mission would
  // move the mapping of points to cells under the cells' content.
  size_ = std::max(GridSize().GetFloat(), kSmallestCell);
  // The extra cell takes in the far border: 1200 units at 120 a cell give 11 columns, and a point
  // at exactly max.x falls in column 10. A rectangle turned inside out still gets one cell.
  width_ = std::max(static_cast<int32_t>((rect.max.x - rect.min.x) / size_) + 1, 1);
  height_ = std::max(static_cast<int32_t>((rect.max.y - rect.min.y) / size_) + 1, 1);
  cells_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

void eGrid::Clear() {
  cells_.clear();
  cells_.shrink_to_fit();
  width_ = height_ = 0;
}

// A point less than one cell short of the low border also lands in index 0: 60 units left of it at
// size 120 is -0.5, which truncates to 0. From a full cell out the index is negative.
void eGrid::CellOf(const Vec2& point, int32_t& i, int32_t& j) const {
  i = static_cast<int32_t>((point.x - rect_.min.x) / size_);
  j = static_cast<int32_t>((point.y - rect_.min.y) / size_);
}

Vec2 eGrid::CellOrigin(int32_t i, int32_t j) const {
  return Vec2(static_cast<float>(i) * size_ + rect_.min.x, static_cast<float>(j) * size_ + rect_.min.y);
}

void eGrid::Clamp(int32_t& i, int32_t& j) const {
  // The inner max keeps the bounds in order with no cells, as std::clamp requires; the 0 it then
  // gives is no valid index, so callers check for an empty grid first.
  i = std::clamp(i, 0, std::max(width_ - 1, 0));
  j = std::clamp(j, 0, std::max(height_ - 1, 0));
}

const eGridCell* eGrid::GetCell(int32_t i, int32_t j) const {
  if (i < 0 || j < 0 || i >= width_ || j >= height_) return nullptr;
  return &cells_[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(width_)];
}

void eGrid::Query(std::vector<eGridEntry>& out, const eBoundingArea& area, const eBoundingCircle2& restriction,
                  bool refresh) {
  out.clear();
  if (cells_.empty()) return;
  eBoundingBox2 box;
  area.GetBoundingRect(box);
  const bool restricted = restriction.radius > 0.0f;
  if (restricted) {
    eBoundingBox2 limit;
    restriction.GetBoundingRect(limit);
    box.min.x = std::max(box.min.x, limit.min.x);
    box.min.y = std::max(box.min.y, limit.min.y);
    box.max.x = std::min(box.max.x, limit.max.x);
    box.max.y = std::min(box.max.y, limit.max.y);
    if (box.min.x > box.max.x || box.min.y > box.max.y) return;
  }
  int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  CellOf(box.min, i0, j0);
  CellOf(box.max, i1, j1);
  Clamp(i0, j0);
  Clamp(i1, j1);
  // A dirty cell filled at 5000 keeps its old entries for queries up to 6000 and is refilled by
  // one at 6001.
  const int32_t now = Core::GetTime();
  for (int32_t j = j0; j <= j1; ++j) {
    for (int32_t i = i0; i <= i1; ++i) {
      eGridCell& cell = cells_[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(width_)];
      // A cell never filled is filled at once; a filled one waits a second
      // between fills, so that a moving obstacle does not make every query
      // probe the geometry.
      if (refresh && cell.dirty && (!cell.filled || now - cell.builtTime > kRefillInterval)) Rebuild(i, j);
      for (const eGridEntry& entry : cell.entries) {
        if (!area.Contains2(entry.position)) continue;
        if (restricted && !restriction.Contains2(entry.position)) continue;
        out.push_back(entry);
      }
    }
  }
}

void eGrid::Rebuild(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= width_ || j >= height_) return;
  const Vec2 low = CellOrigin(i, j);
  const Vec2 high = CellOrigin(i + 1, j + 1);
  const Vec2 middle((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f);
  eRequest request(nullptr, middle, std::max(high.x - low.x, high.y - low.y));
  request.options.useGrid = false;
  request.options.checkCandidates = false;
  request.options.evaluate = false;
  request.options.bushes = false;
  request.options.terrain = false;
  request.options.objects = true;
  request.options.scene = false;
  request.Find();

  eGridCell& cell = cells_[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(width_)];
  // Set even when the search finds nothing, so an empty cell is not probed again until it is
  // marked.
  cell.dirty = false;
  cell.filled = true;
  cell.builtTime = Core::GetTime();
  cell.entries.clear();
  for (const eSpot& spot : request.results) {
    if (!spot.directional) continue;
    if (spot.position.x < low.x || spot.position.x > high.x || spot.position.y < low.y || spot.position.y > high.y) {
      continue;
    }
    cell.entries.push_back({spot.kind, spot.position, spot.link.entity, spot.a, spot.b});
  }
}

void eGrid::MarkDirty(const Box2& box) {
  if (cells_.empty()) return;
  int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  // At 20 units to the metre the margin is 30: with the grid starting at 0, a box from x 100 to
  // 110 reaches 70 to 140 and marks columns 0 and 1 of 120 units.
  CellOf(Vec2(box.min.x - kDirtyMargin, box.min.y - kDirtyMargin), i0, j0);
  CellOf(Vec2(box.max.x + kDirtyMargin, box.max.y + kDirtyMargin), i1, j1);
  Clamp(i0, j0);
  Clamp(i1, j1);
  for (int32_t j = j0; j <= j1; ++j) {
    for (int32_t i = i0; i <= i1; ++i) {
      cells_[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(width_)].dirty = true;
    }
  }
}

void eGrid::MarkDirtyAt(const Vec2& point) { MarkDirty(Box2(point, point)); }

void eGrid::OnEntityChanged(const eGameEntity* entity, const Box3& box) {
  if (!entity || !entity->GetObstacleArea() || Scene::GetState() != Scene::StateRunning) return;
  const eGameEntity::eGeneric* generic = entity->GetGeneric();
  if (generic && generic->props.Contains(Entity::TypeTags().nocover)) return;
  MarkDirty(Box2(Vec2(box.min.x, box.min.y), Vec2(box.max.x, box.max.y)));
}

eGrid& GetGrid() {
  static eGrid grid;
  return grid;
}

}  // namespace Cover
