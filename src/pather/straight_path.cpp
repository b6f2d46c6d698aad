#include "pather/straight_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "actor/actor.h"
#include "core/random.h"
#include "core/random_run.h"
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

bool eStraightPath::IsCostBelow(float limit, eTerrainFactorCache& cache) {
  if (!unit.HasProfile() || (endClamped && unit.UsesPatherBox())) return kImpassableCost < limit;
  const float obstacles = FootprintObstacleCost(unit, start, end, nullptr);
  if (obstacles >= kImpassableCost) return kImpassableCost < limit;
  const float length = GetLength();
  const int32_t steps = 1 + static_cast<int32_t>(std::floor(length / kStraightStep));
  return WalkBelow(obstacles, steps, limit, cache);
}

bool eStraightPath::WalkBelow(float sum, int32_t steps, float limit, eTerrainFactorCache& cache) const {
  // The walk of GetCost, step for step and in the same float order (a step
  // costs its length times the factor of the cell it ends in), taken in
  // runs: a run's draws are made first, then its points, factors and step
  // costs each in a loop of its own without calls, and last the sum in step
  // order. A walk that stops inside a run has drawn ahead and puts the
  // generator back to where the draws of the steps it took leave it.
  //
  // Before each run the rest of the walk is bounded: its steps cover the
  // distance left, each at no more than the dearest factor near the line.
  // When the sum so far plus that bound stays below the limit, or the sum
  // has reached the limit and the bound shows the walk cannot stop early,
  // the answer is known: the rest's draws are made all the same, so the
  // generator goes on as after the whole walk.
  constexpr int32_t kRun = 64;
  float jitter[kRun];
  float xs[kRun];
  float ys[kRun];
  float costs[kRun];
  const float n = static_cast<float>(steps);
  const float dx = end.x - start.x;
  const float dy = end.y - start.y;
  // Room for rounding, four times over and more: each point lies within
  // 3e-7 of the largest coordinate of its place on the line and the
  // fractions may step back by 3e-7 (together at most 2.3e-6 of the
  // coordinate a step); the step lengths and the float sum round by a part
  // in 2^24 a step.
  const double reach = std::max({std::fabs(start.x), std::fabs(start.y), std::fabs(end.x), std::fabs(end.y)});
  const double perStep = 1e-3 + reach * 1e-5;
  const double rounding = 1.0 + 1e-6 * (static_cast<double>(steps) + 4.0);
  float dearest = -1.0f;
  float fromX = start.x;
  float fromY = start.y;
  for (int32_t first = 1; first <= steps; first += kRun) {
    const int32_t left = steps - first + 1;
    if (left > kRun / 2) {
      if (dearest < 0.0f) dearest = cache.Dearest(start, end);
      if (dearest < kImpassableCost) {
        const double ex = static_cast<double>(end.x) - fromX;
        const double ey = static_cast<double>(end.y) - fromY;
        const double rest = std::sqrt(ex * ex + ey * ey) * (1.0 + 1e-6) + static_cast<double>(left) * perStep;
        const double most = (static_cast<double>(sum) + static_cast<double>(dearest) * rest) * rounding;
        const bool below = most < static_cast<double>(limit);
        if (most < static_cast<double>(kImpassableCost) && (below || !(sum < limit))) {
          for (int32_t drawn = 0; drawn < left - 1; drawn += kRun) {
            Core::RandomSignedRun(jitter, std::min(kRun, left - 1 - drawn));
          }
          return below;
        }
      }
    }
    const int32_t count = std::min(kRun, left);
    // The last step ends on the end point and draws nothing.
    const int32_t draws = std::min(count, steps - first);
    const eRandom before = *Core::g_CurrentRandom;
    Core::RandomSignedRun(jitter, draws);
    for (int32_t k = 0; k < draws; ++k) {
      const float fraction = static_cast<float>(first + k) / n + jitter[k] * 0.5f / n;
      xs[k] = start.x + dx * fraction;
      ys[k] = start.y + dy * fraction;
    }
    if (draws < count) {
      xs[draws] = end.x;
      ys[draws] = end.y;
    }
    for (int32_t k = 0; k < count; ++k) costs[k] = cache.FactorAt(Vec2(xs[k], ys[k]));
    for (int32_t k = 0; k < count; ++k) {
      const float ex = xs[k] - (k == 0 ? fromX : xs[k - 1]);
      const float ey = ys[k] - (k == 0 ? fromY : ys[k - 1]);
      const float factor = costs[k];
      costs[k] = factor >= kImpassableCost ? kImpassableCost : std::sqrt(ex * ex + ey * ey) * factor;
    }
    for (int32_t k = 0; k < count; ++k) {
      sum += costs[k];
      if (sum >= kImpassableCost) {
        *Core::g_CurrentRandom = before;
        const int32_t taken = std::min(k + 1, draws);
        for (int32_t i = 0; i < taken; ++i) (void)Core::Random();
        return kImpassableCost < limit;
      }
    }
    fromX = xs[count - 1];
    fromY = ys[count - 1];
  }
  return sum < limit;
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
