// The fine grid search: A* over 32-unit cells laid over a box around the
// start and the target, for units that do not plan on the path network.
// Each of the eight steps costs its length times the terrain and slope
// factors of the cell it lands in, plus the crossing costs of the
// obstacles the step's footprint sweeps over (fetched once per search into
// an obstacle grid). A goal decides when the search has arrived and builds
// the path from the reached cell back to the start; every built path is
// then smoothed and optimised as the console variables say.
//
// The search keeps one static context (the open list and the query lists),
// so it is not reentrant: entering it from inside a search is fatal. A box
// of more than 2048 x 2048 cells is refused with a warning (once per unit)
// and leaves no path.
#pragma once

#include <cstdint>

#include "geometry/bounding_area.h"
#include "math/vec2.h"
#include "pather/priority_queue.h"
#include "pather/unit.h"

namespace Pather {

struct ePathBuffer;
class eGridSearch;

namespace Goal {

class eGeneric {
 public:
  virtual ~eGeneric() = default;
  virtual void Init(eGridSearch& search) = 0;
  virtual void OnSearchEnd() {}
  // True stops the search.
  virtual bool IsGoal(const Vec2& point, float g, int32_t cell) = 0;
};

// Reaches the target cell. The base of the other goals.
class eSinglePoint : public eGeneric {
 public:
  // Clears the path; the box is the bounding box of start and target grown
  // by half their distance plus 100 units on every side.
  eSinglePoint(ePathBuffer& path, const eUnit& unit, const Vec2& start, const Vec2& target);

  void Init(eGridSearch& search) override;
  bool IsGoal(const Vec2& point, float g, int32_t cell) override;

  // The path from the end cell back to the start: the end point first when
  // it lies within a diagonal step of the cell's centre and the hop to it is
  // passable, then the cells' centres, then the start.
  void BuildPath(int32_t endCell, const Vec2& endPoint);

  const eUnit& GetUnit() const { return unit; }
  const Vec2& GetStart() const { return start; }
  const Vec2& GetTarget() const { return target; }
  const eBoundingBox2& GetBox() const { return box; }
  bool StopsWhenEnclosed() const { return stopWhenEnclosed; }
  // A goal that cannot search (no start) leaves no path.
  bool IsRefused() const { return refused; }

 protected:
  eGridSearch* search = nullptr;
  eUnit unit;
  Vec2 start;
  Vec2 target;
  eBoundingBox2 box;
  bool stopWhenEnclosed = true;
  bool refused = false;
  ePathBuffer& path;
  int32_t startCell = -1;
  int32_t targetCell = -1;
};

// Reaches the target cell or any cell whose centre the area contains. The
// area is not owned.
class eSingleArea : public eSinglePoint {
 public:
  // The target is the centre of the area's bounding circle.
  eSingleArea(ePathBuffer& path, const eUnit& unit, const Vec2& start, const eBoundingArea& area);
  bool IsGoal(const Vec2& point, float g, int32_t cell) override;

 protected:
  const eBoundingArea& area;
};

// Stops one step before the unit's footprint touches the area.
class eTouchArea : public eSingleArea {
 public:
  using eSingleArea::eSingleArea;
  bool IsGoal(const Vec2& point, float g, int32_t cell) override;
};

// Reaches any cell outside the area, from the unit's actor. A unit without
// an actor has no start: refused.
class eAvoidArea : public eSinglePoint {
 public:
  eAvoidArea(ePathBuffer& path, const eUnit& unit, const eBoundingArea& area, float margin);
  bool IsGoal(const Vec2& point, float g, int32_t cell) override;

 private:
  const eBoundingArea& area;
};

// Reaches the target cell, keeping the expanded cell nearest to the
// target; a search that does not arrive falls back to it (or keeps the unit
// at its start when it stands about as near already).
class eNearestPoint : public eSinglePoint {
 public:
  eNearestPoint(ePathBuffer& path, const eUnit& unit, const Vec2& start, const Vec2& target, bool takeNearest);
  void OnSearchEnd() override;
  bool IsGoal(const Vec2& point, float g, int32_t cell) override;

 private:
  float bestDistance = 1e38f;
  int32_t bestCell = -1;
  Vec2 bestPoint;
  bool takeNearest;
};

}  // namespace Goal

class eGridSearch {
 public:
  static constexpr float kCellSize = 32.0f;
  static constexpr float kHalfCell = 16.0f;
  // The largest grid a search allocates (2048 x 2048 cells).
  static constexpr int64_t kMaxCells = 4194304;

  // Runs one search for the goal; the result is in the goal's path.
  void Run(Goal::eSinglePoint& goal);

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // The cell of the point, column and row by truncation, each clamped into
  // the grid.
  int32_t CellOf(const Vec2& point) const;
  Vec2 CellCentre(int32_t cell) const;
  const eSearchCell& Cell(int32_t cell) const;
  // The cell its parent step came from.
  int32_t ParentOf(int32_t cell) const;
  // Cells popped by the last search.
  int64_t GetPopped() const { return popped_; }

 private:
  // Sets the box and the grid up; false when the grid is refused.
  bool Setup(const Goal::eSinglePoint& goal);

  eUnit unit_;
  Vec2 min_;
  Vec2 max_;
  Vec2 origin_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int64_t popped_ = 0;
};

}  // namespace Pather
