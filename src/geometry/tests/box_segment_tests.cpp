/*
 * Checks the planar and spatial primitives (segments, lines, boxes, clamping, line clipping and
 * planes) against results small enough to work out by hand. Most tests build a shape, call one
 * query and compare within float tolerance. The distance from a segment to a rectangle is also
 * compared with an independent double-precision calculation over thousands of random segments.
 * Distances are squared throughout, so an expected 25 means 5 units. Several cases fix what
 * degenerate input yields: zero-length segments, parallel lines, collinear points, inverted boxes
 * and a zero direction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/line_box_clip.h"
#include "geometry_test_helpers.h"
#include "math/box2.h"
#include "math/box3.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "math/min_max.h"
#include "math/plane3.h"
#include "math/segment2.h"
#include "testsupport/math_near.h"

namespace {

using GeometryTest::Near;

using TestSupport::kTol;

// Goes through Init, so ends that nearly coincide give the fallback segment of length 0, not the
// raw ends.
Segment2 Seg(float ax, float ay, float bx, float by) {
  Segment2 s;
  s.Init(Vec2(ax, ay), Vec2(bx, by));
  return s;
}

// Reference distance between a segment and a rectangle, computed another
// way: zero when an end lies inside or the segment crosses a side, otherwise
// the nearest of the ends to the rectangle and the corners to the segment.
double ReferenceDistanceSquared(const Box2& box, const Vec2& a, const Vec2& b) {
  // The border counts as inside, so a segment that ends exactly on a side has distance 0.
  auto inside = [&](const Vec2& p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
  };
  if (inside(a) || inside(b)) return 0.0;
  // Listed in order round the rectangle, so that corners i and i + 1 (wrapping at 4) always bound
  // one side.
  const Vec2 corners[4] = {box.min, Vec2(box.max.x, box.min.y), box.max, Vec2(box.min.x, box.max.y)};
  // The sign tells on which side of the line o-p the point q lies; 0 means on the line.
  auto cross = [](double ox, double oy, double px, double py, double qx, double qy) {
    return (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
  };
  for (int i = 0; i < 4; ++i) {
    const Vec2& c = corners[i];
    const Vec2& d = corners[(i + 1) % 4];
    const double d1 = cross(a.x, a.y, b.x, b.y, c.x, c.y);
    const double d2 = cross(a.x, a.y, b.x, b.y, d.x, d.y);
    const double d3 = cross(c.x, c.y, d.x, d.y, a.x, a.y);
    const double d4 = cross(c.x, c.y, d.x, d.y, b.x, b.y);
    // Each pair of ends must lie strictly on opposite sides of the other line. Mere touching is
    // not caught here, but it still comes out as about 0: an end on a side has already returned,
    // and a corner on the segment is measured below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0;
  }
  auto pointBox = [&](const Vec2& p) {
    // At most one of the two differences is positive, and between the bounds the 0 wins. With x
    // from 0 to 3, p.x = 5 gives max(-5, 0, 2) = 2.
    const double dx = std::max({static_cast<double>(box.min.x) - p.x, 0.0, static_cast<double>(p.x) - box.max.x});
    const double dy = std::max({static_cast<double>(box.min.y) - p.y, 0.0, static_cast<double>(p.y) - box.max.y});
    return dx * dx + dy * dy;
  };
  auto pointSegment = [&](const Vec2& p) {
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    const double len2 = ex * ex + ey * ey;
    // A segment of length 0 would divide by zero; t = 0 measures to its start instead.
    double t = len2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = p.x - (a.x + t * ex);
    const double dy = p.y - (a.y + t * ey);
    return dx * dx + dy * dy;
  };
  // Once the shapes are known not to cross, the shortest gap touches an end of the segment or a
  // corner of the rectangle, so these six candidates are enough.
  double best = std::min(pointBox(a), pointBox(b));
  for (const Vec2& c : corners) best = std::min(best, pointSegment(c));
  return best;
}

TEST(Segment2, InitKeepsUnitDirectionAndFallsBackForShortSegments) {
  const Segment2 s = Seg(1, 1, 4, 5);
  EXPECT_FLOAT_EQ(s.length, 5.0f);
  EXPECT_FLOAT_EQ(s.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(s.direction.y, 0.8f);

  const Segment2 point = Seg(2, 3, 2, 3);
  EXPECT_EQ(point.length, 0.0f);
  // Even a point gets a unit direction, (1, 0), so code that projects onto it needs no special
  // case.
  EXPECT_EQ(point.direction.x, 1.0f);
  EXPECT_EQ(point.direction.y, 0.0f);
  EXPECT_FLOAT_EQ(point.PointDistanceSquared(Vec2(5, 7)), 25.0f);

  // A 3D segment whose ends differ only in height is a point on the map.
  Segment2 vertical;
  vertical.InitFromSegment3(Vec3(1, 2, 0), Vec3(1, 2, 30));
  EXPECT_EQ(vertical.length, 0.0f);
  EXPECT_EQ(vertical.direction.x, 1.0f);
  EXPECT_EQ(vertical.direction.y, 0.0f);
  // InitFromSegment3 keeps a tiny planar length, Init drops it.
  Segment2 tiny;
  tiny.InitFromSegment3(Vec3(0, 0, 0), Vec3(0.000005f, 0, 0));
  EXPECT_FLOAT_EQ(tiny.length, 0.000005f);
  EXPECT_EQ(tiny.direction.x, 1.0f);
}

TEST(Segment2, PointDistanceClampsToTheEnds) {
  const Segment2 s = Seg(0, 0, 4, 0);
  EXPECT_FLOAT_EQ(s.PointDistanceSquared(Vec2(2, 3)), 9.0f);
  // Both points are 3 past an end and 4 to the side: 9 + 16 = 25. Projecting onto the endless line
  // would give 16.
  EXPECT_FLOAT_EQ(s.PointDistanceSquared(Vec2(-3, 4)), 25.0f);
  EXPECT_FLOAT_EQ(s.PointDistanceSquared(Vec2(7, -4)), 25.0f);
}

TEST(Segment2, DistanceBetweenSegments) {
  struct Case {
    const char* what;
    Segment2 a;
    Segment2 b;
    float want;
  };
  // The offset pairs are nearest end to end: (2, 0) to (5, 1) gives 9 + 1 = 10, whichever way the
  // second segment runs.
  const Case cases[] = {
      {"crossing", Seg(0, 0, 2, 2), Seg(0, 2, 2, 0), 0.0f},
      {"parallel side by side at 1", Seg(0, 0, 2, 0), Seg(0, 1, 2, 1), 1.0f},
      {"parallel, offset along", Seg(0, 0, 2, 0), Seg(5, 1, 7, 1), 10.0f},
      {"antiparallel, offset along", Seg(0, 0, 2, 0), Seg(7, 1, 5, 1), 10.0f},
      {"T short of touching", Seg(0, 0, 4, 0), Seg(2, 3, 2, 1), 1.0f},
      {"end to end", Seg(0, 0, 1, 0), Seg(4, 4, 8, 8), 25.0f},
      {"point against segment", Seg(1, 1, 1, 1), Seg(0, 0, 4, 0), 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Segment2::DistanceSquared(c.a, c.b), c.want, 1e-4f) << c.what;
    EXPECT_NEAR(Segment2::DistanceSquared(c.b, c.a), c.want, 1e-4f) << c.what << " (swapped)";
  }
}

TEST(Line2, IntersectGivesParametersInDirectionUnitsAndRefusesParallels) {
  float s = 9.0f;
  float t = 9.0f;
  // The lines meet at (3, 0), which is (0, 0) + 1.5 * (2, 0) and (3, 1) - 1 * (0, 1). The
  // parameters count multiples of the direction passed in, not lengths.
  EXPECT_TRUE(Line2::Intersect(Vec2(0, 0), Vec2(2, 0), Vec2(3, 1), Vec2(0, 1), s, t));
  EXPECT_FLOAT_EQ(s, 1.5f);
  EXPECT_FLOAT_EQ(t, -1.0f);

  EXPECT_FALSE(Line2::Intersect(Vec2(0, 0), Vec2(1, 1), Vec2(0, 5), Vec2(2, 2), s, t));
  // The 1.5 and -1 of the first call must be overwritten: a refusal sets both parameters to 0.
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(t, 0.0f);
}

TEST(Box2SegmentDistance, CasesAroundTheRectangle) {
  struct Case {
    const char* what;
    Box2 box;
    Segment2 seg;
    float want;
  };
  const Box2 unit(Vec2(0, 0), Vec2(1, 1));
  const Box2 wide(Vec2(0, 0), Vec2(10, 1));
  // "Passing a corner outside" runs along y = x + 2.5, whose distance to the corner (0, 1) is 1.5
  // / sqrt(2), squared 1.125. There the nearest point is inside the segment, not at an end.
  const Case cases[] = {
      {"inside", unit, Seg(0.2f, 0.2f, 0.8f, 0.7f), 0.0f},
      {"fully left", unit, Seg(-3, 0.5f, -2, 0.5f), 4.0f},
      {"beyond the corner", wide, Seg(12, 3, 12, 5), 8.0f},
      {"above the top side", wide, Seg(5, 3, 6, 3), 4.0f},
      {"through the rectangle", unit, Seg(-1, 0.5f, 2, 0.5f), 0.0f},
      {"entering from the left", unit, Seg(-1, 0.5f, 0.5f, 0.5f), 0.0f},
      {"entering past a corner through the top", unit, Seg(-1, 3, 0.5f, 0.5f), 0.0f},
      {"passing a corner outside", unit, Seg(-1, 1.5f, 0.5f, 3), 1.125f},
      {"a point outside", unit, Seg(3, 3, 3, 3), 8.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Box2::SegmentDistanceSquared(c.box, c.seg), c.want, 1e-4f) << c.what;
  }
}

TEST(Box2SegmentDistance, AgreesWithAReferenceOnRandomSegments) {
  std::mt19937 rng(1234);
  // Reaches past the box on every side, so the ends fall inside it as well as in the regions
  // around it.
  std::uniform_real_distribution<float> coord(-4.0f, 6.0f);
  const Box2 box(Vec2(0, 0), Vec2(3, 1.5f));
  for (int i = 0; i < 20000; ++i) {
    const Vec2 a(coord(rng), coord(rng));
    const Vec2 b(coord(rng), coord(rng));
    const Segment2 seg = Seg(a.x, a.y, b.x, b.y);
    // Init may have reduced a very short segment to a point, while the reference works on the raw
    // ends.
    if (seg.length == 0.0f) continue;
    const double want = ReferenceDistanceSquared(box, a, b);
    const float got = Box2::SegmentDistanceSquared(box, seg);
    // The relative part lets the tolerance grow with the squared distance, as float rounding does:
    // at 25 it allows 0.0035.
    ASSERT_NEAR(got, want, 1e-3 + 1e-4 * want)
        << "segment (" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ")";
  }
}

TEST(Box3, ExtendMergeOverlapAndDistance) {
  // On this inverted box 3 is both below min and above max, yet only min moves. Extend changes one
  // bound per axis, so it must start from a valid box; an inverted one does not shrink to the
  // first point added.
  Box3 never(Vec3(5, 5, 5), Vec3(1, 1, 1));
  never.Extend(Vec3(3, 3, 3));
  EXPECT_TRUE(Near(never.min, Vec3(3, 3, 3)));
  EXPECT_TRUE(Near(never.max, Vec3(1, 1, 1)));

  Box3 box(Vec3(0, 0, 0), Vec3(1, 1, 1));
  box.Extend(Vec3(2, -1, 0.5f));
  EXPECT_TRUE(Near(box.min, Vec3(0, -1, 0)));
  EXPECT_TRUE(Near(box.max, Vec3(2, 1, 1)));
  box.Merge(Box3(Vec3(-3, 0, 0), Vec3(0, 0, 5)));
  EXPECT_TRUE(Near(box.min, Vec3(-3, -1, 0)));
  EXPECT_TRUE(Near(box.max, Vec3(2, 1, 5)));

  const Box3 unit(Vec3(0, 0, 0), Vec3(1, 1, 1));
  EXPECT_TRUE(Box3::Overlaps(unit, Box3(Vec3(1, 1, 1), Vec3(2, 2, 2))));  // touching corners
  EXPECT_FALSE(Box3::Overlaps(unit, Box3(Vec3(1.01f, 0, 0), Vec3(2, 1, 1))));
  EXPECT_FALSE(Box3::Overlaps(unit, Box3(Vec3(0, 0, -2), Vec3(1, 1, -0.5f))));

  EXPECT_EQ(Box3::DistanceSquared(unit, Vec3(0.5f, 0.5f, 0.5f)), 0.0f);
  // x is 2 past max, y lies within, z is 2 below min: 4 + 0 + 4 = 8.
  EXPECT_FLOAT_EQ(Box3::DistanceSquared(unit, Vec3(3, 0.5f, -2)), 8.0f);
}

TEST(Box3, TransformedCornersFollowTheEdgeWalk) {
  const Box3 box(Vec3(0, 0, 0), Vec3(1, 2, 3));
  const Mat34 shift{Mat3::Identity, Vec3(10, 20, 30)};
  Vec3 corners[8];
  Box3::TransformedCorners(box, corners, shift);
  // Each corner differs from the one before along a single axis. The walk climbs from corner 3 to
  // 4, so the corner above 0 is 5, not 4. Sides of 1, 2 and 3 make swapped axes show.
  const Vec3 want[8] = {{10, 20, 30}, {11, 20, 30}, {11, 22, 30}, {10, 22, 30},
                        {10, 22, 33}, {10, 20, 33}, {11, 20, 33}, {11, 22, 33}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(corners[i], want[i])) << "corner " << i;
}

TEST(ClampFloat, ClampsAndMapsNotANumberToTheLowBound) {
  float v = -1.0f;
  ClampFloat(v, 0.0f, 2.0f);
  EXPECT_EQ(v, 0.0f);
  v = 3.0f;
  ClampFloat(v, 0.0f, 2.0f);
  EXPECT_EQ(v, 2.0f);
  // NaN fails every ordered comparison, so plain "below low" and "above high" tests would let it
  // through unchanged.
  v = std::nanf("");
  ClampFloat(v, 0.0f, 2.0f);
  EXPECT_EQ(v, 0.0f);
}

TEST(LineBoxClip, ParameterRangeThroughTheBox) {
  const Box3 unit(Vec3(0, 0, 0), Vec3(1, 1, 1));
  LineBoxClip clip;
  clip.Init(Vec3(-5, 0.5f, 0.5f), Vec3(1, 0, 0), unit);
  EXPECT_TRUE(clip.Run());
  // From x = -5 with a step of 1, the line enters at x = 0 and leaves at x = 1.
  EXPECT_FLOAT_EQ(clip.tmin, 5.0f);
  EXPECT_FLOAT_EQ(clip.tmax, 6.0f);

  // The line is infinite: a start beyond the box gives negative parameters.
  clip.Init(Vec3(3, 0.5f, 0.5f), Vec3(2, 0, 0), unit);
  EXPECT_TRUE(clip.Run());
  // (0 - 3) / 2 and (1 - 3) / 2: parameters are in units of the direction given, which need not
  // have length 1.
  EXPECT_FLOAT_EQ(clip.tmin, -1.5f);
  EXPECT_FLOAT_EQ(clip.tmax, -1.0f);

  // A diagonal through opposite corners.
  clip.Init(Vec3(-1, -1, -1), Vec3(1, 1, 1), unit);
  EXPECT_TRUE(clip.Run());
  EXPECT_FLOAT_EQ(clip.tmin, 1.0f);
  EXPECT_FLOAT_EQ(clip.tmax, 2.0f);

  clip.Init(Vec3(-5, 2, 0.5f), Vec3(1, 0, 0), unit);
  EXPECT_FALSE(clip.Run());
  // A miss leaves an empty range, with tmin far above tmax.
  EXPECT_EQ(clip.tmin, 1e38f);
  EXPECT_EQ(clip.tmax, -1e38f);

  // No direction at all: nothing to clip.
  clip.Init(Vec3(0.5f, 0.5f, 0.5f), Vec3(0, 0, 0), unit);
  EXPECT_FALSE(clip.Run());
}

TEST(Plane3, FromPointsAndBoxBehind) {
  Plane3 plane;
  plane.FromPoints(Vec3(0, 0, 2), Vec3(1, 0, 2), Vec3(0, 1, 2));
  EXPECT_TRUE(Near(plane.normal, Vec3(0, 0, 1)));
  // Points on the plane satisfy normal · p + d = 0, so the plane z = 2 has d = -2. The normal
  // faces the side from which the three points run counter-clockwise.
  EXPECT_FLOAT_EQ(plane.d, -2.0f);

  // Collinear points span no plane; the result falls back to a +z normal at their height, 7.
  plane.FromPoints(Vec3(1, 1, 7), Vec3(2, 2, 7), Vec3(3, 3, 7));  // collinear
  EXPECT_TRUE(Near(plane.normal, Vec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(plane.d, -7.0f);

  plane.FromPoints(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
  EXPECT_TRUE(plane.BoxBehind(Box3(Vec3(0, 0, -3), Vec3(1, 1, -1))));
  EXPECT_FALSE(plane.BoxBehind(Box3(Vec3(0, 0, -3), Vec3(1, 1, 0))));  // touching is not behind
  EXPECT_FALSE(plane.BoxBehind(Box3(Vec3(0, 0, 1), Vec3(1, 1, 2))));
}

}  // namespace
