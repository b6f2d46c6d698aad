#include "geometry/planar_tests.h"

#include "math/segment2.h"

namespace {

constexpr float kEdgeTolerance = 0.0001f;

// cross(b - a, p - a): positive when p lies left of the edge a -> b, that is
// outside a clockwise triangle.
inline float Side(const Vec3& a, const Vec3& b, const Vec2& p) {
  const float ex = b.x - a.x;
  const float ey = b.y - a.y;
  return ex * (p.y - a.y) - ey * (p.x - a.x);
}

// Squared distance from q to the edge a -> b.
float EdgeDistanceSquared(const Vec3& a, const Vec3& b, const Vec2& q) {
  const float ex = b.x - a.x;
  const float ey = b.y - a.y;
  const float v = ex * (q.x - a.x) + ey * (q.y - a.y);
  if (v > ex * ex + ey * ey) return Vec3::DistanceSquaredXY(b, q);
  if (v < 0.0f) return Vec3::DistanceSquaredXY(a, q);
  Segment2 edge;
  edge.Init(Vec2(a.x, a.y), Vec2(b.x, b.y));
  return edge.PointDistanceSquared(q);
}

}  // namespace

namespace Triangle {

bool ContainsPointXY(const Vec3& a, const Vec3& b, const Vec3& c, const Vec2& p) {
  return !(Side(a, b, p) > kEdgeTolerance || Side(b, c, p) > kEdgeTolerance || Side(c, a, p) > kEdgeTolerance);
}

bool IntersectsCircleXY(const Vec3& a, const Vec3& b, const Vec3& c, const Vec2& centre, float radius) {
  if (ContainsPointXY(a, b, c, centre)) return true;
  // From outside, the distance to the triangle is the distance to the nearest
  // of its edges. That edge is not always the first one the centre lies
  // beyond (near an obtuse corner it is the next one), so all three count.
  float best = EdgeDistanceSquared(a, b, centre);
  const float d2 = EdgeDistanceSquared(b, c, centre);
  if (d2 < best) best = d2;
  const float d3 = EdgeDistanceSquared(c, a, centre);
  if (d3 < best) best = d3;
  return best < radius * radius;
}

}  // namespace Triangle
