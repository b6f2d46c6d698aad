/*
 * Checks how a convex hull is loaded from VOL data and how the loaded polyhedron then answers
 * traces, point queries, support, outline and drawing calls. The bytes come from files mounted
 * under resource/vol/, or are built with eVolWriter and eVolHull and put there as memory files,
 * and reach the volume through ePolyhedron::Load. Loading moves the vertices so that the local
 * origin is the mean of random inside points, so tests that think in file coordinates place the
 * hull with FileSpace first. The later tests reseed the program's generator to show that the
 * result of a load does not depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/csg_plane3.h"
#include "geometry/physics_calls.h"
#include "geometry/trace_volume_polyhedron.h"
#include "geometry_test_helpers.h"
#include "io/repository.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "vol_file_support.h"

namespace {

using GeometryTest::eVolCube;
using GeometryTest::eVolHull;
using GeometryTest::eVolWriter;
using GeometryTest::Near;
using GeometryTest::Pair;
using GeometryTest::Translation;
using TraceVolume::eHit;
using TraceVolume::ePlacementPair;
using TraceVolume::ePolyhedron;

// The cube reaches one unit to each side of this point, so its faces lie at x 9 and 11, y 19 and
// 21, z 29 and 31. The expected numbers in the cube tests follow from these planes.
const Vec3 kCubeCentre(10, 20, 30);
// The SIDE bytes of the cube's faces +x, +z, +y, -y, -x, -z.
const std::vector<uint8_t> kCubeSides = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};

// Gives each test a newly mounted repository and a known seed. SetUp runs after the members are
// built and TearDown before they are destroyed, so random_ brackets both.
class PolyhedronTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clearing goes before mounting, so that the test starts from this one directory and not from
    // what an earlier test left behind.
    IO::Repository::Clear();
    IO::Repository::Mount(KESTRAND_TEST_DATA + "/vol/", "resource/vol/");
    // Loading draws its inside points from a generator of its own: the
    // program's, seeded here, must make no difference.
    Core::g_CurrentRandom->SetSeed(12345);
  }
  void TearDown() override { IO::Repository::Clear(); }

  // The cube around kCubeCentre with the given SIDE bytes, loaded from memory.
  static void LoadCube(ePolyhedron& volume, const std::vector<uint8_t>& sides) {
    const eVolCube cube(kCubeCentre);
    // The repository knows the file by its full name, while Load takes the name without the
    // leading resource. Writing under another directory would end in a "File not found" error.
    IoTests::PutMemoryFile("resource/vol/memory.vol",
                           eVolWriter().Vertices(cube.vertices).Indices(cube.indices).Sides(sides).Bytes());
    volume.Load("/vol/memory.vol");
  }

  // A placement that puts the loaded hull back where the file had it.
  static ePlacementPair FileSpace(const ePolyhedron& volume) { return Pair(Translation(volume.GetCentre())); }

  // Holds the random state from before SetUp seeds the generator and puts it back when the fixture
  // goes, so the seeds set here do not leak into other tests.
  CoreTests::eRandomState random_;
};

// Twelve triangles give only six partition nodes because the two triangles of a face share one
// plane. The volume is 2 * 2 * 2 = 8.
TEST_F(PolyhedronTest, TheCubeLoadsIntoSixChainedPlanesAroundItsInside) {
  ePolyhedron cube;
  cube.Load("/vol/cube.vol");
  EXPECT_EQ(cube.GetTriangles().size(), 12u);
  EXPECT_EQ(cube.CountPartitionNodes(), 6);
  EXPECT_NEAR(cube.GetVolume(), 8.0f, 1e-4f);
  EXPECT_EQ(cube.GetShapeType(), TraceVolume::kPolyhedron);
  // The centre is the mean of 16 random inside points: inside the cube, near
  // but not at its middle, and every vertex moved by it.
  const Vec3& centre = cube.GetCentre();
  EXPECT_TRUE(Near(centre, kCubeCentre, 0.6f));
  EXPECT_FALSE(Near(centre, kCubeCentre, 1e-4f));
  ASSERT_EQ(cube.StoredOutlinePoints().size(), 16u);
  Vec3 fileCorner;
  // Plus writes the sum into its first argument and returns it. Adding the centre undoes the shift
  // made by loading, which brings vertex 0 back to the corner (9, 19, 29) of the file.
  EXPECT_TRUE(Near(cube.GetVertices()[0].Plus(fileCorner, centre), Vec3(9, 19, 29)));
  Vec3 min;
  EXPECT_TRUE(Near(cube.GetBounds().min.Plus(min, centre), Vec3(9, 19, 29)));
  for (const Vec3& p : cube.StoredOutlinePoints()) {
    Vec3 file;
    p.Plus(file, centre);
    EXPECT_TRUE(Near(file, kCubeCentre, 1.0f));
  }
}

// Starting at x = 0 with a direction of length 1, the line meets the faces at x = 9 and x = 11,
// which gives t 9 and 11 and a thickness of 2. The start is 0.3 and 0.2 off the centre in y and z,
// so the line stays clear of the diagonal between the two triangles of a face.
TEST_F(PolyhedronTest, ATraceThroughTheCubeReportsTheFacesItCrosses) {
  ePolyhedron cube;
  cube.Load("/vol/cube.vol");
  const ePlacementPair placement = FileSpace(cube);

  eHit hit;
  ASSERT_EQ(cube.TraceSegment(placement, Vec3(0, 20.3f, 30.2f), Vec3(1, 0, 0), hit), TraceVolume::kEntered);
  EXPECT_NEAR(hit.entryT, 9.0f, 1e-3f);
  EXPECT_NEAR(hit.exitT, 11.0f, 1e-3f);
  EXPECT_NEAR(hit.thickness, 2.0f, 1e-3f);
  EXPECT_EQ(hit.entrySide, TraceVolume::kRear);
  EXPECT_EQ(hit.exitSide, TraceVolume::kFront);
  EXPECT_TRUE(Near(hit.entryNormal, Vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(1, 0, 0)));

  // Down through the top and out of the bottom, with a direction of length 2.
  ASSERT_EQ(cube.TraceSegment(placement, Vec3(10.5f, 19.5f, 40), Vec3(0, 0, -2), hit), TraceVolume::kEntered);
  // From z = 40 at two units per t the top at 31 is reached at 9 / 2 = 4.5 and the bottom at 29 at
  // 11 / 2 = 5.5. Thickness is the difference in t, 1.0, and not the 2 units of length.
  EXPECT_NEAR(hit.entryT, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.thickness, 1.0f, 1e-3f);
  EXPECT_EQ(hit.entrySide, TraceVolume::kTop);
  EXPECT_EQ(hit.exitSide, TraceVolume::kBottom);

  // Beside the cube, behind it, and without a direction: nothing.
  EXPECT_EQ(cube.TraceSegment(placement, Vec3(0, 25, 30), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  // The line would cross the cube at negative t, since x = 20 is already past the face at 11 and
  // the direction leads away from it.
  EXPECT_EQ(cube.TraceSegment(placement, Vec3(20, 20, 30), Vec3(1, 0, 0), hit), TraceVolume::kMissed);
  EXPECT_EQ(cube.TraceSegment(placement, Vec3(0, 20, 30), Vec3::Zero, hit), TraceVolume::kMissed);
}

TEST_F(PolyhedronTest, ATraceFromInsideLeavesThroughOneFace) {
  ePolyhedron cube;
  cube.Load("/vol/cube.vol");
  eHit hit;
  // A value that is no side, so that the last check can tell whether the trace wrote the field.
  hit.entrySide = 77;
  ASSERT_EQ(cube.TraceSegment(FileSpace(cube), Vec3(10.2f, 20.1f, 30), Vec3(0, 1, 0), hit), TraceVolume::kStartInside);
  EXPECT_EQ(hit.entryT, 0.0f);
  // The +y face lies at 21 and the start at 20.1, so 0.9 is left to travel.
  EXPECT_NEAR(hit.exitT, 0.9f, 1e-3f);
  EXPECT_NEAR(hit.thickness, 0.9f, 1e-3f);
  EXPECT_EQ(hit.exitSide, TraceVolume::kLeft);
  EXPECT_TRUE(Near(hit.exitNormal, Vec3(0, 1, 0)));
  EXPECT_EQ(hit.entrySide, 77);  // a trace from inside enters nowhere
}

TEST_F(PolyhedronTest, SideBytesMapToSidesWithZeroForNoSide) {
  // The +x face gets byte 7 (beyond the sides: front), the -x face byte 0
  // (no side), the top byte 255.
  std::vector<uint8_t> sides = kCubeSides;
  // Bytes go by triangle, and triangles 2k and 2k + 1 form one face, so both get the same byte to
  // change the whole face.
  sides[0] = sides[1] = 7;
  sides[8] = sides[9] = 0;
  sides[2] = sides[3] = 255;
  ePolyhedron cube;
  LoadCube(cube, sides);
  // A byte from 1 to 6 becomes the side one lower, so the 3 of triangle 4 gives 2. Bytes above 6
  // give 0 and do not wrap round: 255 would wrap to 254 % 6 = 2, but 0 is expected.
  EXPECT_EQ(cube.GetSides()[0], 0);
  EXPECT_EQ(cube.GetSides()[2], 0);
  EXPECT_EQ(cube.GetSides()[4], 2);
  EXPECT_EQ(cube.GetSides()[8], -1);

  eHit hit;
  // Enters through the -x face, whose byte 0 gives side -1, and leaves through the +x face, whose
  // byte 7 gives side 0. Having no side does not stop a face from being hit.
  ASSERT_EQ(cube.TraceSegment(FileSpace(cube), Vec3(0, 20, 30.5f), Vec3(1, 0, 0), hit), TraceVolume::kEntered);
  EXPECT_EQ(hit.entrySide, -1);
  EXPECT_EQ(hit.exitSide, 0);
}

TEST_F(PolyhedronTest, BadFilesAreRefusedWithWhatIsWrong) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"unknown_block.vol", "Invalid block in .VOL file!"},
      {"count_past_end.vol", "Invalid block in .VOL file!"},
      {"index_before_vertices.vol", "Invalid index in .VOL file!"},
      {"index_out_of_range.vol", "Invalid index in .VOL file!"},
      {"index_count_not_multiple_of_three.vol", "Invalid index in .VOL file!"},
      {"side_count_mismatch.vol", "Invalid SIDE block in .VOL file!"},
      {"no_triangles.vol", "Degenerate polyhedron in .VOL file!"},
      {"flat.vol", "Degenerate polyhedron in .VOL file!"},
      {"reversed_triangle.vol", "Non-convex polyhedron"},
  };
  for (const Case& c : cases) {
    ePolyhedron volume;
    const std::string name = std::string("/vol/") + c.file;
    // Load has to raise a fatal error here; FatalMessage hands back its text for the comparison,
    // and the file name is printed when they differ.
    EXPECT_EQ(CoreTests::FatalMessage([&] { volume.Load(name); }), c.message) << c.file;
  }
}

// The files are built in memory because each one breaks a single rule of an otherwise usable file.
// The expected text tells which check caught it.
TEST_F(PolyhedronTest, DamagedBlocksAreRefusedBeforeTheyAreSized) {
  const eVolCube cube(kCubeCentre);
  const std::string good = eVolWriter().Vertices(cube.vertices).Indices(cube.indices).Sides(kCubeSides).Bytes();
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The count 0xfffffffd leaves a remainder of 1 when divided by three, yet the block error is
  // expected and not the index error, so the length is checked first. substr(4) drops the first
  // four bytes of the second writer, so that its SIDE block follows directly on the good file. In
  // the last case the indices are valid for the eight vertices read before them and go out of
  // range only when a single vertex replaces those, so they have to be checked against the final
  // vertices.
  const Case cases[] = {
      {"an index count near 2^32", eVolWriter().Vertices(cube.vertices).Block("INDX", 0xfffffffd, "").Bytes(),
       "Invalid block in .VOL file!"},
      {"a side count past the end", good + eVolWriter().Block("SIDE", 1000, "ab").Bytes().substr(4),
       "Invalid block in .VOL file!"},
      {"a block cut inside its head", good + std::string("VE", 2), "Attempt to read beyond the stream!"},
      {"a vertex that is not a number",
       eVolWriter().Vertices({cube.vertices[0], Vec3(std::nanf(""), 0, 0)}).Indices({0, 1, 0}).Sides({1}).Bytes(),
       "Degenerate polyhedron in .VOL file!"},
      {"vertices replaced by fewer after the indices",
       eVolWriter()
           .Vertices(cube.vertices)
           .Indices(cube.indices)
           .Vertices({cube.vertices[0]})
           .Sides(kCubeSides)
           .Bytes(),
       "Invalid index in .VOL file!"},
  };
  for (const Case& c : cases) {
    // The same name is written again each round, so every Load must see the bytes of the current
    // case.
    IoTests::PutMemoryFile("resource/vol/damaged.vol", c.bytes);
    ePolyhedron volume;
    EXPECT_EQ(CoreTests::FatalMessage([&] { volume.Load("/vol/damaged.vol"); }), c.message) << c.what;
  }
  // A name the repository does not know.
  ePolyhedron missing;
  EXPECT_EQ(CoreTests::FatalMessage([&] { missing.Load("/vol/nothing.vol"); }),
            "File not found - resource/vol/nothing.vol");
}

// PointQuery returns 1 inside and 0 outside, and the depth carries the matching sign: positive
// inside, negative outside.
TEST_F(PolyhedronTest, PointQueriesFindTheNearestFaceOrEdge) {
  ePolyhedron cube;
  cube.Load("/vol/cube.vol");
  const ePlacementPair placement = FileSpace(cube);
  TraceVolume::eSurfacePoint surface;
  // Inside, 0.1 below the top.
  EXPECT_EQ(cube.PointQuery(placement, Vec3(10.2f, 20.3f, 30.9f), surface), 1);
  EXPECT_NEAR(surface.depth, 0.1f, 1e-4f);
  EXPECT_TRUE(Near(surface.point, Vec3(10.2f, 20.3f, 31), 1e-4f));
  EXPECT_TRUE(Near(surface.normal, Vec3(0, 0, 1), 1e-4f));
  // Outside, beyond the edge between the +x and +z faces.
  EXPECT_EQ(cube.PointQuery(placement, Vec3(12, 20, 32), surface), 0);
  // The point is one unit beyond both faces, so the nearest place is on their common edge and the
  // distance is sqrt(1 + 1), about 1.414.
  EXPECT_NEAR(surface.depth, -std::sqrt(2.0f), 1e-4f);
  EXPECT_TRUE(Near(surface.point, Vec3(11, 20, 31), 1e-4f));
}

TEST_F(PolyhedronTest, SupportOutlineAndDrawingFollowTheVertices) {
  ePolyhedron cube;
  std::vector<uint8_t> sides = kCubeSides;
  sides[0] = 0;  // the first triangle has no side
  LoadCube(cube, sides);

  Vec3 support;
  Vec3 far;
  // The direction (1, 1, 1) selects the corner with the largest sum of coordinates, which is (11,
  // 21, 31) in file space.
  cube.Support(support, Vec3(1, 1, 1)).Plus(far, cube.GetCentre());
  EXPECT_TRUE(Near(far, Vec3(11, 21, 31), 1e-4f));
  std::vector<Vec3> outline;
  cube.AppendOutline(Translation(cube.GetCentre()), outline);
  ASSERT_EQ(outline.size(), 8u);
  EXPECT_TRUE(Near(outline[0], Vec3(9, 19, 29), 1e-4f));

  struct eLine {
    Vec3 from, to;
    uint32_t argb;
  };
  // Static, so that the lambda can use it without a capture. It outlives the test body, hence the
  // clear before use when tests are repeated in one process.
  static std::vector<eLine> lines;
  lines.clear();
  Physics::ViewCalls().addDebugLine.Bind([](eLineMesh*, const Vec3& from, const Vec3& to, uint32_t argb) {
    lines.push_back({from, to, argb});
    return true;
  });
  // Both variables are saved before they are set, so the drawing settings return to their former
  // values however the test ends.
  CoreTests::eSavedVariable sidesSaved(TraceVolume::v_volumeSides);
  CoreTests::eSavedVariable detailsSaved(TraceVolume::v_volumeDetails);
  TraceVolume::v_volumeDetails.SetInt(0);
  TraceVolume::v_volumeSides.SetInt(1);
  cube.DebugDraw(Translation(cube.GetCentre()), nullptr, 0xff123456);
  // Unbound before the assertions, because a failing ASSERT leaves the function at once and would
  // keep the hook bound for later tests.
  Physics::ViewCalls().addDebugLine.Unbind();

  ASSERT_EQ(lines.size(), 36u);
  // The triangle without a side: the plain colour, in place on the +x face.
  EXPECT_EQ(lines[0].argb, 0xff123456u);
  EXPECT_NEAR(lines[0].from.x, 11.0f, 1e-4f);
  // Its sibling is a front triangle: blue, pushed out by one unit along +x.
  EXPECT_EQ(lines[3].argb, 0xff0000f0u);
  EXPECT_NEAR(lines[3].from.x, 12.0f, 1e-4f);
  // A bottom triangle: yellow, one unit down.
  EXPECT_EQ(lines[33].argb, 0xffffff00u);
  EXPECT_NEAR(lines[33].from.z, 28.0f, 1e-4f);
}

// The 16 inside points are strictly inside every face plane of the loaded
// hull, and the local origin (their mean) too.
::testing::AssertionResult PointsInside(const ePolyhedron& volume) {
  // The count is checked first, since an empty list would pass the loop below with nothing but the
  // origin tested.
  if (volume.StoredOutlinePoints().size() != 16u) return ::testing::AssertionFailure() << "not 16 points";
  std::vector<Vec3> points = volume.StoredOutlinePoints();
  points.push_back(Vec3::Zero);
  for (const auto& t : volume.GetTriangles()) {
    eCSGPlane3 plane;
    plane.FromPoints(t.corner[0], t.corner[1], t.corner[2]);
    for (const Vec3& p : points) {
      // Written as a negated comparison so that a value that is not a number fails as well. The
      // sign relies on the loaded corners being ordered so that the inside evaluates positive.
      if (!(plane.Evaluate(p) > 0.0f)) {
        return ::testing::AssertionFailure()
               << "(" << p.x << ", " << p.y << ", " << p.z << ") outside a face by " << plane.Evaluate(p);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A square prism of the given thickness, 173 units long along the space
// diagonal: it fills a thousandth of its bounds or less.
eVolHull DiagonalPrism(float thickness) {
  // The three edges are at right angles: (1, 1, 1), (1, -1, 0) and (1, 1, -2) have zero dot
  // products with one another. Dividing by sqrt(3), sqrt(2) and sqrt(6) gives them the lengths
  // 173, thickness and thickness, so the volume is 173 * thickness * thickness, or 1557 for a
  // thickness of 3.
  const float k = 173.0f / std::sqrt(3.0f);
  const Vec3 along(k, k, k);
  const float a = thickness / std::sqrt(2.0f);
  const float b = thickness / std::sqrt(6.0f);
  return eVolHull::Box(Vec3(-40, 12, 7), along, Vec3(a, -a, 0), Vec3(b, b, -2 * b));
}

TEST_F(PolyhedronTest, ThinSolidHullsLoadTheSameWayWhateverTheRandomState) {
  for (const float thickness : {3.0f, 5.0f, 0.5f, 0.05f}) {
    IoTests::PutMemoryFile("resource/vol/prism.vol", DiagonalPrism(thickness).Bytes());
    Vec3 first;
    for (uint32_t seed = 0; seed < 20; ++seed) {
      Core::g_CurrentRandom->SetSeed(seed * 7919u + 1u);
      // The copies are taken after seeding, because the current generator may be one of these two
      // and seeding would then show up as a change.
      const eRandom interfaceBefore = Core::g_InterfaceRandom;
      const eRandom gameBefore = Core::g_GameRandom;
      ePolyhedron prism;
      ASSERT_EQ(CoreTests::RaisedMessage([&] { prism.Load("/vol/prism.vol"); }), "<nothing raised>")
          << "thickness " << thickness << ", seed " << seed;
      // The program's generators are not drawn from.
      EXPECT_EQ(Core::g_InterfaceRandom.GetCount(), interfaceBefore.GetCount());
      EXPECT_EQ(Core::g_InterfaceRandom.GetSeed(), interfaceBefore.GetSeed());
      EXPECT_EQ(Core::g_GameRandom.GetCount(), gameBefore.GetCount());
      EXPECT_EQ(Core::g_GameRandom.GetSeed(), gameBefore.GetSeed());
      // The tolerance is 0.2 percent of the expected volume, so it shrinks with the prism; a fixed
      // one would mean nothing at a thickness of 0.05, where the volume is only 0.4325.
      EXPECT_NEAR(prism.GetVolume(), 173.0f * thickness * thickness, 2e-3f * 173.0f * thickness * thickness)
          << thickness;
      EXPECT_TRUE(PointsInside(prism)) << "thickness " << thickness;
      // The same file, the same centre.
      if (seed == 0) first = prism.GetCentre();
      // Tolerance 0 asks for the identical centre, since the inside points must be the same on
      // each load.
      EXPECT_TRUE(Near(prism.GetCentre(), first, 0.0f)) << "thickness " << thickness << ", seed " << seed;
    }
  }
}

TEST_F(PolyhedronTest, SolidHullsOfManyShapesLoadWithTheirVolumeAndInsidePoints) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* what;
    eVolHull hull;
    float volume;
  };
  // The expected volumes come from formulas, not from the loader. The tetrahedron is a sixth of
  // the determinant of its edges, 100 / 6; the octahedron of radius 2 is 4 / 3 * 2 * 2 * 2.
  std::vector<Case> cases;
  cases.push_back(
      {"a turned box", eVolHull::Box(Vec3(3, -2, 1), Vec3(4 * s, 4 * s, 0), Vec3(-s, s, 0), Vec3(0, 0, 2)), 8.0f});
  cases.push_back({"a flat slab far from the origin",
                   eVolHull::Box(Vec3(900, 400, 50), Vec3(60, 0, 0), Vec3(0, 40, 0), Vec3(0, 0, 0.5f)), 1200.0f});
  cases.push_back(
      {"the tetrahedron of sliver.vol",
       eVolHull({{0, 0, 0}, {100, 100, 100}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}),
       100.0f / 6.0f});
  cases.push_back({"an octahedron",
                   eVolHull({{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}},
                            {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {0, 2, 5}, {2, 1, 5}, {1, 3, 5}, {3, 0, 5}}),
                   4.0f * 8.0f / 3.0f});
  {
    // A hexagonal prism with fanned caps: 20 triangles, 8 face planes.
    std::vector<Vec3> points;
    for (int z = 0; z < 2; ++z) {
      for (int i = 0; i < 6; ++i) {
        // The step is a sixth of a full turn. Points 0 to 5 form the lower ring and 6 to 11 the
        // upper one, so i and i + 6 stand above each other.
        const float a = static_cast<float>(i) * 1.0471976f;
        points.emplace_back(5 + 3 * std::cos(a), -7 + 3 * std::sin(a), z * 10.0f);
      }
    }
    std::vector<std::vector<uint16_t>> faces = {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}};
    for (uint16_t i = 0; i < 6; ++i) {
      // The remainder closes the ring: for i = 5 the face is 5, 0, 6, 11.
      faces.push_back({i, static_cast<uint16_t>((i + 1) % 6), static_cast<uint16_t>((i + 1) % 6 + 6),
                       static_cast<uint16_t>(i + 6)});
    }
    cases.push_back({"a hexagonal prism", eVolHull(points, faces), 1.5f * std::sqrt(3.0f) * 9.0f * 10.0f});
  }
  for (const Case& c : cases) {
    IoTests::PutMemoryFile("resource/vol/hull.vol", c.hull.Bytes());
    ePolyhedron hull;
    ASSERT_EQ(CoreTests::RaisedMessage([&] { hull.Load("/vol/hull.vol"); }), "<nothing raised>") << c.what;
    EXPECT_NEAR(hull.GetVolume(), c.volume, 1e-3f * c.volume) << c.what;
    EXPECT_TRUE(PointsInside(hull)) << c.what;
    // A trace along a line through the centre crosses the hull once each way.
    eHit hit;
    const Vec3 start(-1000, -900, -800);
    Vec3 direction;
    // Minus writes centre minus start into direction. It is not normalised, so t = 1 falls exactly
    // on the centre, which is inside; entry must therefore come before 1 and exit after it.
    hull.GetCentre().Minus(direction, start);
    ASSERT_EQ(hull.TraceSegment(FileSpace(hull), start, direction, hit), TraceVolume::kEntered) << c.what;
    EXPECT_LT(hit.entryT, 1.0f) << c.what;
    EXPECT_GT(hit.exitT, 1.0f) << c.what;
  }
}

TEST_F(PolyhedronTest, HullsWithoutInsideAreRefusedWhateverTheRandomState) {
  // Flat, and thinner than the rounding of its coordinates can tell.
  const std::string flat = eVolWriter()
                               .Vertices({{0, 0, 5}, {4, 0, 5}, {4, 4, 5}, {0, 4, 5}})
                               .Indices({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
                               .Sides({2, 2, 6, 6})
                               .Bytes();
  // This has the base of the accepted slab in the test above but is 500 times thinner. Near x =
  // 900 neighbouring floats are about 6e-5 apart, which is no longer small beside a height of
  // 1e-3.
  const std::string thin = eVolHull::Box(Vec3(900, 400, 50), Vec3(60, 0, 0), Vec3(0, 40, 0), Vec3(0, 0, 1e-3f)).Bytes();
  for (const std::string& bytes : {flat, thin}) {
    IoTests::PutMemoryFile("resource/vol/none.vol", bytes);
    for (uint32_t seed : {1u, 99u, 12345u}) {
      Core::g_CurrentRandom->SetSeed(seed);
      ePolyhedron volume;
      EXPECT_EQ(CoreTests::FatalMessage([&] { volume.Load("/vol/none.vol"); }), "Degenerate polyhedron in .VOL file!");
    }
  }
}

}  // namespace
