/*
 * Finds standing spots round one volume of an entity and sends the actor to the one that is
 * cheapest to reach. BuildCandidates fits a box round the volume's outline, walks its four edges
 * in steps of spacing_ and moves samples out of the entity's obstacle area with PushOut, which
 * relies on NearestOnOutline. MakeApproach then searches a path to each sample and compares costs.
 * The distances all come from PrepareRadius, so it has to run before the candidates are built.
 */
#include "actor/bind_volume.h"

#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/point_cloud.h"
#include "geometry/polygon2.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_bindVolume(eBindVolume::kClassName, &Create<eBindVolume>);

// Orientations the box is tried at: 0 to 80 degrees in steps of 10.
constexpr int kBoxTurns = 9;
// More samples than this along one edge mean a spacing too small to walk.
constexpr float kMaxSamplesPerEdge = 1000.0f;

// The point of the area's outline nearest to p (for a point inside, the
// nearest point of its outline), and whether the area's kind has one.
bool NearestOnOutline(const eBoundingArea& area, const Vec2& p, Vec2& out) {
  // Shared by the shapes that are polygons or can be written as one; grown is the width by which
  // the real outline lies outside the polygon, 0 for the two boxes.
  auto polygonNearest = [&](const ePolygon2& polygon, float grown) {
    Vec2 closest;
    Vec2 point;
    const float distance = ePolygon2::PointDistance(polygon, p, closest, point);
    const Vec2 away(p.x - closest.x, p.y - closest.y);
    const float length = std::sqrt(away.LengthSquared());
    // A point lying on the polygon gives no direction to grow in, so the polygon's own point is
    // returned.
    if (grown <= 0.0f || length <= 0.0f) {
      out = closest;
    } else {
      // Inside the polygon the outline of the grown area lies outwards, away
      // from p.
      const float sign = distance < 0.0f ? -1.0f : 1.0f;
      // With the closest point (10, 0) and grown 2, p = (14, 0) outside gives (12, 0). For p = (6,
      // 0) inside, away points inwards as (-4, 0), and the sign turns it round to give (12, 0)
      // again.
      out = Vec2(closest.x + sign * away.x / length * grown, closest.y + sign * away.y / length * grown);
    }
    return true;
  };
  switch (area.GetType()) {
    case eBoundingObject::kObb2: {
      Vec2 corners[4];
      static_cast<const eBoundingObb2&>(area).GetCorners(corners);
      ePolygon2 polygon;
      polygon.InitQuad(corners[0], corners[1], corners[2], corners[3]);
      return polygonNearest(polygon, 0.0f);
    }
    case eBoundingObject::kBox2: {
      const auto& box = static_cast<const eBoundingBox2&>(area);
      ePolygon2 polygon;
      polygon.InitQuad(box.min, Vec2(box.max.x, box.min.y), box.max, Vec2(box.min.x, box.max.y));
      return polygonNearest(polygon, 0.0f);
    }
    case eBoundingObject::kPolygon2: {
      const auto& polygon = static_cast<const eBoundingPolygon2&>(area);
      return polygonNearest(polygon.outline, polygon.radius);
    }
    case eBoundingObject::kCircle2: {
      const auto& circle = static_cast<const eBoundingCircle2&>(area);
      const Vec2 away(p.x - circle.centre.x, p.y - circle.centre.y);
      const float length = std::sqrt(away.LengthSquared());
      // At the exact centre every direction is equally near, so one is fixed to avoid dividing by
      // zero.
      const Vec2 unit = length > 0.0f ? Vec2(away.x / length, away.y / length) : Vec2::UnitX;
      out = Vec2(circle.centre.x + unit.x * circle.radius, circle.centre.y + unit.y * circle.radius);
      return true;
    }
    default:
      return false;
  }
}

// A sample closer than d to the area goes out to d from the area's nearest
// point, away from the area.
Vec2 PushOut(const eBoundingArea& area, const Vec2& p, float d) {
  Vec2 nearest;
  // A kind of area without a known outline leaves the sample where it is.
  if (!NearestOnOutline(area, p, nearest)) return p;
  Vec2 away(p.x - nearest.x, p.y - nearest.y);
  const bool inside = area.Contains2(p);
  float length = std::sqrt(away.LengthSquared());
  // Only points outside can be far enough away already; a point inside is moved however deep it
  // lies.
  if (!inside && length >= d) return p;
  // From inside, the line from the outline to p points inwards. For a circle of radius 10 at the
  // origin and d = 4, both (12, 0) and (7, 0) end at (14, 0).
  if (inside) away = Vec2(-away.x, -away.y);
  if (length <= 0.0f) {
    // On the outline: out from the area's centre.
    eBoundingCircle2 circle;
    area.GetBoundingCircle(circle);
    away = Vec2(p.x - circle.centre.x, p.y - circle.centre.y);
    length = std::sqrt(away.LengthSquared());
    // A point on the outline that is also the centre has no way out to choose.
    if (length <= 0.0f) return p;
  }
  return Vec2(nearest.x + away.x / length * d, nearest.y + away.y / length * d);
}

}  // namespace

tRef<eOrder> eBindVolume::Create(eGameEntity* target, const eTag& volume) {
  tRef<eBindVolume> order(new eBindVolume(), kAdoptRef);
  order->target_.SetEntity(target, volume);
  return order;
}

bool eBindVolume::IsTargetLost() const { return !TargetEntity() || !target_.FindVolume(); }

void eBindVolume::PrepareRadius() {
  const eActor* actor = GetActor();
  const eGameEntity* entity = TargetEntity();
  const float actorRadius = actor ? actor->GetRadius() : 0.0f;
  // An actor of radius 10 at an entity of radius 30 gives R = 160 before the margin, and 20 for
  // each of the three distances below.
  radius_ = 4.0f * (actorRadius + (entity ? entity->GetRadius() : 0.0f));
  pushDistance_ = reach_ = spacing_ = 2.0f * actorRadius;
}

void eBindVolume::BuildCandidates() {
  candidates_.clear();
  Entity::eVolume* volume = target_.FindVolume();
  // A spacing of 0, from a missing actor or one of zero radius, would be divided by below; the
  // empty list makes the plan fail instead.
  if (!volume || !volume->traceVolume || spacing_ <= 0.0f) return;
  // Brings volume->world up to date before the outline is placed with it.
  volume->UpdateMatrix();
  PointCloud outline;
  volume->traceVolume->AppendOutline(volume->world, outline.points);
  if (outline.points.empty()) return;
  outline.FitObb2(box_, kBoxTurns);
  Vec2 corners[4];
  box_.GetCorners(corners);
  const eGameEntityZone* obstacle = TargetEntity()->GetObstacleArea();
  // Null when there is no obstacle area or its world shape is no bounding area; the samples are
  // then not pushed.
  const auto* area = obstacle ? dynamic_cast<const eBoundingArea*>(obstacle->GetWorld()) : nullptr;
  for (int a = 0; a < 4; ++a) {
    const Vec2& from = corners[a];
    const Vec2& to = corners[(a + 1) % 4];
    const Vec2 edge(to.x - from.x, to.y - from.y);
    const float length = std::sqrt(edge.LengthSquared());
    const float count = std::floor(length / spacing_);
    // Skips this edge only, and also keeps the count small enough for the conversion to int below.
    if (count > kMaxSamplesPerEdge) continue;
    const Vec2 along = length > 0.0f ? Vec2(edge.x / length, edge.y / length) : Vec2();
    // Splits the remainder between both ends: an edge of 50 with spacing 20 has count 2 and offset
    // 5, so samples lie at 5, 25 and 45. An edge of 12 has count 0 and one sample in its middle,
    // at 6.
    const float offset = (length - count * spacing_) * 0.5f;
    for (int j = 0; j <= static_cast<int>(count); ++j) {
      const float at = offset + static_cast<float>(j) * spacing_;
      Vec2 sample(from.x + along.x * at, from.y + along.y * at);
      if (area) sample = PushOut(*area, sample, pushDistance_);
      candidates_.push_back(sample);
    }
  }
}

tRef<eOrder> eBindVolume::MakeApproach() {
  eActor* actor = GetActor();
  if (!actor) return {};
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  const Vec3 from = actor->GetChassisPosition();
  Actor::eRoute best;
  bool any = false;
  // Runs one path search per sample, so the work grows with the box: four edges of three samples
  // mean 12 searches.
  for (const Vec2& candidate : candidates_) {
    Actor::eRoute route;
    Actor::ePathTask task = Actor::ePathTask::ToPoint(candidate);
    task.goalFlag = 0;
    if (!pather.findPath(unit, task, from, route) || route.IsEmpty()) continue;
    const float dx = route.Goal().x - candidate.x;
    const float dy = route.Goal().y - candidate.y;
    // The squared distance against s itself (not s squared): the path must
    // end right at the sample.
    if (dx * dx + dy * dy >= reach_) continue;
    // any marks that best holds a real route; with equal costs the earlier sample wins.
    if (!any || route.cost < best.cost) {
      best = route;
      any = true;
    }
  }
  return any ? tRef<eOrder>(eMove::Create(best, 0)) : tRef<eOrder>();
}

}  // namespace Order
