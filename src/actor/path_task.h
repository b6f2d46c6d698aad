// A path request as the movement orders give it to the pathfinding group: to
// a point (the goal flag, the maximum cost, the point, a goal radius), to a
// point exactly, into a 2D area or out of one (any bounding area; the request keeps its
// own copy, which copies of the request share).
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/bounding_area.h"
#include "math/vec2.h"

namespace Actor {

struct ePathTask {
  enum eKind : int32_t { Point = 0, ExactPoint = 1, AreaInside = 2, AreaOutside = 3 };
  static constexpr float kMaxCost = 100000.0f;

  // A point task with goal flag 1 and the maximum cost.
  static ePathTask ToPoint(const Vec2& point, eKind kind = Point);
  // An area-inside task over a copy of the area.
  static ePathTask IntoArea(const eBoundingArea& area);
  // An area-outside task over a copy of the area: any point outside it
  // ends the search.
  static ePathTask OutOfArea(const eBoundingArea& area);

  // Whether a point ends the search: inside the area for an area task; any
  // point for the others, whose goal is their point.
  bool Accepts(const Vec2& p) const {
    if (kind == AreaOutside) return !area || !area->Contains2(p);
    return kind != AreaInside || (area && area->Contains2(p));
  }
  bool IsPoint() const { return kind != AreaInside && kind != AreaOutside; }

  eKind kind = Point;
  int32_t goalFlag = 1;
  float maxCost = kMaxCost;
  Vec2 point;
  float goalRadius = 0.0f;
  std::shared_ptr<const eBoundingArea> area;
};

inline ePathTask ePathTask::ToPoint(const Vec2& point, eKind kind) {
  ePathTask task;
  task.kind = kind;
  task.point = point;
  return task;
}

inline ePathTask ePathTask::IntoArea(const eBoundingArea& area) {
  ePathTask task;
  task.kind = AreaInside;
  task.area = area.CloneArea();
  eBoundingCircle2 circle;
  area.GetBoundingCircle(circle);
  task.point = circle.centre;
  return task;
}

inline ePathTask ePathTask::OutOfArea(const eBoundingArea& area) {
  ePathTask task = IntoArea(area);
  task.kind = AreaOutside;
  return task;
}

}  // namespace Actor
