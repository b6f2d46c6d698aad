#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bply_fixtures.h"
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

}  // namespace
