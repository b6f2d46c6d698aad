// The path buffer: what every path search answers into. Its points run goal
// first: element 0 is the target end and the last element the start; x and
// y are world coordinates and z the cost spent from the start up to that
// point, never a height. A found path holds at least two points (a path
// whose start and target coincide holds the start twice), and `cost` is the
// z of element 0. The caller owns a buffer and reuses it: every search
// clears it first.
#pragma once

#include <vector>

#include "math/vec2.h"
#include "math/vec3.h"
#include "pather/unit.h"

namespace Pather {

struct ePathBuffer {
  // No points, cost 0, not valid, the unit an empty unit of profile 0.
  void Clear();
  // Joins the next path, which starts at this path's target, onto the
  // target end: its points but its start go in front of element 0 with this
  // path's old total added to their costs. Nothing changes unless both
  // paths are valid with at least two points.
  void Append(const ePathBuffer& next);
  // Drops every point after element 0 that lies at its predecessor's x and
  // y; the result replaces the points only when it holds more than one.
  void RemoveDuplicates();
  // The point at that 2D distance from the start along the path; false when
  // the distance is not less than the length, or the path is not valid or
  // holds fewer than two points.
  [[nodiscard]] bool GetPointAtDistance(float distance, Vec2& out) const;
  // The sum of the 2D segment lengths; 0 for a path that is not valid or
  // holds fewer than two points.
  float GetLength() const;
  bool IsUsable() const { return valid && points.size() >= 2; }

  // Whether the straight way from a to b (b farther along the path) costs
  // the path's unit less than 1.5 times what the path spends between them.
  bool IsShortcutCheap(const Vec3& a, const Vec3& b) const;
  // Drops every interior point the way from the last kept point to the
  // next one can cut cheaply; start and target stay, costs are kept.
  void Optimize();
  // Moves each interior point, in order, to the midpoint of its neighbours
  // where the shortcut between them is cheap; costs are kept.
  void Smooth();

  std::vector<Vec3> points;
  float cost = 0.0f;
  eUnit unit;
  bool valid = false;
};

}  // namespace Pather
