/*
 * Creates the service groups through which actors reach chassis, perception, cover, game control,
 * pathfinding, humans and interface, and supplies simple pathfinding and melee answers worked out
 * from geometry and fixed values alone. Each accessor builds its group on first use and returns
 * the same one from then on. The path answers build on each other: StandInTouch turns an entity
 * into a point task for StandInPath, whose routes StandInAppend can join.
 */
#include "actor/services.h"

#include <cmath>

#include "actor/actor.h"
#include "core/checksum.h"
#include "io/resource.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"
#include "scene/play/signal.h"

namespace Actor {

eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion and chassis (for the actors)") {}
eSensorCalls::eSensorCalls() : eServiceGroup("Perception (for the actors)") {}
eCoverCalls::eCoverCalls() : eServiceGroup("Cover (for the actors)") {}
eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for the actors)") {}
ePathfindingCalls::ePathfindingCalls() : eServiceGroup("Pathfinding (for the actors)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the actors)") {}
eInterfaceCalls::eInterfaceCalls() : eServiceGroup("In-game interface (for the actors)") {}

// Never destroyed: an actor released late still finds its groups.
eChassisCalls& ChassisCalls() {
  // Built at the first call, so static objects in other source files can bind to the group
  // whatever order they are initialized in. The accessors below work the same way.
  static auto* group = new eChassisCalls;
  return *group;
}

eSensorCalls& SensorCalls() {
  static auto* group = new eSensorCalls;
  return *group;
}

eCoverCalls& CoverCalls() {
  static auto* group = new eCoverCalls;
  return *group;
}

eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

ePathfindingCalls& PathfindingCalls() {
  static auto* group = new ePathfindingCalls;
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls;
  return *group;
}

eInterfaceCalls& InterfaceCalls() {
  static auto* group = new eInterfaceCalls;
  return *group;
}

// --- The movement orders' stand-ins: instant arrivals, straight and free ways -------------

ePatherUnit ePathfindingCalls::StandInUnit(const eActor& actor, uint32_t flags) {
  ePatherUnit unit;
  unit.actor = &actor;
  unit.flags = flags;
  unit.radius = actor.GetRadius();
  unit.profileRadii[0] = unit.profileRadii[1] = unit.radius;
  return unit;
}

bool ePathfindingCalls::StandInPath(const ePatherUnit& unit, const ePathTask& task, const Vec3& start, eRoute& out) {
  out.Clear();
  out.unit = unit;
  // A start that already satisfies an area task is its own goal, giving a route of cost 0; a point
  // task goes to its point even then.
  const Vec2 goal = task.Accepts(Vec2(start.x, start.y)) && !task.IsPoint() ? Vec2(start.x, start.y) : task.point;
  // Goal first, at the start's height: from (0, 0, 5) to the point (30, 40) the points are (30,
  // 40, 5) and (0, 0, 5), and the cost is 50.
  out.points = {Vec3(goal.x, goal.y, start.z), start};
  out.found = true;
  out.cost = out.Length();
  return true;
}

void ePathfindingCalls::StandInAppend(eRoute& route, const eRoute& other) {
  // Goal first: the other route's points go in front, its last point (this
  // route's goal) once.
  if (other.points.empty()) return;
  std::vector<Vec3> joined(other.points.begin(), other.points.end());
  // With points B, A in the route and C, B in the other, the result is C, B, A. The route's first
  // point is skipped without a comparison, so the other route must start where this one ends.
  if (!route.points.empty()) joined.insert(joined.end(), route.points.begin() + 1, route.points.end());
  route.points = std::move(joined);
  route.cost += other.cost;
  route.found = route.found && other.found;
}

// Reaches the end whatever the unit or the entity: from (0, 0) to (3, 4) both length and cost are
// 5.
ePathfindingCalls::eStraightPath ePathfindingCalls::StandInStraight(const ePatherUnit&, const Vec2& start,
                                                                    const Vec2& end, const eGameEntity*) {
  eStraightPath path;
  path.length = std::sqrt((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y));
  path.cost = path.length;
  path.end = end;
  return path;
}

bool ePathfindingCalls::StandInTouch(const ePatherUnit& unit, const eGameEntity& entity, const Vec3& start,
                                     eRoute& out) {
  return StandInPath(unit, ePathTask::ToPoint(Vec2(entity.GetPosition().x, entity.GetPosition().y)), start, out);
}

// --- The fight order: the humans' melee distances -------------------------------------------
float eHumanCalls::StandInMeleeDistance(int32_t distanceClass) {
  // Every class other than 0 and 1, negative ones included, gets the longest distance.
  switch (distanceClass) {
    case 0:
      return 17.0f;
    case 1:
      return 29.0f;
    default:
      return 35.0f;
  }
}

// False only for an actor without a chassis while orderMove is bound; with nothing bound, a
// missing chassis is no obstacle.
bool TakesMovementOrders(const eActor& actor) {
  return actor.GetChassis() != nullptr || !ChassisCalls().orderMove.IsBound();
}

namespace {

// Calling the accessors here creates the groups during static initialization, even those nothing
// else has used. A new group has to be added to this list as well.
const Core::eReportedGroups g_reportedActorGroups{&ChassisCalls(), &SensorCalls(), &CoverCalls(),
                                                  &GameControlCalls(),
                                                  &PathfindingCalls(), &HumanCalls(), &InterfaceCalls()};

}  // namespace

}  // namespace Actor

