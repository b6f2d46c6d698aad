#include "geometry/distance_result.h"

#include <cmath>

namespace {

// Tolerance of the parallel test between segments and of the side region
// tests of the rectangle queries.
constexpr float kEpsilon = 0.00001f;

inline float Clamp(float x, float lo, float hi) {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

inline Vec3 AddScaled(const Vec3& a, const Vec3& b, float s) {
  return Vec3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

// Steps 1-3 of the clamped closest pair; parallel lines start from s = 0.
inline void ClosestParams(float& outS, float& outT, float lengthA, float lengthB, float c, float d, float e,
                          bool parallel) {
  float s = parallel ? 0.0f : Clamp((d - c * e) / (1.0f - c * c), 0.0f, lengthA);
  float t = c * s - e;
  if (t < 0.0f) {
    t = 0.0f;
    s = Clamp(d, 0.0f, lengthA);
  } else if (t > lengthB) {
    t = lengthB;
    s = Clamp(lengthB * c + d, 0.0f, lengthA);
  }
  outS = s;
  outT = t;
}

// One side of a rectangle, in the rectangle's local coordinates (z = 0 is
// its plane): a segment from origin along the unit direction for length, and
// the outward normal n in the plane.
struct RegionSide {
  Vec3 origin;
  Vec3 direction;
  float length;
  Vec3 normal;
};

inline bool Beyond(const RegionSide& side, const Vec3& p) {
  return DotProduct(side.normal, Difference(p, side.origin)) > 0.0f;
}

// Whether the closest approach of the segment p0 + k u (k in [0, len]) to
// the side lies on the part of the segment beyond the side's line: only then
// is the side, not the face, the nearest feature.
bool RegionTest(const RegionSide& side, const Vec3& p0, const Vec3& u, float len) {
  const float nd = DotProduct(side.normal, u);
  if (std::fabs(nd) < kEpsilon) return false;
  const Vec3 w = Difference(p0, side.origin);
  const float au = DotProduct(side.direction, u);
  const float m = Clamp(-DotProduct(side.normal, w) / nd, 0.0f, len);
  const float tau = Clamp(m * au + DotProduct(side.direction, w), 0.0f, side.length);
  const float v = tau * au - DotProduct(u, w);
  return nd > 0.0f ? v + kEpsilon > m : v < m + kEpsilon;
}

// A side of a rectangle as the rectangle-rectangle query walks them: the
// rectangle coordinate it fixes (0 for s, 1 for t) and its value.
struct RectSide {
  RegionSide side;
  int fixedAxis;
  float fixedValue;
};

// The four sides of a rectangle of the given extents in the pair order:
// axis1 far (s = length), axis1 near (s = 0), axis0 far (t = width),
// axis0 near (t = 0). Each runs along the other axis from coordinate 0.
void RectSides(RectSide (&out)[4], float length, float width) {
  out[0] = {{Vec3(length, 0, 0), Vec3::UnitY, width, Vec3::UnitX}, 0, length};
  out[1] = {{Vec3(0, 0, 0), Vec3::UnitY, width, Vec3::NegUnitX}, 0, 0.0f};
  out[2] = {{Vec3(0, width, 0), Vec3::UnitX, length, Vec3::UnitY}, 1, width};
  out[3] = {{Vec3(0, 0, 0), Vec3::UnitX, length, Vec3::NegUnitY}, 1, 0.0f};
}

// Rectangle coordinates of the point at parameter k along a side.
inline void SideCoordinates(const RectSide& side, float k, float& s, float& t) {
  if (side.fixedAxis == 0) {
    s = side.fixedValue;
    t = k;
  } else {
    s = k;
    t = side.fixedValue;
  }
}

// An affine map between two rectangle frames: local point q of one frame
// maps to offset + q.x * ex + q.y * ey + q.z * ez in the other.
struct FrameMap {
  Vec3 offset;
  Vec3 ex;
  Vec3 ey;
  Vec3 ez;

  Vec3 Point(float s, float t) const {
    return Vec3(offset.x + s * ex.x + t * ey.x, offset.y + s * ex.y + t * ey.y, offset.z + s * ex.z + t * ey.z);
  }
  Vec3 Direction(const Vec3& d) const {
    return Vec3(d.x * ex.x + d.y * ey.x + d.z * ez.x, d.x * ex.y + d.y * ey.y + d.z * ez.y,
                d.x * ex.z + d.y * ey.z + d.z * ez.z);
  }
};

// A rectangle side of the other rectangle, carried into this rectangle's
// local frame as a segment.
struct MappedSide {
  Vec3 p0;
  Vec3 p1;
  Vec3 u;
  float length;
};

MappedSide MapSide(const RectSide& side, const FrameMap& map) {
  float s0, t0, s1, t1;
  SideCoordinates(side, 0.0f, s0, t0);
  SideCoordinates(side, side.side.length, s1, t1);
  return {map.Point(s0, t0), map.Point(s1, t1), map.Direction(side.side.direction), side.side.length};
}

// The side of this rectangle is a candidate against the other's side when
// the other side reaches beyond it.
inline bool Reaches(const RectSide& own, const MappedSide& other) {
  return Beyond(own.side, other.p0) || Beyond(own.side, other.p1);
}

inline bool SideAccepts(const RectSide& own, const MappedSide& other) {
  if (Beyond(own.side, other.p0) && Beyond(own.side, other.p1)) return true;
  return RegionTest(own.side, other.p0, other.u, other.length);
}

}  // namespace

DistanceResult& DistanceResult::Shared() {
  static DistanceResult shared;
  return shared;
}

void SegmentClosestParams(float& outS, float& outT, float lengthA, float lengthB, float c, float d, float e) {
  ClosestParams(outS, outT, lengthA, lengthB, c, d, e, 1.0f - c * c == 0.0f);
}

float DistanceResult::PointPoint(const Vec3& a, const Vec3& b) {
  pointA = a;
  pointB = b;
  separation = Difference(b, a);
  distSq = separation.LengthSquared();
  return distSq;
}

float DistanceResult::PointSegment(const Segment3& a, const Vec3& p) {
  const float s = DotProduct(a.direction, Difference(p, a.start));
  if (s < 0.0f) {
    sA = 0.0f;
    pointA = a.start;
  } else if (s > a.length) {
    sA = a.length;
    pointA = a.end;
  } else {
    sA = s;
    pointA = AddScaled(a.start, a.direction, s);
  }
  pointB = p;
  separation = Difference(pointB, pointA);
  distSq = separation.LengthSquared();
  return distSq;
}

float DistanceResult::SegmentSegment(const Segment3& a, const Segment3& b) {
  const Vec3 w = Difference(b.start, a.start);
  const float c = DotProduct(a.direction, b.direction);
  const float d = DotProduct(a.direction, w);
  const float e = DotProduct(b.direction, w);
  float s, t;
  ClosestParams(s, t, a.length, b.length, c, d, e, std::fabs(1.0f - c * c) < kEpsilon);
  sA = s;
  pointA = AddScaled(a.start, a.direction, s);
  sB = t;
  pointB = AddScaled(b.start, b.direction, t);
  separation = Difference(pointB, pointA);
  distSq = separation.LengthSquared();
  return distSq;
}

float DistanceResult::RectPoint(const Rect3& a, const Vec3& p) {
  Vec3 local;
  a.ToLocal(local, Difference(p, a.Origin()));
  sA = Clamp(local.x, 0.0f, a.length);
  tA = Clamp(local.y, 0.0f, a.width);
  pointA = a.PointAt(sA, tA);
  pointB = p;
  separation = Difference(pointB, pointA);
  distSq = separation.LengthSquared();
  return distSq;
}

float DistanceResult::SegmentRect(const Rect3& a, const Segment3& b) {
  Vec3 p0, p1;
  a.ToLocal(p0, Difference(b.start, a.Origin()));
  a.ToLocal(p1, Difference(b.end, a.Origin()));
  Vec3 u;
  const float len = u.SetLength(Difference(p1, p0), 1.0f);  // a point-like segment gets L = 0, u = UnitZ

  const float l = a.length;
  const float wd = a.width;
  const RegionSide sides[4] = {
      {Vec3(0, wd, 0), Vec3::NegUnitY, wd, Vec3::NegUnitX},
      {Vec3(l, 0, 0), Vec3::UnitY, wd, Vec3::UnitX},
      {Vec3(l, wd, 0), Vec3::NegUnitX, l, Vec3::UnitY},
      {Vec3(0, 0, 0), Vec3::UnitX, l, Vec3::NegUnitY},
  };
  for (const RegionSide& side : sides) {
    const bool beyond0 = Beyond(side, p0);
    const bool beyond1 = Beyond(side, p1);
    if (!beyond0 && !beyond1) continue;
    if (!(beyond0 && beyond1) && !RegionTest(side, p0, u, len)) continue;

    const Vec3 w = Difference(p0, side.origin);
    float param, k;
    SegmentClosestParams(param, k, side.length, len, DotProduct(side.direction, u), DotProduct(side.direction, w),
                         DotProduct(u, w));
    const Vec3 onSide = AddScaled(side.origin, side.direction, param);
    sA = onSide.x;
    tA = onSide.y;
    pointA = a.PointAt(sA, tA);
    sB = k;
    pointB = AddScaled(b.start, b.direction, k);
    separation = Difference(pointB, pointA);
    distSq = separation.LengthSquared();
    return distSq;
  }

  // No side is nearer: the closest points lie over the face.
  separation = a.Normal();
  if (!(p0.z + p1.z > 0.0f)) separation.Scale(-1.0f);
  float k;
  if (p0.z * p1.z < 0.0f && u.z != 0.0f) {
    // The ends lie on both sides of the plane: the segment crosses the face.
    k = Clamp(-p0.z / u.z, 0.0f, len);
    sA = p0.x + k * u.x;
    tA = p0.y + k * u.y;
    distSq = 0.0f;
  } else {
    // The end nearer to the plane; on equal heights the segment's end.
    const bool startNearer = std::fabs(p0.z) < std::fabs(p1.z);
    const Vec3& nearer = startNearer ? p0 : p1;
    k = startNearer ? 0.0f : len;
    sA = nearer.x;
    tA = nearer.y;
    distSq = nearer.z * nearer.z;
  }
  pointA = a.PointAt(sA, tA);
  sB = k;
  pointB = AddScaled(b.start, b.direction, k);
  return distSq;
}

float DistanceResult::RectRect(const Rect3& a, const Rect3& b) {
  // r[i][j] = (axis i of A) . (axis j of B), axis 2 being the normal.
  const Vec3* axesA[3] = {&a.frame.R0, &a.frame.R1, &a.frame.R2};
  const Vec3* axesB[3] = {&b.frame.R0, &b.frame.R1, &b.frame.R2};
  float r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = DotProduct(*axesA[i], *axesB[j]);
  }
  Vec3 offset;  // B's origin in A's local frame
  a.ToLocal(offset, Difference(b.Origin(), a.Origin()));
  // A's origin in B's local frame: -R^T applied to the offset.
  const Vec3 reverse(-(r[0][0] * offset.x + r[1][0] * offset.y + r[2][0] * offset.z),
                     -(r[0][1] * offset.x + r[1][1] * offset.y + r[2][1] * offset.z),
                     -(r[0][2] * offset.x + r[1][2] * offset.y + r[2][2] * offset.z));
  const FrameMap bInA{offset, Vec3(r[0][0], r[1][0], r[2][0]), Vec3(r[0][1], r[1][1], r[2][1]),
                      Vec3(r[0][2], r[1][2], r[2][2])};
  const FrameMap aInB{reverse, Vec3(r[0][0], r[0][1], r[0][2]), Vec3(r[1][0], r[1][1], r[1][2]),
                      Vec3(r[2][0], r[2][1], r[2][2])};

  RectSide sidesA[4], sidesB[4];
  RectSides(sidesA, a.length, a.width);
  RectSides(sidesB, b.length, b.width);

  // Groups (A axis1, B axis1), (A axis1, B axis0), (A axis0, B axis1),
  // (A axis0, B axis0); in each, far/near of A, then far/near of B.
  for (int group = 0; group < 4; ++group) {
    const int baseA = (group & 2) ? 2 : 0;
    const int baseB = (group & 1) ? 2 : 0;
    for (int pair = 0; pair < 4; ++pair) {
      const RectSide& sideA = sidesA[baseA + (pair >> 1)];
      const RectSide& sideB = sidesB[baseB + (pair & 1)];
      const MappedSide bSideInA = MapSide(sideB, bInA);
      if (!Reaches(sideA, bSideInA)) continue;
      const MappedSide aSideInB = MapSide(sideA, aInB);
      if (!Reaches(sideB, aSideInB)) continue;
      if (!SideAccepts(sideA, bSideInA) || !SideAccepts(sideB, aSideInB)) continue;

      const Vec3 w = Difference(bSideInA.p0, sideA.side.origin);
      float kA, kB;
      SegmentClosestParams(kA, kB, sideA.side.length, sideB.side.length, DotProduct(sideA.side.direction, bSideInA.u),
                           DotProduct(sideA.side.direction, w), DotProduct(bSideInA.u, w));
      SideCoordinates(sideA, kA, sA, tA);
      SideCoordinates(sideB, kB, sB, tB);
      pointA = a.PointAt(sA, tA);
      pointB = b.PointAt(sB, tB);
      separation = Difference(pointB, pointA);
      distSq = separation.LengthSquared();
      return distSq;
    }
  }

  // Face case: the corner of each rectangle nearest to the other's plane.
  // A half-extent term points towards the plane when it has the opposite
  // sign of the centre's height; a zero term takes the far corner.
  const float termB0 = 0.5f * b.length * r[2][0];
  const float termB1 = 0.5f * b.width * r[2][1];
  const float heightB = offset.z + termB0 + termB1;  // B's centre over A's plane
  const float sep1 = std::fabs(heightB) - std::fabs(termB0) - std::fabs(termB1);
  const float termA0 = 0.5f * a.length * r[0][2];
  const float termA1 = 0.5f * a.width * r[1][2];
  const float heightA = reverse.z + termA0 + termA1;  // A's centre over B's plane
  const float sep2 = std::fabs(heightA) - std::fabs(termA0) - std::fabs(termA1);

  float sep;
  if (sep1 > sep2) {
    sep = sep1;
    sB = heightB * termB0 > 0.0f ? 0.0f : b.length;
    tB = heightB * termB1 > 0.0f ? 0.0f : b.width;
    const Vec3 foot = bInA.Point(sB, tB);
    sA = Clamp(foot.x, 0.0f, a.length);
    tA = Clamp(foot.y, 0.0f, a.width);
    separation = a.Normal();
    if (heightB < 0.0f) separation.Scale(-1.0f);
  } else {
    sep = sep2;
    sA = heightA * termA0 > 0.0f ? 0.0f : a.length;
    tA = heightA * termA1 > 0.0f ? 0.0f : a.width;
    const Vec3 foot = aInB.Point(sA, tA);
    sB = Clamp(foot.x, 0.0f, b.length);
    tB = Clamp(foot.y, 0.0f, b.width);
    // From A towards B: B lies on the far side of its own plane from A.
    separation = b.Normal();
    if (!(heightA < 0.0f)) separation.Scale(-1.0f);
  }
  pointA = a.PointAt(sA, tA);
  pointB = b.PointAt(sB, tB);
  const float clearance = sep > 0.0f ? sep : 0.0f;
  distSq = clearance * clearance;
  return distSq;
}
