// The searches of the big-mesh modifier by place, so that an edit costs
// what it touches rather than its triangles times the faces around them.
// Both answer exactly what a walk over every item in order answers: they
// only leave out items that cannot qualify, and the caller applies its own
// test to the rest.
//
// - eBigMeshPointCells: items at points, in cells of one unit (the
//   modifier's corner tolerance). Two points within one unit of each other
//   in x and in y lie in the same cell or in neighbouring ones, so the
//   items one corner may be are those of the nine cells around it. Points
//   that are no number or infinite are no corner of anything and are left
//   out; coordinates beyond a billion units share the outermost cells.
// - eBigMeshTriangleCells: triangles in the cells of a grid their boxes,
//   grown by a margin, overlap, and their centroids. The triangles that
//   may hold a point (in the modifier's test, which counts a point on an
//   edge as inside) are those of the point's cell, in rising order, merged
//   with those kept for every point: triangles with a corner that is no
//   number or infinite, ones spanning many cells, and slivers, whose test
//   can answer "inside" along their whole line once the floats round. The
//   margin (two units and a thousandth of the longest edge) lies far beyond
//   the rounding of the test for any other triangle. The nearest centroid
//   is searched ring by ring around the point's cell, the first of equal
//   distances winning.
//
// Main thread only, as the modifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vec3.h"

class eBigMeshPointCells {
 public:
  void Clear();
  void Reserve(size_t items);
  // Items are numbered by the caller; an item is added once.
  void Add(const Vec3& point, uint32_t item);
  // Calls f(item) for every item of the nine cells around the point (none
  // for a point that is no number or infinite), in no particular order.
  template <class F>
  void ForNear(const Vec3& point, F&& f) const {
    int64_t x = 0, y = 0;
    if (!CellOf(point, x, y)) return;
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        for (uint32_t item = Head(Key(x + dx, y + dy)); item != kNone; item = next_[item]) f(item);
      }
    }
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static bool CellOf(const Vec3& point, int64_t& x, int64_t& y);
  static uint64_t Key(int64_t x, int64_t y);
  // The slot of the key: its own, or the empty one where it would go.
  size_t Slot(uint64_t key) const;
  uint32_t Head(uint64_t key) const;
  void Grow();

  // An open table of the cells that hold items (key, last item added; a
  // key of 0 is no cell's), and for each item the one added to its cell
  // before it. The table is at most half full.
  struct eSlot {
    uint64_t key = 0;
    uint32_t head = kNone;
  };
  std::vector<eSlot> slots_;
  size_t used_ = 0;
  std::vector<uint32_t> next_;
};

class eBigMeshTriangleCells {
 public:
  // The triangles 0 .. count - 1; corners(i, out) gives triangle i's corners
  // (only x and y are read). A build replaces what was there.
  template <class Corners>
  void Build(size_t count, Corners&& corners) {
    std::vector<Vec3> all(3 * count);
    for (size_t i = 0; i < count; ++i) corners(i, &all[3 * i]);
    Build(all);
  }
  void Clear();
  bool IsEmpty() const { return count_ == 0; }

  // Calls f(item) for the triangles that may hold the point, in rising
  // order, until f returns true. False, with nothing called, for a point
  // that is no number or infinite: the caller walks every triangle.
  template <class F>
  bool ForHolding(const Vec3& point, F&& f) const {
    if (!Finite(point)) return false;
    const uint32_t* cell = nullptr;
    const uint32_t* cellEnd = nullptr;
    int64_t x = 0, y = 0;
    if (CellOf(point, x, y)) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x);
      cell = items_.data() + offsets_[at];
      cellEnd = items_.data() + offsets_[at + 1];
    }
    const uint32_t* every = everywhere_.data();
    const uint32_t* everyEnd = every + everywhere_.size();
    while (cell != cellEnd || every != everyEnd) {
      uint32_t item = 0;
      if (every == everyEnd || (cell != cellEnd && *cell < *every)) {
        item = *cell++;
      } else {
        item = *every++;
      }
      if (f(item)) return true;
    }
    return true;
  }

  // The triangle whose centroid (the modifier's: each coordinate's sum
  // times 0.33333334) lies nearest the point horizontally, the first of
  // equal distances; false when that cannot be searched by place (a point
  // or a centroid that is no number or infinite): the caller walks every
  // triangle.
  bool Nearest(const Vec3& point, uint32_t& nearest) const;

 private:
  void Build(const std::vector<Vec3>& corners);
  static bool Finite(const Vec3& point);
  // The point's cell; false when it lies outside the grid.
  bool CellOf(const Vec3& point, int64_t& x, int64_t& y) const;
  int64_t Column(double x) const;
  int64_t Row(double y) const;

  size_t count_ = 0;
  double originX_ = 0, originY_ = 0, side_ = 1;
  int64_t columns_ = 0, rows_ = 0;
  // The triangles of cell (x, y): items_[offsets_[y columns + x] ..
  // offsets_[y columns + x + 1]), rising.
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> items_;
  std::vector<uint32_t> everywhere_;
  // The centroids, and the triangles by their centroid's cell (rising), for
  // the nearest search; centroidsFinite_ false when one is not.
  std::vector<Vec3> centroids_;
  std::vector<uint32_t> centroidOffsets_;
  std::vector<uint32_t> centroidItems_;
  bool centroidsFinite_ = true;
};
