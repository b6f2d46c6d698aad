// A planned route as the actors keep it: the points goal first (the last
// point is where the walk starts), whether the search found the goal, the
// route's cost and the pather unit it was planned for. Pathfinding fills it
// through its group (services.h); the movement orders copy it into their
// moves, the chassis builds its locomotion path from it and the squads read
// it through a running move's query.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "actor/pather_unit.h"
#include "math/vec3.h"

namespace Actor {

struct eRoute {
  void Clear() {
    points.clear();
    found = false;
    cost = 0.0f;
  }
  bool IsEmpty() const { return points.empty(); }
  // The goal (the first stored point); the route must not be empty.
  const Vec3& Goal() const { return points.front(); }
  // Where the walk starts (the last stored point); the route must not be
  // empty.
  const Vec3& Start() const { return points.back(); }
  // The sum of the plane lengths of its segments.
  float Length() const;

  std::vector<Vec3> points;
  bool found = false;
  float cost = 0.0f;
  ePatherUnit unit;
};

inline float eRoute::Length() const {
  float length = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) {
    const float dx = points[i].x - points[i - 1].x;
    const float dy = points[i].y - points[i - 1].y;
    length += std::sqrt(dx * dx + dy * dy);
  }
  return length;
}

}  // namespace Actor
