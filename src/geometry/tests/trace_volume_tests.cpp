/*
 * Checks the sphere, box and cylinder volumes: traces, point queries, bounds, support points,
 * outlines, random inside points and debug drawing. The first tests compare with numbers worked
 * out by hand, in most cases with the volume unmoved at the origin. The drawing tests bind a hook
 * that collects the lines in the fixture, and unbind it afterwards. The last part computes spans
 * and depths in double precision from the measures alone and compares them with the volumes under
 * random placements. Two pieces of state are shared by the process, the current random generator
 * and the drawing variables, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/quant_control.h"
#include "geometry/physics_calls.h"
#include "geometry/sphere_mesh.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_sphere.h"
#include "geometry_test_helpers.h"
#include "math/mat34.h"
#include "testsupport/core/state_guards.h"

namespace {

using GeometryTest::kQuarterTurn;
using GeometryTest::Near;
using GeometryTest::Pair;
using GeometryTest::Translation;
using GeometryTest::TurnZ;
using TraceVolume::eBox;
using TraceVolume::eCylinder;
using TraceVolume::eHit;
using TraceVolume::ePlacementPair;
using TraceVolume::eSphere;
using TraceVolume::eSurfacePoint;

// With no shift and no turn, local and world coordinates agree, so the expected values can be read
// straight from the measures of the shape.
const ePlacementPair kIdentity = Pair(Translation(Vec3::Zero));

// A hit record whose every field shows whether a trace wrote it.
eHit Untouched() {
  eHit hit;
  hit.entryNormal = Vec3(9, 9, 9);
  hit.exitNormal = Vec3(9, 9, 9);
  hit.entryT = hit.exitT = hit.thickness = -99.0f;
  hit.entrySide = hit.exitSide = -7;
  return hit;
}

// The surface is at x = -1 and x = 1, so from x = -5 the line meets it at t = 4 and t = 6.
TEST(TraceVolumeSphere, SegmentEntersAndLeavesAUnitSphere) {
  const eSphere sphere(1.0f);
  eHit hit = Untouched();
  EXPECT_EQ(sphere.TraceSegment(kIdentity, Vec3(-5, 0, 0), Vec3(1, 0, 0), hit), TraceVolume::kEntered);
  EXPECT_FLOAT_EQ(hit.entryT, 4.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 6.0f);
  EXPECT_FLOAT_EQ(hit.thickness, 2.0f);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(1, 0, 0)));
  EXPECT_EQ(hit.entrySide, 0);
  EXPECT_EQ(hit.exitSide, 0);

  hit = Untouched();
  EXPECT_EQ(sphere.TraceSegment(kIdentity, Vec3::Zero, Vec3(1, 0, 0), hit), TraceVolume::kStartInside);
  EXPECT_EQ(hit.entryT, 0.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 1.0f);
  EXPECT_FLOAT_EQ(hit.thickness, 1.0f);
  // A start inside has no entry surface: entryT becomes 0 but the entry normal keeps the caller's
  // value, compared here with no tolerance.
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(9, 9, 9), 0.0f));
}

TEST(TraceVolumeSphere, MissesBehindBesideAndWithoutDirection) {
  const eSphere sphere(1.0f);
  eHit hit = Untouched();
  EXPECT_EQ(sphere.TraceSegment(kIdentity, Vec3(-5, 2, 0), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  EXPECT_EQ(sphere.TraceSegment(kIdentity, Vec3(5, 0, 0), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  // A zero direction has no parameter to report: no hit, nothing written.
  EXPECT_EQ(sphere.TraceSegment(kIdentity, Vec3::Zero, Vec3::Zero, hit), TraceVolume::kMissed);
  // The same record went through all three misses without a reset, so this also shows that the
  // first two left exitT alone.
  EXPECT_EQ(hit.exitT, -99.0f);
}

TEST(TraceVolumeSphere, PlacedSphereAnswersInWorldTerms) {
  const eSphere sphere(2.0f);
  const ePlacementPair placed = Pair(TurnZ(kQuarterTurn, Vec3(10, 0, 0)));
  eHit hit;
  // t is in units of the direction vector, here of length 2.
  EXPECT_EQ(sphere.TraceSegment(placed, Vec3(10, -10, 0), Vec3(0, 2, 0), hit), TraceVolume::kEntered);
  // The sphere begins at y = -2, which is 8 units from the start; at 2 units per t that is 4. The
  // far side at y = 2 is 12 units away and gives 6.
  EXPECT_FLOAT_EQ(hit.entryT, 4.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 6.0f);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(0, -1, 0)));

  eSurfacePoint surface;
  // The normal points from the queried point towards the surface, so outside it points at the
  // sphere and inside away from its centre. The depth is the radius minus the distance to the
  // centre: 2 - 5 = -3 here and 2 - 1 = 1 for the next point.
  EXPECT_EQ(sphere.PointQuery(placed, Vec3(10, 0, 5), surface), 0);
  EXPECT_TRUE(Near(surface.point, Vec3(10, 0, 2)));
  EXPECT_TRUE(Near(surface.normal, Vec3(0, 0, -1)));
  EXPECT_FLOAT_EQ(surface.depth, -3.0f);
  EXPECT_EQ(sphere.PointQuery(placed, Vec3(11, 0, 0), surface), 1);
  EXPECT_TRUE(Near(surface.point, Vec3(12, 0, 0)));
  EXPECT_TRUE(Near(surface.normal, Vec3(1, 0, 0)));
  EXPECT_FLOAT_EQ(surface.depth, 1.0f);
}

// The constructor takes full edge lengths, so the faces of this box are at -1 and 1. Front and
// rear lie on x, left and right on y, top and bottom on z, with the first of each pair on the
// positive side.
TEST(TraceVolumeBox, SegmentReportsTheSidesItCrosses) {
  const eBox box(Vec3(2, 2, 2));
  eHit hit;
  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(-5, 0, 0), Vec3(1, 0, 0), hit), TraceVolume::kEntered);
  EXPECT_EQ(hit.entrySide, TraceVolume::kRear);
  EXPECT_EQ(hit.exitSide, TraceVolume::kFront);
  EXPECT_FLOAT_EQ(hit.entryT, 4.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 6.0f);
  EXPECT_FLOAT_EQ(hit.thickness, 2.0f);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(1, 0, 0)));

  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(0.2f, 0.3f, 5), Vec3(0, 0, -1), hit), TraceVolume::kEntered);
  EXPECT_EQ(hit.entrySide, TraceVolume::kTop);
  EXPECT_EQ(hit.exitSide, TraceVolume::kBottom);
  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(0, 5, 0), Vec3(0, -1, 0), hit), TraceVolume::kEntered);
  EXPECT_EQ(hit.entrySide, TraceVolume::kLeft);
  EXPECT_EQ(hit.exitSide, TraceVolume::kRight);
}

TEST(TraceVolumeBox, StartInsideKeepsTheEntrySideAndEdgesAreNotFaces) {
  const eBox box(Vec3(2, 2, 2));
  eHit hit = Untouched();
  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(0.5f, 0, 0), Vec3(-1, 0, 0), hit), TraceVolume::kStartInside);
  EXPECT_EQ(hit.entryT, 0.0f);
  // From x = 0.5 the rear face at -1 is 1.5 units away.
  EXPECT_FLOAT_EQ(hit.exitT, 1.5f);
  EXPECT_FLOAT_EQ(hit.thickness, 1.5f);
  EXPECT_EQ(hit.exitSide, TraceVolume::kRear);
  EXPECT_EQ(hit.entrySide, -7);

  // Along an edge (y at the half extent) no face is hit strictly inside.
  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(-5, 1, 0), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  // Behind the start.
  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(5, 0, 0), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  // A zero direction finds no face.
  EXPECT_EQ(box.TraceSegment(kIdentity, Vec3(0, 0, 0), Vec3::Zero, hit), TraceVolume::kMissed);
}

// The cylinder takes a radius and a full height, so the caps are at z = -1 and z = 1. No sides are
// checked for it, only parameters and normals.
TEST(TraceVolumeCylinder, SegmentsThroughMantleAndCaps) {
  const eCylinder cylinder(1.0f, 2.0f);
  eHit hit;
  // Across the mantle.
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(-5, 0, 0.5f), Vec3(1, 0, 0), hit), TraceVolume::kEntered);
  EXPECT_FLOAT_EQ(hit.entryT, 4.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 6.0f);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(1, 0, 0)));
  // Down the axis: in through the top, out through the bottom.
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(0.3f, 0, 5), Vec3(0, 0, -2), hit), TraceVolume::kEntered);
  // The top is (5 - 1) / 2 = 2 away and the bottom (5 + 1) / 2 = 3, as the direction has length 2.
  EXPECT_FLOAT_EQ(hit.entryT, 2.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 3.0f);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(0, 0, 1)));
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(0, 0, -1)));
  // Up the axis from below.
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(0, 0, -5), Vec3(0, 0, 1), hit), TraceVolume::kEntered);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(0, 0, -1)));
  // Slanted: in through the top cap, out through the mantle.
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(0, 0, 3), Vec3(1, 0, -2), hit), TraceVolume::kEntered);
  // This line reaches z = 1 and x = 1 at the same t = 1, exactly on the rim. It still counts as
  // entered, with nothing between entry and exit; a strict comparison of the two values would turn
  // it into a miss.
  EXPECT_FLOAT_EQ(hit.entryT, 1.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 1.0f);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(0, 0, 1)));
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(1, 0, 0)));
  // Started half a unit further back in x, the line meets the cap at x = 0.5 and needs another 0.5
  // in t to reach the mantle at x = 1.
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(-0.5f, 0, 3), Vec3(1, 0, -2), hit), TraceVolume::kEntered);
  EXPECT_FLOAT_EQ(hit.entryT, 1.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 1.5f);
  EXPECT_FLOAT_EQ(hit.thickness, 0.5f);
}

TEST(TraceVolumeCylinder, MissesAndStartsInside) {
  const eCylinder cylinder(1.0f, 2.0f);
  eHit hit = Untouched();
  // At z = 2 the line passes above the cap at 1, and in the next check x = 2 lies outside the
  // radius of 1.
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(-5, 0, 2), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(2, 0, 5), Vec3(0, 0, -1), hit), TraceVolume::kMissed);
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(0, 0, 0), Vec3::Zero, hit), TraceVolume::kMissed);
  EXPECT_EQ(cylinder.TraceSegment(kIdentity, Vec3(0, 0, 0), Vec3(0, 0, 1), hit), TraceVolume::kStartInside);
  EXPECT_EQ(hit.entryT, 0.0f);
  EXPECT_FLOAT_EQ(hit.exitT, 1.0f);
  EXPECT_FLOAT_EQ(hit.thickness, 1.0f);
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(0, 0, 1)));
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(9, 9, 9), 0.0f));
}

// One row of the point query table. The volume is held by a pointer to the common base, so the
// shape must outlive the row; the surface and the signed depth are in world terms.
struct PointCase {
  const char* name;
  const TraceVolume::eObject* volume;
  Vec3 point;
  int inside;
  Vec3 surface;
  float depth;
};

TEST(TraceVolume, PointQueriesFindTheNearestSurfacePoint) {
  const eBox box(Vec3(2, 2, 2));
  const eCylinder cylinder(1.0f, 2.0f);
  const eCylinder disc(5.0f, 2.0f);
  const eSphere sphere(2.0f);
  // The rows cover the choices between faces. Slightly outside the box, within a small tolerance,
  // still counts as inside with a positive depth. Beyond the corner, (2, 2, 1) overshoots by 1 in
  // x and y only, hence sqrt(2). Above the rim, the point is 2 out and 1 up, hence sqrt(5). In the
  // wide cylinder the caps are 1 away and the mantle 4.5; both caps are equally near and the top
  // one wins.
  const PointCase cases[] = {
      {"box, inside near the front", &box, Vec3(0.9f, 0, 0), 1, Vec3(1, 0, 0), 0.1f},
      {"box, within tolerance outside", &box, Vec3(1.000005f, 0, 0), 1, Vec3(1, 0, 0), 0.000005f},
      {"box, outside", &box, Vec3(1.1f, 0, 0), 0, Vec3(1, 0, 0), -0.1f},
      {"box, beyond a corner", &box, Vec3(2, 2, 1), 0, Vec3(1, 1, 1), -std::sqrt(2.0f)},
      {"box, centre ties go to the + face of x", &box, Vec3(0, 0, 0), 1, Vec3(1, 0, 0), 1.0f},
      {"box, nearer to the left", &box, Vec3(0.2f, 0.7f, -0.1f), 1, Vec3(0.2f, 1, -0.1f), 0.3f},
      {"cylinder, top cap nearer", &cylinder, Vec3(0.5f, 0, 0.9f), 1, Vec3(0.5f, 0, 1), 0.1f},
      {"cylinder, mantle nearer", &cylinder, Vec3(0, 0.8f, 0.2f), 1, Vec3(0, 1, 0.2f), 0.2f},
      {"cylinder, beside", &cylinder, Vec3(3, 0, 0.5f), 0, Vec3(1, 0, 0.5f), -2.0f},
      {"cylinder, above the rim", &cylinder, Vec3(0, -3, 2), 0, Vec3(0, -1, 1), -std::sqrt(5.0f)},
      {"cylinder, below the cap", &cylinder, Vec3(0.5f, 0, -3), 0, Vec3(0.5f, 0, -1), -2.0f},
      {"cylinder, on the axis", &cylinder, Vec3(0, 0, 0.5f), 1, Vec3(0, 0, 1), 0.5f},
      {"wide cylinder, mid height measures to the top cap", &disc, Vec3(0.5f, 0, 0), 1, Vec3(0.5f, 0, 1), 1.0f},
      {"sphere, outside", &sphere, Vec3(0, 5, 0), 0, Vec3(0, 2, 0), -3.0f},
      {"sphere, inside", &sphere, Vec3(0, 0, -0.5f), 1, Vec3(0, 0, -2), 1.5f},
  };
  for (const PointCase& c : cases) {
    // Puts the name of the row into each failure message, since the checks below look the same for
    // every case.
    SCOPED_TRACE(c.name);
    eSurfacePoint surface;
    EXPECT_EQ(c.volume->PointQuery(kIdentity, c.point, surface), c.inside);
    EXPECT_TRUE(Near(surface.point, c.surface));
    EXPECT_NEAR(surface.depth, c.depth, 1e-5f);
  }
}

TEST(TraceVolume, APointOnTheSurfaceGetsTheUpNormalAndNoDepth) {
  const eSphere sphere(1.0f);
  eSurfacePoint surface;
  // A point exactly on the surface counts as outside, and the way to the surface has no length to
  // take a normal from, so the up vector stands in.
  EXPECT_EQ(sphere.PointQuery(kIdentity, Vec3(0, 1, 0), surface), 0);
  EXPECT_TRUE(Near(surface.normal, Vec3::UnitZ, 0.0f));
  EXPECT_EQ(surface.depth, 0.0f);
  // The centre projects onto no direction: the surface point is the centre.
  EXPECT_EQ(sphere.PointQuery(kIdentity, Vec3::Zero, surface), 1);
  EXPECT_TRUE(Near(surface.normal, Vec3::UnitZ, 0.0f));
  EXPECT_EQ(surface.depth, 0.0f);
}

TEST(TraceVolume, VolumesAndBounds) {
  const eSphere sphere(2.0f);
  const eCylinder cylinder(1.0f, 4.0f);
  const eBox box(Vec3(2, 4, 6));
  // The factor is pi and not 4 / 3 pi, so changing this to the usual formula would raise the
  // result by a third.
  EXPECT_FLOAT_EQ(sphere.GetVolume(), 3.1415927f * 8.0f);  // the data's masses are tuned on pi r^3
  // Radius 1 and height 4 give pi * 1 * 4, written here as 2 pi times the half height.
  EXPECT_FLOAT_EQ(cylinder.GetVolume(), 2.0f * 3.1415927f * 2.0f);
  EXPECT_FLOAT_EQ(box.GetVolume(), 48.0f);
  EXPECT_TRUE(Near(sphere.GetBounds().min, Vec3(-2, -2, -2)));
  EXPECT_TRUE(Near(cylinder.GetBounds().max, Vec3(1, 1, 2)));
  EXPECT_TRUE(Near(box.GetBounds().min, Vec3(-1, -2, -3)));
  EXPECT_EQ(sphere.GetShapeType(), TraceVolume::kSphere);
  EXPECT_EQ(cylinder.GetShapeType(), TraceVolume::kCylinder);
  EXPECT_EQ(box.GetShapeType(), TraceVolume::kBox);
}

TEST(TraceVolume, SupportMappingsAndTheirZeroDirection) {
  const eSphere sphere(2.0f);
  const eCylinder cylinder(1.0f, 4.0f);
  const eBox box(Vec3(2, 4, 6));
  Vec3 p;
  // The direction (0, 3, 4) has length 5, so scaling it to the radius 2 multiplies by 0.4 and
  // gives (0, 1.2, 1.6).
  EXPECT_TRUE(Near(sphere.Support(p, Vec3(0, 3, 4)), Vec3(0, 1.2f, 1.6f)));
  EXPECT_TRUE(Near(sphere.Support(p, Vec3::Zero), Vec3::Zero, 0.0f));
  // The square of 1e-30 is too small for a float and becomes 0, so a length taken that way would
  // treat this as the zero direction. The full radius is expected all the same.
  EXPECT_TRUE(Near(sphere.Support(p, Vec3(1e-30f, 0, 0)), Vec3(2, 0, 0)));
  EXPECT_TRUE(Near(box.Support(p, Vec3::Zero), Vec3(1, 2, 3), 0.0f));
  // A zero component picks the positive side, which is why y is 2 although the direction says
  // nothing about it. The same rule gives the all positive corner for the zero direction.
  EXPECT_TRUE(Near(box.Support(p, Vec3(-1, 0, -1)), Vec3(-1, 2, -3), 0.0f));
  EXPECT_TRUE(Near(cylinder.Support(p, Vec3(0, -5, -1)), Vec3(0, -1, -2)));
  // Without a direction the cylinder answers with the rim point on +x at the top, a point of the
  // surface, unlike the sphere, which answers with its centre.
  EXPECT_TRUE(Near(cylinder.Support(p, Vec3::Zero), Vec3(1, 0, 2), 0.0f));
}

TEST(TraceVolume, OutlinesInTheirFixedOrder) {
  const Mat34 shift = Translation(Vec3(10, 0, 0));
  std::vector<Vec3> points;
  eBox(Vec3(2, 4, 6)).AppendOutline(shift, points);
  ASSERT_EQ(points.size(), 8u);
  // The lower four corners come first. Corner 0 has both x and y low and corner 2 is diagonally
  // across from it; the upper four do not start above corner 0, since corner 4 has y high.
  EXPECT_TRUE(Near(points[0], Vec3(9, -2, -3)));
  EXPECT_TRUE(Near(points[2], Vec3(11, 2, -3)));
  EXPECT_TRUE(Near(points[4], Vec3(9, 2, 3)));
  EXPECT_TRUE(Near(points[7], Vec3(11, 2, 3)));

  points.clear();
  eCylinder(2.0f, 4.0f).AppendOutline(shift, points);
  // Ten angles with a lower and an upper point each. The angles run downwards: 5.6548667 is nine
  // tenths of a full turn and comes first.
  ASSERT_EQ(points.size(), 20u);
  EXPECT_TRUE(Near(points[18], Vec3(12, 0, -2)));  // angle 0 comes last
  EXPECT_TRUE(Near(points[19], Vec3(12, 0, 2)));
  EXPECT_TRUE(Near(points[0], Vec3(10 + 2 * std::cos(5.6548667f), 2 * std::sin(5.6548667f), -2)));

  // The sphere mesh is chosen by radius: up to 10 the 12-vertex one.
  points.clear();
  eSphere(10.0f).AppendOutline(shift, points);
  ASSERT_EQ(points.size(), 12u);
  // Vertex 0 of the mesh is the pole on +z, scaled by the radius 10 and then moved by the shift of
  // 10 in x.
  EXPECT_TRUE(Near(points[0], Vec3(10, 0, 10)));
  points.clear();
  eSphere(10.5f).AppendOutline(shift, points);
  EXPECT_EQ(points.size(), 42u);
}

// The counts grow with the square of the frequency f: 10 f * f + 2 vertices and 20 f * f
// triangles, which gives 12 and 20, 42 and 80, 92 and 180.
TEST(TraceVolume, GeodesicSpheresOfFrequencyOneAndTwo) {
  const TraceVolume::eSphereMesh coarse = TraceVolume::BuildGeodesicSphere(1);
  EXPECT_EQ(coarse.vertices.size(), 12u);
  EXPECT_EQ(coarse.triangles.size(), 20u);
  EXPECT_TRUE(Near(coarse.vertices[1], Vec3(0.8944272f, 0, 0.4472136f)));
  EXPECT_TRUE(Near(coarse.vertices[11], Vec3(0, 0, -1)));

  const TraceVolume::eSphereMesh fine = TraceVolume::BuildGeodesicSphere(2);
  ASSERT_EQ(fine.vertices.size(), 42u);
  ASSERT_EQ(fine.triangles.size(), 80u);
  for (const Vec3& v : fine.vertices) EXPECT_NEAR(v.Length(), 1.0f, 1e-5f);
  // Vertex 12 is the midpoint of the edge (0, 1); the last one of (11, 10).
  Vec3 mid(coarse.vertices[0].x + coarse.vertices[1].x, coarse.vertices[0].y + coarse.vertices[1].y,
           coarse.vertices[0].z + coarse.vertices[1].z);
  // The middle of a chord lies below the unit sphere, so it is stretched to length 1 before it is
  // compared with the vertex.
  mid.SetLength(mid, 1.0f);
  EXPECT_TRUE(Near(fine.vertices[12], mid));
  Vec3 last(coarse.vertices[11].x + coarse.vertices[10].x, coarse.vertices[11].y + coarse.vertices[10].y,
            coarse.vertices[11].z + coarse.vertices[10].z);
  last.SetLength(last, 1.0f);
  EXPECT_TRUE(Near(fine.vertices[41], last));
  // The first face (0, 1, 2) becomes (0, m01, m02), (m01, 1, m12), (m01, m12, m02), (m02, m12, 2).
  EXPECT_EQ(fine.triangles[0], (std::array<int, 3>{0, 12, 13}));
  EXPECT_EQ(fine.triangles[1], (std::array<int, 3>{12, 1, 17}));
  EXPECT_EQ(fine.triangles[2], (std::array<int, 3>{12, 17, 13}));
  EXPECT_EQ(fine.triangles[3], (std::array<int, 3>{13, 17, 2}));

  // Every edge of a closed mesh is shared by exactly two triangles.
  const TraceVolume::eSphereMesh finer = TraceVolume::BuildGeodesicSphere(3);
  EXPECT_EQ(finer.vertices.size(), 92u);
  EXPECT_EQ(finer.triangles.size(), 180u);
  // A square table with a cell for each pair of vertices, 92 * 92 in all. It is wasteful, but
  // keeps the counting to one index computation.
  std::vector<int> uses(finer.vertices.size() * finer.vertices.size(), 0);
  for (const auto& t : finer.triangles) {
    for (int i = 0; i < 3; ++i) {
      // Neighbouring triangles run along their common edge in opposite directions, so the pair is
      // sorted: (3, 7) and (7, 3) land in the same cell.
      const int a = std::min(t[i], t[(i + 1) % 3]);
      const int b = std::max(t[i], t[(i + 1) % 3]);
      ++uses[a * finer.vertices.size() + b];
    }
  }
  // A 1 would be an open edge and a 3 an edge where three triangles meet. Unused pairs stay 0.
  for (int u : uses) EXPECT_TRUE(u == 0 || u == 2);
}

TEST(TraceVolume, OutlinePointsAreRandomInsidePointsFromTheCurrentGenerator) {
  // Put back even when an assertion below ends the test early: the current
  // generator must never be left pointing at one of this test's locals.
  const CoreTests::eRandomState saved;
  // A generator of the test's own gives a draw count that starts with the test and a seed that can
  // be repeated further down.
  eRandom generator;
  generator.SetSeed(1234);
  Core::g_CurrentRandom = &generator;

  eSphere sphere(3.0f);
  const std::vector<Vec3>& points = sphere.GetOutlinePoints();
  ASSERT_EQ(points.size(), 16u);
  for (const Vec3& p : points) EXPECT_LT(p.Length(), 3.0f);
  // Each try draws three numbers, and tries that fall outside the sphere are thrown away. Sixteen
  // points therefore cost at least 48 draws, and the total stays a multiple of three.
  EXPECT_GE(generator.GetCount(), 48u);
  EXPECT_EQ(generator.GetCount() % 3, 0u);
  // Filled once: asking again draws nothing.
  const uint32_t draws = generator.GetCount();
  sphere.GetOutlinePoints();
  EXPECT_EQ(generator.GetCount(), draws);

  // The same seed gives the same points.
  eRandom again;
  again.SetSeed(1234);
  Core::g_CurrentRandom = &again;
  eSphere twin(3.0f);
  // Both generators went through the same draws for the same radius, so any one point has to be
  // identical, hence the tolerance of 0.
  EXPECT_TRUE(Near(twin.GetOutlinePoints()[5], points[5], 0.0f));

  // A volume without interior gives up after a bounded number of draws.
  eSphere empty(0.0f);
  EXPECT_TRUE(empty.GetOutlinePoints().empty());
  // The twin used up exactly as many draws as the first sphere, so this generator stood at draws
  // before the empty one was asked. What comes on top is three numbers for each of the permitted
  // tries.
  EXPECT_EQ(again.GetCount(), draws + 3u * TraceVolume::eObject::kMaxOutlineDraws);
}

TEST(TraceVolumeBox, FaceTopPointClimbsTheNearestFace) {
  const eBox box(Vec3(2, 2, 2));
  // Only z changes: the point keeps its x and y and rises from 0 to the top at z = 1.
  EXPECT_TRUE(Near(box.GetFaceTopPoint(kIdentity, Vec3(1, 0.2f, 0)), Vec3(1, 0.2f, 1)));
  // The point is half a unit in front of the face at y = -1. It is not pulled onto the face but
  // climbs at its own distance from it.
  EXPECT_TRUE(Near(box.GetFaceTopPoint(kIdentity, Vec3(0.3f, -1.5f, -0.5f)), Vec3(0.3f, -1.5f, 1)));
  // On the top face the climb runs parallel to it: no plane ahead.
  EXPECT_TRUE(Near(box.GetFaceTopPoint(kIdentity, Vec3(0.1f, 0.2f, 1.2f)), Vec3(0.1f, 0.2f, 1.2f)));
  // No coordinate within 1 of a face plane.
  EXPECT_TRUE(Near(box.GetFaceTopPoint(Pair(Translation(Vec3(10, 0, 0))), Vec3(0, 5, 5)), Vec3(0, 5, 5)));
  // A box lying on its side climbs along its own axes.
  const ePlacementPair turned = Pair(TurnZ(kQuarterTurn, Vec3(5, 5, 0)));
  // The point lies on the plane x = 6 of the box centred at (5, 5, 0) and rises to the top at z =
  // 1 in world coordinates, so the answer has been turned back from the local frame.
  EXPECT_TRUE(Near(box.GetFaceTopPoint(turned, Vec3(6, 5.5f, -0.5f)), Vec3(6, 5.5f, 1)));
}

// Collects the lines the debug drawing hands to the line mesh.
struct Line {
  Vec3 from;
  Vec3 to;
  uint32_t argb;
};
// The hook is a lambda without captures, so it finds the lines of the running test through this
// pointer. It is set only between SetUp and TearDown.
std::vector<Line>* g_lines = nullptr;

// Binds the line hook for one test and collects what is drawn. The pointer is set before the hook
// is bound, so the hook has a list to write to from its first call.
class TraceVolumeDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines_;
    Physics::ViewCalls().addDebugLine.Bind([](eLineMesh*, const Vec3& from, const Vec3& to, uint32_t argb) {
      g_lines->push_back({from, to, argb});
      return true;
    });
  }
  void TearDown() override {
    // The hook goes before the pointer, because a line drawn while it is bound with a null pointer
    // would crash.
    Physics::ViewCalls().addDebugLine.Unbind();
    g_lines = nullptr;
    TraceVolume::v_volumeDetails.SetInt(0);
  }
  size_t Count(uint32_t argb) const {
    size_t n = 0;
    // The comparison yields 0 or 1, so the sum is the number of lines in that colour.
    for (const Line& l : lines_) n += l.argb == argb;
    return n;
  }
  std::vector<Line> lines_;
};

TEST_F(TraceVolumeDrawing, WithoutDetailsOnlyTheWireIsDrawn) {
  const Mat34 place = Translation(Vec3::Zero);
  eSphere(10.0f).DebugDraw(place, nullptr, 0xff123456);
  // The mesh is drawn triangle by triangle, so an edge shared by two triangles appears twice: 60
  // lines for 30 edges.
  EXPECT_EQ(lines_.size(), 60u);  // 20 triangles of the 12-vertex sphere
  lines_.clear();
  eSphere(10.5f).DebugDraw(place, nullptr, 0xff123456);
  EXPECT_EQ(lines_.size(), 240u);  // 80 triangles of the 42-vertex sphere
  lines_.clear();
  eBox(Vec3(2, 2, 2)).DebugDraw(place, nullptr, 0xff123456);
  // The box is drawn by its edges, each once. The length check below would catch a diagonal, which
  // would measure 2.83 instead of 2.
  EXPECT_EQ(lines_.size(), 12u);
  for (const Line& l : lines_) {
    Vec3 d;
    l.to.Minus(d, l.from);
    EXPECT_FLOAT_EQ(d.Length(), 2.0f);  // every edge of the box
  }
  lines_.clear();
  eCylinder(1.0f, 2.0f).DebugDraw(place, nullptr, 0xff123456);
  // Three lines for each of the ten angles of the outline.
  EXPECT_EQ(lines_.size(), 30u);
  EXPECT_EQ(Count(0xff123456), lines_.size());
}

TEST_F(TraceVolumeDrawing, DetailsMarkOutlinePointsOriginAndBounds) {
  const Mat34 place = Translation(Vec3(5, 0, 0));
  TraceVolume::v_volumeDetails.SetInt(2);
  eBox(Vec3(2, 2, 2)).DebugDraw(place, nullptr, 0xff123456);
  EXPECT_EQ(Count(0xff123456), 12u);
  // Eight corners, each marked by a cross of three lines. The origin takes one such cross and the
  // bounds are a box of 12 edges.
  EXPECT_EQ(Count(TraceVolume::kMarkColour), 8u * 3u);
  EXPECT_EQ(Count(TraceVolume::kOriginColour), 3u);
  EXPECT_EQ(Count(TraceVolume::kBoundsColour), 12u);
  for (const Line& l : lines_) {
    if (l.argb == TraceVolume::kOriginColour) {
      // The lines of a cross run to both sides of the marked place, so the middle of each has to
      // be the origin of the volume, here moved to x = 5.
      EXPECT_TRUE(Near(Vec3((l.from.x + l.to.x) / 2, (l.from.y + l.to.y) / 2, (l.from.z + l.to.z) / 2), Vec3(5, 0, 0)));
    }
  }

  // 1 marks the stored points, which a fresh volume has none of.
  lines_.clear();
  // Drawing must not fill the list of random points on its own, which would use up draws of the
  // current generator. The origin is still marked.
  TraceVolume::v_volumeDetails.SetInt(1);
  eBox(Vec3(2, 2, 2)).DebugDraw(place, nullptr, 0xff123456);
  EXPECT_EQ(Count(TraceVolume::kMarkColour), 0u);
  EXPECT_EQ(Count(TraceVolume::kOriginColour), 3u);

  // Any other value: the wire only.
  lines_.clear();
  TraceVolume::v_volumeDetails.SetInt(3);
  eBox(Vec3(2, 2, 2)).DebugDraw(place, nullptr, 0xff123456);
  EXPECT_EQ(lines_.size(), 12u);
}

// With no hook bound the call returns false and does not fail. This holds only if the tests that
// bind a hook take it off again.
TEST(TraceVolumeDrawingSeam, LinesAreDroppedUntilTheLineMeshIsInstalled) {
  EXPECT_FALSE(Physics::ViewCalls().addDebugLine(nullptr, Vec3::Zero, Vec3::UnitX, 0xffffffff));
}

}  // namespace

// --- random traces against references of their own --------------------------

namespace {

using GeometryTest::LocalOf;
using GeometryTest::RandomPlacement;

// Where the line s + t d (local) is inside the shape, from its measures
// alone: false when it never is.
struct eInterval {
  // Starts as practically the whole line; each Clip then cuts it down, so the conditions of a
  // shape can be applied one after the other to the same span.
  double in = -1e30, out = 1e30;
  bool Clip(double a, double b) {  // keeps [min(a, b), max(a, b)]
    in = std::max(in, std::min(a, b));
    out = std::min(out, std::max(a, b));
    // The strict comparison makes a mere touch count as no crossing. After a false result the ends
    // are no longer meaningful, and callers must not read them.
    return in < out;
  }
};

bool SlabOf(double s, double d, double h, eInterval& span) {  // |s + t d| < h
  // A line parallel to the slab is inside for all t or for none, so the span is left as it is, and
  // the division by nearly zero is avoided.
  if (std::fabs(d) < 1e-12) return std::fabs(s) < h;
  // For s = -5, d = 1 and h = 1 this gives 4 and 6. A negative d swaps the two values, which Clip
  // puts in order again.
  return span.Clip((-h - s) / d, (h - s) / d);
}

// Keeps the part of the line where a t * t + b t + c is below zero, that is, between the two
// roots.
bool QuadraticOf(double a, double b, double c, eInterval& span) {
  // For a unit sphere and a start 5 units before its centre, a = 1, b = -10 and c = 24. The
  // discriminant is 100 - 96 = 4 and the roots are (10 - 2) / 2 = 4 and (10 + 2) / 2 = 6.
  const double disc = b * b - 4 * a * c;
  // With a near zero the line does not move across the circle or sphere, so the sign of c alone
  // decides and the span stays uncut. This is what lets a line along the cylinder's axis pass.
  // Otherwise a discriminant of zero or less is a miss or a touch.
  if (a < 1e-12 || disc <= 0) return a < 1e-12 && c < 0;
  const double root = std::sqrt(disc);
  return span.Clip((-b - root) / (2 * a), (-b + root) / (2 * a));
}

// kind 0 box (half extents), 1 sphere (radius in x), 2 cylinder (radius x, half height z).
bool ReferenceSpan(int kind, const Vec3& half, const Vec3& s, const Vec3& d, eInterval& span) {
  // Each shape is an intersection of simpler conditions, joined by && on one span: three slabs for
  // the box, a slab and a circle in x and y for the cylinder.
  switch (kind) {
    case 0:
      return SlabOf(s.x, d.x, half.x, span) && SlabOf(s.y, d.y, half.y, span) && SlabOf(s.z, d.z, half.z, span);
    case 1:
      return QuadraticOf(DotProduct(d, d), 2.0 * DotProduct(s, d), DotProduct(s, s) - half.x * half.x, span);
    default:
      return SlabOf(s.z, d.z, half.z, span) && QuadraticOf(d.x * d.x + d.y * d.y, 2.0 * (s.x * d.x + s.y * d.y),
                                                           s.x * s.x + s.y * s.y - half.x * half.x, span);
  }
}

// Depth of a local point: distance to the surface, positive inside.
double ReferenceDepth(int kind, const Vec3& half, const Vec3& q) {
  switch (kind) {
    case 0: {
      const double ox = std::max(std::fabs(q.x) - half.x, 0.0f), oy = std::max(std::fabs(q.y) - half.y, 0.0f),
                   oz = std::max(std::fabs(q.z) - half.z, 0.0f);
      // Outside, the axes that overshoot combine to a distance, negated. For half extents of 1 the
      // point (2, 2, 1) overshoots by 1, 1 and 0, which gives -sqrt(2).
      if (ox > 0 || oy > 0 || oz > 0) return -std::sqrt(ox * ox + oy * oy + oz * oz);
      // Inside, the nearest face is the one with the smallest gap, so no square root is needed.
      return std::min({half.x - std::fabs(q.x), half.y - std::fabs(q.y), half.z - std::fabs(q.z)});
    }
    case 1:
      return half.x - q.Length();
    default: {
      // The cylinder is handled as a rectangle in two measures, the distance from the axis and the
      // height above the middle, which reduces it to the same two cases as the box.
      const double rho = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y);
      const double axial = std::fabs(static_cast<double>(q.z));
      const double orad = std::max(rho - half.x, 0.0), oz = std::max(axial - half.z, 0.0);
      if (orad > 0 || oz > 0) return -std::sqrt(orad * orad + oz * oz);
      return std::min(half.x - rho, half.z - axial);
    }
  }
}

TEST(TraceVolumeRandom, TracesAndPointQueriesMatchTheReference) {
  // The engine repeats the same numbers for this seed, but the distributions and the order in
  // which constructor arguments are drawn are left to the implementation. The trials can therefore
  // differ between toolchains, and an added draw changes all that follow it.
  std::mt19937 random(41214);
  std::uniform_real_distribution<float> size(0.3f, 3.0f);
  std::uniform_real_distribution<float> coord(-8.0f, 8.0f);
  std::uniform_real_distribution<float> near(-3.0f, 3.0f);
  std::uniform_real_distribution<float> scale(0.2f, 5.0f);
  int entered = 0, inside = 0, missed = 0;
  for (int trial = 0; trial < 900; ++trial) {
    // The kinds take turns, 300 trials each. Since 3 and 4 have no common factor, the starts near
    // the centre below also reach all three kinds.
    const int kind = trial % 3;
    Vec3 half;
    std::unique_ptr<TraceVolume::eObject> shape;
    if (kind == 0) {
      half = Vec3(size(random), size(random), size(random));
      shape = std::make_unique<eBox>(Vec3(2 * half.x, 2 * half.y, 2 * half.z));
    } else if (kind == 1) {
      half = Vec3(size(random), 0, 0);
      shape = std::make_unique<eSphere>(half.x);
    } else {
      half = Vec3(size(random), 0, size(random));
      shape = std::make_unique<eCylinder>(half.x, 2 * half.z);
    }
    const Mat34 world = RandomPlacement(random, 3.0f);
    const ePlacementPair placement = Pair(world);

    // Every fourth start lies near the volume's centre, often inside it.
    Vec3 start(coord(random), coord(random), coord(random));
    // Dividing by 8 turns the range of -8 to 8 into an offset of at most 1 on each axis.
    if (trial % 4 == 0) start = Vec3(world.T.x + start.x / 8, world.T.y + start.y / 8, world.T.z + start.z / 8);
    const Vec3 aim(world.T.x + near(random), world.T.y + near(random), world.T.z + near(random));
    Vec3 direction;
    aim.Minus(direction, start);
    // Varies the length of the direction, so a trace that measured in units of length instead of t
    // would be caught.
    direction.Scale(scale(random));
    const Vec3 s = LocalOf(world, start);
    // A direction is turned into the local frame but not shifted, unlike the start point, so it is
    // projected onto the three axes without the translation.
    const Vec3 d(DotProduct(direction, world.R0), DotProduct(direction, world.R1), DotProduct(direction, world.R2));
    eInterval span;
    const bool crosses = ReferenceSpan(kind, half, s, d, span);
    const double length = direction.Length();
    // Grazing lines and starts on the surface are decided by rounding: skipped.
    const double margin = 1e-3 / length;
    if (crosses && (span.out - span.in < 10 * margin || std::fabs(span.in) < margin || std::fabs(span.out) < margin)) {
      continue;
    }
    if (!crosses) {
      eInterval wider;
      // A miss is only tested if a shape larger by 0.01 in each measure is missed as well; closer
      // lines could go either way.
      const Vec3 grown(half.x + 0.01f, half.y + 0.01f, half.z + 0.01f);
      if (ReferenceSpan(kind, grown, s, d, wider)) continue;
    }
    if (kind == 0 &&
        (std::fabs(d.x) < 1e-3 * length || std::fabs(d.y) < 1e-3 * length || std::fabs(d.z) < 1e-3 * length)) {
      continue;  // the box skips axes the direction barely moves along
    }

    eHit hit = Untouched();
    const int result = shape->TraceSegment(placement, start, direction, hit);
    // Allows for a fixed error in length, which weighs more in t when the direction is short, plus
    // a fixed error in t itself: 0.002 / length + 0.002.
    const double slack = 2e-3 / length * (1 + length);
    // The order matters, since the span may be read only when the line crosses. A negative end
    // means that the whole volume lies behind the start.
    if (!crosses || span.out < 0) {
      ++missed;
      EXPECT_EQ(result, TraceVolume::kMissed) << trial;
    } else if (span.in < 0) {
      ++inside;
      ASSERT_EQ(result, TraceVolume::kStartInside) << trial;
      EXPECT_NEAR(hit.exitT, span.out, slack) << trial;
    } else {
      ++entered;
      ASSERT_EQ(result, TraceVolume::kEntered) << trial;
      EXPECT_NEAR(hit.entryT, span.in, slack) << trial;
      EXPECT_NEAR(hit.exitT, span.out, slack) << trial;
      EXPECT_NEAR(hit.thickness, span.out - span.in, 2 * slack) << trial;
    }

    const Vec3 point(world.T.x + near(random), world.T.y + near(random), world.T.z + near(random));
    const double depth = ReferenceDepth(kind, half, LocalOf(world, point));
    // Within a thousandth of the surface rounding decides between inside and outside, so no answer
    // is expected. Trials skipped above never get to the point query.
    if (std::fabs(depth) < 1e-3) continue;
    eSurfacePoint surface;
    const int in = shape->PointQuery(placement, point, surface);
    EXPECT_EQ(in, depth > 0 ? 1 : 0) << trial;
    EXPECT_NEAR(surface.depth, depth, 2e-3 * (1 + std::fabs(depth))) << trial;
  }
  // Guards against a test that passes because nearly all trials were skipped: each of the three
  // outcomes has to occur often enough to mean something.
  EXPECT_GT(entered, 100);
  EXPECT_GT(inside, 30);
  EXPECT_GT(missed, 100);
}

}  // namespace
