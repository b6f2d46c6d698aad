#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "bply_fixtures.h"
#include "clip_reference.h"
#include "geometry/polygon2.h"
#include "view/big_mesh/big_mesh.h"
#include "view/decal/triangle_clipper.h"

namespace {

// Offsets in the default vertex format.
constexpr size_t kCutNormalOffset = 12;
constexpr size_t kCutColourOffset = 24;
constexpr size_t kCutUvOffset = 28;

float CutHeight(float x, float y) { return 0.5f * x + 0.25f * y; }

// A 6 x 6 terrain of 100-unit squares on the plane CutHeight, its faces
// wound clockwise; texture coordinates x / 100, y / 100 and a colour whose
// blue byte is x / 4 and green byte y / 4.
tRef<eBigMesh> CutTerrain() {
  tRef<eBigMesh> mesh = ViewTests::Terrain(6, 6, 100, CutHeight);
  for (size_t face = 0; face < mesh->GetFaceCount(); ++face)
    std::swap(mesh->indexList[3 * face + 1], mesh->indexList[3 * face + 2]);
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    uint8_t* at = mesh->vertexCopy.data() + static_cast<size_t>(v) * ViewTests::kBigStride;
    const Vec3 p = mesh->GetPosition(static_cast<uint32_t>(v));
    const uint32_t colour = 0xFF000000 | static_cast<uint32_t>(p.y / 4) << 8 | static_cast<uint32_t>(p.x / 4);
    const float uv[2] = {p.x / 100, p.y / 100};
    std::memcpy(at + kCutColourOffset, &colour, 4);
    std::memcpy(at + kCutUvOffset, uv, 8);
  }
  return mesh;
}

ePolygon2 CutSquare(float x0, float y0, float x1, float y1) {
  const Vec2 points[] = {Vec2(x0, y0), Vec2(x1, y0), Vec2(x1, y1), Vec2(x0, y1)};
  ePolygon2 polygon;
  polygon.Init(points, Vec2((x0 + x1) / 2, (y0 + y1) / 2));
  return polygon;
}

float CutAreaXY(const Vec3 (&t)[3]) {
  return std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x)) / 2;
}

TEST(eTriangleClipperTerrainTest, ACutCarvesASquareHoleAndPatchesItsBorderWithInterpolatedPieces) {
  struct eCase {
    float x0, y0, x1, y1;
  };
  // A hole across faces, and one along the terrain's own edges.
  for (const eCase& c : {eCase{250, 230, 360, 345}, eCase{200, 200, 400, 400}}) {
    const tRef<eBigMesh> mesh = CutTerrain();
    mesh->changes = eBigMesh::eChangeRecord();
    mesh->changes.rebuilt = false;
    const uint32_t oldFaces = mesh->GetFaceCount();
    const int32_t oldVertices = mesh->vertexCount;
    const ePolygon2 hole = CutSquare(c.x0, c.y0, c.x1, c.y1);

    eTriangleClipper clipper;
    std::vector<uint32_t> faces;
    clipper.CollectBigMeshFaces(*mesh, faces, hole);
    clipper.Clip(hole, eTriangleClipper::KeepOutside);
    ASSERT_TRUE(clipper.OutputFits());
    clipper.ApplyToBigMesh(*mesh, faces);
    clipper.Clear();

    // Nothing is left inside, and the rest of the terrain is covered once.
    float area = 0;
    uint32_t live = 0;
    Vec3 t[3];
    for (uint32_t face = 0; face < mesh->GetFaceCount(); ++face) {
      if (mesh->grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
      ++live;
      mesh->GetTriangle(face, t);
      area += CutAreaXY(t);
      const Vec2 centroid((t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3);
      Vec2 closest;
      Vec2 point;
      EXPECT_GE(ePolygon2::PointDistance(hole, centroid, closest, point), -1e-3f) << face;
    }
    EXPECT_NEAR(area, 600.0f * 600.0f - (c.x1 - c.x0) * (c.y1 - c.y0), 1.0f) << c.x0;

    // Every live face is listed in its cell, once.
    size_t listed = 0;
    for (const eBigMesh::eCell& cell : mesh->grid.cells) listed += cell.faces.size();
    EXPECT_EQ(listed, live);

    const int32_t added = static_cast<int32_t>(mesh->GetFaceCount() - oldFaces);
    // Across faces the border is patched with new vertices; along the
    // terrain's edges no face is cut and the eight inside simply go.
    EXPECT_EQ(added > 0, c.x0 == 250) << c.x0;
    EXPECT_EQ(mesh->vertexCount > oldVertices, c.x0 == 250) << c.x0;
    EXPECT_EQ(mesh->changes.addedFaces, added);
    EXPECT_EQ(mesh->changes.removedFaces, static_cast<int32_t>(oldFaces + added - live));
    EXPECT_TRUE(mesh->changes.refresh);
    EXPECT_FALSE(mesh->changes.rebuilt);

    // New vertices lie on the plane with the plane's attributes.
    for (int32_t v = oldVertices; v < mesh->vertexCount; ++v) {
      const uint8_t* at = mesh->vertexCopy.data() + static_cast<size_t>(v) * ViewTests::kBigStride;
      const Vec3 p = mesh->GetPosition(static_cast<uint32_t>(v));
      EXPECT_NEAR(p.z, CutHeight(p.x, p.y), 1e-2f) << v;
      float uv[2];
      std::memcpy(uv, at + kCutUvOffset, 8);
      EXPECT_NEAR(uv[0], p.x / 100, 1e-4f) << v;
      EXPECT_NEAR(uv[1], p.y / 100, 1e-4f) << v;
      uint32_t colour;
      std::memcpy(&colour, at + kCutColourOffset, 4);
      EXPECT_NEAR(static_cast<float>(colour & 0xFF), p.x / 4, 1.01f) << v;
      EXPECT_NEAR(static_cast<float>((colour >> 8) & 0xFF), p.y / 4, 1.01f) << v;
      EXPECT_EQ(colour >> 24, 0xFFu) << v;
      float normal[3];
      std::memcpy(normal, at + kCutNormalOffset, 12);
      EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1.0f, 1e-5f) << v;
      EXPECT_NEAR(normal[0] / normal[2], -0.5f, 1e-4f) << v;
    }
  }
}

TEST(eTriangleClipperTerrainTest, OnlyFacesNearThePolygonAreLoadedAndOnlyThoseInsideAreListed) {
  const tRef<eBigMesh> mesh = CutTerrain();
  const ePolygon2 hole = CutSquare(210, 210, 290, 290);
  eTriangleClipper clipper;
  std::vector<uint32_t> faces;
  clipper.CollectBigMeshFaces(*mesh, faces, hole);
  // The square (200, 200)-(300, 300) holds both halves' centroids.
  EXPECT_EQ(faces, (std::vector<uint32_t>{2 * (2 * 6 + 2), 2 * (2 * 6 + 2) + 1}));
  // Within 200 of (210, 210), a corner at least.
  for (const eTriangleClipper::eTriangle& t : clipper.Triangles()) {
    bool near = false;
    for (const Vec2& p : t.corner) near = near || (p.x - 210) * (p.x - 210) + (p.y - 210) * (p.y - 210) <= 200 * 200;
    EXPECT_TRUE(near) << t.id;
  }
  EXPECT_LT(clipper.Triangles().size(), size_t{mesh->GetFaceCount()});
  EXPECT_GT(clipper.Triangles().size(), 8u);
}

// A cut as the land-patch cut makes it: the faces around the hole loaded,
// clipped keeping what lies outside, written back.
void CutHole(eBigMesh& mesh, const ePolygon2& hole) {
  eTriangleClipper clipper;
  std::vector<uint32_t> faces;
  clipper.CollectBigMeshFaces(mesh, faces, hole);
  clipper.Clip(hole, eTriangleClipper::KeepOutside);
  ASSERT_TRUE(clipper.OutputFits());
  clipper.ApplyToBigMesh(mesh, faces);
  clipper.Clear();
}

// Signed area in x-y (positive: counter-clockwise).
float CutSignedArea(const Vec3 (&t)[3]) {
  return ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x)) / 2;
}

// A convex hole with corners on a 50-unit lattice over the 600-unit
// terrain, so that its edges run through the terrain's vertices and along
// its edges; counter-clockwise.
ePolygon2 RandomHole(std::mt19937& random) {
  std::uniform_int_distribution<int> lattice(1, 11);
  std::vector<std::pair<int, int>> hull;
  while (hull.size() < 3) {
    std::vector<std::pair<int, int>> points(static_cast<size_t>(std::uniform_int_distribution<int>(3, 6)(random)));
    for (auto& point : points) point = {lattice(random), lattice(random)};
    // Within 200 of the first point, as far as the cut loads faces.
    for (auto& point : points) {
      point.first = std::clamp(point.first, points[0].first - 2, points[0].first + 2);
      point.second = std::clamp(point.second, points[0].second - 2, points[0].second + 2);
    }
    const std::pair<int, int> first = points[0];
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    auto turn = [](const auto& o, const auto& a, const auto& b) {
      return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    hull.clear();
    for (int pass = 0; pass < 2; ++pass) {
      const size_t start = hull.size();
      for (const auto& point : points) {
        while (hull.size() >= start + 2 && turn(hull[hull.size() - 2], hull.back(), point) <= 0) hull.pop_back();
        hull.push_back(point);
      }
      hull.pop_back();
      std::reverse(points.begin(), points.end());
    }
    // The cut measures its reach from the polygon's first point.
    std::rotate(hull.begin(), std::find(hull.begin(), hull.end(), first), hull.end());
    if (std::find(hull.begin(), hull.end(), first) == hull.end()) hull.clear();
  }
  std::vector<Vec2> corners;
  for (const auto& [x, y] : hull) corners.push_back(Vec2(x * 50.0f, y * 50.0f));
  ePolygon2 polygon;
  polygon.Init(corners, corners[0]);
  return polygon;
}

// The height of the terrain as first built at a point, on the face under it.
float TerrainHeightAt(const eBigMesh& original, float x, float y) {
  Vec3 t[3];
  for (uint32_t face = 0; face < original.GetFaceCount(); ++face) {
    original.GetTriangle(face, t);
    const Vec2 corners[3] = {{t[0].x, t[0].y}, {t[1].x, t[1].y}, {t[2].x, t[2].y}};
    double w[3];
    const double area = ViewTests::ExactTriangleArea(corners[0], corners[1], corners[2]);
    for (int k = 0; k < 3; ++k) {
      w[k] = ViewTests::ExactTriangleArea(Vec2(x, y), corners[(k + 1) % 3], corners[(k + 2) % 3]) / area;
    }
    if (w[0] + w[1] + w[2] > 1 + 1e-6) continue;
    return static_cast<float>(w[0] * t[0].z + w[1] * t[1].z + w[2] * t[2].z);
  }
  return NAN;
}

TEST(eTriangleClipperTerrainTest, RandomCutsLeaveTheRestWholeClosedAndWoundAsBefore) {
  // A rolling 6 x 6 terrain of 100-unit squares (each face in a plane of
  // its own), its faces as built (counter-clockwise) and turned round.
  std::mt19937 random(126);
  for (const bool turned : {false, true}) {
    for (int n = 0; n < 100; ++n) {
      const tRef<eBigMesh> mesh = ViewTests::Terrain(6, 6, 100, [](float x, float y) {
        return 20.0f * std::sin(x * 0.013f) + 15.0f * std::cos(y * 0.021f) + 0.03f * x * y / 100;
      });
      if (turned) {
        for (size_t face = 0; face < mesh->GetFaceCount(); ++face)
          std::swap(mesh->indexList[3 * face + 1], mesh->indexList[3 * face + 2]);
      }
      const tRef<eBigMesh> original = mesh->Clone();
      const int32_t oldVertices = mesh->vertexCount;
      const ePolygon2 hole = RandomHole(random);
      const std::string what = std::string(turned ? "clockwise" : "counter-clockwise") + ", case " + std::to_string(n);
      CutHole(*mesh, hole);

      const ViewTests::eExactPolygon terrain = {{0, 0}, {600, 0}, {600, 600}, {0, 600}};
      const double holeArea = ViewTests::ExactArea(ViewTests::ExactClip(terrain, ViewTests::ExactOf(hole)));
      double area = 0;
      double inside = 0;
      // Directed edges by vertex number, with how often each is used.
      std::map<std::pair<uint32_t, uint32_t>, int> edges;
      Vec3 t[3];
      for (uint32_t face = 0; face < mesh->GetFaceCount(); ++face) {
        if (mesh->grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
        mesh->GetTriangle(face, t);
        const Vec2 a(t[0].x, t[0].y), b(t[1].x, t[1].y), c(t[2].x, t[2].y);
        area += ViewTests::ExactTriangleArea(a, b, c);
        inside += ViewTests::ExactAreaInside(a, b, c, hole);
        // Every face keeps the terrain's winding (flat slivers aside).
        if (std::fabs(CutSignedArea(t)) > 1e-2f) {
          EXPECT_EQ(CutSignedArea(t) < 0, turned) << what << ", face " << face;
        }
        for (int k = 0; k < 3; ++k) {
          ++edges[{mesh->indexList[3 * size_t{face} + k], mesh->indexList[3 * size_t{face} + (k + 1) % 3]}];
        }
      }
      EXPECT_NEAR(inside, 0, 1e-2) << what;
      EXPECT_NEAR(area, 600.0 * 600.0 - holeArea, 1e-1) << what;

      // Closed: an edge only one face uses lies on the terrain's border or
      // on the hole's rim; no edge is used twice the same way.
      auto onRim = [&](const Vec3& p) {
        Vec2 closest;
        Vec2 point;
        return std::fabs(ePolygon2::PointDistance(hole, Vec2(p.x, p.y), closest, point)) < 1e-2f;
      };
      auto onBorder = [](const Vec3& p, const Vec3& q) {
        for (const float side : {0.0f, 600.0f}) {
          if ((p.x == side && q.x == side) || (p.y == side && q.y == side)) return true;
        }
        return false;
      };
      int open = 0;
      for (const auto& [edge, uses] : edges) {
        EXPECT_EQ(uses, 1) << what << ": edge " << edge.first << "-" << edge.second << " twice the same way";
        if (edges.count({edge.second, edge.first})) continue;
        const Vec3 p = mesh->GetPosition(edge.first);
        const Vec3 q = mesh->GetPosition(edge.second);
        const Vec3 middle((p.x + q.x) / 2, (p.y + q.y) / 2, 0);
        if (onBorder(p, q) || (onRim(p) && onRim(q) && onRim(middle))) continue;
        ++open;
        ADD_FAILURE() << what << ": open edge (" << p.x << ", " << p.y << ") - (" << q.x << ", " << q.y << ")";
      }
      EXPECT_EQ(open, 0) << what;

      // New vertices lie on the terrain where they are.
      for (int32_t v = oldVertices; v < mesh->vertexCount; ++v) {
        const Vec3 p = mesh->GetPosition(static_cast<uint32_t>(v));
        EXPECT_NEAR(p.z, TerrainHeightAt(*original, p.x, p.y), 1e-2f) << what << ", vertex " << v;
      }
    }
  }
}

}  // namespace
