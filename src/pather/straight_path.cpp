#include "pather/straight_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "actor/actor.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "pather/locomotion_path.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/trajectory.h"

namespace Pather {

namespace {

// Two points closer than this on both axes are one point.
constexpr float kSamePoint = 0.00001f;
// The walk of a locomotion path steps about this far.
constexpr float kWalkStep = 10.0f;
// ClipToEntity halves its step down to this fraction.
constexpr float kClipPrecision = 0.01f;

float PlaneDistance(const Vec2& a, const Vec2& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

Vec2 Lerp(const Vec2& a, const Vec2& b, float t) { return Vec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }

bool SamePoint(const Vec2& a, const Vec2& b) {
  return std::fabs(a.x - b.x) <= kSamePoint && std::fabs(a.y - b.y) <= kSamePoint;
}

Vec2 ActorPoint(const eActor& actor) {
  Vec3 position;
  actor.GetPosition(position);
  return Vec2(position.x, position.y);
}

// The unit's footprint over the segment: a circle when the ends coincide.
float FootprintObstacleCost(const eUnit& unit, const Vec2& start, const Vec2& end, eBlockInfo* info) {
  std::vector<const eSpatialStorage::eHandle*> found;
  if (start.x == end.x && start.y == end.y) {
    QueryObstacles(eBoundingCircle2(start, unit.GetRadius()), found);
  } else {
    QueryObstacles(eBoundingCapsule2(start, end, unit.GetRadius()), found);
  }
  if (found.empty()) return 0.0f;
  return SumObstacleCosts(unit, found, info);
}

bool IsArea(const eBoundingObject* object) {
  return object && eBoundingObject::Group(object->GetType()) == eBoundingObject::kAreaGroup;
}

}  // namespace

void eStraightPath::Init(const eUnit& from, const Vec2& a, const Vec2& b) {
  unit = from;
  start = a;
  end = b;
  endClamped = unit.ClampToBounds(end);
}

float eStraightPath::GetCost(eBlockInfo* info) {
  if (!unit.HasProfile()) {
    if (info) *info = eBlockInfo{eBlockInfo::kTerrain, nullptr};
    return kImpassableCost;
  }
  if (endClamped && unit.UsesPatherBox()) return kImpassableCost;
  float sum = FootprintObstacleCost(unit, start, end, info);
  if (sum >= kImpassableCost) return kImpassableCost;
  const float length = GetLength();
  const int32_t steps = 1 + static_cast<int32_t>(std::floor(length / kStraightStep));
  const float n = static_cast<float>(steps);
  eCostIntegrator terrain(unit, start);
  for (int32_t i = 1; i <= steps; ++i) {
    Vec2 point = end;
    if (i < steps) {
      const float fraction = static_cast<float>(i) / n + Core::RandomSigned() * 0.5f / n;
      point = Lerp(start, end, fraction);
    }
    sum += terrain.Step(point);
    if (sum >= kImpassableCost) {
      if (info) *info = eBlockInfo{eBlockInfo::kTerrain, nullptr};
      return kImpassableCost;
    }
  }
  return sum;
}

float eStraightPath::GetLength() const { return PlaneDistance(start, end); }

float eStraightPath::MakePath(float cost, ePathBuffer& path) const {
  path.Clear();
  path.points.emplace_back(end.x, end.y, cost);
  path.points.emplace_back(start.x, start.y, 0.0f);
  path.unit = unit;
  path.cost = cost;
  path.valid = true;
  return cost;
}

void eStraightPath::ClipToEntity(const eGameEntity& entity) {
  const float radius = unit.GetRadius();
  const eBoundingCapsule2 whole(start, end, radius);
  std::vector<const eBoundingArea*> areas;
  for (const eGameEntityZone* zone : entity.GetZones()) {
    if (!(zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) || !zone->IsEnabled()) continue;
    const eBoundingObject* world = zone->GetWorld();
    if (!IsArea(world)) continue;
    const auto& area = static_cast<const eBoundingArea&>(*world);
    if (eBoundingArea::Intersects(whole.GetType(), whole, area.GetType(), area)) areas.push_back(&area);
  }
  if (areas.empty()) return;
  const auto touches = [&](float t) {
    const eBoundingCapsule2 part(start, Lerp(start, end, t), radius);
    return std::any_of(areas.begin(), areas.end(), [&](const eBoundingArea* area) {
      return eBoundingArea::Intersects(part.GetType(), part, area->GetType(), *area);
    });
  };
  // The largest free fraction: t grows by the step while free, the step
  // halving after every test.
  float t = 0.0f;
  for (float step = 0.5f;; step *= 0.5f) {
    if (!touches(t + step)) t += step;
    if (step <= kClipPrecision) break;
  }
  end = Lerp(start, end, t);
}

bool IsBlocked(const eUnit& unit, const Vec2& point) {
  // Units that ask it hear their network first; a point the network does
  // not report is priced as a line to itself.
  if (unit.Has(eUnit::AskNetwork) && unit.profile && unit.profile->Has(eProfile::Network)) {
    const Network::eNetwork* network = Network::GetNetwork(unit.profileId);
    if (network && network->IsBuilt() && network->IsBlocked(unit, point)) return true;
  }
  eStraightPath line;
  line.Init(unit, point, point);
  return line.GetCost(nullptr) >= kImpassableCost;
}

bool AreaHitsObstacle(const eBoundingArea& area) {
  std::vector<const eSpatialStorage::eHandle*> found;
  QueryObstacles(area, found);
  return !found.empty();
}

Vec2 FindAreaBoundary(const Vec2& start, const Vec2& end, const eBoundingArea& area, float precision, bool inside) {
  if (SamePoint(start, end)) return inside ? end : start;
  const float width = precision / PlaneDistance(start, end);
  float low = 0.0f;
  float high = 1.0f;
  while (high - low >= width) {
    const float middle = (low + high) * 0.5f;
    // A precision below the float's resolution ends with the interval.
    if (middle <= low || middle >= high) break;
    if (area.Contains2(Lerp(start, end, middle))) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return Lerp(start, end, inside ? high : low);
}

float FindFarthestReachable(const eUnit& unit, const Vec2& start, const Vec2& end, Vec2& out) {
  const float length = PlaneDistance(start, end);
  const int32_t steps = 1 + static_cast<int32_t>(length / kStraightStep);
  eAreaCostIntegrator walk(unit, start, nullptr);
  out = start;
  float sum = 0.0f;
  for (int32_t i = 1; i <= steps; ++i) {
    const Vec2 point = i == steps ? end : Lerp(start, end, static_cast<float>(i) / static_cast<float>(steps));
    const float cost = walk.Step(point);
    if (sum + cost >= kImpassableCost) break;
    sum += cost;
    out = point;
  }
  return sum;
}

bool IsSectorBlocked(const eUnit& unit, const Vec2& centre, const Vec2& direction, float radius, int32_t samples) {
  const float heading = std::atan2(direction.y, direction.x);
  for (int32_t i = 0; i < samples; ++i) {
    const float u = Core::RandomUnit();
    const float v = Core::RandomUnit() * 2.0f - 1.0f;
    const float angle = heading + v * std::numbers::pi_v<float> * 0.5f;
    const float distance = radius * u;
    const Vec2 point(centre.x + std::cos(angle) * distance, centre.y + std::sin(angle) * distance);
    if (!IsBlocked(unit, point)) return false;
  }
  return true;
}

bool FindFreePointNear(const eUnit& unit, Vec2& out, int32_t exponent, int32_t tries) {
  if (!unit.actor) return false;
  const float radius = std::pow(1.3f, static_cast<float>(exponent)) * unit.GetRadius();
  const Vec2 centre = ActorPoint(*unit.actor);
  for (int32_t i = 0; i < tries; ++i) {
    const float distance = Core::RandomUnit() * radius;
    const float angle = Core::RandomUnit() * 2.0f * std::numbers::pi_v<float>;
    const Vec2 point(centre.x + std::cos(angle) * distance, centre.y + std::sin(angle) * distance);
    if (!IsBlocked(unit, point)) {
      out = point;
      return true;
    }
  }
  return false;
}

void MakeDirectPath(const eUnit& unit, const Vec2& point, ePathBuffer& path) {
  eStraightPath line;
  line.Init(unit, unit.actor ? ActorPoint(*unit.actor) : point, point);
  line.MakePath(line.GetLength(), path);
}

float GetTrajectoryCost(const eUnit& unit, const Trajectory::eBasic& segment, float from, float to, eBlockInfo* info) {
  Vec2 point;
  segment.GetPoint(from, point);
  eAreaCostIntegrator walk(unit, point, info);
  const float length = std::max(segment.GetLength(), kSamePoint);
  float t = from;
  float sum = 0.0f;
  while (t < to && sum < kImpassableCost) {
    t += (Core::RandomUnit() + 0.5f) * kStraightStep / length;
    t = std::clamp(t, 0.0f, 1.0f);
    segment.GetPoint(t, point);
    sum += walk.Step(point);
  }
  return std::min(sum, kImpassableCost);
}

float GetLocomotionTaskCost(const eUnit& unit, const Locomotion::ePath& path, int32_t& segment) {
  float sum = 0.0f;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const Trajectory::eBasic* piece = path[i].GetSegment();
    if (!piece) continue;
    sum += GetTrajectoryCost(unit, *piece, 0.0f, 1.0f, nullptr);
    if (sum >= kImpassableCost) {
      segment = i;
      return kImpassableCost;
    }
  }
  segment = path.GetCount();
  return sum;
}

float WalkLocomotionCost(const eUnit& unit, const Locomotion::eCursor& cursor, float distance, float& covered,
                         eBlockInfo* info) {
  Locomotion::eCursor walker = cursor;
  Vec2 point;
  if (!walker.GetPoint(point)) {
    covered = 0.0f;
    return 0.0f;
  }
  eAreaCostIntegrator walk(unit, point, info);
  float remaining = distance;
  float sum = 0.0f;
  while (walker.GetTravelled() < walker.GetTotal() && sum < kImpassableCost && remaining > kSamePoint) {
    const float before = walker.GetTravelled();
    walker.Advance(std::min((Core::RandomUnit() + 0.5f) * kWalkStep, remaining));
    const float advanced = walker.GetTravelled() - before;
    remaining -= advanced;
    walker.GetPoint(point);
    sum += walk.Step(point);
    // A cursor that cannot move any more has reached the end.
    if (advanced <= 0.0f) break;
  }
  covered = distance - remaining;
  return std::min(sum, kImpassableCost);
}

}  // namespace Pather
