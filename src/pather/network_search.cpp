/*
 * Finds paths over a network's nodes and portals with a best-first search whose end is decided by
 * a goal object. A goal's Run prepares the network through Begin, ignores the actor's own
 * obstacles, looks up its nodes and calls Search, which asks IsGoal about each node it takes from
 * the heap. Search leaves costs and parent portals in the nodes, and BuildPath follows them back
 * to make waypoints. The heap and the waypoint list are shared by all searches, so one must end
 * before another begins.
 */
#include "pather/network_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "core/error.h"
#include "pather/console_variables.h"
#include "pather/network.h"
#include "pather/network_geometry.h"
#include "pather/network_list.h"
#include "pather/pather.h"
#include "pather/priority_queue.h"
#include "pather/task.h"

namespace Pather::Network {

namespace {

constexpr const char* kNetworkSearchSource = "ePP_Search";
constexpr uint32_t kLastGeneration = 999;
// The crossings of an optimised path keep this far from a portal's ends.
constexpr float kCrossingMin = 0.05f;
constexpr float kCrossingMax = 0.95f;
// Bounds the raw cross product, so it depends on the lengths of both vectors as well as their
// angle.
constexpr float kParallel = 0.00001f;

using Geometry::Cross;

float Distance(const Vec2& a, const Vec2& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The network searches' heap and the building path's waypoints, shared by
// every network search.
struct eNetworkSearchContext {
  ePriorityQueue queue;
  std::vector<eWaypoint> waypoints;
  bool running = false;
};

eNetworkSearchContext& NetworkContext() {
  static eNetworkSearchContext context;
  return context;
}

class eNetworkSearchMark {
 public:
  explicit eNetworkSearchMark(eNetworkSearchContext& context) : context_(context) {
    if (context_.running) Error::Report(kNetworkSearchSource, __LINE__, "Pather: network search entered during a search");
    context_.running = true;
  }
  ~eNetworkSearchMark() { context_.running = false; }
  eNetworkSearchMark(const eNetworkSearchMark&) = delete;
  eNetworkSearchMark& operator=(const eNetworkSearchMark&) = delete;

 private:
  eNetworkSearchContext& context_;
};

// The searching actor's own obstacles are ignored in every network while
// the guard lives, and restored on every way out of the search.
class eOwnObstaclesIgnored {
 public:
  // The unit holds a const actor, yet ignoring its obstacles changes it, hence the cast. A unit
  // without an actor needs no guard.
  explicit eOwnObstaclesIgnored(const eUnit& unit) : actor_(const_cast<eActor*>(unit.actor)) {
    if (actor_) actor_->SetPathObstaclesIgnored(1);
  }
  ~eOwnObstaclesIgnored() {
    if (actor_) actor_->SetPathObstaclesIgnored(0);
  }
  eOwnObstaclesIgnored(const eOwnObstaclesIgnored&) = delete;
  eOwnObstaclesIgnored& operator=(const eOwnObstaclesIgnored&) = delete;

 private:
  eActor* actor_;
};

// The parameter along the segment (start, extent) where the line through a
// and b meets it; false when they are parallel.
bool LineMeetsSegment(const Vec2& a, const Vec2& b, const Vec2& start, const Vec2& extent, float& t) {
  const Vec2 direction = b - a;
  const float denominator = Cross(extent, direction);
  if (std::fabs(denominator) < kParallel) return false;
  // For a = (0,0), b = (10,0), start = (4,-2) and extent = (0,8), t is 0.25, the point (4,0). It
  // may fall outside 0 to 1, since the line is not cut to the segment; the caller clamps it.
  t = Cross(a - start, direction) / denominator;
  return true;
}

// Whether the segment from a to b meets the segment (start, extent) within
// both, ends included.
bool SegmentsMeet(const Vec2& a, const Vec2& b, const Vec2& start, const Vec2& extent) {
  const Vec2 direction = b - a;
  const float denominator = Cross(extent, direction);
  if (std::fabs(denominator) < kParallel) return false;
  const Vec2 offset = a - start;
  // t runs along (start, extent) and u from a to b; both must lie in 0 to 1. Parallel segments
  // count as not meeting, even when they overlap.
  const float t = Cross(offset, direction) / denominator;
  const float u = Cross(offset, extent) / denominator;
  return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

}  // namespace

// --- The search ---------------------------------------------------------------------------------

void eNetwork::Search(int32_t start, int32_t goal, Goal::eGeneric& search) {
  // A missing node ends the search before the generation moves on, so the node records of the
  // search before stay in force.
  if (start < 0 || goal < 0) return;
  eNetworkSearchContext& context = NetworkContext();
  const eNetworkSearchMark running(context);

  // Clamping two far corners reads out the bounds the unit must keep to; without bounds they stay
  // wide enough to let every ordinary centre through.
  Vec2 lo(-1e38f, -1e38f);
  Vec2 hi(1e38f, 1e38f);
  (void)search.unit.ClampToBounds(lo);
  (void)search.unit.ClampToBounds(hi);

  // Stamping nodes with the search's number saves resetting them all each time. After 999 the
  // count restarts at 1, and the states must be zeroed then, or a stamp from an old search would
  // pass for a current one.
  if (++generation_ > kLastGeneration) {
    generation_ = 1;
    for (eNode& node : nodes_) node.state = 0;
  }
  const uint32_t generation = generation_ << eNode::kGenerationShift;

  eNode& first = nodes_[static_cast<size_t>(start)];
  first.search.g = 0.0f;
  // No parent portal marks the root, where BuildPath stops walking.
  first.parent = -1;
  first.state = generation | eNode::kInHeap;
  ePriorityQueue& queue = context.queue;
  queue.Clear();
  if (queue.GetCapacity() == 0) queue.Grow(ePriorityQueue::kFirstCapacity);
  queue.Push(0.0f, &first.search, static_cast<uint32_t>(start));

  const bool heuristic = search.UseHeuristic();
  const bool aiControlled = search.unit.Has(eUnit::AiControlled);
  const Vec2 target = nodes_[static_cast<size_t>(goal)].centre;
  // Nothing adds records while the search runs.
  eNode* const nodes = nodes_.data();
  const ePortal* const portals = portals_.data();
  while (!queue.IsEmpty()) {
    const int32_t index = static_cast<int32_t>(queue.Pop().record);
    eNode& node = nodes[index];
    node.state = (node.state | eNode::kClosed) & ~eNode::kInHeap;
    // Asked after the node is marked closed, so the node that ends the search counts as settled.
    // Goals also use this call to keep notes on the nodes passed.
    if (search.IsGoal(index)) break;
    const float g = node.search.g;
    for (const int32_t p : node.portals) {
      const ePortal& portal = portals[p];
      const int32_t other = portal.a == index ? portal.b : portal.a;
      eNode& next = nodes[other];
      if (aiControlled && (next.region & eNode::kAiClosed) != 0) continue;
      // A node first touched in this search still carries old figures. Starting it at
      // kImpassableCost also means that a route costing that much or more is never taken.
      if ((next.state >> eNode::kGenerationShift) != generation_) {
        next.state = generation;
        next.search.g = kImpassableCost;
      }
      const float newG = portal.cost + g;
      // A closed node reached more cheaply passes this test and, being out of the heap, is pushed
      // again below. The negated form turns away a NaN cost.
      if (!(next.search.g > newG)) continue;
      const Vec2& c = next.centre;
      if (c.x < lo.x || c.y < lo.y || c.x > hi.x || c.y > hi.y) continue;
      next.search.g = newG;
      // The parent is a portal index, not a node index; the node before it is the portal's other
      // side.
      next.parent = p;
      float key = newG;
      if (heuristic) key += Distance(c, target);
      // The flag keeps a node from entering the heap twice: one already waiting has its key
      // changed instead.
      if ((next.state & eNode::kInHeap) != 0) {
        queue.Update(&next.search, key);
      } else {
        queue.Push(key, &next.search, static_cast<uint32_t>(other));
        next.state |= eNode::kInHeap;
      }
    }
  }
}

// Speaks of the network's latest search alone, because a node with an older generation was not
// touched by it. An index out of range is not settled.
bool IsSettled(const eNetwork& network, int32_t node) {
  if (node < 0 || static_cast<size_t>(node) >= network.Nodes().size()) return false;
  const eNode& record = network.Nodes()[static_cast<size_t>(node)];
  return record.Generation() == network.GetGeneration() && (record.state & eNode::kClosed) != 0;
}

namespace Goal {

// --- The common steps ---------------------------------------------------------------------------

float eGeneric::GetCostLimit() const { return task ? task->costLimit : kImpassableCost; }

bool eGeneric::Optimizes() const { return task ? task->optimize : true; }

bool eGeneric::Begin(bool update) {
  network = nullptr;
  // A start outside the unit's bounds refuses the search, whereas the goals' Run methods pull
  // their target inside and carry on.
  if (unit.ClampToBounds(start)) return false;
  eNetwork* own = Network::GetNetwork(unit.profileId);
  if (!own || !own->IsBuilt()) return false;
  // Runs before the caller looks up any node, as indices found earlier could no longer fit the
  // updated network.
  if (update) (void)own->Update();
  network = own;
  return true;
}

// Builds the list backwards, from the end to the start. Each portal is stored with the node on its
// end side, which the cost sums below rely on.
void eGeneric::BuildPath(ePathBuffer& path, int32_t endNode, const Vec2& from, const Vec2* endPoint) {
  const std::vector<eNode>& nodes = network->Nodes();
  const std::vector<ePortal>& portals = network->Portals();
  std::vector<eWaypoint>& list = NetworkContext().waypoints;
  list.clear();
  const auto add = [&](int32_t node, const Vec2& segmentStart, const Vec2& extent, float t) {
    eWaypoint waypoint;
    waypoint.node = node;
    waypoint.start = segmentStart;
    waypoint.extent = extent;
    waypoint.t = t;
    list.push_back(waypoint);
  };
  if (endPoint) add(endNode, *endPoint, Vec2(0.0f, 0.0f), 0.5f);
  int32_t current = endNode;
  // A chain longer than the node count would be a loop of parents: the
  // search never makes one, and a path never outgrows the network.
  size_t guard = nodes.size();
  while (nodes[static_cast<size_t>(current)].parent >= 0 && guard-- > 0) {
    const ePortal& portal = portals[static_cast<size_t>(nodes[static_cast<size_t>(current)].parent)];
    add(current, portal.start, portal.extent, 0.5f);
    current = portal.a == current ? portal.b : portal.a;
  }
  add(current, from, Vec2(0.0f, 0.0f), 0.5f);
  // Without an end point and with no portal crossed there is just the start; repeating it gives
  // the path two points.
  if (list.size() < 2) {
    const eWaypoint again = list.back();
    list.push_back(again);
  }

  const bool refine = Vars::pathOptimize.GetInt() != 0 && Optimizes();
  const size_t count = list.size();
  if (refine && count > 2) {
    // Moves a crossing to where the straight line between its neighbours meets the portal, kept
    // off the ends: t = 1.3 becomes 0.95. A parallel portal keeps its crossing.
    const auto slide = [&](size_t i) {
      float t;
      if (LineMeetsSegment(list[i - 1].Point(), list[i + 1].Point(), list[i].start, list[i].extent, t)) {
        list[i].t = std::clamp(t, kCrossingMin, kCrossingMax);
      }
    };
    // The second pass runs the other way, so that a shift near one end also reaches crossings
    // already handled. The two end waypoints stay put.
    for (size_t i = 1; i + 1 < count; ++i) slide(i);
    for (size_t i = count - 2; i >= 1; --i) slide(i);
  }

  // The cost at a waypoint is that of getting there from the start. The stretch between i and i +
  // 1 lies in the node of i + 1: 10 units at cost 1, then 5 at cost 2, give 0, 10 and 20.
  list[count - 1].cost = 0.0f;
  for (size_t i = count - 1; i-- > 0;) {
    const eWaypoint& next = list[i + 1];
    list[i].cost = Distance(list[i].Point(), next.Point()) * nodes[static_cast<size_t>(next.node)].cost + next.cost;
  }

  // Comes after the costs, since a straightened stretch may span several nodes. The waypoints left
  // keep the costs of the full chain.
  if (refine) {
    // From each anchor, looks for the furthest waypoint whose straight line still crosses every
    // portal between, stopping at the first failure. With b = 0 and last = 3, waypoints 1 and 2 go
    // and 3 becomes the next anchor.
    for (size_t b = 0; b + 1 < list.size(); ++b) {
      const Vec2 anchor = list[b].Point();
      size_t last = b + 1;
      for (size_t i = b + 2; i < list.size(); ++i) {
        const Vec2 end = list[i].Point();
        bool meets = true;
        for (size_t j = b + 1; j < i && meets; ++j) meets = SegmentsMeet(anchor, end, list[j].start, list[j].extent);
        if (!meets) break;
        last = i;
      }
      if (last > b + 1) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(b + 1), list.begin() + static_cast<std::ptrdiff_t>(last));
      }
    }
  }

  path.valid = true;
  path.cost = list.front().cost;
  path.unit = unit;
  // Points are appended from the end to the start, with the cost in the third coordinate.
  for (const eWaypoint& waypoint : list) {
    const Vec2 point = waypoint.Point();
    path.points.emplace_back(point.x, point.y, waypoint.cost);
  }
}

// --- The goals ----------------------------------------------------------------------------------

ePointExact::ePointExact(const eUnit& from, ePathBuffer& out, const Vec2& a, const Vec2& b)
    : eGeneric(from, a), goal(b), path(out) {}

void ePointExact::Run() {
  (void)unit.ClampToBounds(goal);
  if (!Begin(true)) return;
  // Has to be a named object: a temporary would restore the obstacles before the search ran.
  const eOwnObstaclesIgnored own(unit);
  const int32_t startNode = network->FindNodeIndex(start);
  goalNode = network->FindNodeIndex(goal);
  network->Search(startNode, goalNode, *this);
  // When the goal is not reached the path is left untouched.
  if (reached) BuildPath(path, goalNode, start, &goal);
}

bool ePointExact::IsGoal(int32_t node) {
  if (node != goalNode) return false;
  reached = true;
  return true;
}

ePoint::ePoint(const eUnit& from, ePathBuffer& out, const Vec2& a, const Vec2& b, bool allowed)
    : eGeneric(from, a), goal(b), nearestAllowed(allowed), path(out) {}

void ePoint::Run() {
  (void)unit.ClampToBounds(goal);
  if (!Begin(true)) return;
  const eOwnObstaclesIgnored own(unit);
  const int32_t startNode = network->FindNodeIndex(start);
  goalNode = network->FindNodeIndex(goal);
  network->Search(startNode, goalNode, *this);
  // No node was taken from the heap, for instance because the start has no node.
  if (nearestNode < 0) return;
  if (nearestAllowed && nearestNode != goalNode) {
    const eNode& nearest = network->Nodes()[static_cast<size_t>(nearestNode)];
    const Vec2 p = network->NearestPortalPoint(nearest, goal);
    const float e = unit.GetRadius();
    const float a = Distance(start, goal);
    const float b = Distance(p, goal);
    // With radius 1, a start 20 from the goal and a crossing 5 from it pass, as 20 >= 4 + 5. A
    // start 6 away does not, so the gain is too small and the path below stays at the start, valid
    // and with no cost.
    if (a >= b + 4.0f * e || b >= 10.0f * e) {
      // The crossing is worth the walk only when it lies nearer the goal
      // than the start does from it.
      if (b < Distance(start, p)) BuildPath(path, nearestNode, start, &p);
    } else {
      BuildPath(path, startNode, start, &start);
    }
    return;
  }
  // Falls back to the centre of the nearest node when the goal's own node was not reached.
  const Vec2 end = nearestNode == goalNode ? goal : network->Nodes()[static_cast<size_t>(nearestNode)].centre;
  BuildPath(path, nearestNode, start, &end);
}

// Remembers the node whose centre lies nearest the goal while waiting for the goal's node; of
// equal distances the first one taken stays.
bool ePoint::IsGoal(int32_t node) {
  if (node == goalNode) {
    nearestNode = node;
    return true;
  }
  const eNode& record = network->Nodes()[static_cast<size_t>(node)];
  const float dx = record.centre.x - goal.x;
  const float dy = record.centre.y - goal.y;
  const float distanceSq = dx * dx + dy * dy;
  if (distanceSq < nearestDistanceSq) {
    nearestDistanceSq = distanceSq;
    nearestNode = node;
  }
  // Tested after the distance, so the node that breaks the limit can still be the nearest.
  return record.G() > GetCostLimit();
}

eAreaInside::eAreaInside(const eUnit& from, ePathBuffer& out, const Vec2& a, const eBoundingArea& shape)
    : eGeneric(from, a), area(shape), path(out) {
  // The circle's centre gives the search a point to head for; whether the area is reached is
  // decided by Ends.
  eBoundingCircle2 circle;
  shape.GetBoundingCircle(circle);
  target = circle.centre;
}

void eAreaInside::Run() {
  (void)unit.ClampToBounds(target);
  if (!Begin(true)) return;
  const eOwnObstaclesIgnored own(unit);
  const int32_t startNode = network->FindNodeIndex(start);
  const int32_t targetNode = TargetsStart() ? startNode : network->FindNodeIndex(target);
  network->Search(startNode, targetNode, *this);
  if (foundNode < 0) return;
  const Vec2 end = network->Nodes()[static_cast<size_t>(foundNode)].centre;
  BuildPath(path, foundNode, start, &end);
}

bool eAreaInside::IsGoal(int32_t node) {
  // Just the node's centre is tested, so a node that overlaps the area with its centre elsewhere
  // does not end the search.
  if (!Ends(network->Nodes()[static_cast<size_t>(node)].centre)) return false;
  foundNode = node;
  return true;
}

eEvaluateNetwork::eEvaluateNetwork(const eUnit& from, const Vec2& a, float costLimit, bool updateFirst)
    : eGeneric(from, a), update(updateFirst), limit(costLimit) {}

void eEvaluateNetwork::Run() {
  if (!Begin(update)) return;
  const eOwnObstaclesIgnored own(unit);
  const int32_t startNode = network->FindNodeIndex(start);
  // Makes no path: the result is the costs and closed marks left in the nodes, which IsSettled
  // reads. The start doubles as the target because the end depends on cost alone.
  network->Search(startNode, startNode, *this);
}

// The node that ends the search is already closed, so it reads as settled although its cost is
// above the limit.
bool eEvaluateNetwork::IsGoal(int32_t node) { return network->Nodes()[static_cast<size_t>(node)].G() > limit; }

}  // namespace Goal

}  // namespace Pather::Network
