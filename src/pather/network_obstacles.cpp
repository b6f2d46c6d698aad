// Network obstacles: an area's outline grown by the network's pad, its
// registration in the cells of its range, and the sides cut into the cells
// they cross.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "core/format.h"
#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_area.h"
#include "pather/network.h"
#include "pather/network_geometry.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/unit.h"

namespace Pather::Network {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Vec2 Polar(const Vec2& centre, float radius, float angle) {
  return Vec2(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
}

Vec2 UnitOf(const Vec2& v) {
  // A zero vector, such as the core of a capsule whose ends coincide, has no direction; the x axis
  // stands in, so that no division by zero spreads through the outline.
  const float length = std::sqrt(v.LengthSquared());
  return length > 1e-12f ? v * (1.0f / length) : Vec2(1.0f, 0.0f);
}

// Where the line through p perpendicular to b meets the line through q
// perpendicular to n.
Vec2 MeetPerpendiculars(const Vec2& p, const Vec2& b, const Vec2& q, const Vec2& n) {
  // Walks from p along the perpendicular of b by the distance t that solves n · (p + along * t -
  // q) = 0. When b and n are parallel there is no single meeting point, and p itself is returned.
  const Vec2 along(-b.y, b.x);
  const float denominator = DotProduct(n, along);
  if (std::fabs(denominator) < 1e-12f) return p;
  return p + along * (DotProduct(n, q - p) / denominator);
}

// Tests each run of three vertices, wrapping at the end. (0,0), (0,1), (1,1) gives 1 * 1 - 0 * 1 =
// 1, a clockwise turn; collinear vertices give 0 and pass. One such turn is enough, so a concave
// outline is caught as well as a reversed one.
bool HasClockwiseTurn(const std::vector<Vec2>& outline) {
  const size_t count = outline.size();
  for (size_t k = 0; k < count; ++k) {
    const Vec2& a = outline[k];
    const Vec2& next = outline[(k + 1) % count];
    const Vec2& after = outline[(k + 2) % count];
    if ((next.y - a.y) * (after.x - a.x) - (next.x - a.x) * (after.y - a.y) > 0.0f) return true;
  }
  return false;
}

// Counter-clockwise hull without collinear points (monotone chain).
std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  // The chain needs the points ordered by x, then y; the order also brings equal points together
  // for unique to remove.
  std::sort(points.begin(), points.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end(), [](const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return {};
  std::vector<Vec2> hull(points.size() * 2);
  size_t k = 0;
  const auto turn = [](const Vec2& o, const Vec2& a, const Vec2& b) {
    // Worked out in double, since the sign of a small product decides whether a vertex stays.
    return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
  };
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  // The upper chain runs back from the last point. The bound k + 1 keeps it from popping the lower
  // chain's points.
  for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0) --k;
    hull[k++] = points[i - 1];
  }
  // The upper chain ends on the point the lower one began with, so that repeat is cut. Collinear
  // input leaves two points here and gives an empty hull.
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  return hull;
}

// The warning for a clockwise outline comes once per description.
std::set<std::string>& WarnedDescriptions() {
  static std::set<std::string> warned;
  return warned;
}

void WarnClockwise(const eGameEntity* entity) {
  const std::string name = entity ? entity->GetDescName() : std::string();
  if (!WarnedDescriptions().insert(name).second) return;
  const std::string who = entity ? entity->GetOwnerDebugName() : std::string("area");
  ERROR_WARNING_FMT(eFormat("ePP_Network: need vertices in CCW order: %1%, the convex hull is used") << who);
}

bool AllFinite(const std::vector<Vec2>& points) {
  return std::all_of(points.begin(), points.end(), [](const Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

}  // namespace

// Gives the outline counter-clockwise for the boxes, circle and capsule; a polygon keeps the order
// of its own edges. An unhandled type or a coordinate that is not finite gives an empty outline,
// which AddObstacle turns into -1.
std::vector<Vec2> eNetwork::ShapeToPolygon(const eBoundingArea& area) const {
  std::vector<Vec2> out;
  const float pad = pad_;
  switch (area.GetType()) {
    case eBoundingObject::kBox2: {
      const auto& box = static_cast<const eBoundingBox2&>(area);
      out = {Vec2(box.min.x - pad, box.min.y - pad), Vec2(box.max.x + pad, box.min.y - pad),
             Vec2(box.max.x + pad, box.max.y + pad), Vec2(box.min.x - pad, box.max.y + pad)};
      break;
    }
    case eBoundingObject::kCircle2: {
      const auto& circle = static_cast<const eBoundingCircle2&>(area);
      const float r = circle.radius + pad;
      // Larger circles get more sides: r = 20 gives 6, r = 100 gives 10.
      const int32_t n = static_cast<int32_t>(r * 0.05f + 5.0f);
      if (n < 3) break;
      // Puts the vertices outside the circle so that the sides touch it rather than cut it: r = 20
      // with 6 sides gives R of about 23.1.
      const float R = r / std::cos(kPi / static_cast<float>(n));
      for (int32_t i = 0; i < n; ++i)
        out.push_back(Polar(circle.centre, R, static_cast<float>(i) / static_cast<float>(n) * 2.0f * kPi));
      break;
    }
    case eBoundingObject::kCapsule2: {
      const auto& capsule = static_cast<const eBoundingCapsule2&>(area);
      const float r = capsule.radius + pad;
      const int32_t k = static_cast<int32_t>(r * 0.06666667f);
      // Each end gets m + 2 vertices over a half turn. For r = 40, k is 2 and m is 3, so R is
      // about 46.2 and the two ends have 5 vertices each, 45 degrees apart. Halfway along such a
      // side the distance is still about 42.7, beyond r.
      const int32_t m = (k + 4) / 2;
      const float R = r / std::cos(kPi / static_cast<float>(2 * m));
      const Vec2 first = capsule.core.start;
      const Vec2 second = capsule.core.end;
      const Vec2 d = UnitOf(first - second);
      // The angle of d turned a quarter clockwise. The first end's half turn therefore starts on
      // one flank, passes through d and ends on the other flank, where the second end's begins.
      const float a0 = std::atan2(-d.x, d.y);
      const float step = kPi / static_cast<float>(m + 1);
      for (int32_t i = 0; i < m + 2; ++i) out.push_back(Polar(first, R, a0 + static_cast<float>(i) * step));
      for (int32_t i = 0; i < m + 2; ++i) out.push_back(Polar(second, R, a0 + kPi + static_cast<float>(i) * step));
      break;
    }
    case eBoundingObject::kObb2: {
      const auto& obb = static_cast<const eBoundingObb2&>(area);
      const Vec2 e1 = obb.axis * (obb.halfAlong + pad);
      const Vec2 e2 = Vec2(-obb.axis.y, obb.axis.x) * (obb.halfAcross + pad);
      out = {obb.centre + e1 + e2, obb.centre - e1 + e2, obb.centre - e1 - e2, obb.centre + e1 - e2};
      break;
    }
    case eBoundingObject::kPolygon2: {
      const auto& polygon = static_cast<const eBoundingPolygon2&>(area);
      const float r = polygon.radius + pad;
      const auto edges = polygon.outline.Edges();
      const size_t count = edges.size();
      for (size_t j = 0; j < count; ++j) {
        const Vec2 v = edges[j].start;
        const Vec2 np(edges[(j + count - 1) % count].outward.x, edges[(j + count - 1) % count].outward.y);
        const Vec2 nc(edges[j].outward.x, edges[j].outward.y);
        // The cosine of half the angle between the two outward normals. The clamp matters because
        // rounding can push the product of equal normals past 1, where acos gives NaN.
        const float h = std::cos(std::acos(std::clamp(DotProduct(np, nc), -1.0f, 1.0f)) / 2.0f);
        const Vec2 sum = np + nc;
        // A side turning straight back has no bisector: its sides' own
        // perpendicular stands in.
        const Vec2 b = sum.LengthSquared() > 1e-12f ? UnitOf(sum) : Vec2(np.y, -np.x);
        // A corner normally becomes one vertex where the two moved sides meet: at a right angle h
        // is about 0.707, so it lies 1.41 r away. Once the normals are more than about 106 degrees
        // apart that point would run far out, so the corner is cut flat at distance r, giving two
        // vertices.
        if (h >= 0.6f) {
          out.push_back(v + b * (r / h));
        } else {
          const Vec2 tip = v + b * r;
          out.push_back(MeetPerpendiculars(tip, b, v + np * r, np));
          out.push_back(MeetPerpendiculars(tip, b, v + nc * r, nc));
        }
      }
      break;
    }
    default:
      break;
  }
  if (!AllFinite(out)) out.clear();
  return out;
}

// Records nothing until the outline is known to be usable, so every -1 leaves the network's
// obstacles as they were. Without copy the obstacle points at the caller's area, which must then
// outlive it.
int32_t eNetwork::AddObstacle(const eBoundingArea& area, float cost, uint8_t open, bool copy) {
  lastObstacle_ = -1;
  std::vector<Vec2> outline = ShapeToPolygon(area);
  if (outline.size() < 3) return -1;
  // A clockwise or concave outline never stops a mission: its hull holds
  // the whole shape, so no unit is let through it.
  if (HasClockwiseTurn(outline)) {
    WarnClockwise(adding_);
    outline = ConvexHull(std::move(outline));
    if (outline.empty()) return -1;
  }
  const int32_t index = NewObstacle();
  eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];

  eBoundingBox2 box;
  area.GetBoundingRect(box);
  int32_t x0, y0, x1, y1;
  // The first range comes from the ungrown area widened by radius_, while the outline was grown by
  // pad_; RasteriseEdge widens the range where the sides reach further.
  CellOf(Vec2(box.min.x - radius_, box.min.y - radius_), x0, y0);
  CellOf(Vec2(box.max.x + radius_, box.max.y + radius_), x1, y1);
  // Clamping keeps the indices inside the grid; an area wholly off the map shrinks to border
  // cells.
  obstacle.range[0] = static_cast<uint16_t>(std::clamp(x0, 0, width_ - 1));
  obstacle.range[1] = static_cast<uint16_t>(std::clamp(y0, 0, height_ - 1));
  obstacle.range[2] = static_cast<uint16_t>(std::clamp(x1, 0, width_ - 1));
  obstacle.range[3] = static_cast<uint16_t>(std::clamp(y1, 0, height_ - 1));
  obstacle.cost = cost;
  obstacle.outline = std::move(outline);
  if (copy) {
    obstacle.flags |= eObstacle::OwnsShape | eObstacle::TerrainArea;
    obstacle.owned = area.CloneArea();
    obstacle.shape = obstacle.owned.get();
  } else {
    obstacle.shape = &area;
  }
  if (open == 0) obstacle.flags |= eObstacle::AiClosed;

  // Starting from a real vertex, not from zero, keeps the origin out of the bounds.
  obstacle.bounds = Box2(obstacle.outline[0], obstacle.outline[0]);
  const size_t count = obstacle.outline.size();
  for (size_t k = 0; k < count; ++k) {
    const Vec2 a = obstacles_[static_cast<size_t>(index)].outline[k];
    const Vec2 b = obstacles_[static_cast<size_t>(index)].outline[(k + 1) % count];
    RasteriseEdge(index, a, b - a);
    eObstacle& grown = obstacles_[static_cast<size_t>(index)];
    grown.bounds.min = Vec2(std::min(grown.bounds.min.x, a.x), std::min(grown.bounds.min.y, a.y));
    grown.bounds.max = Vec2(std::max(grown.bounds.max.x, a.x), std::max(grown.bounds.max.y, a.y));
  }
  const eObstacle& done = obstacles_[static_cast<size_t>(index)];
  // Has to follow the sides, which may have widened the range. Cells that no side crosses, such as
  // those deep inside the outline, list the obstacle too.
  for (int32_t y = done.range[1]; y <= done.range[3]; ++y)
    for (int32_t x = done.range[0]; x <= done.range[2]; ++x) CellAt(x, y).obstacles.push_back(index);
  lastObstacle_ = index;
  return index;
}

int32_t eNetwork::AddKindObstacle(const eBoundingArea& area, const eGameEntity* entity, uint8_t kind) {
  lastObstacle_ = -1;
  if (kind == kNoObstacleKind) return -1;
  const eObstacleKind* obstacleKind = GetObstacleKind(kind);
  const float cost = obstacleKind ? obstacleKind->CostFor(profileId_) : kImpassableCost;
  // Written as a negation so that a NaN cost is refused together with zero and negative ones.
  if (!(cost > 0.0f)) return -1;
  // Lends the entity to WarnClockwise for the length of this call.
  adding_ = entity;
  const int32_t index = AddObstacle(area, cost, 1, false);
  adding_ = nullptr;
  if (index < 0) return -1;
  eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];
  if (obstacleKind && obstacleKind->Has(eObstacleKind::FlagDamage)) obstacle.flags |= eObstacle::Damage;
  obstacle.entity = entity;
  // Marks obstacles that belong to an actor whose own profile moves on a network.
  if (const eActor* actor = Actor::FromEntity(entity)) {
    eUnit unit;
    unit.InitFromActor(*actor);
    if (unit.profile && unit.profile->Has(eProfile::Network)) obstacle.flags |= eObstacle::NetworkActor;
  }
  return index;
}

// Tries each cell in the block between the side's two end cells and keeps the piece that falls
// inside it. For a side that leaves the map the block is clamped to the grid, and the clip drops
// cells it misses.
void eNetwork::RasteriseEdge(int32_t index, const Vec2& start, const Vec2& extent) {
  int32_t ax, ay, bx, by;
  CellOf(start, ax, ay);
  CellOf(start + extent, bx, by);
  const int32_t x0 = std::clamp(std::min(ax, bx), 0, width_ - 1);
  const int32_t x1 = std::clamp(std::max(ax, bx), 0, width_ - 1);
  const int32_t y0 = std::clamp(std::min(ay, by), 0, height_ - 1);
  const int32_t y1 = std::clamp(std::max(ay, by), 0, height_ - 1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      // Fresh copies for each cell, because the clip shortens them in place.
      Vec2 s = start, e = extent;
      if (!Geometry::ClipToSquare(s, e, Corner(x, y), Corner(x + 1, y + 1))) continue;
      CellAt(x, y).edges.push_back({s, e, index});
      eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];
      obstacle.range[0] = std::min<uint16_t>(obstacle.range[0], static_cast<uint16_t>(x));
      obstacle.range[1] = std::min<uint16_t>(obstacle.range[1], static_cast<uint16_t>(y));
      obstacle.range[2] = std::max<uint16_t>(obstacle.range[2], static_cast<uint16_t>(x));
      obstacle.range[3] = std::max<uint16_t>(obstacle.range[3], static_cast<uint16_t>(y));
    }
  }
}

}  // namespace Pather::Network
