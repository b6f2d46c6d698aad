// The obstacle grid of the fine search: the spatial storage's handles inside
// the search box copied once into a uniform grid of buckets, so that each of
// the search's thousands of steps asks only the buckets its footprint
// touches. A handle goes into every bucket its 3D bounding box covers;
// bounds outside the grid land in the border buckets. The grid reads the
// handles' objects, categories, masks and enabled flags and owns none of
// them.
//
// A query gathers the enabled handles whose category meets the query's mask
// from the buckets under the query (each once, in bucket order), then keeps
// those whose shapes really meet the query's. The list of gathered handles
// belongs to the grid: two grids never disturb each other, but one grid is
// not reentrant.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/spatial_storage.h"
#include "math/vec2.h"

namespace Pather {

class eSpatialGrid {
 public:
  using eHandle = eSpatialStorage::eHandle;

  // Buckets of the edge cell size covering the box: trunc(extent / cell size
  // + 1) per row and rows, at least one each.
  eSpatialGrid(float cellSize, const Vec2& boxMin, const Vec2& boxMax);
  virtual ~eSpatialGrid() = default;
  eSpatialGrid(const eSpatialGrid&) = delete;
  eSpatialGrid& operator=(const eSpatialGrid&) = delete;

  // Adds the handle to every bucket its bounds cover; a handle without an
  // object is not stored.
  void Insert(const eHandle* handle);
  // Appends to the list each stored handle that is enabled, whose category
  // shares a bit with the query's mask and whose shape meets the query's.
  void Query(std::vector<const eHandle*>& out, const eHandle& query);

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // The handles of the bucket (column, row), both in range.
  const std::vector<const eHandle*>& GetBucket(int32_t column, int32_t row) const {
    return buckets_[static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(column)];
  }

 private:
  struct eRange {
    int32_t column0 = 0, column1 = -1, row0 = 0, row1 = -1;
  };
  // The buckets under the object's 3D bounding box; empty without an object.
  eRange RangeOf(const eHandle& handle) const;
  int32_t Column(float x) const;
  int32_t Row(float y) const;

  Vec2 origin_;
  int32_t width_ = 1;
  int32_t height_ = 1;
  float cellSize_ = 1.0f;
  std::vector<std::vector<const eHandle*>> buckets_;
  std::vector<const eHandle*> kept_;
};

}  // namespace Pather
