// The search over a path network and the goals that drive it. A goal says
// what is sought (a point exactly; a point or the nearest place to it; the
// inside or the outside of an area; the cost of everything within a limit)
// and its Run does the whole request: it brings the unit's network up to
// date, ignores the searching actor's own obstacles while it searches,
// finds the start and target nodes, runs eNetwork::Search and writes the
// path into the task's buffer.
//
// The search is a best-first search over nodes and portals keeping its
// state in the nodes themselves (g, the parent portal, the state word with
// the search generation) and in one heap shared by every network search;
// a node of an older generation counts as untouched, so no search clears
// the nodes first. Closed nodes are not excluded: a node reached again at a
// lower cost is searched again. The search is not reentrant; entering it
// from inside a search is fatal.
//
// A path is written goal first, as every path buffer is: the end point,
// then one point on each crossed portal, then the start, each with the cost
// spent from the start. With the task's optimize flag (and the console's
// dbg_pathOptimize) the crossings slide along their portals to straighten
// the way, and waypoints a straight line can skip are dropped.
#pragma once

#include <cstdint>

#include "geometry/bounding_area.h"
#include "math/vec2.h"
#include "pather/path_buffer.h"
#include "pather/unit.h"

namespace Pather {

namespace Task {
class eGeneric;
}  // namespace Task

namespace Network {

class eNetwork;

// One step of a path being built: the node the step into it crosses, the
// segment the point lies on (zero length at the start and the end) and the
// point's parameter along it.
struct eWaypoint {
  Vec2 Point() const { return Vec2(start.x + extent.x * t, start.y + extent.y * t); }

  int32_t node = -1;
  Vec2 start;
  Vec2 extent;
  float t = 0.5f;
  float cost = 0.0f;
};

namespace Goal {

class eGeneric {
 public:
  eGeneric(const eUnit& unit, const Vec2& start) : start(start), unit(unit) {}
  virtual ~eGeneric() = default;
  eGeneric(const eGeneric&) = delete;
  eGeneric& operator=(const eGeneric&) = delete;

  virtual void Run() = 0;
  // Asked for every node taken from the heap; true ends the search.
  virtual bool IsGoal(int32_t node) = 0;
  virtual bool UseHeuristic() const { return true; }

  // The path from the start to the end node, ending at the end point (when
  // given), into the buffer.
  void BuildPath(ePathBuffer& path, int32_t endNode, const Vec2& from, const Vec2* endPoint);

  // The network the last Run searched; null before, and when it did not
  // search.
  const eNetwork* SearchedNetwork() const { return network; }
  // The task's limit and refinement switch; a goal run without a task
  // takes the task defaults.
  float GetCostLimit() const;
  bool Optimizes() const;

  Vec2 start;
  eUnit unit;
  // The task running the goal; it stores itself here before Run.
  Task::eGeneric* task = nullptr;

 protected:
  // The common start of Run after the goal's own clamp: false (no search)
  // when the start lies outside the unit's bounds or the unit's profile has
  // no built network; else the network, updated when asked.
  bool Begin(bool update);

  eNetwork* network = nullptr;
};

// Exactly the goal point, or no path.
class ePointExact : public eGeneric {
 public:
  ePointExact(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& goal);
  void Run() override;
  bool IsGoal(int32_t node) override;

  Vec2 goal;
  int32_t goalNode = -1;
  bool reached = false;
  ePathBuffer& path;
};

// The goal point, or the examined node nearest to it. With nearest
// allowed (the point task's strict mark) an unreached goal is replaced by
// the nearest crossing of that node only when it is worth walking to;
// else the unit stays where it is, or there is no path.
class ePoint : public eGeneric {
 public:
  ePoint(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& goal, bool nearestAllowed);
  void Run() override;
  bool IsGoal(int32_t node) override;

  Vec2 goal;
  int32_t goalNode = -1;
  int32_t nearestNode = -1;
  float nearestDistanceSq = 1e38f;
  bool nearestAllowed;
  ePathBuffer& path;
};

// Any node whose centre the area holds; the area is not owned.
class eAreaInside : public eGeneric {
 public:
  eAreaInside(const eUnit& unit, ePathBuffer& path, const Vec2& start, const eBoundingArea& area);
  void Run() override;
  bool IsGoal(int32_t node) override;

  Vec2 target;
  const eBoundingArea& area;
  int32_t foundNode = -1;
  ePathBuffer& path;

 protected:
  // Whether a node centre ends the search.
  virtual bool Ends(const Vec2& centre) const { return area.Contains2(centre); }
  // Whether the target node is the start's own.
  virtual bool TargetsStart() const { return false; }
};

// Any node whose centre lies outside the area.
class eAreaOutside : public eAreaInside {
 public:
  using eAreaInside::eAreaInside;

 protected:
  bool Ends(const Vec2& centre) const override { return !area.Contains2(centre); }
  bool TargetsStart() const override { return true; }
};

// Prices every node within the limit from the start; no path. Afterwards
// a node's g is its cost from the start exactly when its generation is the
// network's and it is closed (IsSettled).
class eEvaluateNetwork : public eGeneric {
 public:
  eEvaluateNetwork(const eUnit& unit, const Vec2& start, float limit, bool update);
  void Run() override;
  bool IsGoal(int32_t node) override;
  bool UseHeuristic() const override { return false; }

  bool update;
  float limit;
};

}  // namespace Goal

// The node was closed by the network's last search: its g is its cost from
// that search's start.
bool IsSettled(const eNetwork& network, int32_t node);

}  // namespace Network

}  // namespace Pather
