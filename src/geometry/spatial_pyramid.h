// A spatial pyramid: a fixed quadtree over a rectangle of the map plane.
// Level 0 is one cell over the whole rectangle, each further level splits
// every cell into 2 x 2, and only the finest level holds items; every cell of
// every level keeps a summary (a node) of everything below it, so that
// queries descend only into cells whose summary can match. The kinds built on
// it choose their node and leaf types: the area pyramid (area_pyramid.h), the
// point pyramid (point_pyramid.h), and the entity views' pyramid.
//
// Cell (x, y) of level i spans size / 2^i and sits at index x + 2^i * y of
// its level; its children are (2x + (k & 1), 2y + (k >> 1 & 1)) of level i + 1
// for k = 0..3, visited in that order. The pyramid never rebalances: a
// position outside the rectangle lands in the nearest border cell.
//
// Not synchronised; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vec2.h"

namespace SpatialPyramid {

template <class Node, class Leaf>
class eTemplate {
 public:
  eTemplate() = default;
  eTemplate(const eTemplate&) = delete;
  eTemplate& operator=(const eTemplate&) = delete;
  virtual ~eTemplate() = default;

  int32_t Levels() const { return levels_; }
  int32_t Finest() const { return finest_; }
  const Vec2& Origin() const { return origin_; }
  const Vec2& Size() const { return size_; }
  // Cells along one side of a level.
  static int32_t Side(int32_t level) { return int32_t{1} << level; }

  // The finest cell of a position (only x and y count): the position's
  // offset from the origin in cells, truncated toward zero and clamped into
  // the grid. Computed in floating point up to the clamp, so that far-off or
  // unmeasurable positions (and a rectangle of no size) still give a border
  // cell.
  int32_t CellX(float x) const { return Clamp((x - origin_.x) * static_cast<float>(Side(finest_)) / size_.x); }
  int32_t CellY(float y) const { return Clamp((y - origin_.y) * static_cast<float>(Side(finest_)) / size_.y); }

  Vec2 CellCentre(int32_t level, int32_t x, int32_t y) const {
    const float side = static_cast<float>(Side(level));
    return Vec2(origin_.x + (static_cast<float>(x) + 0.5f) * size_.x / side,
                origin_.y + (static_cast<float>(y) + 0.5f) * size_.y / side);
  }

  Node& NodeAt(int32_t level, int32_t x, int32_t y) { return nodes_[level][Index(level, x, y)]; }
  const Node& NodeAt(int32_t level, int32_t x, int32_t y) const { return nodes_[level][Index(level, x, y)]; }
  Leaf& LeafAt(int32_t x, int32_t y) { return leaves_[Index(finest_, x, y)]; }
  const Leaf& LeafAt(int32_t x, int32_t y) const { return leaves_[Index(finest_, x, y)]; }

 protected:
  // Covers min..max with levels levels: empty leaves and default nodes.
  void Allocate(int32_t levels, const Vec2& min, const Vec2& max) {
    origin_ = min;
    size_ = Vec2(max.x - min.x, max.y - min.y);
    levels_ = levels;
    finest_ = levels - 1;
    nodes_.assign(static_cast<size_t>(levels), {});
    for (int32_t i = 0; i < levels; ++i) nodes_[i].assign(static_cast<size_t>(Side(i)) * Side(i), Node());
    leaves_.assign(static_cast<size_t>(Side(finest_)) * Side(finest_), Leaf());
  }
  // Frees every cell. With no levels left, the queries find nothing until
  // the pyramid is allocated again.
  void Free() {
    leaves_.clear();
    leaves_.shrink_to_fit();
    nodes_.clear();
    nodes_.shrink_to_fit();
    levels_ = 0;
    finest_ = 0;
  }

  static size_t Index(int32_t level, int32_t x, int32_t y) {
    return static_cast<size_t>(x) + (static_cast<size_t>(y) << level);
  }
  int32_t Clamp(float cell) const {
    const int32_t last = Side(finest_) - 1;
    if (!(cell >= 1.0f)) return 0;  // below, or not a number
    if (!(cell < static_cast<float>(last))) return last;
    return static_cast<int32_t>(cell);
  }

  Vec2 origin_;
  Vec2 size_;
  int32_t finest_ = 0;
  int32_t levels_ = 0;
  std::vector<std::vector<Node>> nodes_;
  std::vector<Leaf> leaves_;
};

}  // namespace SpatialPyramid
