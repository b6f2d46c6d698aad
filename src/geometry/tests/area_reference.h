// An independent reference for the area tests: every area, and every volume
// as its outline on the map plane, is a convex core (one to n points, taken
// as their convex hull) grown by a radius, and distances between cores are
// measured in double from the shapes' fields, with no feature walk and no
// shared code with the shapes under test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"

namespace GeometryTest::Reference {

struct P2 {
  double x = 0.0;
  double y = 0.0;
};

inline P2 Minus(const P2& a, const P2& b) { return {a.x - b.x, a.y - b.y}; }
inline double Cross(const P2& a, const P2& b) { return a.x * b.y - a.y * b.x; }
inline double Dot(const P2& a, const P2& b) { return a.x * b.x + a.y * b.y; }
// (b - a) x (c - a): positive when a, b, c turn left.
inline double Turn(const P2& a, const P2& b, const P2& c) { return Cross(Minus(b, a), Minus(c, a)); }

// A convex set: the hull of the points, grown by the radius.
struct Shape {
  std::vector<P2> points;
  double radius = 0.0;
};

// Distance from p to the segment a..b (a point when a = b).
inline double PointSegment(const P2& p, const P2& a, const P2& b) {
  const P2 ab = Minus(b, a);
  const P2 ap = Minus(p, a);
  const double q = Dot(ab, ab);
  double t = q > 0.0 ? Dot(ap, ab) / q : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = ap.x - t * ab.x;
  const double dy = ap.y - t * ab.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Distance between two segments: 0 when they cross properly, else the least
// of the four end-point distances (in the plane one of them is the answer).
inline double SegmentSegment(const P2& a0, const P2& a1, const P2& b0, const P2& b1) {
  const double o1 = Turn(a0, a1, b0);
  const double o2 = Turn(a0, a1, b1);
  const double o3 = Turn(b0, b1, a0);
  const double o4 = Turn(b0, b1, a1);
  if (((o1 < 0 && o2 > 0) || (o1 > 0 && o2 < 0)) && ((o3 < 0 && o4 > 0) || (o3 > 0 && o4 < 0))) return 0.0;
  return std::min(std::min(PointSegment(a0, b0, b1), PointSegment(a1, b0, b1)),
                  std::min(PointSegment(b0, a0, a1), PointSegment(b1, a0, a1)));
}

// The convex hull, counter-clockwise, without repeated or collinear points
// (one point for a point set, two for collinear points).
inline std::vector<P2> Hull(std::vector<P2> points) {
  std::sort(points.begin(), points.end(),
            [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(
      std::unique(points.begin(), points.end(), [](const P2& a, const P2& b) { return a.x == b.x && a.y == b.y; }),
      points.end());
  if (points.size() < 3) return points;
  std::vector<P2> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

// Whether p lies inside or on the hull (three points or more).
inline bool InHull(const std::vector<P2>& hull, const P2& p) {
  if (hull.size() < 3) return false;
  for (size_t i = 0; i < hull.size(); ++i) {
    if (Turn(hull[i], hull[(i + 1) % hull.size()], p) < 0.0) return false;
  }
  return true;
}

// The distance between the two hulls: 0 when they meet.
inline double CoreDistance(const std::vector<P2>& a, const std::vector<P2>& b) {
  const std::vector<P2> ha = Hull(a);
  const std::vector<P2> hb = Hull(b);
  if (ha.empty() || hb.empty()) return std::numeric_limits<double>::infinity();
  if (InHull(hb, ha[0]) || InHull(ha, hb[0])) return 0.0;
  double best = std::numeric_limits<double>::infinity();
  const size_t na = ha.size() == 1 ? 1 : ha.size();
  const size_t nb = hb.size() == 1 ? 1 : hb.size();
  for (size_t i = 0; i < na; ++i) {
    for (size_t j = 0; j < nb; ++j) {
      best = std::min(best, SegmentSegment(ha[i], ha[(i + 1) % ha.size()], hb[j], hb[(j + 1) % hb.size()]));
    }
  }
  return best;
}

// The gap between the two grown sets: negative when they overlap by their
// radii; the overlap of the cores themselves is not measured (0 - radii).
inline double Gap(const Shape& a, const Shape& b) { return CoreDistance(a.points, b.points) - a.radius - b.radius; }

inline P2 Of(const Vec2& v) { return {v.x, v.y}; }

// The shapes of the areas and of the volumes' outlines, from their fields.
// A compound has no single shape: see Gaps.
inline Shape ShapeOf(const eBoundingObject& object) {
  Shape s;
  switch (object.GetType()) {
    case eBoundingObject::kBox2: {
      const auto& b = static_cast<const eBoundingBox2&>(object);
      s.points = {{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}};
      break;
    }
    case eBoundingObject::kCircle2: {
      const auto& c = static_cast<const eBoundingCircle2&>(object);
      s.points = {Of(c.centre)};
      s.radius = c.radius;
      break;
    }
    case eBoundingObject::kCapsule2: {
      const auto& c = static_cast<const eBoundingCapsule2&>(object);
      const Segment2& k = c.core;
      // The points start + direction * t for t in [0, length].
      s.points = {Of(k.start),
                  {k.start.x + static_cast<double>(k.direction.x) * k.length,
                   k.start.y + static_cast<double>(k.direction.y) * k.length}};
      s.radius = c.radius;
      break;
    }
    case eBoundingObject::kObb2: {
      const auto& o = static_cast<const eBoundingObb2&>(object);
      const double ax = o.axis.x, ay = o.axis.y;
      const double h = o.halfAlong, k = o.halfAcross;
      for (const double su : {1.0, -1.0}) {
        for (const double sv : {1.0, -1.0}) {
          // across = (axis.y, -axis.x)
          s.points.push_back({o.centre.x + su * h * ax + sv * k * ay, o.centre.y + su * h * ay - sv * k * ax});
        }
      }
      break;
    }
    case eBoundingObject::kPolygon2: {
      const auto& p = static_cast<const eBoundingPolygon2&>(object);
      for (const auto& e : p.outline.Edges()) s.points.push_back(Of(e.start));
      s.radius = p.radius;
      break;
    }
    case eBoundingObject::kSphere3: {
      const auto& v = static_cast<const eBoundingSphere3&>(object);
      s.points = {{v.centre.x, v.centre.y}};
      s.radius = v.radius;
      break;
    }
    case eBoundingObject::kCapsule3: {
      const auto& v = static_cast<const eBoundingCapsule3&>(object);
      s.points = {{v.core.start.x, v.core.start.y}, {v.core.end.x, v.core.end.y}};
      s.radius = v.radius;
      break;
    }
    case eBoundingObject::kLozenge3: {
      const auto& v = static_cast<const eBoundingLozenge3&>(object);
      const Rect3& r = v.core;
      for (const auto& st : {std::pair<double, double>{0, 0}, {r.length, 0}, {r.length, r.width}, {0, r.width}}) {
        s.points.push_back({r.frame.T.x + st.first * r.frame.R0.x + st.second * r.frame.R1.x,
                            r.frame.T.y + st.first * r.frame.R0.y + st.second * r.frame.R1.y});
      }
      s.radius = v.radius;
      break;
    }
    default:
      ADD_FAILURE() << "no reference shape for type " << object.GetType();
  }
  return s;
}

// The gap between two objects (areas or swept-sphere volumes seen on the map
// plane); a compound area is the nearest of its members.
inline double GapBetween(const eBoundingObject& a, const eBoundingObject& b) {
  if (a.GetType() == eBoundingObject::kCompoundArea) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& m : static_cast<const eCompoundArea&>(a).Members()) best = std::min(best, GapBetween(*m, b));
    return best;
  }
  if (b.GetType() == eBoundingObject::kCompoundArea) return GapBetween(b, a);
  return Gap(ShapeOf(a), ShapeOf(b));
}

}  // namespace GeometryTest::Reference
