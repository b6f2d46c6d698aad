/*
 * Finds a path by A* over a grid of square cells and writes it into the buffer that the goal
 * refers to. Run lays the grid out with Setup, gathers the obstacles over the box into buckets,
 * then pops cells in key order and asks the goal about each one before expanding it. The goals
 * differ mainly in that test and in the point they hand to BuildPath, which walks the parent steps
 * back to the start. Cells, open list and query lists sit in one static context, so a cell's data
 * holds only until the next search. Init must follow Setup, because it turns points into cell
 * numbers.
 */
#include "pather/grid_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "actor/actor.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/soft_link.h"
#include "entity/entity_names.h"
#include "pather/console_variables.h"
#include "pather/cost_integration.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/spatial_grid.h"
#include "pather/straight_path.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"

namespace Pather {

namespace {

constexpr const char* kSearchSource = "ePP_Search";
// The bucket size of the search's obstacle grid.
constexpr float kObstacleBucket = 64.0f;
// The squared length of a diagonal step: an end point nearer the end cell's
// centre is joined to the path.
constexpr float kJoinDistanceSq = 2048.0f;
constexpr float kBoxMargin = 100.0f;

// dx and dy count cells, offset and length are in world units. Step 1, for example, is (1, 1) with
// offset (32, 32) and length about 45.25.
struct eStep {
  int32_t dx;
  int32_t dy;
  Vec2 offset;
  float length;
};

// The position in these two tables is the number stored as a cell's parent direction, so both must
// keep the same order. Odd positions are the diagonals.
constexpr int32_t kStepDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kStepDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// The eight steps in expansion order.
const eStep* Steps() {
  static const auto steps = [] {
    std::array<eStep, 8> out{};
    for (size_t i = 0; i < 8; ++i) {
      const float dx = static_cast<float>(kStepDx[i]);
      const float dy = static_cast<float>(kStepDy[i]);
      out[i] = eStep{kStepDx[i], kStepDy[i], Vec2(dx * eGridSearch::kCellSize, dy * eGridSearch::kCellSize),
                     eGridSearch::kCellSize * std::sqrt(dx * dx + dy * dy)};
    }
    return out;
  }();
  return steps.data();
}

// The scratch state every grid search shares: the open list, the cells,
// the query lists.
struct eSearchContext {
  ePriorityQueue queue;
  // The open list holds pointers into this vector and Run gets a cell's number by pointer
  // subtraction, so it must not be resized while a search runs.
  std::vector<eSearchCell> cells;
  std::vector<eSpatialStorage::eHandle*> found;
  std::vector<const eSpatialStorage::eHandle*> obstacles;
  // 1 for each obstacle bucket that holds a handle, row by row: the steps
  // ask it of the buckets under them, which one byte each answers from a
  // map a few times smaller than the buckets' lists.
  std::vector<uint8_t> occupied;
  bool running = false;
};

eSearchContext& Context() {
  static eSearchContext context;
  return context;
}

float GridDistance(const Vec2& a, const Vec2& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The units already warned about a refused box: actors by link, units
// without actor by profile id.
void WarnRefused(const eUnit& unit, int32_t width, int32_t height) {
  static std::vector<SoftLink<eActor>> actors;
  static std::vector<uint8_t> profiles;
  if (unit.actor) {
    // Links whose actor is gone are dropped first, so the list does not grow with dead actors.
    std::erase_if(actors, [](const SoftLink<eActor>& link) { return !link; });
    for (const SoftLink<eActor>& link : actors) {
      if (link.Get() == unit.actor) return;
    }
    actors.emplace_back(const_cast<eActor*>(unit.actor));
  } else {
    if (std::find(profiles.begin(), profiles.end(), unit.profileId) != profiles.end()) return;
    profiles.push_back(unit.profileId);
  }
  Error::WarningFmt(kSearchSource, __LINE__,
                    eFormat("Pather: search box of %1% x %2% cells refused") << width << height);
}

// Holds the running flag for one scope, so every return from Run clears it, and so does an
// exception. If the report in the constructor throws, this object's destructor does not run, and
// the flag stays set until the outer search's own mark ends.
class eRunningMark {
 public:
  explicit eRunningMark(eSearchContext& context) : context_(context) {
    if (context_.running) Error::Report(kSearchSource, __LINE__, "Pather: grid search entered during a search");
    context_.running = true;
  }
  ~eRunningMark() { context_.running = false; }
  eRunningMark(const eRunningMark&) = delete;
  eRunningMark& operator=(const eRunningMark&) = delete;

 private:
  eSearchContext& context_;
};

// Whether every obstacle bucket under the step's footprint (its box grown
// by the radius) is empty: most steps of a search over sparse obstacles
// then skip the capsule query. The bucket of a coordinate is found as the
// grid finds it, clamped into the grid.
bool BucketsEmpty(const eSpatialGrid& grid, const std::vector<uint8_t>& occupied, const Vec2& origin, const Vec2& a,
                  const Vec2& b, float radius) {
  // The test is written as a negation so that a NaN lands in bucket 0 along with negative values,
  // and the upper limit is compared in float before the cast. With min 0, a coordinate of 150
  // gives 2.34 and so bucket 2.
  const auto bucket = [](float v, float min, int32_t count) {
    const float f = (v - min) / kObstacleBucket;
    if (!(f > 0.0f)) return 0;
    const float last = static_cast<float>(count - 1);
    return f >= last ? count - 1 : static_cast<int32_t>(f);
  };
  // A step from x 100 to x 132 with radius 20 covers 80 to 152, which is columns 1 to 2 when the
  // origin is 0.
  const int32_t c0 = bucket(std::min(a.x, b.x) - radius, origin.x, grid.GetWidth());
  const int32_t c1 = bucket(std::max(a.x, b.x) + radius, origin.x, grid.GetWidth());
  const int32_t r0 = bucket(std::min(a.y, b.y) - radius, origin.y, grid.GetHeight());
  const int32_t r1 = bucket(std::max(a.y, b.y) + radius, origin.y, grid.GetHeight());
  const size_t width = static_cast<size_t>(grid.GetWidth());
  for (int32_t row = r0; row <= r1; ++row) {
    for (int32_t column = c0; column <= c1; ++column) {
      if (occupied[static_cast<size_t>(row) * width + static_cast<size_t>(column)]) return false;
    }
  }
  return true;
}

// The fixed margin leaves room to search even when start and target coincide. From (0, 0) to (300,
// 400) the distance is 500, so each side grows by 350 and the box runs from (-350, -350) to (650,
// 750).
void Box(const Vec2& start, const Vec2& target, eBoundingBox2& box) {
  const float grow = GridDistance(start, target) * 0.5f + kBoxMargin;
  box.min = Vec2(std::min(start.x, target.x) - grow, std::min(start.y, target.y) - grow);
  box.max = Vec2(std::max(start.x, target.x) + grow, std::max(start.y, target.y) + grow);
}

}  // namespace

// --- The grid ----------------------------------------------------------------------------------

bool eGridSearch::Setup(const Goal::eSinglePoint& goal) {
  unit_ = goal.GetUnit();
  min_ = goal.GetBox().min;
  max_ = goal.GetBox().max;
  unit_.ClampToBounds(min_);
  unit_.ClampToBounds(max_);
  const Vec2& start = goal.GetStart();
  // The start lies at a cell centre.
  const float kx = std::trunc((start.x - min_.x) / kCellSize);
  const float ky = std::trunc((start.y - min_.y) / kCellSize);
  // Shifts the corner by at most half a cell when the start is inside the box. With start.x 100
  // and min.x 10, kx is 2 and the corner moves to 20, so the centres are 36, 68 and 100.
  min_.x = start.x - kHalfCell - kCellSize * kx;
  min_.y = start.y - kHalfCell - kCellSize * ky;
  origin_ = Vec2(min_.x + kHalfCell, min_.y + kHalfCell);
  const float w = std::trunc((max_.x - min_.x) / kCellSize);
  const float h = std::trunc((max_.y - min_.y) / kCellSize);
  // Limits taken in float, before any cast can overflow.
  if (!(w * h <= static_cast<float>(kMaxCells)) || !(w >= 0.0f) || !(h >= 0.0f)) {
    WarnRefused(unit_, w > 2e9f ? 2000000000 : static_cast<int32_t>(w), h > 2e9f ? 2000000000 : static_cast<int32_t>(h));
    width_ = height_ = 0;
    return false;
  }
  width_ = static_cast<int32_t>(w);
  height_ = static_cast<int32_t>(h);
  // Truncation can cut off the start's own column. With the corner at 20, a max.x of 110 gives w =
  // 2 while the start is in column 2, so a third column is added.
  if (kx == w) ++width_;
  if (ky == h) ++height_;
  // Checked again because the added column or row can pass the limit: 2048 x 2048 fits, 2049 x
  // 2048 does not.
  if (static_cast<int64_t>(width_) * height_ > kMaxCells) {
    WarnRefused(unit_, width_, height_);
    width_ = height_ = 0;
    return false;
  }
  std::vector<eSearchCell>& cells = Context().cells;
  // Every cell is reset, so no open or closed mark of an earlier search survives.
  cells.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), eSearchCell{});
  return true;
}

// Cells are numbered row by row: column 3 of row 2 in a grid 10 wide is cell 23. A point outside
// the grid gets the nearest edge cell, and a NaN coordinate gets 0.
int32_t eGridSearch::CellOf(const Vec2& point) const {
  const auto axis = [](float v, float min, int32_t count) {
    const float f = std::trunc((v - min) / kCellSize);
    if (!(f > 0.0f)) return 0;
    return f >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(f);
  };
  return axis(point.y, min_.y, height_) * width_ + axis(point.x, min_.x, width_);
}

Vec2 eGridSearch::CellCentre(int32_t cell) const {
  const int32_t column = cell % width_;
  const int32_t row = cell / width_;
  return Vec2(origin_.x + kCellSize * static_cast<float>(column), origin_.y + kCellSize * static_cast<float>(row));
}

const eSearchCell& eGridSearch::Cell(int32_t cell) const { return Context().cells[static_cast<size_t>(cell)]; }

// Undoes the step that led into the cell. In a grid 10 wide, cell 23 reached by step 1 came from
// 23 - (1 + 10) = 12. Only meaningful for a cell that a step has reached, so not for the start.
int32_t eGridSearch::ParentOf(int32_t cell) const {
  const eStep& step = Steps()[Cell(cell).ParentDir()];
  return cell - (step.dx + step.dy * width_);
}

void eGridSearch::Run(Goal::eSinglePoint& goal) {
  eSearchContext& context = Context();
  const eRunningMark running(context);
  popped_ = 0;
  if (goal.IsRefused()) return;
  if (!Setup(goal)) return;
  goal.Init(*this);
  const eStep* steps = Steps();

  const Vec2& start = goal.GetStart();
  const float startColumn = std::trunc((start.x - min_.x) / kCellSize);
  const float startRow = std::trunc((start.y - min_.y) / kCellSize);
  // Clamping the box to the map can leave the start beyond the grid. The goal is still told that
  // the search ended, but no cell has been expanded.
  if (!(startColumn >= 0.0f && startColumn < static_cast<float>(width_) && startRow >= 0.0f &&
        startRow < static_cast<float>(height_))) {
    goal.OnSearchEnd();
    return;
  }
  const int32_t startCell = static_cast<int32_t>(startRow) * width_ + static_cast<int32_t>(startColumn);

  // The obstacles over the box, once.
  eSpatialGrid obstacles(kObstacleBucket, min_, max_);
  {
    eBoundingBox2 area(min_, max_);
    eSpatialStorage::eHandle query;
    query.Init(&Scene::GetSpatialStorage(1), &area, kFootprintCategory, kObstacleMask);
    context.found.clear();
    query.GetStorage()->Query(query, context.found);
    for (const eSpatialStorage::eHandle* handle : context.found) obstacles.Insert(handle);
  }
  // When nothing was found, the map keeps the bytes and size of an earlier search. That is why the
  // step loop tests anyObstacle before it calls BucketsEmpty.
  if (!context.found.empty()) {
    context.occupied.resize(static_cast<size_t>(obstacles.GetWidth()) * static_cast<size_t>(obstacles.GetHeight()));
    for (int32_t row = 0; row < obstacles.GetHeight(); ++row) {
      for (int32_t column = 0; column < obstacles.GetWidth(); ++column) {
        context.occupied[static_cast<size_t>(row) * static_cast<size_t>(obstacles.GetWidth()) +
                         static_cast<size_t>(column)] = obstacles.GetBucket(column, row).empty() ? 0 : 1;
      }
    }
  }
  // Open ground asks no footprint at all.
  const bool anyObstacle = !context.found.empty();
  const float radius = unit_.GetRadius();
  eBoundingCapsule2 capsule(start, start, unit_.GetRadius());
  eSpatialStorage::eHandle stepHandle;
  // Set up once for the whole search; the loop then only re-aims the capsule behind it for each
  // step.
  stepHandle.Init(nullptr, &capsule, kFootprintCategory, kObstacleMask);
  const tRef<eTerritory> territory(Scene::GetCurrentTerritory());

  const Vec2& target = goal.GetTarget();
  // A target outside the grid is replaced by the nearest edge cell, so the search can still
  // arrive.
  const int32_t targetCell = CellOf(target);
  const int32_t targetColumn = targetCell % width_;
  const int32_t targetRow = targetCell / width_;
  std::vector<eSearchCell>& cells = context.cells;
  ePriorityQueue& queue = context.queue;
  queue.Clear();
  cells[static_cast<size_t>(startCell)].SetOpen(true);
  queue.Push(GridDistance(start, target), &cells[static_cast<size_t>(startCell)]);
  uint32_t marks = 0;
  while (!queue.IsEmpty()) {
    eSearchCell* current = queue.Pop().cell;
    ++popped_;
    current->SetClosed(true);
    current->SetOpen(false);
    const int32_t index = static_cast<int32_t>(current - cells.data());
    const int32_t column = index % width_;
    const int32_t row = index / width_;
    const Vec2 point = CellCentre(index);
    const float g = current->g;
    // The goal is asked when a cell is popped, not when it is first seen, since a cell still in
    // the open list may yet get a cheaper way in.
    if (goal.IsGoal(point, g, index)) break;
    if (goal.StopsWhenEnclosed()) {
      // One bit for each arm of the cross through the target. For a target at column 5, row 5, the
      // closed cells (5, 8), (5, 2), (9, 5) and (1, 5) set 8, 4, 2 and 1, which makes 15.
      if (column == targetColumn) marks |= row > targetRow ? 8u : 4u;
      if (row == targetRow) marks |= column > targetColumn ? 2u : 1u;
      // Closed cells on all four arms of the target's row and column mean
      // the search has gone round a target it could not step into. A
      // target already open was reached and only costs more than its
      // neighbours (dear ground under it): the search goes on to it.
      if (marks == 15u && !cells[static_cast<size_t>(targetCell)].IsOpen()) break;
    }
    for (uint32_t s = 0; s < 8; ++s) {
      const eStep& step = steps[s];
      const int32_t nc = column + step.dx;
      const int32_t nr = row + step.dy;
      if (nc < 0 || nr < 0 || nc >= width_ || nr >= height_) continue;
      const Vec2 m(point.x + step.offset.x, point.y + step.offset.y);
      const float factor = GetCellFactor(unit_, GetTerrainClass(territory.Get(), m));
      if (factor >= kImpassableCost) continue;
      // A diagonal step into a cell of factor 1.5 costs about 45.25 * 1.5 = 67.9.
      float cost = factor * step.length;
      if (anyObstacle && !BucketsEmpty(obstacles, context.occupied, min_, point, m, radius)) {
        capsule.core.Init(point, m);
        context.obstacles.clear();
        obstacles.Query(context.obstacles, stepHandle);
        if (!context.obstacles.empty()) cost += SumObstacleCosts(unit_, context.obstacles, nullptr);
      }
      // Tested again because the obstacles, or the multiplication by the length, can lift a
      // passable factor to the limit.
      if (cost >= kImpassableCost) continue;
      const float newG = g + cost;
      eSearchCell& next = cells[static_cast<size_t>(nr) * static_cast<size_t>(width_) + static_cast<size_t>(nc)];
      // A closed cell passes too when the new way is cheaper. It is no longer open by then, so it
      // is pushed a second time and expanded again.
      if ((!next.IsOpen() && !next.IsClosed()) || next.g > newG) {
        next.SetParentDir(s);
        next.g = newG;
        const float key = newG + GridDistance(m, target);
        if (next.IsOpen()) {
          // The distance part of the key is the same for a given cell, so a smaller g can only
          // lower the key.
          queue.Update(&next, key);
        } else {
          queue.Push(key, &next);
          next.SetOpen(true);
        }
      }
    }
  }
  goal.OnSearchEnd();
  if (Vars::pathStat.GetInt() != 0) {
    const int64_t total = static_cast<int64_t>(width_) * height_;
    Core::eLogMessage(Core::eLogMessage::Debug) << "nodes:        " << static_cast<int64_t>(total) << "\n";
    // A cell expanded twice counts twice, so this is a measure of work and not an exact share of
    // the map.
    const float coverage = static_cast<float>(popped_) * 100.0f / static_cast<float>(total);
    Core::eLogMessage(Core::eLogMessage::Debug)
        << "map coverage: " << (eFormat("%g") << coverage).GetText() << "%\n";
  }
}

// --- The goals ---------------------------------------------------------------------------------

namespace Goal {

eSinglePoint::eSinglePoint(ePathBuffer& out, const eUnit& from, const Vec2& a, const Vec2& b)
    : unit(from), start(a), target(b), path(out) {
  // Cleared here and not in Init, so that a refused search also leaves an empty path.
  path.Clear();
  Box(start, target, box);
}

void eSinglePoint::Init(eGridSearch& grid) {
  search = &grid;
  startCell = grid.CellOf(start);
  targetCell = grid.CellOf(target);
  path.valid = false;
}

bool eSinglePoint::IsGoal(const Vec2& /*point*/, float g, int32_t cell) {
  // True here means giving up: the search stops without BuildPath, and path.valid stays false.
  // Steps that are each passable can still add up to the limit.
  if (g >= kImpassableCost) return true;
  if (cell != targetCell) return false;
  BuildPath(cell, target);
  return true;
}

// Points are stored from the end to the start, with the cost so far in z.
void eSinglePoint::BuildPath(int32_t endCell, const Vec2& endPoint) {
  const eGridSearch& grid = *search;
  path.unit = unit;
  path.cost = grid.Cell(endCell).g;
  path.valid = true;
  const Vec2 centre = grid.CellCentre(endCell);
  const float dx = endPoint.x - centre.x;
  const float dy = endPoint.y - centre.y;
  // A point inside the cell is at most 16 off on each axis, 512 squared, and passes. The limit
  // matters for a target outside the grid, whose edge cell may be far from it. The hop's own cost
  // is not added to the path's.
  if (dx * dx + dy * dy < kJoinDistanceSq) {
    eStraightPath hop;
    hop.Init(unit, centre, endPoint);
    if (hop.GetCost(nullptr) < kImpassableCost) path.points.emplace_back(endPoint.x, endPoint.y, path.cost);
  }
  // The walk stops at the first cell with g 0, normally the start cell, and the exact start point
  // is added after it.
  for (int32_t cell = endCell; grid.Cell(cell).g != 0.0f; cell = grid.ParentOf(cell)) {
    const Vec2 at = grid.CellCentre(cell);
    path.points.emplace_back(at.x, at.y, grid.Cell(cell).g);
  }
  path.points.emplace_back(start.x, start.y, 0.0f);
  // Keeps at least two points in the path. Only the start is there when the search ended in the
  // start cell and the end point was not joined.
  if (path.points.size() < 2) path.points.emplace_back(start.x, start.y, 0.0f);
  if (Vars::pathHeuristic.GetInt() != 0) {
    const Vec3& first = path.points.front();
    const Vec3& last = path.points.back();
    const float d = GridDistance(Vec2(first.x, first.y), Vec2(last.x, last.y));
    const float c = first.z;
    Core::eLogMessage(Core::eLogMessage::Debug)
        << "path distance = " << (eFormat("%g") << d).GetText() << " cost = " << (eFormat("%g") << c).GetText()
        << " heuristic = " << (eFormat("%g") << c / d).GetText() << "\n";
  }
  for (int pass = Vars::pathSmooth.GetInt(); pass > 0; --pass) path.Smooth();
  if (Vars::pathOptimize.GetInt() != 0) path.Optimize();
}

// The base is built before the area member is bound, so the lambda works on the parameter.
eSingleArea::eSingleArea(ePathBuffer& out, const eUnit& from, const Vec2& a, const eBoundingArea& shape)
    : eSinglePoint(out, from, a,
                   [&shape] {
                     eBoundingCircle2 circle;
                     shape.GetBoundingCircle(circle);
                     return circle.centre;
                   }()),
      area(shape) {}

bool eSingleArea::IsGoal(const Vec2& point, float g, int32_t cell) {
  if (g >= kImpassableCost) return true;
  if (cell != targetCell && !area.Contains2(point)) return false;
  // Passes the cell's centre, so the path ends there even in the target cell, unlike the base
  // goal.
  BuildPath(cell, point);
  return true;
}

bool eTouchArea::IsGoal(const Vec2& point, float g, int32_t cell) {
  if (g >= kImpassableCost) return true;
  const eBoundingCircle2 footprint(point, unit.GetRadius());
  if (cell != targetCell && !eBoundingArea::Intersects(area.GetType(), area, footprint.GetType(), footprint)) {
    return false;
  }
  // Steps back to the parent, whose footprint did not end the search when it was expanded. A start
  // that already touches the area has no parent and becomes the end itself.
  const int32_t end = search->Cell(cell).g == 0.0f ? cell : search->ParentOf(cell);
  BuildPath(end, search->CellCentre(end));
  return true;
}

namespace {

Vec2 ActorStart(const eUnit& unit) {
  if (!unit.actor) return Vec2();
  Vec3 position;
  unit.actor->GetPosition(position);
  return Vec2(position.x, position.y);
}

}  // namespace

eAvoidArea::eAvoidArea(ePathBuffer& out, const eUnit& from, const eBoundingArea& shape, float margin)
    : eSinglePoint(out, from, ActorStart(from), ActorStart(from)), area(shape) {
  // Start and target are the same point here, so the cells around the start would soon set all
  // four marks and end the search too early.
  stopWhenEnclosed = false;
  refused = from.actor == nullptr;
  // The base box is 100 on each side because the distance is 0; a margin of 50 makes it 150.
  box.min = Vec2(box.min.x - margin, box.min.y - margin);
  box.max = Vec2(box.max.x + margin, box.max.y + margin);
}

bool eAvoidArea::IsGoal(const Vec2& point, float g, int32_t cell) {
  if (g >= kImpassableCost) return true;
  if (area.Contains2(point)) return false;
  BuildPath(cell, point);
  return true;
}

eNearestPoint::eNearestPoint(ePathBuffer& out, const eUnit& from, const Vec2& a, const Vec2& b, bool nearest)
    : eSinglePoint(out, from, a, b), takeNearest(nearest) {}

bool eNearestPoint::IsGoal(const Vec2& point, float g, int32_t cell) {
  if (g >= kImpassableCost) return true;
  const float distance = GridDistance(point, target);
  // Strictly less, so of equally near cells the one expanded first is kept.
  if (distance < bestDistance) {
    bestDistance = distance;
    bestCell = cell;
    bestPoint = point;
  }
  return eSinglePoint::IsGoal(point, g, cell);
}

void eNearestPoint::OnSearchEnd() {
  // Nothing to do when no cell was expanded or the search arrived.
  if (bestCell < 0 || path.valid) return;
  if (takeNearest) {
    BuildPath(bestCell, bestPoint);
    return;
  }
  const float f = GridDistance(bestPoint, target);
  const float r = unit.GetRadius();
  // With radius 10, a best cell 80 from the target and a start 110 from it, 110 < 120 and 80 < 100
  // hold, so the unit stays. From a start 200 away the first test fails, and the best cell is
  // taken if it is more than 80 from the start; otherwise there is no path.
  if (GridDistance(start, target) < f + 4.0f * r && f < 10.0f * r) {
    BuildPath(startCell, start);
  } else if (GridDistance(start, bestPoint) > f) {
    BuildPath(bestCell, bestPoint);
  }
}

}  // namespace Goal

}  // namespace Pather
