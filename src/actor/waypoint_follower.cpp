/*
 * Turns a waypoint route into single orders, one per NextOrder call. Each call resumes from the
 * kept state: it takes the current waypoint up if that has not happened yet, tests for arrival,
 * and otherwise hands out a path move or a growing wait. Arrival and giving up both advance the
 * iterator and go round the loop again, so one call may pass several waypoints before it returns
 * an order.
 */
#include "actor/waypoint_follower.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/move_smooth.h"
#include "actor/move_task.h"
#include "actor/services.h"
#include "actor/wait_order.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/entity_names.h"
#include "mission/command_context.h"
#include "mission/threads/thread_executer.h"
#include "mission/waypoints/waypoint.h"

namespace Actor {

void eWaypointFollower::Start(const Helper::eRemapableId& name, eActor* owner, bool skip) {
  iterator.Start(name, owner);
  skipMove = skip;
}

// The iterator restarts at the empty name but keeps its actor.
void eWaypointFollower::Clear() {
  moving = false;
  skipMove = false;
  lastPosition = Vec2(kUnset, kUnset);
  tries = 0;
  iterator.Start(Helper::eRemapableId(), iterator.GetActor());
}

std::string eWaypointFollower::GetWaypointText() const {
  const char* name = HasWaypoint() ? iterator.GetTo().GetText().c_str() : "??";
  return eFormat("waypoint [%1%]").AddString(name).GetText();
}

tRef<Order::eOrder> eWaypointFollower::NextOrder(eActor& actor) {
  eResource* chassis = actor.GetChassis();
  if (!TakesMovementOrders(actor) || !ChassisCalls().isWorking(chassis)) return {};
  // The waypoints reached in this call: a route walked with skip move that
  // comes round to one of them again ends the call there, and the next
  // call goes on (a ring of waypoints would otherwise run for ever).
  std::vector<const Helper::eWaypoint*> reached;
  // The position is read once, so every waypoint handled in this call is measured from the same
  // spot.
  Vec3 at;
  actor.GetPosition(at);
  for (;;) {
    if (!moving) {
      if (iterator.IsSuspended() || !iterator.GetCurrent()) return {};
      moving = true;
      // Taking a waypoint up counts as an attempt from here: if the actor has not moved by the
      // next call, it waits before a path is searched.
      lastPosition = Vec2(at.x, at.y);
      if (!skipMove) {
        Vec3 points[3];
        // With two points the second also serves as the third argument. Any other count gives no
        // order here and falls through to the arrival test.
        switch (iterator.GetPoints(points)) {
          case 1:
            return Order::eMoveTask::CreateToPoint(Vec2(points[0].x, points[0].y));
          case 2:
            return Order::eMoveSmooth::Create(Vec2(points[0].x, points[0].y), Vec2(points[1].x, points[1].y),
                                              Vec2(points[1].x, points[1].y));
          case 3:
            return Order::eMoveSmooth::Create(Vec2(points[0].x, points[0].y), Vec2(points[1].x, points[1].y),
                                              Vec2(points[2].x, points[2].y));
          default:
            break;
        }
      }
    }
    const Helper::eWaypoint* waypoint = iterator.GetCurrent();
    if (!waypoint) {
      // A waypoint that appears later is then taken up afresh.
      moving = false;
      return {};
    }
    const Vec3& point = waypoint->GetPosition();
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    // Height is ignored and the comparison is strict: with radius 5, an offset of 3 and 4 gives 25
    // < 25 and is not yet an arrival.
    if (skipMove || dx * dx + dy * dy < waypoint->radius * waypoint->radius) {
      if (std::find(reached.begin(), reached.end(), waypoint) != reached.end()) {
        moving = false;
        return {};
      }
      reached.push_back(waypoint);
      Helper::eCommandContext context;
      context.waypoint = const_cast<Helper::eWaypoint*>(waypoint);
      context.actor = &actor;
      context.code = &waypoint->GetCommands();
      Helper::Thread::Start(context);
      // The commands may have ended the route (or the actor's part in it).
      tries = 0;
      moving = false;
      iterator.Advance();
      continue;
    }
    // A second path from the same spot is not tried at once; an actor that has not moved since its
    // last attempt goes to the wait below.
    if (std::fabs(at.x - lastPosition.x) > 1e-5f || std::fabs(at.y - lastPosition.y) > 1e-5f) {
      ePathfindingCalls& pather = PathfindingCalls();
      Actor::eRoute route;
      if (pather.findPath(pather.makeUnit(actor, 0), ePathTask::ToPoint(Vec2(point.x, point.y)), at, route)) {
        lastPosition = Vec2(at.x, at.y);
        return Order::eMove::Create(route, 0);
      }
    }
    // Tries are not reset when a move is handed out, so they add up until the waypoint is reached
    // or given up.
    if (++tries < kMaxTries) {
      // Shifting the remembered position by one unit makes the test above pass after the wait, so
      // a path is searched again even if the actor stood still.
      lastPosition.x += 1.0f;
      const float v = Core::RandomUnit() - 0.5f;
      // The first try waits 0.75 to 2.25 seconds, the fifth (1.5^5, about 7.6) roughly 3.8 to
      // 11.4.
      return Order::eWait::Create(std::pow(1.5f, static_cast<float>(tries)) * (1.0f + v));
    }
    Error::WarningFmt("eActorBrainOrder", __LINE__,
                      eFormat("Actor %s cannot move to waypoint %s")
                          .AddString(Entity::GetDebugName(&actor))
                          .AddString(iterator.GetTo().GetText()));
    tries = 0;
    skipMove = false;
    moving = false;
    iterator.Advance();
  }
}

}  // namespace Actor
