#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/polygon2.h"
#include "mesh_test_support.h"
#include "view/decal/triangle_clipper.h"
#include "view/mesh/multi_mesh.h"

namespace {

using namespace ViewTests;

ePolygon2 ClipRect(float x0, float y0, float x1, float y1) {
  const Vec2 points[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};  // counter-clockwise
  ePolygon2 polygon;
  polygon.Init(points, Vec2((x0 + x1) / 2, (y0 + y1) / 2));
  return polygon;
}

// The unit square as two clockwise triangles, ids 0 and 1.
void AddUnitSquare(eTriangleClipper& clipper) {
  clipper.AddTriangle({0, 0}, {0, 1}, {1, 1}, 0);
  clipper.AddTriangle({0, 0}, {1, 1}, {1, 0}, 1);
}

// Signed area of an output triangle (negative: clockwise).
float SignedArea(const eTriangleClipper& clipper, const eTriangleClipper::eOutputTriangle& t) {
  const auto v = clipper.OutputVertices();
  const Vec2& a = v[t.index[0]];
  const Vec2& b = v[t.index[1]];
  const Vec2& c = v[t.index[2]];
  return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

float OutputArea(const eTriangleClipper& clipper) {
  float area = 0;
  for (const auto& t : clipper.OutputTriangles()) area += std::fabs(SignedArea(clipper, t));
  return area;
}

TEST(TriangleClipper, ATwoTriangleSquareInsideALargerPolygonIsKeptWhole) {
  eTriangleClipper clipper;
  AddUnitSquare(clipper);
  clipper.Clip(ClipRect(-2, -2, 3, 3), eTriangleClipper::KeepInside);
  ASSERT_EQ(clipper.OutputVertices().size(), 4u);
  ASSERT_EQ(clipper.OutputTriangles().size(), 2u);
  // Vertices in order of first use, triangles in corner order.
  EXPECT_EQ(clipper.OutputVertices()[2].x, 1.0f);
  EXPECT_EQ(clipper.OutputVertices()[2].y, 1.0f);
  const auto& second = clipper.OutputTriangles()[1];
  EXPECT_EQ(second.index[0], 0u);
  EXPECT_EQ(second.index[1], 2u);
  EXPECT_EQ(second.index[2], 3u);
  EXPECT_EQ(second.id, 1);
}

TEST(TriangleClipper, EachSideKeepsItsShareOfTheAreaAndSideTwoKeepsEveryPiece) {
  struct Case {
    int side;
    float area;
  };
  size_t pieces[3] = {0, 0, 0};
  for (const Case c : {Case{0, 0.25f}, Case{1, 0.75f}, Case{2, 1.0f}}) {
    eTriangleClipper clipper;
    AddUnitSquare(clipper);
    clipper.Clip(ClipRect(0.25f, 0.25f, 0.75f, 0.75f), c.side);
    EXPECT_NEAR(OutputArea(clipper), c.area, 1e-5f) << "side " << c.side;
    for (const auto& t : clipper.OutputTriangles()) {
      EXPECT_LT(SignedArea(clipper, t), 0.0f) << "pieces keep the clockwise winding";
      EXPECT_TRUE(t.id == 0 || t.id == 1);
    }
    pieces[c.side] = clipper.OutputTriangles().size();
  }
  EXPECT_EQ(pieces[2], pieces[0] + pieces[1]);
}

TEST(TriangleClipper, CornersWithinTheToleranceWeldAndATriangleLeftWithTwoCornersIsDropped) {
  eTriangleClipper clipper;
  clipper.AddTriangle({0, 0}, {0, 1}, {1, 1}, 0);
  clipper.AddTriangle({0.000005f, 0.000005f}, {1.000005f, 0.999995f}, {1, 0}, 1);
  // Two corners 0.000005 apart: the triangle welds to a segment.
  clipper.AddTriangle({5, 5}, {5.000005f, 5.000005f}, {6, 5}, 2);
  // A corner within the tolerance of two earlier vertices takes the first.
  clipper.AddTriangle({0.000018f, 0}, {0.000009f, 0}, {0.5f, -1}, 3);
  clipper.Clip(ClipRect(-10, -10, 10, 10), eTriangleClipper::KeepInside);
  ASSERT_EQ(clipper.OutputTriangles().size(), 3u);
  const auto& second = clipper.OutputTriangles()[1];
  EXPECT_EQ(second.index[0], 0u);
  EXPECT_EQ(second.index[1], 2u);
  EXPECT_EQ(clipper.OutputTriangles()[2].id, 3);
  EXPECT_EQ(clipper.OutputTriangles()[2].index[1], 0u);
}

TEST(TriangleClipper, AnEdgeSplitsATriangleByItsEndsAndItsWinding) {
  struct Case {
    const char* what;
    Vec2 a, b, c;
    Vec2 from, to;
    bool split;
  };
  const Case cases[] = {
      {"outside, clockwise", {0, 0}, {0, 1}, {1, 0}, {2, 0.5f}, {3, 0.5f}, false},
      {"outside, counter-clockwise", {0, 0}, {1, 0}, {0, 1}, {2, 0.5f}, {3, 0.5f}, false},
      {"through both, counter-clockwise", {0, 0}, {1, 0}, {0, 1}, {-2, 0.2f}, {3, 0.2f}, true},
      // An end inside a clockwise triangle cuts along the whole line.
      {"end inside, clockwise", {0, 0}, {0, 1}, {1, 0}, {0.2f, 0.2f}, {5, 0.2f}, true},
      // A counter-clockwise one is cut only within the shortened segment.
      {"end inside, counter-clockwise", {0, 0}, {1, 0}, {0, 1}, {0.2f, 0.2f}, {5, 0.2f}, false},
  };
  for (const Case& c : cases) {
    eTriangleClipper clipper;
    clipper.AddTriangle(c.a, c.b, c.c, 7);
    clipper.CutBySegment(c.from, c.to);
    const auto triangles = clipper.Triangles();
    ASSERT_EQ(triangles.size(), c.split ? 4u : 1u) << c.what;
    if (!c.split) continue;
    EXPECT_EQ(triangles[0].id, -1) << c.what;
    // The first piece has the crossing of the line y = 0.2 with the edge
    // x = 0 as a corner.
    bool onLine = false;
    for (size_t i = 1; i < triangles.size(); ++i) {
      EXPECT_EQ(triangles[i].id, 7);
      for (const Vec2& corner : triangles[i].corner) {
        onLine |= std::fabs(corner.x) < 1e-6f && std::fabs(corner.y - 0.2f) < 1e-6f;
      }
    }
    EXPECT_TRUE(onLine) << c.what;
  }
}

// Source vertices in the decal format (position, normal, colour, one
// texture set) on the plane z = x + 2y.
struct eClipSourceVertex {
  Vec3 position;
  Vec3 normal;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(eClipSourceVertex) == 36);

eClipSourceVertex SlopeVertex(float x, float y, uint32_t colour) {
  return {{x, y, x + 2 * y}, {0, 0, 2}, colour, x, y};
}

TEST(TriangleClipper, PiecesAreLiftedOntoTheirSourceTriangleAndTakeItsAttributes) {
  std::vector<eClipSourceVertex> source = {SlopeVertex(0, 0, 0x00000000), SlopeVertex(0, 1, 0x00FF0000),
                                           SlopeVertex(1, 1, 0x80FFFF00), SlopeVertex(1, 0, 0x8000FF00)};
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  eVideoMesh::eLock layout;
  layout.SetFormat(36, 0x152);
  const eVideoMesh::eLock lock(source.data(), 4, layout);

  eTriangleClipper clipper;
  AddUnitSquare(clipper);
  clipper.Clip(ClipRect(0.25f, 0.25f, 0.75f, 0.75f), eTriangleClipper::KeepInside);
  const size_t n = clipper.OutputVertices().size();
  std::vector<eClipSourceVertex> out(n);
  std::vector<uint16_t> outIndices(3 * clipper.OutputTriangles().size());
  ASSERT_TRUE(clipper.FillBuffers(out.data(), outIndices.data(), 0x152, 36, lock, indices));
  EXPECT_EQ(outIndices[0], clipper.OutputTriangles()[0].index[0]);
  for (size_t i = 0; i < n; ++i) {
    const eClipSourceVertex& v = out[i];
    const Vec2& corner = clipper.OutputVertices()[i];
    EXPECT_FLOAT_EQ(v.position.x, corner.x);
    EXPECT_NEAR(v.position.z, corner.x + 2 * corner.y, 1e-5f);
    EXPECT_NEAR(v.normal.z, 1.0f, 1e-6f) << "normalised";
    EXPECT_NEAR(v.u, corner.x, 1e-5f);
    EXPECT_NEAR(v.v, corner.y, 1e-5f);
    // Red follows y, green x (on both source triangles), alpha x / 2;
    // bytes are truncated.
    EXPECT_EQ((v.colour >> 16) & 0xFF, static_cast<uint32_t>(255 * corner.y + 1e-3f)) << i;
    EXPECT_EQ((v.colour >> 8) & 0xFF, static_cast<uint32_t>(255 * corner.x + 1e-3f)) << i;
    EXPECT_EQ(v.colour >> 24, static_cast<uint32_t>(128 * corner.x + 1e-3f)) << i;
  }

  // A source triangle standing nearly on edge lends its first vertex.
  std::vector<eClipSourceVertex> wall = {{{0, 0, 0}, {0, -1, 0}, 0x11223344, 0.5f, 0.25f},
                                         {{1, 0, 0}, {0, -1, 0}, 0, 1, 1},
                                         {{0, 0.0005f, 1}, {0, -1, 0}, 0, 1, 1}};
  const std::vector<uint16_t> wallIndices = {0, 1, 2};
  const eVideoMesh::eLock wallLock(wall.data(), 3, layout);
  eTriangleClipper standing;
  standing.AddTriangle({0, 0}, {0, 0.0005f}, {1, 0}, 0);
  standing.Clip(ClipRect(-1, -1, 2, 2), eTriangleClipper::KeepAll);
  ASSERT_EQ(standing.OutputTriangles().size(), 1u);
  std::vector<eClipSourceVertex> copied(3);
  std::vector<uint16_t> copiedIndices(3);
  ASSERT_TRUE(standing.FillBuffers(copied.data(), copiedIndices.data(), 0x152, 36, wallLock, wallIndices));
  for (const eClipSourceVertex& v : copied) {
    EXPECT_EQ(v.position.x, 0.0f);
    EXPECT_EQ(v.normal.y, -1.0f);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    EXPECT_EQ(v.u, 0.5f);
    EXPECT_EQ(v.v, 0.25f);
  }
}

TEST(TriangleClipper, AnOutputPastSixteenBitIndicesIsNotWritten) {
  eTriangleClipper clipper;
  for (int i = 0; i < 21846; ++i) {
    const float x = static_cast<float>(i % 200) * 3;
    const float y = static_cast<float>(i / 200) * 3;
    clipper.AddTriangle({x, y}, {x, y + 1}, {x + 1, y}, i);
  }
  clipper.Clip(ClipRect(-1, -1, 1000, 1000), eTriangleClipper::KeepInside);
  ASSERT_EQ(clipper.OutputVertices().size(), 65538u);
  EXPECT_FALSE(clipper.OutputFits());
  uint16_t index = 0;
  eVideoMesh::eLock layout;
  layout.SetFormat(36, 0x152);
  const eVideoMesh::eLock none(nullptr, 0, layout);
  EXPECT_FALSE(clipper.FillBuffers(nullptr, &index, 0x152, 36, none, {}));
}

class eTriangleClipperMeshTest : public RenderTests::eImageTest {};

TEST_F(eTriangleClipperMeshTest, BuildingAVideoMeshLocksAndWritesOnlyTheGrownRanges) {
  std::vector<eClipSourceVertex> source = {SlopeVertex(0, 0, 0), SlopeVertex(0, 1, 0), SlopeVertex(1, 1, 0),
                                           SlopeVertex(1, 0, 0)};
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  eVideoMesh::eLock layout;
  layout.SetFormat(36, 0x152);
  const eVideoMesh::eLock lock(source.data(), 4, layout);

  tRef<eMultiMesh> target(new eMultiMesh(), kAdoptRef);
  target->Create(0x152, 0, 0);
  target->subMeshes.push_back({});
  target->subMeshes[0].info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);

  eTriangleClipper clipper;
  AddUnitSquare(clipper);
  clipper.Clip(ClipRect(-1, -1, 2, 2), eTriangleClipper::KeepInside);
  Log().Clear();
  ASSERT_TRUE(clipper.BuildVideoMesh(*target, lock, indices));
  EXPECT_EQ(target->vertexCount, 4);
  EXPECT_EQ(target->indexCount, 6);
  EXPECT_EQ(target->subMeshes[0].info->triangleCount, 2u);
  const auto locks = Log().Find("Lock");
  ASSERT_EQ(locks.size(), 2u) << Log().Text();
  EXPECT_EQ(locks[0].args[1], 0u);
  EXPECT_EQ(locks[0].args[2], 4u * 36);
  EXPECT_EQ(locks[1].args[2], 12u);

  const std::vector<uint8_t> bytes = VertexBytes(*target);
  for (size_t i = 0; i < 4; ++i) {
    const Vec2& corner = clipper.OutputVertices()[i];
    EXPECT_FLOAT_EQ(FloatAt(bytes, 36 * i + 8), corner.x + 2 * corner.y);
    EXPECT_EQ(WordAt(bytes, 36 * i + 24), 0u) << "the source colours interpolated";
  }
}

}  // namespace
