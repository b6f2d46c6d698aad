// The path entries the areas below declare, answered by the cost queries,
// the grid search and the path requests: the movement orders' blocked
// points, routes, smoothing, straight ways, touch paths, escape routes,
// look-ahead and reachable points; boarding's blocked exit doors; the
// editor's route preview.
#include <memory>
#include <vector>

#include "actor/actor.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/route_cursor.h"
#include "actor/services.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/placement/placement_services.h"
#include "geometry/bounding_area.h"
#include "pather/grid_search.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/path_tasks.h"
#include "pather/pather.h"
#include "pather/route_conversion.h"
#include "pather/straight_path.h"
#include "pather/unit.h"
#include "scene/terrain/territory.h"

namespace Pather {

namespace {

// The look-ahead's answers: the way is free, an obstacle blocks it (it may
// leave), the ground does (it never will).
constexpr int32_t kAheadFree = 0;
constexpr int32_t kAheadObstacle = 1;
constexpr int32_t kAheadGround = 2;

Vec2 Plane(const Vec3& p) { return Vec2(p.x, p.y); }

// The request of the movement orders' task.
std::unique_ptr<Task::eGeneric> MakeTask(const Actor::ePathTask& task) {
  // Stays null for an area kind that comes without an area and for a kind the switch does not
  // list; FindRoute answers both with "no route".
  std::unique_ptr<Task::eGeneric> out;
  switch (task.kind) {
    case Actor::ePathTask::AreaInside:
      if (task.area) out = std::make_unique<Task::eAreaInside>(*task.area);
      break;
    case Actor::ePathTask::AreaOutside:
      if (task.area) out = std::make_unique<Task::eAreaOutside>(*task.area);
      break;
    case Actor::ePathTask::ExactPoint:
      out = std::make_unique<Task::ePointExact>(task.point);
      break;
    case Actor::ePathTask::Point:
      // A goalFlag of 1 turns the ordinary point request into the exact one; any other value keeps
      // the ordinary request.
      if (task.goalFlag == 1) {
        out = std::make_unique<Task::ePointExact>(task.point);
      } else {
        out = std::make_unique<Task::ePoint>(task.point, false);
      }
      break;
  }
  // The limit is set in one place for every kind of request, and must be there before FindRoute
  // starts the search.
  if (out) out->costLimit = task.maxCost;
  return out;
}

// The orders ask with the network's answer, as boarding does.
bool IsUnitBlocked(const Actor::ePatherUnit& unit, const Vec2& point) {
  eUnit pather = FromActorUnit(unit);
  // Added to the flags the caller already set. With it, IsBlocked asks the built network of a
  // Network profile first; a point the network does not report is still priced as a line of zero
  // length.
  pather.flags |= eUnit::AskNetwork;
  return IsBlocked(pather, point);
}

bool FindRoute(const Actor::ePatherUnit& unit, const Actor::ePathTask& task, const Vec3& start,
               Actor::eRoute& out) {
  // Cleared before the first return, so a caller who gets false never sees the points of an
  // earlier route.
  out.Clear();
  const std::unique_ptr<Task::eGeneric> request = MakeTask(task);
  if (!request) return false;
  ePathBuffer path;
  // The result of FindPath is not read here: ToRoute copies the buffer's valid flag into
  // out.found, and that is the answer.
  request->FindPath(FromActorUnit(unit), path, Plane(start));
  ToRoute(path, out);
  return out.found;
}

void SmoothRoute(Actor::eRoute& route) {
  ePathBuffer path = FromRoute(route);
  path.Smooth();
  // Only the points go back. The route's found flag, unit and cost stay as they were, so the cost
  // is still that of the route before smoothing.
  route.points = std::move(path.points);
}

Actor::ePathfindingCalls::eStraightPath StraightWay(const Actor::ePatherUnit& unit, const Vec2& start,
                                                    const Vec2& end, const eGameEntity* clip) {
  eStraightPath line;
  line.Init(FromActorUnit(unit), start, end);
  // Clipping pulls the line's end back towards the start until the unit's width no longer touches
  // the entity, so it has to come before cost, length and end are read.
  if (clip) line.ClipToEntity(*clip);
  Actor::ePathfindingCalls::eStraightPath out;
  // A line of more than one step is sampled at randomly shifted points, so this call advances the
  // shared random generator and the cost can differ a little from call to call.
  out.cost = line.GetCost(nullptr);
  out.length = line.GetLength();
  out.end = line.GetEnd();
  return out;
}

// The entity's enabled obstacle areas as one compound; empty without any.
std::unique_ptr<eCompoundArea> ObstacleAreas(const eGameEntity& entity) {
  auto compound = std::make_unique<eCompoundArea>();
  for (const eGameEntityZone* zone : entity.GetZones()) {
    if (!(zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) || !zone->IsEnabled()) continue;
    const eBoundingObject* world = zone->GetWorld();
    // The cast below is valid only for shapes of the area group, so zones with another shape or
    // none are left out.
    if (!world || eBoundingObject::Group(world->GetType()) != eBoundingObject::kAreaGroup) continue;
    // The compound gets clones, so it does not hold the entity's own areas.
    compound->AddMember(static_cast<const eBoundingArea&>(*world).CloneArea());
  }
  return compound;
}

bool FindTouchRoute(const Actor::ePatherUnit& unit, const eGameEntity& entity, const Vec3& start,
                    Actor::eRoute& out) {
  out.Clear();
  const std::unique_ptr<eCompoundArea> area = ObstacleAreas(entity);
  // Without an enabled obstacle area there is nothing to touch, and the grid search is not
  // started.
  if (area->Members().empty()) return false;
  ePathBuffer path;
  // The goal works on the path buffer and the area, so both are declared before it and outlive it;
  // ToRoute reads the buffer once the search has run.
  Goal::eTouchArea goal(path, FromActorUnit(unit), Plane(start), *area);
  eGridSearch search;
  search.Run(goal);
  ToRoute(path, out);
  return out.found;
}

bool FindEscape(const Actor::ePatherUnit& unit, Actor::eRoute& out, int32_t tries, int32_t depth) {
  out.Clear();
  const eUnit pather = FromActorUnit(unit);
  Vec2 free;
  // The depth is the exponent of the search circle, 1.3^depth times the unit's radius: depth 2 and
  // radius 30 give 1.69 * 30 = 50.7. Each try tests one random point in that circle around the
  // actor; a unit without an actor fails at once.
  if (!FindFreePointNear(pather, free, depth, tries)) return false;
  ePathBuffer path;
  // Only the end point was tested. The line from the actor to it is not priced; its length becomes
  // the cost.
  MakeDirectPath(pather, free, path);
  ToRoute(path, out);
  return out.found;
}

int32_t CheckAhead(const Actor::ePatherUnit& unit, const Actor::eRoute& route, const Actor::eRouteCursor& at,
                   float distance) {
  if (route.points.size() < 2) return kAheadFree;
  // The route as lines from its start (the last point) to its goal.
  Locomotion::ePath path;
  // Route points are stored goal first, so the index runs down: for goal, middle, start it adds
  // start to middle, then middle to goal. Stopping at 1 keeps i - 1 in range.
  for (size_t i = route.points.size() - 1; i > 0; --i) {
    path.AddLineIfDistinct(0, Plane(route.points[i]), Plane(route.points[i - 1]));
  }
  // A route whose points all coincide can leave no line at all, and then nothing lies ahead to
  // block.
  if (path.IsEmpty()) return kAheadFree;
  path.Prepare();
  Locomotion::eCursor cursor;
  cursor.Init(&path);
  // Skips what the unit has already travelled, so that the distance is measured from its present
  // place and not from the route's start.
  cursor.Advance(at.travelled);
  float covered = 0.0f;
  eBlockInfo info;
  // The walk ends at the distance, at the route's end or when the sum becomes impassable. The
  // block info is read only in the last case.
  if (WalkLocomotionCost(FromActorUnit(unit), cursor, distance, covered, &info) < kImpassableCost) return kAheadFree;
  return info.kind == eBlockInfo::kObstacle ? kAheadObstacle : kAheadGround;
}

Vec2 ReachablePoint(const Actor::ePatherUnit& unit, const Vec2& from, const Vec2& to) {
  Vec2 out;
  // The out point begins at the start and moves on with each passable step, so a way blocked at
  // its first step returns the start itself.
  FindFarthestReachable(FromActorUnit(unit), from, to, out);
  return out;
}

// Boarding asks for the actor's own unit, with the network's answer.
bool IsExitBlocked(const eGameEntity* entity, const Vec3& point) {
  const eActor* actor = Actor::FromEntity(entity);
  // An entity that is no actor has no unit to test, and its exit counts as free.
  if (!actor) return false;
  eUnit unit;
  unit.InitFromActor(*actor);
  unit.flags |= eUnit::AskNetwork;
  return IsBlocked(unit, Plane(point));
}

// The editor's route preview: the points start first, on the ground.
bool PreviewPath(eActor* actor, const Vec3& from, const Vec3& to, std::vector<Vec3>& points) {
  points.clear();
  if (!actor) return false;
  eUnit unit;
  unit.InitFromActor(*actor);
  Task::ePoint task(Plane(to), false);
  ePathBuffer path;
  if (!task.FindPath(unit, path, Plane(from))) return false;
  const eTerritory* territory = Scene::GetCurrentTerritory();
  points.reserve(path.points.size());
  // Walks the goal-first points backwards. The test compares before it decrements, so three points
  // give 2, 1, 0 and the unsigned index never wraps inside the loop.
  for (size_t i = path.points.size(); i-- > 0;) {
    // The z of a path point is not a height; a straight path, for one, stores its cost there. It
    // starts at 0 and stays so without a territory.
    Vec3 p(path.points[i].x, path.points[i].y, 0.0f);
    if (territory) p.z = territory->GetHeight(p);
    points.push_back(p);
  }
  return true;
}

// These objects bind the functions above during static initialisation. The order between source
// files is not fixed, so other static initialisers must not count on the calls being bound.
const Core::tBinding g_isBlocked(Actor::PathfindingCalls().isBlocked, &IsUnitBlocked);
const Core::tBinding g_findPath(Actor::PathfindingCalls().findPath, &FindRoute);
const Core::tBinding g_smooth(Actor::PathfindingCalls().smooth, &SmoothRoute);
const Core::tBinding g_straightPath(Actor::PathfindingCalls().straightPath, &StraightWay);
const Core::tBinding g_findTouchPath(Actor::PathfindingCalls().findTouchPath, &FindTouchRoute);
const Core::tBinding g_findEscapeRoute(Actor::PathfindingCalls().findEscapeRoute, &FindEscape);
const Core::tBinding g_checkPathAhead(Actor::PathfindingCalls().checkPathAhead, &CheckAhead);
const Core::tBinding g_findReachablePoint(Actor::PathfindingCalls().findReachablePoint, &ReachablePoint);
const Core::tBinding g_boardingIsBlocked(Entity::BoardingPathCalls().isBlocked, &IsExitBlocked);
const Core::tBinding g_previewPath(SceneEditor::Services::Pathfinding().findPath, &PreviewPath);

}  // namespace

}  // namespace Pather
