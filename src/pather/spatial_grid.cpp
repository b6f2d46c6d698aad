/*
 * Sorts handles into square buckets and answers shape queries in two passes, a coarse one over
 * buckets and an exact one over shapes. Insert and Query share the same clamped range, so things
 * outside the box still meet in the border buckets. Buckets hold plain pointers, so handles must
 * outlive their use here. Flags and categories are read at query time, but an object that moves
 * after Insert keeps its old buckets.
 */
#include "pather/spatial_grid.h"

#include <algorithm>

#include "geometry/bounding_area.h"
#include "geometry/bounding_object.h"
#include "geometry/bounding_volume.h"

namespace Pather {

namespace {

// The count of cells of the edge over the extent, trunc(extent / cell + 1),
// at least one; the float is limited before the cast so that no extent can
// overflow it.
int32_t CellCount(float extent, float cell) {
  const float count = extent / cell + 1.0f;
  // Written as a negation so that NaN, like a negative extent, gives one cell.
  if (!(count >= 1.0f)) return 1;
  // An extent of 100 with cells of 30 gives 4.33, so 4 cells.
  return static_cast<int32_t>(std::min(count, 65536.0f));
}

// trunc((v - origin) / cell) limited to [0, count - 1]; truncation toward
// zero and the limit together are the limit of the float, taken before the
// cast.
int32_t CellIndex(float v, float origin, float cell, int32_t count) {
  const float f = (v - origin) / cell;
  // The negated test also sends NaN to cell 0.
  if (!(f > 0.0f)) return 0;
  const float last = static_cast<float>(count - 1);
  // With 4 cells of 30 from origin 0, v = 95 gives 3.17 and cell 3; v = 500 is held at 3 too.
  return f >= last ? count - 1 : static_cast<int32_t>(f);
}

bool ShapesMeet(const eBoundingObject& a, const eBoundingObject& b) {
  const int32_t typeA = a.GetType();
  const int32_t typeB = b.GetType();
  // Two areas take the areas' own test; any other pair goes through the general one.
  if (eBoundingObject::Group(typeA) == eBoundingObject::kAreaGroup &&
      eBoundingObject::Group(typeB) == eBoundingObject::kAreaGroup) {
    return eBoundingArea::Intersects(typeA, static_cast<const eBoundingArea&>(a), typeB,
                                     static_cast<const eBoundingArea&>(b));
  }
  return eBoundingObject::Intersect(typeA, a, typeB, b);
}

}  // namespace

// The bucket count uses width_ and height_, so both must stay declared before buckets_ in the
// class.
eSpatialGrid::eSpatialGrid(float cellSize, const Vec2& boxMin, const Vec2& boxMax)
    : origin_(boxMin),
      width_(CellCount(boxMax.x - boxMin.x, cellSize)),
      height_(CellCount(boxMax.y - boxMin.y, cellSize)),
      cellSize_(cellSize),
      buckets_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

int32_t eSpatialGrid::Column(float x) const { return CellIndex(x, origin_.x, cellSize_, width_); }

int32_t eSpatialGrid::Row(float y) const { return CellIndex(y, origin_.y, cellSize_, height_); }

eSpatialGrid::eRange eSpatialGrid::RangeOf(const eHandle& handle) const {
  eRange range;
  const eBoundingObject* object = handle.GetObject();
  // The default range ends before it begins, so the callers' loops do not run.
  if (!object) return range;
  eBoundingBox3 box;
  object->GetBoundingBox(box);
  range.column0 = Column(box.min.x);
  range.column1 = Column(box.max.x);
  range.row0 = Row(box.min.y);
  range.row1 = Row(box.max.y);
  return range;
}

void eSpatialGrid::Insert(const eHandle* handle) {
  if (!handle) return;
  const eRange range = RangeOf(*handle);
  for (int32_t row = range.row0; row <= range.row1; ++row) {
    for (int32_t column = range.column0; column <= range.column1; ++column) {
      buckets_[static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(column)].push_back(
          handle);
    }
  }
}

void eSpatialGrid::Query(std::vector<const eHandle*>& out, const eHandle& query) {
  // Only the scratch list is emptied; out keeps what the caller already had in it.
  kept_.clear();
  const eBoundingObject* shape = query.GetObject();
  if (!shape) return;
  const eRange range = RangeOf(query);
  const uint32_t mask = query.GetMask();
  for (int32_t row = range.row0; row <= range.row1; ++row) {
    for (int32_t column = range.column0; column <= range.column1; ++column) {
      for (const eHandle* handle : GetBucket(column, row)) {
        if (!handle->IsEnabled() || !(handle->GetCategory() & mask)) continue;
        // A handle spanning several buckets turns up once in each; the search keeps the first.
        if (std::find(kept_.begin(), kept_.end(), handle) == kept_.end()) kept_.push_back(handle);
      }
    }
  }
  for (const eHandle* handle : kept_) {
    // Insert stores no handle without an object, so this dereference holds as long as stored
    // handles keep theirs.
    if (ShapesMeet(*handle->GetObject(), *shape)) out.push_back(handle);
  }
}

}  // namespace Pather
