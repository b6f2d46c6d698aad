/*
 * Turns bounding areas and rectangles into a list of outline points and hands that list to
 * eShapeMesh::Submit as one line strip. Create and CreateEllipse discard the old points and refill
 * the list with default height and colour, so SetHeight and SetColor have to be called after them;
 * all four return the object for chaining. Capsules and polygons share one routine that rounds
 * their corners, while boxes, circles and ellipses are written point by point. A strip does not
 * close itself, so each outline ends with a copy of its first point. DrawRect is static and leaves
 * the stored points alone.
 */
#include "view/shape_area.h"

#include <cmath>
#include <numbers>
#include <span>

#include "core/console.h"
#include "core/error.h"
#include "geometry/bounding_area.h"
#include "math/vec2.h"
#include "render/layer_registry.h"
#include "view/shape_draw.h"

namespace {

constexpr float kShapeTwoPi = 2.0f * std::numbers::pi_v<float>;

// Read each time a curve is built, so a change shows in the next outline made and not in points
// already stored.
Core::eConsoleVariable r_shapePrecision("r_shapePrecision", 0.03f);

// A count of points from the formulas, truncated toward zero; at least one
// (a tiny, negative or not-a-number size) and at most kMaxSegments (a huge
// one).
int32_t ShapeSegmentCount(double value) {
  // The negated test also catches not-a-number, for which every comparison is false. Both range
  // checks precede the cast, because converting an out-of-range double to an integer is undefined.
  if (!(value >= 1.0)) return 1;
  if (value >= eShapeArea::kMaxSegments) return eShapeArea::kMaxSegments;
  return static_cast<int32_t>(value);
}

void AddShapePoint(std::vector<eShapePoint>& out, float x, float y) { out.push_back({x, y, 0.0f, 0xFFFFFFFF}); }

// The angle of the outward normal (ey, -ex) of the edge from a to b; an
// edge too short to have a direction counts as running along +x.
float EdgeNormalAngle(const Vec2& a, const Vec2& b, Vec2& normal) {
  float ex = b.x - a.x;
  float ey = b.y - a.y;
  const float lengthSquared = ex * ex + ey * ey;
  if (lengthSquared > 0.00001f) {
    const float length = std::sqrt(lengthSquared);
    ex /= length;
    ey /= length;
  } else {
    ex = 1.0f;
    ey = 0.0f;
  }
  // An edge along +x gives the normal (0, -1) and the angle -pi/2. This side is the outer one when
  // the corners run counter-clockwise with y pointing up.
  normal = Vec2(ey, -ex);
  return std::atan2(-ex, ey);
}

// The closed outline of the points grown by the radius: along each edge
// pushed out by its normal, and round each corner on an arc from the
// previous edge's normal to the next one's.
void AddRoundedOutline(std::vector<eShapePoint>& out, std::span<const Vec2> corners, float radius) {
  out.clear();
  const size_t count = corners.size();
  // Without corners the list stays empty; the index count - 1 and out.front() below both need at
  // least one.
  if (count == 0) return;
  const float precision = r_shapePrecision.GetFloat();
  Vec2 normal;
  // The closing edge, from the last corner to the first, supplies the angle at which the first
  // corner's arc begins.
  float previous = EdgeNormalAngle(corners[count - 1], corners[0], normal);
  for (size_t i = 0; i < count; ++i) {
    const Vec2& from = corners[i];
    const Vec2& to = corners[(i + 1) % count];
    // atan2 stays within -pi to pi, so whole turns are added until the sweep runs forward: from
    // 3pi/4 to -3pi/4 becomes 3pi/4 to 5pi/4, a quarter turn.
    float angle = EdgeNormalAngle(from, to, normal);
    while (angle < previous) angle += kShapeTwoPi;
    // The constant 6 keeps small corners round. Radius 100, a quarter turn and precision 0.03 give
    // 4.71 + 6, cut to 10 steps.
    const int32_t steps =
        ShapeSegmentCount(static_cast<double>(radius) * (precision * std::fabs(angle - previous)) + 6.0);
    const float step = (angle - previous) / static_cast<float>(steps);
    for (int32_t s = 0; s < steps; ++s) {
      const float at = previous + static_cast<float>(s) * step;
      AddShapePoint(out, from.x + radius * std::cos(at), from.y + radius * std::sin(at));
    }
    // The loop stops one step short of the new angle. This point ends the arc, taken from the
    // normal itself so that the straight side starts exactly on it.
    AddShapePoint(out, from.x + radius * normal.x, from.y + radius * normal.y);
    AddShapePoint(out, to.x + radius * normal.x, to.y + radius * normal.y);
    previous = angle;
  }
  out.push_back(out.front());
}

}  // namespace

eShapeArea& eShapeArea::Create(const eBoundingArea& area) {
  points.clear();
  switch (area.GetType()) {
    case eBoundingObject::kBox2: {
      const auto& box = static_cast<const eBoundingBox2&>(area);
      AddShapePoint(points, box.min.x, box.min.y);
      AddShapePoint(points, box.max.x, box.min.y);
      AddShapePoint(points, box.max.x, box.max.y);
      AddShapePoint(points, box.min.x, box.max.y);
      break;
    }
    case eBoundingObject::kCircle2: {
      const auto& circle = static_cast<const eBoundingCircle2&>(area);
      const float r = circle.radius;
      // Radius 100 at precision 0.03 gives 18.85 + 6, cut to 24 points.
      const int32_t n = ShapeSegmentCount(static_cast<double>(r) * r_shapePrecision.GetFloat() * kShapeTwoPi + 6.0);
      for (int32_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * kShapeTwoPi / static_cast<float>(n);
        AddShapePoint(points, circle.centre.x + r * std::sin(a), circle.centre.y + r * std::cos(a));
      }
      break;
    }
    case eBoundingObject::kCapsule2: {
      const auto& capsule = static_cast<const eBoundingCapsule2&>(area);
      // Two corners make an outline that runs there and back. The two normals are half a turn
      // apart, so each end gets a half circle.
      const Vec2 ends[2] = {capsule.core.start, capsule.core.end};
      AddRoundedOutline(points, ends, capsule.radius);
      // AddRoundedOutline has already repeated the first point, so this returns instead of
      // breaking to the shared closing step.
      return *this;
    }
    case eBoundingObject::kObb2: {
      Vec2 corners[4];
      static_cast<const eBoundingObb2&>(area).GetCorners(corners);
      for (const Vec2& corner : corners) AddShapePoint(points, corner.x, corner.y);
      break;
    }
    case eBoundingObject::kPolygon2: {
      const auto& polygon = static_cast<const eBoundingPolygon2&>(area);
      std::vector<Vec2> corners;
      corners.reserve(static_cast<size_t>(polygon.outline.Count()));
      for (int i = 0; i < polygon.outline.Count(); ++i) corners.push_back(polygon.outline.Vertex(i));
      AddRoundedOutline(points, corners, polygon.radius);
      // Returning here also keeps a polygon without vertices away from points.front() below.
      return *this;
    }
    default:
      ERROR_REPORT("Unknown bounding object type for eShapeArea::Create");
  }
  points.push_back(points.front());
  return *this;
}

eShapeArea& eShapeArea::CreateEllipse(const Rect& rect) {
  points.clear();
  // Halved as floats from 64-bit differences: no rectangle overflows.
  const float w = static_cast<float>(static_cast<int64_t>(rect.right) - rect.left) / 2.0f;
  const float h = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top) / 2.0f;
  // The sum of the half sizes stands where a circle has its radius: 100 by 60 gives 80 * 0.03 *
  // 2pi + 3, cut to 18 points.
  const int32_t n = ShapeSegmentCount((static_cast<double>(w) + h) * r_shapePrecision.GetFloat() * kShapeTwoPi + 3.0);
  const float cx = static_cast<float>(rect.left) + w;
  const float cy = static_cast<float>(rect.top) + h;
  for (int32_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * kShapeTwoPi / static_cast<float>(n);
    AddShapePoint(points, cx + w * std::cos(a), cy + h * std::sin(a));
  }
  points.push_back(points.front());
  return *this;
}

eShapeArea& eShapeArea::SetColor(uint32_t argb) {
  for (eShapePoint& point : points) point.colour = argb;
  return *this;
}

eShapeArea& eShapeArea::SetHeight(float z) {
  for (eShapePoint& point : points) point.z = z;
  return *this;
}

void eShapeArea::Draw(Render::eContext& context, int32_t layer, const Mat34& world) const {
  if (layer < 0) layer = onGround ? Render::LAYER_GROUNDDYNAMIC : Render::LAYER_INFO;
  eShapeMesh::Submit(context, points, layer, world);
}

// A negative layer is passed on unchanged and becomes the dynamic ground layer in
// Render::DrawRect; onGround has no say here.
void eShapeArea::DrawRect(Render::eContext& context, const Rect& rect, uint32_t argb, int32_t layer,
                          const Mat34& world) {
  // Right and bottom are exclusive: (0, 0, 10, 10) is drawn from (0, 0) to (9, 9). The 64-bit step
  // keeps the subtraction from overflowing.
  Render::DrawRect(context, Vec2(static_cast<float>(rect.left), static_cast<float>(rect.top)),
                   Vec2(static_cast<float>(static_cast<int64_t>(rect.right) - 1),
                        static_cast<float>(static_cast<int64_t>(rect.bottom) - 1)),
                   argb, layer, world);
}
