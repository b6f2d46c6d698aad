/*
 * Turns a request into a path: every FindPath here clears the buffer, has a straight line or a
 * search write into it, and answers with its valid flag. ePointTask fixes the order of goal
 * adjustment, line test and search, and leaves only Search to its subclasses; the area tasks bring
 * their own FindPath. A network goal is given the task before Run, since the search depends on the
 * task's settings.
 */
#include "pather/path_tasks.h"

#include <cmath>
#include <numbers>

#include "actor/actor.h"
#include "pather/grid_search.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_search.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/straight_path.h"
#include "pather/unit.h"

namespace Pather::Task {

namespace {

// The person's goal is adjusted within this squared distance (10 m).
constexpr float kAdjustReachSq = 40000.0f;
constexpr int32_t kRings = 6;
// The bisection precision of the way into an area.
constexpr float kEntryPrecision = 8.0f;
// A straight line is taken when it costs at most this many times its
// length.
constexpr float kStraightFactor = 1.5f;

// A line costing at most 1.5 times its length is taken. A blocked line
// never is: past 66,667 units the impassable cost alone would pass the
// factor test.
bool IsCheapLine(float cost, float length) { return cost < kImpassableCost && kStraightFactor * length >= cost; }

// Units of network profiles search their profile's network; without a
// built network (a scene not set up yet) they search the fine grid.
bool PlansOnNetwork(const eUnit& unit) {
  if (!unit.profile || !unit.profile->Has(eProfile::Network)) return false;
  const Network::eNetwork* network = Network::GetNetwork(unit.profileId);
  return network && network->IsBuilt();
}

}  // namespace

// Moves a Human profile's blocked goal to a free spot near it. A goal over 200 units from the
// start, or one that is free, stays as it is.
void eGeneric::AdjustGoal(const eUnit& unit, const Vec2& start, Vec2& goal) {
  if (!unit.profile || !unit.profile->Has(eProfile::Human)) return;
  const float dx = goal.x - start.x;
  const float dy = goal.y - start.y;
  if (dx * dx + dy * dy > kAdjustReachSq) return;
  // The flag is set on a copy, so the line and the search that follow still use the caller's
  // flags.
  eUnit person = unit;
  person.flags |= eUnit::HumansBlock;
  if (!IsBlocked(person, goal)) return;
  // Neighbours spread over the rings by their MID; a unit without actor
  // takes MID 0.
  const float offset = static_cast<float>(unit.actor ? unit.actor->GetMid() : 0) * 0.1f;
  const float radius = unit.profile->radius;
  for (int32_t c = 1; c <= kRings; ++c) {
    // Ring c lies c diameters out and holds about 6.28 * c points, which keeps neighbouring points
    // roughly one diameter apart. With radius 10 the first ring has 6 points at 20 units, the
    // sixth 37 at 120.
    const float ring = 2.0f * static_cast<float>(c) * radius;
    const int32_t n = static_cast<int32_t>(static_cast<float>(c) * 2.0f * std::numbers::pi_v<float>);
    for (int32_t j = 0; j < n; ++j) {
      // The offset is in whole turns: MID 3 starts 0.3 of a turn round, and MID 10 starts where
      // MID 0 does.
      const float angle = (static_cast<float>(j) / static_cast<float>(n) + offset) * 2.0f * std::numbers::pi_v<float>;
      const Vec2 point(goal.x + std::cos(angle) * ring, goal.y + std::sin(angle) * ring);
      if (!IsBlocked(person, point)) {
        goal = point;
        return;
      }
    }
  }
  // With every ring point blocked, the goal falls back to what can be reached on the way from the
  // start.
  Vec2 reached;
  FindFarthestReachable(person, start, goal, reached);
  goal = reached;
}

bool ePointTask::FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) {
  path.Clear();
  Vec2 target;
  GetGoal(target);
  AdjustGoal(unit, start, target);
  eStraightPath line;
  line.Init(unit, start, target);
  const float a = line.GetCost(nullptr);
  const float b = line.GetLength();
  // A LinearPath profile takes the line at any cost, even a blocked one, and never reaches Search.
  // For the others a line of 100 units may cost up to 150.
  if ((unit.profile && unit.profile->Has(eProfile::LinearPath)) || IsCheapLine(a, b)) {
    line.MakePath(a, path);
  } else {
    Search(unit, path, start, target);
  }
  return path.valid;
}

std::unique_ptr<eGeneric> ePoint::Clone() const {
  auto copy = std::make_unique<ePoint>(*this);
  copy->strict = true;
  return copy;
}

void ePoint::Search(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& target) {
  if (PlansOnNetwork(unit)) {
    Network::Goal::ePoint goal(unit, path, start, target, strict);
    goal.task = this;
    goal.Run();
    return;
  }
  // The last argument is strict negated, while the network goal above takes it as it is.
  Goal::eNearestPoint goal(path, unit, start, target, !strict);
  eGridSearch search;
  search.Run(goal);
}

std::unique_ptr<eGeneric> ePointExact::Clone() const { return std::make_unique<ePointExact>(*this); }

void ePointExact::Search(const eUnit& unit, ePathBuffer& path, const Vec2& start, const Vec2& target) {
  if (PlansOnNetwork(unit)) {
    Network::Goal::ePointExact goal(unit, path, start, target);
    goal.task = this;
    goal.Run();
    return;
  }
  Goal::eSinglePoint goal(path, unit, start, target);
  eGridSearch search;
  search.Run(goal);
}

eAreaTask::eAreaTask(const eBoundingArea& shape) : area(shape.CloneArea()) { shape.GetBoundingCircle(circle); }

// The area is held by a unique_ptr, so a copy needs its own clone; the Clone methods of both area
// tasks rely on this.
eAreaTask::eAreaTask(const eAreaTask& other)
    : eGeneric(other), circle(other.circle), area(other.area->CloneArea()) {}

bool eAreaInside::FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) {
  path.Clear();
  eStraightPath line;
  // A start already inside is answered by a line of no length at cost 0, without a search.
  if (area->Contains2(start)) {
    line.Init(unit, start, start);
    line.MakePath(0.0f, path);
    return path.valid;
  }
  const Vec2 entry = FindAreaBoundary(start, circle.centre, *area, kEntryPrecision, true);
  Vec2 target = entry;
  AdjustGoal(unit, start, target);
  // The adjustment may have pushed the target out of the area. The entry point then serves even if
  // blocked, and the cost of the line decides.
  if (!area->Contains2(target)) target = entry;
  line.Init(unit, start, target);
  const float a = line.GetCost(nullptr);
  const float c = line.GetLength();
  if (IsCheapLine(a, c)) {
    line.MakePath(a, path);
    return path.valid;
  }
  if (PlansOnNetwork(unit)) {
    // Both searches get the whole area rather than the target, so a path may end elsewhere than at
    // the entry point.
    Network::Goal::eAreaInside goal(unit, path, start, *area);
    goal.task = this;
    goal.Run();
    return path.valid;
  }
  Goal::eSingleArea goal(path, unit, start, *area);
  eGridSearch search;
  search.Run(goal);
  return path.valid;
}

std::unique_ptr<eGeneric> eAreaInside::Clone() const { return std::make_unique<eAreaInside>(*this); }

bool eAreaOutside::FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) {
  path.Clear();
  if (PlansOnNetwork(unit)) {
    Network::Goal::eAreaOutside goal(unit, path, start, *area);
    goal.task = this;
    goal.Run();
    return path.valid;
  }
  // Unlike the network goal, this one is not given the start; its last argument is the diameter of
  // the area's bounding circle.
  Goal::eAvoidArea goal(path, unit, *area, 2.0f * circle.radius);
  eGridSearch search;
  search.Run(goal);
  return path.valid;
}

std::unique_ptr<eGeneric> eAreaOutside::Clone() const { return std::make_unique<eAreaOutside>(*this); }

}  // namespace Pather::Task
