/*
 * Finds ways along waypoint links and turns one into a drawable preview of a unit's drive.
 * FindRoute and WalkRoute are depth-first walks with their own stacks over the collection's table
 * of link slots; the first looks for one goal, the second reports what it reaches. ComputePreview
 * uses FindRoute, then moves the real unit from leg to leg to ask pathfinding and locomotion for
 * each, and a guard puts the unit back. DrawLegs passes the finished legs as coloured lines to a
 * callback.
 */
#include "editor/mission/waypoint_route.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "entity/entity.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/terrain/territory.h"

namespace SceneEditor {

// Appends the waypoints from the start up to the one before the goal; the goal itself is left out
// and the caller adds it. The route is the first one found in link order, not the shortest.
// Waypoints already in route are barred from the search, and on false route is unchanged. From a
// waypoint to itself the answer is false, as the start counts as visited.
bool FindRoute(std::vector<Helper::eWaypoint*>& route, Helper::eWaypoint* from, Helper::eWaypoint* to) {
  if (from == nullptr || to == nullptr || from->GetSlot() < 0) return false;
  const Helper::eWaypoints& collection = Helper::eWaypoints::Instance();
  // The walk reads link targets by slot from the collection's compact table
  // and touches waypoints only for the route it returns.
  const Helper::eWaypoints::eLinkSlots& graph = collection.GetLinkSlots();
  // Beside each slot of the route, its links still to try; a waypoint once
  // entered is never entered again (whatever it reaches was tried from it).
  struct eFrame {
    uint32_t next;
    uint32_t end;
    int32_t slot;
  };
  std::vector<eFrame> frames;
  std::vector<char> visited(collection.GetSlotCount(), 0);
  for (const Helper::eWaypoint* waypoint : route) {
    if (waypoint->GetSlot() >= 0) visited[static_cast<size_t>(waypoint->GetSlot())] = 1;
  }
  // A slot's links lie in targets from offsets[slot] up to, but not including, offsets[slot + 1].
  // With offsets 0, 2, 3, slot 1 has the single link targets[2].
  const auto enter = [&](int32_t slot) {
    const auto at = static_cast<size_t>(slot);
    frames.push_back({graph.offsets[at], graph.offsets[at + 1], slot});
  };
  const int32_t goal = to->GetSlot();
  visited[static_cast<size_t>(from->GetSlot())] = 1;
  enter(from->GetSlot());
  while (!frames.empty()) {
    // This reference is dead once enter has pushed a frame, as the vector may move its storage;
    // nothing below enter may use it.
    eFrame& frame = frames.back();
    if (frame.next == frame.end) {
      frames.pop_back();
      continue;
    }
    const int32_t target = graph.targets[frame.next++];
    // A link to no waypoint, and a waypoint already met, are passed by.
    if (target < 0) continue;
    char& mark = visited[static_cast<size_t>(target)];
    if (mark != 0) continue;
    if (target == goal) {
      // The frames still open are the way to the goal, since dead ends were popped. If A links to
      // C and B, C leads nowhere and B links to the goal, the route gains A and B.
      for (const eFrame& on : frames) route.push_back(collection.GetSlotWaypoint(on.slot));
      return true;
    }
    mark = 1;
    enter(target);
  }
  return false;
}

// selected holds a mark per slot, is read and written, and is what ends the walk on a loop of
// links. A waypoint marked on entry is neither added nor walked through. With isStart the first
// step only follows the start's links, without marking or adding it.
void WalkRoute(const Helper::eRemapableId& name, bool isStart, std::vector<char>& selected,
               const std::function<void(Helper::eWaypoint*)>& add) {
  const Helper::eWaypoints& collection = Helper::eWaypoints::Instance();
  Helper::eWaypoint* start = collection.Find(name);
  if (start == nullptr) return;
  const Helper::eWaypoints::eLinkSlots& graph = collection.GetLinkSlots();
  const auto marked = [&](int32_t slot) {
    return static_cast<size_t>(slot) < selected.size() && selected[static_cast<size_t>(slot)] != 0;
  };
  struct ePending {
    int32_t slot;
    bool first;
  };
  // Links are pushed in reverse, so they are met in link order, as a
  // recursive walk would meet them. A waypoint chosen before it is pushed
  // would be passed by when popped, so it is not pushed at all.
  std::vector<ePending> pending{{start->GetSlot(), isStart}};
  while (!pending.empty()) {
    const ePending at = pending.back();
    pending.pop_back();
    if (!at.first) {
      // A waypoint can wait on the stack twice. With links A to B, A to C and B to C, C is pushed
      // from A and again from B; the second is added and the first is passed by here.
      if (marked(at.slot)) continue;
      if (static_cast<size_t>(at.slot) < selected.size()) selected[static_cast<size_t>(at.slot)] = 1;
      add(collection.GetSlotWaypoint(at.slot));
    }
    const auto slot = static_cast<size_t>(at.slot);
    // Counting from one past the last link keeps the unsigned index from running below zero when
    // the offset is 0.
    for (uint32_t link = graph.offsets[slot + 1]; link > graph.offsets[slot]; --link) {
      const int32_t target = graph.targets[link - 1];
      if (target < 0 || marked(target)) continue;
      pending.push_back({target, false});
    }
  }
}

namespace {

// The unit's transform, put back when the preview ends in any way.
class eTransformGuard {
 public:
  explicit eTransformGuard(eEntity& entity) : entity_(entity), saved_(entity.GetWorldMatrix()) {}
  ~eTransformGuard() {
    // The matrix is written directly, so the entity has to be told of the change afterwards.
    entity_.WorldMatrix() = saved_;
    entity_.OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 0);
  }
  eTransformGuard(const eTransformGuard&) = delete;
  eTransformGuard& operator=(const eTransformGuard&) = delete;

 private:
  // Held by reference, so the entity must outlive the guard.
  eEntity& entity_;
  Mat34 saved_;
};

// A segment without length has no direction; it gives the X axis instead of a division by zero.
Vec3 Direction(const Services::eLegSegment& segment) {
  const Vec3 d(segment.end.x - segment.start.x, segment.end.y - segment.start.y, segment.end.z - segment.start.z);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return length > 0.0f ? Vec3(d.x / length, d.y / length, d.z / length) : Vec3(1.0f, 0.0f, 0.0f);
}

Vec3 PointAt(const Services::eLegSegment& segment, float t) {
  return Vec3(segment.start.x + (segment.end.x - segment.start.x) * t,
              segment.start.y + (segment.end.y - segment.start.y) * t,
              segment.start.z + (segment.end.z - segment.start.z) * t);
}

// Without a territory the point keeps its own height.
Vec3 OnGround(Vec3 point) {
  if (Scene::GetCurrentTerritory() != nullptr) point.z = Scene::GetTerrainHeight(point);
  return point;
}

}  // namespace

std::vector<ePreviewLeg> ComputePreview(const std::string& showPath, int32_t unitId) {
  std::vector<ePreviewLeg> legs;
  // "A, B": A before the first comma, B after the first blank.
  const size_t comma = showPath.find(',');
  const size_t blank = showPath.find(' ');
  // "a, b" gives "a" and "b". A single name without comma or blank becomes both ends, and
  // FindRoute then finds no route, so the preview is empty.
  const std::string nameA = comma == std::string::npos ? showPath : showPath.substr(0, comma);
  const std::string nameB = blank == std::string::npos ? showPath : showPath.substr(blank + 1);
  Helper::eWaypoint* a = Helper::eWaypoint::Find(Helper::eRemapableId(nameA));
  Helper::eWaypoint* b = Helper::eWaypoint::Find(Helper::eRemapableId(nameB));
  std::vector<Helper::eWaypoint*> route;
  if (a == nullptr || b == nullptr || !FindRoute(route, a, b)) return legs;
  if (unitId == -1) return legs;
  eActor* actor = Scene::FindActor(static_cast<uint16_t>(unitId));
  eEntity* entity = actor ? Scene::ActorCalls().toEntity(actor) : nullptr;
  if (entity == nullptr) return legs;
  // Must stand before the loop that moves the unit; from here each way out restores it.
  const eTransformGuard guard(*entity);
  // The unit's place, A, the waypoints between, B.
  std::vector<Vec3> points{entity->GetPosition()};
  for (const Helper::eWaypoint* waypoint : route) points.push_back(waypoint->GetPosition());
  points.push_back(b->GetPosition());
  Services::ePathfindingServices& pather = Services::Pathfinding();
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    std::vector<Vec3> path;
    // Starts from where the unit stands now, which is the end of the last leg that was built. A
    // leg without a path is skipped and the unit stays put, so the next one starts from the same
    // place.
    const bool found = pather.findPath(actor, entity->GetPosition(), points[i + 1], path) && path.size() >= 2;
    if (!found) continue;
    if (i + 2 < points.size()) {
      // The turn that follows shapes the end of the leg.
      std::vector<Vec3> ahead;
      if (pather.findPath(actor, points[i + 1], points[i + 2], ahead) && ahead.size() >= 2) {
        path.insert(path.end(), ahead.begin(), ahead.end());
      }
    }
    ePreviewLeg& leg = legs.emplace_back();
    leg.segments = Services::Locomotion().buildSegments(actor, path);
    std::erase_if(leg.segments, [](const Services::eLegSegment& segment) { return segment.marker != 0; });
    // Without segments there is no place to move the unit to, so the preview ends here. The empty
    // leg stays in the list, and DrawLegs passes it by.
    if (leg.segments.empty()) break;
    const Services::eLegSegment& last = leg.segments.back();
    const Vec3 direction = Direction(last);
    Mat34& world = entity->WorldMatrix();
    // Turns the unit to the heading in which the leg ends, so the next leg is built from that
    // pose; a direction of (0, 1) is a quarter turn.
    Mat3::RotationZ(world, std::atan2(direction.y, direction.x));
    world.T = PointAt(last, 1.0f);
    entity->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 0);
  }
  return legs;
}

void DrawLegs(const std::vector<ePreviewLeg>& legs,
              const std::function<void(const Vec3&, const Vec3&, uint32_t)>& line) {
  for (const ePreviewLeg& leg : legs) {
    if (leg.segments.empty()) continue;
    const Services::eLegSegment& last = leg.segments.back();
    const Vec3 end = PointAt(last, 1.0f);
    const Vec3 direction = Direction(last);
    const Vec3 ground = OnGround(end);
    line(ground,
         OnGround(Vec3(end.x + kRouteEndLength * direction.x, end.y + kRouteEndLength * direction.y, end.z)),
         kRouteEndDirection);
    line(ground, Vec3(ground.x, ground.y, ground.z + kRouteEndLength), kRouteEndUp);
    for (const Services::eLegSegment& segment : leg.segments) {
      const Vec3 d(segment.end.x - segment.start.x, segment.end.y - segment.start.y, segment.end.z - segment.start.z);
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // The dash length as a share of the segment: a segment four dashes long gives 0.25 and so
      // four dashes. The lower bound avoids dividing by zero, and a segment without length gets
      // one dash.
      const float step = kRouteDashLength / std::max(length, 0.00001f);
      bool gradient = true;
      for (float t = 0.0f; t < 1.0f;) {
        // The clamp cuts the last dash at the segment's end and makes t exactly 1, which ends the
        // loop.
        const float next = std::clamp(t + step, 0.0f, 1.0f);
        const auto red = static_cast<uint32_t>(t * 255.0f);
        const auto blue = static_cast<uint32_t>((1.0f - t) * 255.0f);
        // Every other dash runs from blue to red along the segment: t 0 gives 0xFF0000FF and t 0.5
        // gives 0xFF7F007F. The dashes between are green.
        const uint32_t colour = gradient ? (0xFF000000u | (red << 16) | blue) : kRouteDashGreen;
        line(OnGround(PointAt(segment, t)), OnGround(PointAt(segment, next)), colour);
        gradient = !gradient;
        t = next;
      }
    }
  }
}

}  // namespace SceneEditor
