/*
 * Replaces the game around an actor with scripted parts. The constructor binds the chassis,
 * pather, sensor, cover and game control calls to functions that read fields a test can set, and
 * the destructor unbinds them. Movement orders end up in Walk, which advances the order's own
 * route cursor and moves the unit, along routes found by a search over a grid of cells. An actor
 * needs its chassis before it can be placed. Services, random generator, clock, journal and
 * players are global, so two such worlds must not exist at once.
 */
#include "actor/tests/fake_world.h"

#include <cmath>
#include <deque>
#include <queue>

#include "actor/brain_state.h"
#include "actor/rotate_order.h"
#include "core/random.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "math/box3.h"
#include "scene/scene_storage.h"
#include "order/order.h"

namespace ActorTests {

namespace {

// The cast is unchecked: an actor used with these services must have got its chassis from
// GiveChassis. Constness is dropped because some calls that only ask, such as currentMovementType,
// also advance the script.
eScriptedChassis& ChassisOf(const eResource* part) {
  return *static_cast<eScriptedChassis*>(const_cast<eResource*>(part));
}
// As for the chassis, the part must be one made by GiveSensor.
eFakeSensor& SensorOf(const eResource* part) { return *static_cast<eFakeSensor*>(const_cast<eResource*>(part)); }
eFakeCover& CoverOf(const eResource* part) { return *static_cast<eFakeCover*>(const_cast<eResource*>(part)); }
float Distance(const Vec2& at, const Vec2& point) {
  return std::sqrt(Vec2(at.x - point.x, at.y - point.y).LengthSquared());
}

// Every entry of the groups the fake world binds.
std::vector<Core::eServiceGroup*> BoundGroups() {
  // The destructor unbinds exactly these groups. One that is missing here would keep functions
  // pointing into a destroyed world. The human and interface groups are listed for calls that a
  // test binds itself.
  return {&Actor::ChassisCalls(),      &Actor::SensorCalls(), &Actor::CoverCalls(),    &Actor::GameControlCalls(),
          &Actor::PathfindingCalls(), &Actor::HumanCalls(),  &Actor::InterfaceCalls()};
}

// --- The movement orders' chassis and pather -------------------------------------------

// The placed unit of an arrived rotation faces the rotation's target in x
// and y (its up axis kept as z).
void FaceAfterTurn(eScriptedChassis& chassis, Order::eOrder& order) {
  const auto* rotate = dynamic_cast<const Order::eRotate*>(&order);
  // Other orders, and a chassis whose actor was not put into the world by Place, have no facing to
  // change.
  if (!rotate || !chassis.placed) return;
  const Vec3 to = rotate->GetTarget().GetPosition();
  const Vec3 at = chassis.placed->GetChassisPosition();
  const float dx = to.x - at.x;
  const float dy = to.y - at.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A target straight above, below or at the unit gives no direction, and dividing by the length
  // would fail.
  if (length <= 0.0f) return;
  Mat34& world = chassis.placed->WorldMatrix();
  // The first axis points at the target and the second is the first turned 90 degrees to the left.
  // A target 30 in x and 40 in y away has length 50 and gives (0.6, 0.8, 0) and (-0.8, 0.6, 0).
  world.R0 = Vec3(dx / length, dy / length, 0.0f);
  world.R1 = Vec3(-dy / length, dx / length, 0.0f);
  world.R2 = Vec3(0.0f, 0.0f, 1.0f);
}

// Answers are used up call by call and the last one repeats: with {2, 2, 6}, call 1 gives 2 and
// call 5 still gives 6. An empty script leaves the decision to the fallback.
int32_t Scripted(const std::vector<int32_t>& answers, size_t call, int32_t fallback) {
  if (answers.empty()) return fallback;
  return answers[std::min(call, answers.size() - 1)];
}

// The scripted chassis' walk along the order's route, the side offset added
// to where the cursor lies.
int32_t Walk(eScriptedChassis& chassis, Order::eOrder& order, int32_t command) {
  // This command ends the motion at once, without looking at the order or moving the unit.
  if (command == 1) {
    chassis.motion &= ~0x10u;
    return 6;
  }
  if (command == 2 || command == 4) {
    // A chassis with no speed keeps its motion word, so a test that set the bit by hand still
    // finds it.
    if (chassis.speed > 0.0f) chassis.motion &= ~0x10u;
    return 3;
  }
  // Without speed the unit stays where it is and the answer remains 2, so such an order ends only
  // through scripted answers.
  if (chassis.speed <= 0.0f) return 2;
  Order::eOrderQuery query;
  // The order answers this query with three addresses: its route, its cursor and its side offset.
  // The casts below rely on that order. The cursor belongs to the order and is changed in place.
  query.kind = 2;
  if (!order.Query(query)) return 2;
  const auto& route = *reinterpret_cast<const Actor::eRoute*>(query.words[0]);
  auto& cursor = *reinterpret_cast<Actor::eRouteCursor*>(query.words[1]);
  const Vec2& side = *reinterpret_cast<const Vec2*>(query.words[2]);
  // Held at the length, so that the arrival test below is met exactly and the unit cannot
  // overshoot.
  cursor.travelled = std::min(cursor.length, cursor.travelled + chassis.speed);
  // The walk goes from the last stored point to the first.
  float left = cursor.travelled;
  // With a single point the loop does not run and the unit stays at the start. The route needs at
  // least one point, since the loop counts down from size() - 1.
  Vec3 at = route.Start();
  cursor.segment = 0;
  // With the points stored as (20, 0), (10, 0), (0, 0) and 15 travelled, the first leg uses up 10
  // and raises the segment to 1. The second has 5 of 10 left, so the parameter is 0.5 and the unit
  // stands at (15, 0).
  for (size_t i = route.points.size() - 1; i > 0; --i) {
    const Vec3& from = route.points[i];
    const Vec3& to = route.points[i - 1];
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    // The last leg takes whatever is left, so rounding in the summed lengths cannot carry the walk
    // past the goal.
    if (left <= length || i == 1) {
      // Two equal points make a leg of length 0, which counts as fully walked instead of being
      // divided by.
      const float t = length > 0.0f ? std::min(1.0f, left / length) : 1.0f;
      at = Vec3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z);
      cursor.parameter = t;
      break;
    }
    left -= length;
    ++cursor.segment;
  }
  // The side offset goes into the position alone. The cursor stays on the route, so the offset
  // does not add up from call to call.
  const Vec3 to(at.x + side.x, at.y + side.y, at.z);
  // A placed unit is moved as an entity. Without one, the chassis' own position is all there is to
  // change.
  if (chassis.placed) {
    chassis.placed->MoveTo(&to, nullptr);
  } else {
    chassis.position = to;
  }
  // Tested after the move, so the call that answers 6 has already put the unit at the goal.
  if (cursor.travelled >= cursor.length) {
    chassis.motion &= ~0x10u;
    return 6;
  }
  chassis.motion |= 0x10u;
  return 2;
}

Actor::ePatherUnit UnitOf(const eActor& actor, uint32_t flags) {
  Actor::ePatherUnit unit;
  unit.actor = &actor;
  unit.flags = flags;
  // With a chassis the sizes are the scripted ones, which may differ from the actor's radius.
  // Without one the actor's radius serves for all three.
  if (actor.GetChassis()) {
    const eScriptedChassis& chassis = ChassisOf(actor.GetChassis());
    unit.radius = chassis.unitRadius;
    unit.profileFlags = chassis.profile;
    unit.profileRadii[0] = chassis.profileRadii[0];
    unit.profileRadii[1] = chassis.profileRadii[1];
  } else {
    unit.radius = actor.GetRadius();
    unit.profileRadii[0] = unit.profileRadii[1] = unit.radius;
  }
  return unit;
}

// Appends a route that begins where the first one ends. As routes are stored goal first, the new
// points go in front, and the old goal is dropped because the other route's start already stands
// there: {B, A} and {C, B} become {C, B, A}.
void Join(Actor::eRoute& route, const Actor::eRoute& other) {
  if (other.points.empty()) return;
  std::vector<Vec3> joined(other.points.begin(), other.points.end());
  if (!route.points.empty()) joined.insert(joined.end(), route.points.begin() + 1, route.points.end());
  route.points = std::move(joined);
  route.cost += other.cost;
}

}  // namespace

bool eFakeWorld::IsCellBlocked(int x, int y) const {
  // Everything outside the grid counts as blocked. That keeps a search inside and protects the
  // index below, which runs row by row.
  if (x < 0 || y < 0 || x >= kGrid || y >= kGrid) return true;
  return blocked_[static_cast<size_t>(y * kGrid + x)] != 0;
}

bool eFakeWorld::IsPointBlocked(const Vec2& point) const {
  // Rounded down rather than cut off: a point just below 0 must fall into cell -1, which is
  // blocked, and not into cell 0.
  return IsCellBlocked(static_cast<int>(std::floor(point.x / kCell)), static_cast<int>(std::floor(point.y / kCell)));
}

Vec2 eFakeWorld::CellCentre(const Vec2& point) {
  // A point 2.3 cells along an axis lies in cell 2 and gives 2.5 cells.
  return Vec2((std::floor(point.x / kCell) + 0.5f) * kCell, (std::floor(point.y / kCell) + 0.5f) * kCell);
}

namespace {

// A search over the grid's cells, 8 neighbours, each step costing its
// length: the cells from the start to the first cell the goal accepts (the
// start's own cell counts), goal first, with their cost; false when none is
// reached within the maximum cost.
bool SearchGrid(const eFakeWorld& world, const Vec2& start, const std::function<bool(int, int)>& accepts,
                float maxCost, std::vector<std::pair<int, int>>& cells, float& cost) {
  constexpr int n = eFakeWorld::kGrid;
  const int sx = static_cast<int>(std::floor(start.x / eFakeWorld::kCell));
  const int sy = static_cast<int>(std::floor(start.y / eFakeWorld::kCell));
  // A start outside the grid has no cell, so nothing can be reached from it.
  if (sx < 0 || sy < 0 || sx >= n || sy >= n) return false;
  std::vector<float> best(static_cast<size_t>(n * n), 3.0e38f);
  std::vector<int> from(static_cast<size_t>(n * n), -1);
  using eEntry = std::pair<float, int>;
  // The reversed comparison puts the cheapest entry on top. Equal costs are ordered by cell
  // number, so the same grid gives the same route on every run.
  std::priority_queue<eEntry, std::vector<eEntry>, std::greater<>> open;
  best[static_cast<size_t>(sy * n + sx)] = 0.0f;
  open.push({0.0f, sy * n + sx});
  while (!open.empty()) {
    const auto [g, cell] = open.top();
    open.pop();
    // A cell is pushed again whenever a cheaper way to it is found. The older, dearer entries are
    // skipped here.
    if (g > best[static_cast<size_t>(cell)]) continue;
    const int cx = cell % n;
    const int cy = cell / n;
    // Asked when a cell is taken out, not when it is pushed, since only then is its cost final.
    // The first accepted cell is therefore the cheapest.
    if (accepts(cx, cy)) {
      cells.clear();
      // The start has no predecessor (-1), which ends the chain. Following it from the goal gives
      // the cells goal first.
      for (int c = cell; c != -1; c = from[static_cast<size_t>(c)]) cells.emplace_back(c % n, c / n);
      cost = g;
      // Cells leave the queue in order of cost, so if this one is too dear every other accepted
      // cell is as well. The cells and the cost are filled in even when the result is false.
      return g <= maxCost;
    }
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        // Blocked cells are not entered, but the start itself is not tested, so a unit standing in
        // a blocked cell can still walk out of it.
        if ((dx == 0 && dy == 0) || world.IsCellBlocked(cx + dx, cy + dy)) continue;
        // No corner cutting past a blocked cell.
        if (dx != 0 && dy != 0 && (world.IsCellBlocked(cx + dx, cy) || world.IsCellBlocked(cx, cy + dy))) continue;
        const float step = (dx != 0 && dy != 0 ? 1.41421356f : 1.0f) * eFakeWorld::kCell;
        const int next = (cy + dy) * n + cx + dx;
        if (g + step < best[static_cast<size_t>(next)]) {
          best[static_cast<size_t>(next)] = g + step;
          from[static_cast<size_t>(next)] = cell;
          open.push({g + step, next});
        }
      }
    }
  }
  return false;
}

Vec3 CentreOf(int x, int y, float z) {
  return Vec3((static_cast<float>(x) + 0.5f) * eFakeWorld::kCell, (static_cast<float>(y) + 0.5f) * eFakeWorld::kCell, z);
}

}  // namespace

// The players' state is copied here before the body replaces it, and the destructor puts the copy
// back.
eFakeWorld::eFakeWorld() : savedPlayers_(Scene::Players()) {
  Core::g_GameRandom = eRandom();
  // A fixed seed, step and start time make runs repeatable. A test that needs other draws reseeds
  // after the world is built.
  Core::g_GameRandom.SetSeed(1234);
  Core::g_CurrentRandom = &Core::g_GameRandom;
  Core::GetQuantControl().SetQuantStep(50);
  Core::GetQuantControl().SetTime(1000);
  Scene::Players() = Scene::ePlayersState();
  Scene::Players().current = Scene::ePlayerId(0);
  // The journal function refers to this world, so the destructor has to replace it.
  Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });

  Actor::eChassisCalls& chassis = Actor::ChassisCalls();
  chassis.getPosition.Bind([](const eResource* part) { return ChassisOf(part).position; });
  // The hook is optional and lets a test do something on each quant of the chassis.
  chassis.nextQuant.Bind([](eResource* part) {
    if (ChassisOf(part).onMove) ChassisOf(part).onMove();
  });
  chassis.isManual.Bind([](const eResource* part) { return ChassisOf(part).manual; });
  chassis.endManual.Bind([](eResource* part) { ChassisOf(part).manual = false; });
  chassis.hidesMarker.Bind([](const eResource* part) { return ChassisOf(part).hidesMarker; });
  chassis.getMovementModeName.Bind([](const eResource* part) { return ChassisOf(part).mode; });
  chassis.isWorking.Bind([](const eResource*) { return true; });
  chassis.canTakeDriver.Bind([](const eResource* part) { return ChassisOf(part).takesDriver; });
  chassis.needsQuants.Bind([](const eResource* part) { return ChassisOf(part).needsQuants; });
  chassis.hasTerrainEffects.Bind([](const eResource* part) { return ChassisOf(part).terrainEffects; });
  chassis.motionWord.Bind([](const eResource* part) { return ChassisOf(part).motion; });

  // The movement orders' chassis.
  chassis.getMovementState.Bind([](const eResource* part) { return ChassisOf(part).movementState; });
  chassis.setMovementState.Bind([](eResource* part, int32_t state) { ChassisOf(part).movementState = state; });
  // The walk is carried out even when the script decides the answer, so a test can move the unit
  // and still report something else. The command is stored first, which makes size() - 1 the
  // number of this call.
  chassis.orderMove.Bind([](eResource* part, Order::eOrder& order, int32_t command) {
    eScriptedChassis& c = ChassisOf(part);
    c.moveCommands.push_back(command);
    const int32_t walked = Walk(c, order, command);
    return Scripted(c.moveAnswers, c.moveCommands.size() - 1, walked);
  });
  chassis.orderRotate.Bind([](eResource* part, Order::eOrder& order, int32_t command) {
    eScriptedChassis& c = ChassisOf(part);
    c.rotateCommands.push_back(command);
    // Without a script each turn arrives on its first call.
    const int32_t answer = Scripted(c.rotateAnswers, c.rotateCommands.size() - 1, 6);
    // A turn the chassis reports arrived has turned its unit: an order
    // that checks the facing afterwards would otherwise turn for ever.
    if (answer == 6 && command != 1) FaceAfterTurn(c, order);
    return answer;
  });
  chassis.optionByte.Bind([](const eResource* part) { return ChassisOf(part).options; });
  chassis.setOptionBits.Bind([](eResource* part, uint8_t bits, bool on) {
    uint8_t& options = ChassisOf(part).options;
    // With options 0x05 and bits 0x4, switching off leaves 0x01 and switching on leaves 0x05.
    options = static_cast<uint8_t>(on ? (options | bits) : (options & ~bits));
  });
  chassis.kind.Bind([](const eResource* part) { return ChassisOf(part).kind; });
  chassis.isUsable.Bind([](const eResource* part) { return ChassisOf(part).usable; });
  chassis.canDrive.Bind([](const eResource* part) { return ChassisOf(part).drives; });
  chassis.reserveDriverPlaces.Bind([](eResource* part) { ChassisOf(part).driversReserved = true; });
  chassis.releaseDriverPlaces.Bind([](eResource* part) { ChassisOf(part).driversReserved = false; });
  chassis.constrain.Bind([](eResource* part, Mat34& out, const Vec3* position, const Vec3*) {
    eScriptedChassis& c = ChassisOf(part);
    // An unplaced chassis or a call without a position leaves the matrix as it came in.
    if (!c.placed || !position) return;
    // Only the translation is replaced, the rotation stays. Copying the position back keeps
    // getPosition in step with the placed unit.
    out.T = *position;
    c.position = *position;
  });
  chassis.createLocomotionPath.Bind(
      [](eResource* part, const Actor::eRoute& route, bool, Actor::eRouteCursor& cursor) -> tRef<eResource> {
        // A test clears buildsPath to see how an order copes with an empty result.
        if (!ChassisOf(part).buildsPath) return {};
        cursor = Actor::eRouteCursor();
        // Walk measures arrival against this length. Left at 0, the first step would already count
        // as the end.
        cursor.length = route.Length();
        return tRef<eResource>(new eResource(), kAdoptRef);
      });
  chassis.insertCollisionTrack.Bind([](eResource* part, const Actor::eRouteCursor&) {
    // The counter grows with every insertion and is not lowered by a removal, while bit 0x4 of the
    // options tells whether the track is in at the moment.
    ++ChassisOf(part).trackInserts;
    ChassisOf(part).options |= 0x4;
  });
  chassis.removeCollisionTrack.Bind([](eResource* part) { ChassisOf(part).options &= static_cast<uint8_t>(~0x4); });
  chassis.zeroTargetVelocity.Bind([](eResource*) {});
  chassis.setMovementType.Bind([](eResource* part, int32_t type) {
    // A chassis that does not accept types ignores the request silently, so the old type stays
    // requested.
    if (ChassisOf(part).acceptsTypes) ChassisOf(part).requestedType = type;
  });
  chassis.setMovementMode.Bind([](eResource* part, int32_t mode) { ChassisOf(part).movementMode = mode; });
  chassis.getMovementMode.Bind([](const eResource* part) { return ChassisOf(part).movementMode; });
  chassis.requestedMovementType.Bind([](const eResource* part) { return ChassisOf(part).requestedType; });
  // Asking moves the script on: with a delay of 2 the first two calls still give the old type and
  // the third gives the requested one.
  chassis.currentMovementType.Bind([](const eResource* part) {
    eScriptedChassis& c = ChassisOf(part);
    if (c.typeDelay > 0) {
      --c.typeDelay;
    } else {
      c.currentType = c.requestedType;
    }
    return c.currentType;
  });
  chassis.lookAheadDistance.Bind([](const eResource* part) { return ChassisOf(part).lookAhead; });

  // The pather over the grid.
  blocked_.assign(static_cast<size_t>(kGrid * kGrid), 0);
  // A square obstacle of 8 by 8 cells, 28 to 35 in both directions, is there from the start. Tests
  // can block more cells.
  for (int y = 28; y < 36; ++y) {
    for (int x = 28; x < 36; ++x) SetCellBlocked(x, y, true);
  }
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  pather.makeUnit.Bind(&UnitOf);
  // The unit is ignored: a cell is blocked for all sizes and kinds alike.
  pather.isBlocked.Bind([this](const Actor::ePatherUnit&, const Vec2& point) { return IsPointBlocked(point); });
  pather.findPath.Bind([this](const Actor::ePatherUnit& unit, const Actor::ePathTask& task, const Vec3& start,
                              Actor::eRoute& out) {
    // Counted before anything can fail, so refused searches count too.
    ++pathSearches;
    // Cleared first, so a failed search leaves no points of an earlier route behind.
    out.Clear();
    out.unit = unit;
    std::function<bool(int, int)> accepts;
    if (task.IsPoint()) {
      // A blocked goal could not be entered, so this saves a search through every reachable cell.
      if (IsPointBlocked(task.point)) return false;
      const int gx = static_cast<int>(std::floor(task.point.x / kCell));
      const int gy = static_cast<int>(std::floor(task.point.y / kCell));
      accepts = [gx, gy](int x, int y) { return x == gx && y == gy; };
    } else {
      // The task is captured by reference, which is enough because the function is used only
      // during this call.
      accepts = [&task](int x, int y) { return task.Accepts(Vec2(CentreOf(x, y, 0).x, CentreOf(x, y, 0).y)); };
    }
    std::vector<std::pair<int, int>> cells;
    float cost = 0.0f;
    if (!SearchGrid(*this, Vec2(start.x, start.y), accepts, task.maxCost, cells, cost)) return false;
    // Goal first: the goal itself, the cells between, then the start.
    const Vec2 goal = task.IsPoint() ? task.point : Vec2(CentreOf(cells.front().first, cells.front().second, 0).x,
                                                         CentreOf(cells.front().first, cells.front().second, 0).y);
    out.points.emplace_back(goal.x, goal.y, start.z);
    // The first and last cells are left out, as the goal and the true start replace their centres.
    // If both lie in one cell the route still has two points, which gives Walk a leg to follow.
    for (size_t i = 1; i + 1 < cells.size(); ++i) out.points.push_back(CentreOf(cells[i].first, cells[i].second, start.z));
    out.points.push_back(start);
    out.found = true;
    // The cost handed out is the length of the finished route. The task's maximum was compared
    // with the cost over cell centres, which can differ a little.
    out.cost = out.Length();
    return true;
  });
  // Routes keep their corners at the cell centres, so tests can predict the points.
  pather.smooth.Bind([](Actor::eRoute&) {});
  pather.append.Bind(&Join);
  pather.findEscapeRoute.Bind([this](const Actor::ePatherUnit& unit, Actor::eRoute& out, int32_t, int32_t) {
    ++escapeSearches;
    out.Clear();
    out.unit = unit;
    if (!unit.actor) return false;
    Vec3 at;
    unit.actor->GetPosition(at);
    std::vector<std::pair<int, int>> cells;
    float cost = 0.0f;
    // Every free cell is a goal, so a unit already in one is sent to the centre of its own cell.
    // The search steps into free cells only, so a unit with blocked cells all around finds no way
    // out.
    if (!SearchGrid(*this, Vec2(at.x, at.y), [this](int x, int y) { return !IsCellBlocked(x, y); }, 1.0e30f, cells,
                    cost)) {
      return false;
    }
    // Goal first, as in every route, with the unit's own position last.
    out.points = {CentreOf(cells.front().first, cells.front().second, at.z), at};
    out.found = true;
    out.cost = out.Length();
    return true;
  });
  pather.checkOccupancy.Bind([](const eActor& actor) {
    return actor.GetChassis() ? ChassisOf(actor.GetChassis()).occupancy : 0;
  });
  pather.touchOccupancy.Bind([](const eActor& actor) {
    return actor.GetChassis() ? ChassisOf(actor.GetChassis()).occupancy : 0;
  });
  pather.checkPathAhead.Bind(
      [](const Actor::ePatherUnit& unit, const Actor::eRoute&, const Actor::eRouteCursor&, float) {
        return unit.actor && unit.actor->GetChassis() ? ChassisOf(unit.actor->GetChassis()).pathAhead : 0;
      });
  pather.straightPath.Bind([this](const Actor::ePatherUnit&, const Vec2& start, const Vec2& end,
                                  const eGameEntity* clip) {
    Actor::ePathfindingCalls::eStraightPath path;
    Vec2 to = end;
    const float full = std::hypot(end.x - start.x, end.y - start.y);
    if (clip && full > 0.0f) {
      // The path stops at the entity's edge: 100 long with a radius of 10 leaves 90. A start
      // inside the radius gives 0, which makes the end the start.
      const float keep = std::max(0.0f, full - clip->GetRadius());
      to = Vec2(start.x + (end.x - start.x) * keep / full, start.y + (end.y - start.y) * keep / full);
    }
    path.end = to;
    path.length = std::hypot(to.x - start.x, to.y - start.y);
    path.cost = path.length;
    // The samples lie at most 4 apart: a length of 10 gives 2 + 1 = 3 steps and four points, both
    // ends included. The 1 added also keeps the division below valid for a length of 0.
    const int samples = static_cast<int>(path.length / 4.0f) + 1;
    for (int i = 0; i <= samples; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(samples);
      if (IsPointBlocked(Vec2(start.x + (to.x - start.x) * t, start.y + (to.y - start.y) * t))) {
        // A blocked path keeps its end and length, and only the cost shows that it cannot be used.
        path.cost = Actor::ePathTask::kMaxCost;
        break;
      }
    }
    return path;
  });
  pather.findTouchPath.Bind([](const Actor::ePatherUnit& unit, const eGameEntity& entity, const Vec3& start,
                                   Actor::eRoute& out) {
    const Vec3& at = entity.GetPosition();
    // Goes to the entity's centre through the bound findPath, so it is counted in pathSearches and
    // fails if that centre lies in a blocked cell.
    return Actor::PathfindingCalls().findPath(unit, Actor::ePathTask::ToPoint(Vec2(at.x, at.y)), start, out);
  });
  pather.setObstacle.Bind([](eActor& actor, bool on) {
    if (actor.GetChassis()) ChassisOf(actor.GetChassis()).obstacle = on;
  });

  Actor::eSensorCalls& sensor = Actor::SensorCalls();
  sensor.nextQuant.Bind([](eResource* part) {
    // The hook runs before the answer is read, so it can change what this very call returns.
    if (SensorOf(part).onUpdate) SensorOf(part).onUpdate();
    return SensorOf(part).think;
  });
  sensor.reset.Bind([](eResource* part) {
    // Forgets the remembered entries of all stages, but leaves a target given from outside in
    // place.
    for (auto& stage : SensorOf(part).memory) stage.clear();
  });
  sensor.releaseExternalTarget.Bind([](eResource* part) { SensorOf(part).externalTarget = false; });
  sensor.hasExternalTarget.Bind([](const eResource* part) { return SensorOf(part).externalTarget; });
  sensor.memory.Bind([](const eResource* part, int32_t stage) -> std::span<const Actor::Sensor::eEntry> {
    // Stages run from 0 to 3, others give an empty range. The range refers to the sensor's own
    // storage, so changing the memory can invalidate it.
    if (stage < 0 || stage > 3) return {};
    return SensorOf(part).memory[static_cast<size_t>(stage)];
  });
  sensor.isHiddenByOccluder.Bind([](const eActor* actor) {
    const auto* part = static_cast<const eFakeSensor*>(actor->GetSensor());
    // An actor without a sensor counts as not hidden.
    return part && part->hiddenByOccluder;
  });

  // Two path network kinds.
  Actor::PathfindingCalls().findPatherKind.Bind([](const std::string& name) {
    if (name == "foot") return 0;
    if (name == "wheels") return 1;
    // An unknown name gives -1, which is no valid kind.
    return -1;
  });

  Actor::CoverCalls().hasSpot.Bind([](const eResource* part) { return CoverOf(part).spot; });

  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  // These functions read the world's fields at each call, so a test may change them at any time.
  control.exists.Bind([this] { return gameControl; });
  control.activeUnit.Bind([this] { return activeUnit; });
  control.isSelected.Bind([this](const eActor* actor) {
    return std::find(selection.begin(), selection.end(), actor) != selection.end();
  });
  control.setSelected.Bind([this](eActor* actor, bool on) {
    // Removed before it is added, so an actor is in the selection at most once and a repeated
    // selection moves it to the end.
    selection.erase(std::remove(selection.begin(), selection.end(), actor), selection.end());
    if (on) selection.push_back(actor);
  });
  control.isReplayingCommands.Bind([this] { return replaying; });
  control.isInExchange.Bind([this](const eEntity* entity) {
    // An entity counts through the field a test sets directly, or as either side of the open
    // exchange. A null entity matches neither.
    return (inExchange && entity == inExchange) ||
           (exchange.open && entity && (entity == exchange.actor || entity == exchange.target));
  });
  control.markerColour.Bind([](const std::string& name) {
    if (name == "selected") return 0xFF20E020u;
    if (name == "active") return 0xFFE0E020u;
    if (name == "senseless") return 0xFF808080u;
    return 0xFFFFFFFFu;
  });
  control.markerScale.Bind([](const std::string& name) { return name == "squad_member" ? 0.8f : 1.0f; });

  // Target selection.
  chassis.kindTag.Bind([](const eResource* part) { return ChassisOf(part).kindTag; });
  sensor.externalSubject.Bind([](const eResource* part) { return SensorOf(part).external; });
  Actor::CoverCalls().status.Bind([](const eResource* part) { return CoverOf(part).status; });
  Actor::CoverCalls().shields.Bind([](const eResource* part, const Vec3&) { return CoverOf(part).shields; });
  Actor::CoverCalls().searchPositions.Bind([](eActor* actor, const Vec3&, float, std::vector<Vec3>& out) {
    // This call gets the actor rather than the part, so a missing cover has to be handled here.
    // The output is emptied in either case, and only actors with a cover count a search.
    eFakeCover* cover = static_cast<eFakeCover*>(actor->GetCover());
    out.clear();
    if (!cover) return false;
    ++cover->searches;
    out = cover->spots;
    return !out.empty();
  });
  BindCoverBase();
}

void eFakeWorld::Place(eActor& actor, const Vec3& at) {
  if (!storage_) {
    // The storage is global and set up only when a test first places something. It covers the grid
    // with a margin of 64, so a unit at the border still fits. The flag tells the destructor to
    // clear it.
    Scene::GetSpatialStorage(0).Init(Box3(Vec3(-64, -64, -1000), Vec3(kGrid * kCell + 64, kGrid * kCell + 64, 1000)));
    storage_ = true;
  }
  // The actor must already have its chassis, as its radius makes the body below.
  eScriptedChassis& chassis = ChassisOf(actor.GetChassis());
  // A body of its own: a bare actor's built-in body is not listed among
  // the zones that follow the entity.
  auto body = std::make_unique<eGameEntityZone>();
  body->SetKind(eGameEntityZone::KindArea)
      .SetMotion(eGameEntityZone::MotionMove)
      .SetMasks(eGameEntityZone::MaskBody, 0)
      .SetBounding(std::make_unique<eBoundingSphere3>(chassis.unitRadius, Vec3()))
      .Attach(&actor);
  // The actor takes over the body, so the local pointer is empty from here on.
  actor.AddZone(std::move(body));
  // From now on Walk, the turns and constrain act on the actor and not just on the chassis' own
  // position. It is a plain pointer, so the actor must outlive its use.
  chassis.placed = &actor;
  chassis.position = at;
  actor.SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  // Sent last, when both the body and the new position are in place.
  actor.NotifyTransform();
}

eFakeWorld::~eFakeWorld() {
  if (storage_) Scene::GetSpatialStorage(0).Clear();
  Core::SetJournal({});
  for (Core::eServiceGroup* group : BoundGroups()) {
    // Every call of the groups is released, also those a test bound itself, since they may refer
    // to its local variables.
    for (const Core::eServiceBase* call : group->Services()) const_cast<Core::eServiceBase*>(call)->Unbind();
  }
  Scene::Players() = savedPlayers_;
}

tRef<eActor> eFakeWorld::NewActor(bool brain) {
  // The new object's first reference is taken over, not added to, so it goes away with its last
  // holder.
  tRef<eActor> actor(new eActor(), kAdoptRef);
  // A new actor is taken out of the prototype state, so that it behaves as one living in the
  // world.
  actor->SetState(eEntity::StatePrototype, false);
  if (brain) actor->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
  return actor;
}

namespace {

// The human bit in the kind is all that sets him apart from other test actors. What humans do goes
// through the human calls, which a test binds as needed.
class eTestHuman : public eActor {
 public:
  eTestHuman() { SetKind(KindGameEntity | KindActor | KindHuman); }
};

}  // namespace

tRef<eActor> eFakeWorld::NewHuman(bool brain) {
  tRef<eActor> actor(new eTestHuman(), kAdoptRef);
  actor->SetState(eEntity::StatePrototype, false);
  if (brain) actor->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
  return actor;
}

// The actor and the caller share the part, so a test can change the script after handing it over.
tRef<eScriptedChassis> eFakeWorld::GiveChassis(eActor& actor) {
  tRef<eScriptedChassis> chassis(new eScriptedChassis(), kAdoptRef);
  actor.SetChassis(chassis);
  return chassis;
}

tRef<eFakeSensor> eFakeWorld::GiveSensor(eActor& actor) {
  tRef<eFakeSensor> sensor(new eFakeSensor(), kAdoptRef);
  actor.SetSensor(sensor);
  return sensor;
}

tRef<eFakeCover> eFakeWorld::GiveCover(eActor& actor) {
  tRef<eFakeCover> cover(new eFakeCover(), kAdoptRef);
  actor.SetCover(cover);
  return cover;
}

std::vector<std::string> eFakeWorld::Journal(std::initializer_list<const char*> prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& entry : journal_) {
    for (const char* prefix : prefixes) {
      // Searching backwards from position 0 can match at the very beginning only, which makes this
      // a prefix test. The break keeps an entry that fits several prefixes from being listed
      // twice.
      if (entry.rfind(prefix, 0) == 0) {
        kept.push_back(entry);
        break;
      }
    }
  }
  return kept;
}

// --- The cover base and the exchange ---------------------------------------------------------

void eFakeWorld::BindCoverBase() {
  // Three free spots on open ground, at least 200 apart, so a search near one of them finds that
  // one alone. Tests may change the list, as it is read at each call.
  for (const Vec3& at : {Vec3(100.0f, 100.0f, 0.0f), Vec3(300.0f, 100.0f, 0.0f), Vec3(100.0f, 300.0f, 0.0f)}) {
    eFakeSpot record;
    record.spot.kind = 1;
    record.spot.position = Vec2(at.x, at.y);
    spots.push_back(record);
  }
  Actor::eCoverCalls& cover = Actor::CoverCalls();
  cover.findSpotNear.Bind([this](eActor*, const Vec2& point, Cover::eSpot& out) {
    const eFakeSpot* best = nullptr;
    // Spots up to 16 away count. The limit shrinks to the best distance so far, and of two equally
    // near the later one wins. Without a match the output is left alone.
    float bestDistance = 16.0f;
    for (const eFakeSpot& record : spots) {
      const float distance = Distance(record.spot.position, point);
      if (distance <= bestDistance) {
        best = &record;
        bestDistance = distance;
      }
    }
    if (best) out = best->spot;
    return best != nullptr;
  });
  cover.isSpotOccupied.Bind([this](const Vec3& position, const eActor* actor) {
    const eFakeSpot* record = SpotAt(Vec2(position.x, position.y));
    // A spot held by the asking actor is not occupied for him, and a position that matches no spot
    // is free.
    return record && record->reservedBy && record->reservedBy != actor;
  });
  cover.reserveSpot.Bind([this](const Cover::eSpot& spot, eActor* actor) {
    // A new reservation replaces the earlier one without asking, so callers check isSpotOccupied
    // first if they care.
    if (eFakeSpot* record = SpotAt(spot.position)) record->reservedBy = actor;
  });
  cover.releaseSpot.Bind([this](const Cover::eSpot& spot) {
    if (eFakeSpot* record = SpotAt(spot.position)) record->reservedBy = nullptr;
  });
  cover.setCover.Bind([](eResource* part, const Cover::eSpot& spot) {
    CoverOf(part).spot = true;
    CoverOf(part).taken = spot;
  });
  // The spots within the radius nearest first, one picked as the cover
  // request picks.
  cover.search.Bind([this](eActor*, const Vec2& centre, float radius, float pick, Cover::eSpot& out) {
    std::vector<const eFakeSpot*> found;
    for (const eFakeSpot& record : spots) {
      if (Distance(record.spot.position, centre) <= radius) {
        found.push_back(&record);
      }
    }
    if (found.empty()) return false;
    // The stable sort keeps equally near spots in list order, so the pick is repeatable.
    std::stable_sort(found.begin(), found.end(), [&](const eFakeSpot* a, const eFakeSpot* b) {
      return Distance(a->spot.position, centre) < Distance(b->spot.position, centre);
    });
    const auto rank = static_cast<size_t>(Core::RandomRank(pick));
    // A rank beyond the list takes the farthest spot: rank 5 among three gives index 2.
    out = found[std::min(rank, found.size() - 1)]->spot;
    return true;
  });

  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  control.hasOpenExchange.Bind([this](uint8_t player) { return exchange.open && exchange.player == player; });
  control.openExchange.Bind([this](eActor* actor, eEntity* target, bool useHeldItem) {
    // The whole record is replaced, so an exchange already open is forgotten. Without an actor it
    // belongs to no player, and hasOpenExchange is then false for the real ones.
    exchange = eExchange{true, actor ? actor->GetPlayer() : eActor::kNoPlayer, actor, target, useHeldItem};
  });
  // A null action is recorded as an empty string, so the call still shows up in the list.
  control.resetActionIf.Bind([this](const char* action) { actionsReset.emplace_back(action ? action : ""); });
}

eFakeWorld::eFakeSpot* eFakeWorld::SpotAt(const Vec2& position) {
  for (eFakeSpot& record : spots) {
    // Positions are compared with a tolerance of 0.01 instead of exactly. The result points into
    // the list and is lost when the list grows.
    if (std::fabs(record.spot.position.x - position.x) <= 0.01f &&
        std::fabs(record.spot.position.y - position.y) <= 0.01f) {
      return &record;
    }
  }
  return nullptr;
}

size_t eFakeWorld::Reservations() const {
  return static_cast<size_t>(
      std::count_if(spots.begin(), spots.end(), [](const eFakeSpot& record) { return record.reservedBy != nullptr; }));
}

void eFakeWorld::SetCurrentPlayer(uint8_t player) { Scene::Players().current = Scene::ePlayerId(player); }

void eFakeWorld::SetRelation(uint8_t a, uint8_t b, int32_t relation) {
  // Written in both directions, so the two players always see each other alike.
  Scene::Players().Cell(a, b) = relation;
  Scene::Players().Cell(b, a) = relation;
}

// --- The animals -----------------------------------------------------------------------------

namespace {

eFakeWorld::eAnimal MakeAnimal(eFakeWorld& world, const Vec3& at, const char* tags) {
  eFakeWorld::eAnimal animal;
  animal.actor = world.NewActor();
  eTags list;
  // The text is split at the blanks: "animal horse big" gives three tags.
  list.FromString(tags, ' ');
  animal.actor->SetTags(list);
  animal.chassis = world.GiveChassis(*animal.actor);
  // Only the chassis gets the position. An animal that must be found in the spatial storage has to
  // be put there with Place.
  animal.chassis->position = at;
  animal.sensor = world.GiveSensor(*animal.actor);
  // Set last, when the tags, the chassis and the sensor are already there for the state to use.
  // The actor needs a brain for this.
  animal.actor->GetBrain()->SetState(Actor::eBrainState::CreateByName("animal"));
  return animal;
}

}  // namespace

eFakeWorld::eAnimal eFakeWorld::NewCow(const Vec3& at) { return MakeAnimal(*this, at, "animal cow"); }

eFakeWorld::eAnimal eFakeWorld::NewHorse(const Vec3& at) { return MakeAnimal(*this, at, "animal horse big"); }

}  // namespace ActorTests
