#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geometry/bounding_area.h"
#include "mesh_test_support.h"
#include "platform/d3d9/enumerations.h"
#include "render/material/vertex_color_material.h"
#include "render/tests/render_fixture.h"
#include "view/fog/fog_vision_mesh.h"
#include "view/fog/fog_vision_rings.h"
#include "view/services.h"

namespace {

using Render::Fog::eVisionBuild;
constexpr float kVisionTwoPi = 2.0f * std::numbers::pi_v<float>;

float VisionRingRadius(const eVisionBuild& build, size_t ring) {
  const Vec3& v = build.vertices[build.rings[ring].front()];
  return std::hypot(v.x, v.y);
}

// The summed area of the build's triangles, each counted positive.
double VisionTriangleArea(const eVisionBuild& build) {
  double area = 0.0;
  for (size_t t = 0; t + 2 < build.indices.size(); t += 3) {
    const Vec3& a = build.vertices[build.indices[t]];
    const Vec3& b = build.vertices[build.indices[t + 1]];
    const Vec3& c = build.vertices[build.indices[t + 2]];
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  return area;
}

void ExpectVisionIndicesInRange(const eVisionBuild& build) {
  ASSERT_EQ(build.indices.size() % 3, 0u);
  for (const uint16_t index : build.indices) ASSERT_LT(index, build.vertices.size());
}

eVisionBuild VisionSector(float radius, float angle, float exponent) {
  eVisionBuild build;
  Render::Fog::BuildRings(build, radius, angle, exponent);
  Render::Fog::StitchRings(build, 0);
  return build;
}

TEST(FogVisionRings, RoundSectorsHaveRingsEvery40UnitsInwardsAndTheCentreLast) {
  struct eCase {
    float radius;
    std::vector<float> rings;      // radii, outer first, centre excluded
    std::vector<size_t> vertices;  // per ring
  };
  const eCase cases[] = {
      // trunc(2 pi 100 / 40) = 15 segments, 16 vertices; 60: 9; 20: 3.
      {100.0f, {100.0f, 60.0f, 20.0f}, {16, 10, 4}},
      {30.0f, {30.0f}, {5}},
      {40.0f, {40.0f}, {7}},
      {0.0f, {}, {}},
      {-5.0f, {}, {}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.radius);
    const eVisionBuild build = VisionSector(c.radius, kVisionTwoPi, 1.0f);
    ASSERT_EQ(build.rings.size(), c.rings.size() + 1);
    for (size_t k = 0; k < c.rings.size(); ++k) {
      EXPECT_NEAR(VisionRingRadius(build, k), c.rings[k], 1e-3f) << k;
      EXPECT_EQ(build.rings[k].size(), c.vertices[k]) << k;
      // A full circle closes on its first position.
      const Vec3& first = build.vertices[build.rings[k].front()];
      const Vec3& last = build.vertices[build.rings[k].back()];
      EXPECT_NEAR(first.x, last.x, 1e-3f);
      EXPECT_NEAR(first.y, last.y, 1e-3f);
    }
    ASSERT_EQ(build.rings.back().size(), 1u);
    const Vec3& centre = build.vertices[build.rings.back().front()];
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    // Vertices are numbered ring after ring.
    uint16_t next = 0;
    for (const auto& ring : build.rings) {
      for (const uint16_t index : ring) EXPECT_EQ(index, next++);
    }
    ExpectVisionIndicesInRange(build);
  }
}

TEST(FogVisionRings, StitchedRingsCoverTheOuterOutlineWithoutOverlap) {
  // The outer ring's polygon of 15 segments: every triangle between the
  // rings adds up to it exactly when nothing overlaps and nothing is left.
  const eVisionBuild disc = VisionSector(100.0f, kVisionTwoPi, 1.0f);
  const double outline = 0.5 * 15 * 100.0 * 100.0 * std::sin(2.0 * std::numbers::pi / 15);
  EXPECT_NEAR(VisionTriangleArea(disc), outline, outline * 1e-4);
  // Two rings of a and b vertices make a + b - 2 triangles.
  EXPECT_EQ(disc.indices.size() / 3, (16 + 10 - 2) + (10 + 4 - 2) + (4 + 1 - 2));

  // A quarter wedge with a straight outline: every ring spans the whole
  // angle, from -45 to +45 degrees.
  const eVisionBuild wedge = VisionSector(100.0f, kVisionTwoPi / 4, 1.0f);
  for (size_t k = 0; k + 1 < wedge.rings.size(); ++k) {
    const Vec3& first = wedge.vertices[wedge.rings[k].front()];
    const Vec3& last = wedge.vertices[wedge.rings[k].back()];
    EXPECT_NEAR(std::atan2(first.y, first.x), -std::numbers::pi / 4, 1e-5) << k;
    EXPECT_NEAR(std::atan2(last.y, last.x), std::numbers::pi / 4, 1e-5) << k;
  }
  ExpectVisionIndicesInRange(wedge);
}

TEST(FogVisionRings, StitchingTakesTheShorterDiagonal) {
  // An inner ring whose second vertex lies far off: the diagonal from the
  // outer ring's current vertex to it stays longer than the one from the
  // inner ring's current vertex to the outer ring's next, so the outer ring
  // advances to its end before the inner one moves.
  eVisionBuild build;
  build.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, -1, 0}, {10, -1, 0}};
  build.rings = {{0, 1, 2}, {3, 4}};
  Render::Fog::StitchRings(build, 0);
  EXPECT_EQ(build.indices, (std::vector<uint16_t>{0, 3, 1, 1, 3, 2, 2, 3, 4}));
}

TEST(FogVisionRings, CurvedConesFollowTheirOutlineAndNeverLeaveTheSineRange) {
  const float half = std::numbers::pi_v<float> / 4;
  // Straight outlines and the outer ring keep the half angle.
  EXPECT_EQ(Render::Fog::ProfileHalfAngle(100, half, 1.0f, 60), half);
  EXPECT_EQ(Render::Fog::ProfileHalfAngle(100, half, 0.0f, 60), half);
  EXPECT_EQ(Render::Fog::ProfileHalfAngle(100, half, 2.0f, 100), half);
  // x = k y^2 through (70.7, 70.7): an inner ring meets it where x and y
  // satisfy the curve, up to the 31-sample interpolation.
  const double H = 100 * std::cos(half), W = 100 * std::sin(half), k = H / (W * W);
  for (const float r : {20.0f, 60.0f}) {
    const float h = Render::Fog::ProfileHalfAngle(100, half, 2.0f, r);
    const double x = r * std::cos(h), y = r * std::sin(h);
    EXPECT_NEAR(x, k * y * y, 0.5) << r;
    EXPECT_GT(h, half) << "a parabola opening along the axis is wider near the apex";
  }
  // A negative exponent puts the curve's nearest sample beyond a small
  // ring: asin's argument passes 1 and is clamped to a right angle.
  EXPECT_NEAR(Render::Fog::ProfileHalfAngle(100, half, -1.0f, 1), std::numbers::pi / 2, 1e-6);
  // A cone of no width has no curve to follow.
  EXPECT_EQ(Render::Fog::ProfileHalfAngle(100, 0.0f, 2.0f, 50), 0.0f);
}

TEST(FogVisionRings, MeshesPastTheIndexRangeWidenTheirSpacingAndBadSizesStayFinite) {
  struct eCase {
    const char* what;
    float radius, angle, exponent;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const eCase cases[] = {
      {"radius 20000: about 785,000 vertices at spacing 40", 20000, kVisionTwoPi, 1},
      {"a far-reaching curved cone", 50000, 1.0f, 3},
      {"a radius past float steps", 1e30f, kVisionTwoPi, 1},
      {"a sliver of angle", 1e7f, 1e-9f, 1},
      {"an infinite radius", kInf, kVisionTwoPi, 1},
      {"no radius", kNaN, kVisionTwoPi, 1},
      {"no angle", 100, kNaN, 1},
      {"a negative angle", 100, -1, 1},
      {"no angle at all", 100, 0, 1},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    const eVisionBuild build = VisionSector(c.radius, c.angle, c.exponent);
    ASSERT_FALSE(build.vertices.empty());
    EXPECT_LE(build.vertices.size(), static_cast<size_t>(Render::Fog::kMaxVisionVertices));
    ExpectVisionIndicesInRange(build);
    for (const Vec3& v : build.vertices) {
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << v.x << " " << v.y;
    }
  }
  // The widened mesh still reaches the full radius.
  const eVisionBuild wide = VisionSector(20000, kVisionTwoPi, 1);
  EXPECT_NEAR(VisionRingRadius(wide, 0), 20000.0f, 0.1f);
  EXPECT_GT(wide.vertices.size(), 10000u);
}

TEST(FogVisionRings, EdgeRingsFillTheTriangleOfEachEdgeWithTheCentre) {
  // A 200 x 200 square about (10, 20): each edge is 100 from the centre,
  // so rings at 100, 60 and 20 of it, the longest 200 long in 5 segments.
  eVisionBuild build;
  const Vec2 centre(10, 20);
  const Vec2 corners[4] = {{-90, -80}, {110, -80}, {110, 120}, {-90, 120}};
  for (int e = 0; e < 4; ++e) {
    const auto base = static_cast<int32_t>(build.vertices.size());
    Render::Fog::BuildEdgeRings(build, centre, corners[e], corners[(e + 1) % 4]);
    if (e == 0) {
      ASSERT_EQ(build.rings.size(), 4u);
      EXPECT_EQ(build.rings[0].size(), 6u);
      const Vec3& start = build.vertices[build.rings[0].front()];
      const Vec3& end = build.vertices[build.rings[0].back()];
      EXPECT_NEAR(start.x, -90, 1e-3f);
      EXPECT_NEAR(start.y, -80, 1e-3f);
      EXPECT_NEAR(end.x, 110, 1e-3f);
      EXPECT_NEAR(end.y, -80, 1e-3f);
      EXPECT_NEAR(build.vertices[build.rings[1].front()].y, 20 - 60, 1e-3f);
      EXPECT_NEAR(build.vertices[build.rings[2].front()].y, 20 - 20, 1e-3f);
    }
    Render::Fog::StitchRings(build, base);
    build.rings.clear();
  }
  ExpectVisionIndicesInRange(build);
  EXPECT_NEAR(VisionTriangleArea(build), 200.0 * 200.0, 1e-2);

  // A centre on the edge's line gives only the centre vertex.
  eVisionBuild flat;
  Render::Fog::BuildEdgeRings(flat, Vec2(5, 0), Vec2(0, 0), Vec2(10, 0));
  Render::Fog::StitchRings(flat, 0);
  ASSERT_EQ(flat.vertices.size(), 1u);
  EXPECT_EQ(flat.vertices[0].x, 5.0f);
  EXPECT_TRUE(flat.indices.empty());
  // So does an edge with a coordinate that is not a number.
  eVisionBuild broken;
  Render::Fog::BuildEdgeRings(broken, Vec2(0, 0), Vec2(std::numeric_limits<float>::quiet_NaN(), 5), Vec2(10, 5));
  EXPECT_EQ(broken.vertices.size(), 1u);
}

// The cache and the draping, on the recording device. The ground is bound
// to rise 0.1 per unit of world x from 5.
class FogVisionMesh : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    View::SceneCalls().getCellHeight.Bind([this](float x, float) { return ground_ + 0.1f * x; });
  }
  void TearDown() override {
    Render::Fog::ClearMeshCache();
    View::SceneCalls().getCellHeight.Unbind();
    View::SceneCalls().clampToWater.Unbind();
    RenderTests::eRenderTest::TearDown();
  }

  // The z of every vertex of the mesh.
  static std::vector<float> Heights(ePolyMesh& mesh) {
    const std::vector<uint8_t> bytes = ViewTests::VertexBytes(mesh);
    std::vector<float> heights;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) heights.push_back(ViewTests::FloatAt(bytes, i * 12u + 8));
    return heights;
  }
  static Mat34 At(float x, float y) {
    Mat34 m = Mat34::Identity;
    m.T = Vec3(x, y, 0);
    return m;
  }

  float ground_ = 5.0f;
  const int sector_ = 0;  // its address keys the cache
};

TEST_F(FogVisionMesh, ASectorMeshIsAPositionsOnlyPolyMeshWithOneUnculledVertexColourSubMesh) {
  uint16_t version = 0;
  const tRef<ePolyMesh> mesh =
      Render::Fog::GetSectorMesh(1, &sector_, &version, Mat34::Identity, 100.0f, kVisionTwoPi, 1.0f);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->fvf, static_cast<uint32_t>(D3D9::FVF_XYZ));
  EXPECT_EQ(mesh->stride, 12);
  EXPECT_EQ(mesh->vertexCount, 16 + 10 + 4 + 1);
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  const eMultiMesh::eSMInfo& info = *mesh->subMeshes[0].info;
  EXPECT_EQ(info.format, static_cast<uint32_t>(D3D9::FVF_XYZ));
  EXPECT_EQ(info.firstTriangle, 0u);
  EXPECT_EQ(info.triangleCount, static_cast<uint32_t>(mesh->indexCount / 3));
  EXPECT_EQ(info.triangleCount, 24u + 12u + 3u);
  EXPECT_EQ(info.flags, eMultiMesh::SubNoCullBit);
  EXPECT_NE(dynamic_cast<Render::eMaterialVertexColor*>(mesh->subMeshes[0].material.Get()), nullptr);
  // The outer ring's first vertex keeps its local x and y.
  const std::vector<uint8_t> bytes = ViewTests::VertexBytes(*mesh);
  EXPECT_NEAR(ViewTests::FloatAt(bytes, 0), 100 * std::cos(kVisionTwoPi / 2), 1e-3f);
  EXPECT_NEAR(ViewTests::FloatAt(bytes, 4), 100 * std::sin(-kVisionTwoPi / 2), 1e-3f);
}

TEST_F(FogVisionMesh, MeshesAreKeptPerKeyAndLaidAgainOnlyWhenTheVersionChanges) {
  uint16_t version = 7;
  const Mat34 placement = At(1000, 0);
  const tRef<ePolyMesh> mesh = Render::Fog::GetSectorMesh(1, &sector_, &version, placement, 30.0f, kVisionTwoPi, 1.0f);
  // The outer ring starts at local (-30, 0): world x 970, ground 102 + 10.
  std::vector<float> heights = Heights(*mesh);
  EXPECT_NEAR(heights.front(), 5 + 97 + 10, 1e-3f);
  EXPECT_NEAR(heights.back(), 5 + 100 + 10, 1e-3f);  // the centre

  // An unchanged version is not laid again, even on changed ground.
  ground_ = 50.0f;
  EXPECT_EQ(Render::Fog::GetSectorMesh(1, &sector_, &version, placement, 30.0f, kVisionTwoPi, 1.0f).Get(), mesh.Get());
  EXPECT_EQ(Heights(*mesh), heights);
  // The same number with another pointer, or another number, is another
  // sector.
  const int other = 0;
  EXPECT_NE(Render::Fog::GetSectorMesh(1, &other, &version, placement, 30.0f, kVisionTwoPi, 1.0f).Get(), mesh.Get());
  EXPECT_NE(Render::Fog::GetSectorMesh(2, &sector_, &version, placement, 30.0f, kVisionTwoPi, 1.0f).Get(), mesh.Get());
  EXPECT_EQ(Render::Fog::GetMeshCacheSize(), 3u);

  // A new version lays it again, on water where the territory has some.
  View::SceneCalls().clampToWater.Bind([](const Vec3& p) { return Vec3(p.x, p.y, std::fmax(p.z, 200.0f)); });
  ++version;
  Render::Fog::GetSectorMesh(1, &sector_, &version, placement, 30.0f, kVisionTwoPi, 1.0f);
  heights = Heights(*mesh);
  EXPECT_NEAR(heights.back(), 200 + 10, 1e-3f);
  EXPECT_NEAR(mesh->bounds.max.z, 210.0f, 1e-3f);

  Render::Fog::ClearMeshCache();
  EXPECT_EQ(Render::Fog::GetMeshCacheSize(), 0u);
  EXPECT_NE(Render::Fog::GetSectorMesh(1, &sector_, &version, placement, 30.0f, kVisionTwoPi, 1.0f).Get(), mesh.Get());
}

TEST_F(FogVisionMesh, TheFirstRequestLaysTheMeshWhateverTheCounterReads) {
  // 0xFFFF is the counter's last value before it wraps; a null counter
  // never changes.
  uint16_t last = 0xFFFF;
  const tRef<ePolyMesh> counted = Render::Fog::GetSectorMesh(1, &sector_, &last, At(0, 0), 30.0f, kVisionTwoPi, 1.0f);
  EXPECT_NEAR(Heights(*counted).back(), 15.0f, 1e-3f);
  const tRef<ePolyMesh> uncounted =
      Render::Fog::GetSectorMesh(2, &sector_, nullptr, At(0, 0), 30.0f, kVisionTwoPi, 1.0f);
  EXPECT_NEAR(Heights(*uncounted).back(), 15.0f, 1e-3f);
  ground_ = 100.0f;
  Render::Fog::GetSectorMesh(2, &sector_, nullptr, At(0, 0), 30.0f, kVisionTwoPi, 1.0f);
  EXPECT_NEAR(Heights(*uncounted).back(), 15.0f, 1e-3f);
}

TEST_F(FogVisionMesh, AnAreaMeshFillsThePolygonEdgeByEdge) {
  eBoundingPolygon2 area;
  const Vec2 points[3] = {{0, 0}, {120, 0}, {0, 120}};
  area.outline.Init(points, Vec2(30, 30));
  uint16_t version = 1;
  const tRef<ePolyMesh> mesh = Render::Fog::GetAreaMesh(3, &sector_, &version, At(0, 0), area);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  // Read back: the triangles cover the polygon exactly.
  eVisionBuild build;
  const std::vector<uint8_t> bytes = ViewTests::VertexBytes(*mesh);
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    build.vertices.emplace_back(ViewTests::FloatAt(bytes, i * 12u), ViewTests::FloatAt(bytes, i * 12u + 4), 0.0f);
  }
  const auto* indices = static_cast<const uint16_t*>(mesh->LockIndices(eVideoMesh::LockRead, 0, 0));
  ASSERT_NE(indices, nullptr);
  build.indices.assign(indices, indices + mesh->indexCount);
  mesh->UnlockIndices();
  ExpectVisionIndicesInRange(build);
  EXPECT_EQ(mesh->subMeshes[0].info->triangleCount, build.indices.size() / 3);
  EXPECT_NEAR(VisionTriangleArea(build), 120.0 * 120.0 / 2, 1e-2);
  for (const float z : Heights(*mesh)) EXPECT_GT(z, 14.9f);
  // Cached like a sector.
  EXPECT_EQ(Render::Fog::GetAreaMesh(3, &sector_, &version, At(0, 0), area).Get(), mesh.Get());
}

TEST_F(FogVisionMesh, AVastAreaStillFitsSixteenBitIndices) {
  eBoundingPolygon2 area;
  const Vec2 points[4] = {{-20000, -20000}, {20000, -20000}, {20000, 20000}, {-20000, 20000}};
  area.outline.Init(points, Vec2(0, 0));
  const tRef<ePolyMesh> mesh = Render::Fog::GetAreaMesh(4, &sector_, nullptr, At(0, 0), area);
  EXPECT_GT(mesh->vertexCount, 1000);
  EXPECT_LE(mesh->vertexCount, Render::Fog::kMaxVisionVertices);
  EXPECT_GT(mesh->subMeshes[0].info->triangleCount, 0u);
}

}  // namespace
