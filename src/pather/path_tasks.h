// The path requests: to a point (nearest reachable, or exactly), into an
// area, out of an area. Each answers FindPath by trying the straight line
// first (a point task takes it when the profile moves only in straight
// lines or the line costs at most 1.5 times its length) and otherwise
// searching: units of network profiles on their path network (on the fine
// grid while their network is not built), the others on the fine grid. On
// the network a point task's search gives up past the task's cost limit,
// and every search refines its path only with the task's optimize flag.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/bounding_area.h"
#include "math/vec2.h"
#include "pather/task.h"

namespace Pather {

struct ePathBuffer;
struct eUnit;

namespace Task {

class ePointTask : public eGeneric {
 public:
  explicit ePointTask(const Vec2& point) : goal(point) {}

  void GetGoal(Vec2& out) const override { out = goal; }
  bool FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) override;

  Vec2 goal;

 protected:
  // The search when the straight line is too dear.
  virtual void Search(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& target) = 0;
};

// The goal, or the expanded point nearest to it; with `strict` set no
// nearer point stands in for an unreached goal.
class ePoint : public ePointTask {
 public:
  ePoint(const Vec2& point, bool strictGoal) : ePointTask(point), strict(strictGoal) {}
  // A copy is always strict.
  [[nodiscard]] std::unique_ptr<eGeneric> Clone() const override;

  bool strict;

 protected:
  void Search(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& target) override;
};

// Exactly the goal, or no path.
class ePointExact : public ePointTask {
 public:
  using ePointTask::ePointTask;
  [[nodiscard]] std::unique_ptr<eGeneric> Clone() const override;

 protected:
  void Search(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& target) override;
};

class eAreaTask : public eGeneric {
 public:
  // Keeps a copy of the area and its bounding circle.
  explicit eAreaTask(const eBoundingArea& shape);
  eAreaTask(const eAreaTask& other);

  void GetGoal(Vec2& out) const override { out = circle.centre; }
  const eBoundingArea& GetArea() const { return *area; }

  eBoundingCircle2 circle;
  std::unique_ptr<eBoundingArea> area;
};

// Any point inside the area.
class eAreaInside : public eAreaTask {
 public:
  using eAreaTask::eAreaTask;
  bool FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) override;
  [[nodiscard]] std::unique_ptr<eGeneric> Clone() const override;
  bool Accepts(const Vec2& point) const override { return area->Contains2(point); }
};

// Any point outside the area, from the unit's actor; no straight attempt.
class eAreaOutside : public eAreaTask {
 public:
  using eAreaTask::eAreaTask;
  bool FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) override;
  [[nodiscard]] std::unique_ptr<eGeneric> Clone() const override;
};

}  // namespace Task

}  // namespace Pather
