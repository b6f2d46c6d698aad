// A pyramid of numbered points on the map plane: which points lie within a
// radius of a given point. Each cell's node keeps a radius around the cell's
// centre that holds every point below it, so a query skips cells too far
// away.
//
// A point is removed with the position it was inserted under.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec2.h"
#include "geometry/spatial_pyramid.h"

namespace SpatialPyramid {

namespace Point {

struct eNode {
  float radius = 0.0f;  // every point below lies within this of the cell's centre
};

struct eEntry {
  int32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
};

struct eLeaf {
  std::vector<eEntry> entries;
};

}  // namespace Point

class ePointPyramid : public eTemplate<Point::eNode, Point::eLeaf> {
 public:
  void Init(int32_t levels, const Vec2& min, const Vec2& max) { Allocate(levels, min, max); }
  void Clear() { Free(); }

  void Insert(int32_t id, const Vec2& position);
  // The first entry of the position's cell with the id; nothing when none has.
  void Remove(int32_t id, const Vec2& position);
  // Appends every point strictly closer than radius to centre.
  void Query(std::vector<Point::eEntry>& results, const Vec2& centre, float radius) const;

 private:
  // The radii from a finest cell up to level 0.
  void UpdateRadius(int32_t x, int32_t y);
  void Collect(std::vector<Point::eEntry>& results, int32_t level, int32_t x, int32_t y, const Vec2& centre,
               float radius) const;
};

}  // namespace SpatialPyramid
