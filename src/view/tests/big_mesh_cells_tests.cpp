#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bply_fixtures.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "math/frustum.h"
#include "render/camera.h"
#include "render/shadow/shadow_map.h"
#include "render/tests/image_files.h"
#include "testsupport/core/raised_errors.h"
#include "view/big_mesh/big_mesh.h"

namespace {

class eBigMeshCellTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    saved_.Assign(eCamera::Perspective());
    // With shadow type 2 the shadow map's camera sees cells too, and what it
    // sees is whatever an earlier test left it looking at.
    savedShadow_ = Render::Shadow::GetType();
    Render::Shadow::SetType(0);
  }
  void TearDown() override {
    Render::Shadow::SetType(savedShadow_);
    eCamera::Perspective().Assign(saved_);
    RenderTests::eImageTest::TearDown();
  }

  static std::vector<std::pair<int, int>> Cells(const eBigMesh::eCellRange& range) {
    std::vector<std::pair<int, int>> cells;
    for (const tPoint2<int>& cell : range.cells) cells.emplace_back(cell.x, cell.y);
    return cells;
  }
  static void RemoveFace(eBigMesh& mesh, uint32_t face) {
    Vec3 triangle[3];
    mesh.GetTriangle(face, triangle);
    mesh.grid.RemoveFace(triangle, face);
  }
  // A camera looking straight down at the rectangle from (x0, y0) to (x1,
  // y1), heights -1000 to 1000 in view.
  static void LookDownAt(float x0, float y0, float x1, float y1) {
    Mat44 projection;
    const float w = x1 - x0;
    const float h = y1 - y0;
    projection.m[0] = 2.0f / w;
    projection.m[5] = 2.0f / h;
    projection.m[10] = 1.0f / 2000.0f;
    projection.m[12] = -(x0 + x1) / w;
    projection.m[13] = -(y0 + y1) / h;
    projection.m[14] = 0.5f;
    projection.m[15] = 1.0f;
    eCamera::Perspective().SetProjectionMatrix(projection);
  }

 private:
  eCamera saved_;
  int32_t savedShadow_ = 0;
};

TEST_F(eBigMeshCellTest, EveryLiveFaceIsInTheCellOfItsCentroid) {
  // 5 x 3 squares of 100 units: cells of 256 units, 2 x 2 of them.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(5, 3, 100);
  EXPECT_EQ(mesh->grid.cellSize, 256.0f);
  EXPECT_EQ(mesh->grid.x0, 0);
  EXPECT_EQ(mesh->grid.x1, 2);
  EXPECT_EQ(mesh->grid.y1, 2);
  RemoveFace(*mesh, 7);
  size_t listed = 0;
  Vec3 t[3];
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 2; ++x) {
      for (const uint32_t face : mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(x, y))].faces) {
        mesh->GetTriangle(face, t);
        EXPECT_EQ(std::floor((t[0].x + t[1].x + t[2].x) / 3 / 256), x) << face;
        EXPECT_EQ(std::floor((t[0].y + t[1].y + t[2].y) / 3 / 256), y) << face;
        EXPECT_NE(face, 7u);
        ++listed;
      }
    }
  }
  EXPECT_EQ(listed, 29u);
}

// The grid as BuildGrid makes it in one pass, against each live face added
// by itself in face order and the cell boxes updated after: the same lists
// in the same order, the same boxes (bit for bit) and height range, and the
// mesh box that Box3::Extend makes over the vertices; on a fresh grid and on
// one rebuilt from its face words after faces went. Heights at random, and
// heights of the awkward values (not a number, zeros of either sign,
// infinities, the largest floats, many equal) with zeros of either sign
// along the first column; the map where it is made, shrunk to tiny
// coordinates, far out with every other vertex on a cell's edge, and
// squeezed there into faces without area. The faces shuffled, or in the
// order of a map whose squares are its cells.
TEST_F(eBigMeshCellTest, BuildingTheGridListsAndBoxesTheFacesAsAddingThemOneByOneDoes) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float awkward[] = {
      std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, kInf, -kInf, 3.4e38f, -3.4e38f, 7.0f, 7.0f, 7.0f};
  struct ePlacement {
    float scale;
    float offset;
  };
  const ePlacement placements[] = {{1.0f, 0.0f}, {1e-3f, 0.0f},  {1e-30f, -1e-30f},
                                   {1.0f, 3e7f}, {1e-30f, 3e7f}, {3.0f, -1e5f}};
  for (const ePlacement& placement : placements)
    for (const int round : {0, 1, 2, 3}) {
      const bool odd = round % 2 == 1;
      const bool shuffled = round < 2;
      SCOPED_TRACE(odd ? "awkward heights" : "random heights");
      SCOPED_TRACE(shuffled ? "faces shuffled" : "faces in the map's order");
      SCOPED_TRACE(::testing::Message() << "scale " << placement.scale << ", offset " << placement.offset);
      std::mt19937 random(85);
      std::uniform_real_distribution<float> height(-50.0f, 80.0f);
      std::uniform_int_distribution<size_t> pick(0, std::size(awkward) - 1);
      // Squares of a cell each in the map's order, so that each cell's faces
      // follow one another and the cells ascend; four to a cell shuffled.
      const tRef<eBigMesh> mesh = ViewTests::Terrain(
          40, 30, shuffled ? 128.0f : 256.0f, [&](float, float) { return odd ? awkward[pick(random)] : height(random); });
      if (odd) {
        for (int32_t v = 0; v < mesh->vertexCount; v += 41 * 2) {
          const float negativeZero = -0.0f;
          std::memcpy(mesh->vertexCopy.data() + static_cast<size_t>(v) * ViewTests::kBigStride, &negativeZero,
                      sizeof negativeZero);
        }
      }
      // Placed (the first placement leaves the zeros of either sign).
      for (int32_t v = 0; v < mesh->vertexCount && (placement.scale != 1.0f || placement.offset != 0.0f); ++v) {
        float p[2];
        uint8_t* at = mesh->vertexCopy.data() + static_cast<size_t>(v) * ViewTests::kBigStride;
        std::memcpy(p, at, sizeof p);
        for (float& axis : p) axis = axis * placement.scale + placement.offset;
        std::memcpy(at, p, sizeof p);
      }
      // The faces shuffled, so that a cell's faces lie apart in the list, or
      // as the map lists them, a cell's faces together and the cells in order.
      std::vector<std::array<uint32_t, 3>> faces(mesh->GetFaceCount());
      std::memcpy(faces.data(), mesh->indexList.data(), faces.size() * sizeof faces[0]);
      if (shuffled) std::shuffle(faces.begin(), faces.end(), random);
      std::memcpy(mesh->indexList.data(), faces.data(), faces.size() * sizeof faces[0]);
      mesh->grid.Clear();

      const auto same = [](const Box3& a, const Box3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
      const auto check = [&](const char* when) {
        mesh->BuildGrid();
        Box3 bounds(mesh->GetPosition(0), mesh->GetPosition(0));
        for (int32_t v = 1; v < mesh->vertexCount; ++v) bounds.Extend(mesh->GetPosition(static_cast<uint32_t>(v)));
        EXPECT_TRUE(same(mesh->bounds, bounds)) << when;
        const std::vector<eBigMesh::eCell> built = mesh->grid.cells;
        const float zMin = mesh->grid.zMin;
        const float zMax = mesh->grid.zMax;
        for (eBigMesh::eCell& cell : mesh->grid.cells) cell.faces.clear();
        Vec3 t[3];
        for (uint32_t face = 0; face < mesh->GetFaceCount(); ++face) {
          if (mesh->grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
          mesh->GetTriangle(face, t);
          mesh->grid.AddFace(t, face);
        }
        mesh->UpdateCellBoxes();
        ASSERT_EQ(built.size(), mesh->grid.cells.size()) << when;
        for (size_t i = 0; i < built.size(); ++i) {
          const eBigMesh::eCell& want = mesh->grid.cells[i];
          ASSERT_EQ(built[i].faces, want.faces) << when << ", cell " << i;
          EXPECT_TRUE(same(built[i].box, want.box)) << when << ", cell " << i;
        }
        EXPECT_EQ(std::memcmp(&zMin, &mesh->grid.zMin, sizeof zMin), 0) << when;
        EXPECT_EQ(std::memcmp(&zMax, &mesh->grid.zMax, sizeof zMax), 0) << when;
      };
      check("a fresh grid");
      for (uint32_t face = 0; face < mesh->GetFaceCount(); face += 7) RemoveFace(*mesh, face);
      check("a grid rebuilt from its face words");
      // Grown far beyond its faces: the cells past the one-cell margin around
      // the mesh box keep the box a new cell has, those inside it that hold no
      // face get the empty one.
      mesh->grid.Cover(Box2(Vec2(mesh->bounds.min.x - 2000.0f, mesh->bounds.min.y - 2000.0f),
                            Vec2(mesh->bounds.max.x + 2000.0f, mesh->bounds.max.y + 2000.0f)));
      check("a grid grown beyond its faces");
      const eBigMesh::eCell fresh;
      const auto box = [&mesh](int32_t x, int32_t y) {
        return mesh->grid.cells[size_t(mesh->grid.CellIndex(x, y))].box;
      };
      EXPECT_TRUE(same(box(mesh->grid.x0, mesh->grid.y0), fresh.box));
      EXPECT_TRUE(same(box(mesh->grid.x1 - 1, mesh->grid.y1 - 1), fresh.box));
      EXPECT_TRUE(same(
          box(mesh->grid.CellCoordinate(mesh->bounds.min.x) - 1, mesh->grid.CellCoordinate(mesh->bounds.min.y) - 1),
          Box3(Vec3(0, 0, 0), Vec3(0, 0, 0))));
    }
}

// Vertices of bare positions (12 bytes, too narrow to be read 16 bytes at a
// time) give the grid, the cell boxes (bit for bit) and the mesh box that
// the same positions in wide vertices give: heights at random and awkward,
// the map shifted to negative coordinates, its faces shuffled.
TEST_F(eBigMeshCellTest, BarePositionsBuildTheGridThatWideVerticesBuild) {
  const float awkward[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, 7.0f, -3.0f, 1e30f};
  std::mt19937 random(86);
  std::uniform_real_distribution<float> height(-50.0f, 80.0f);
  std::uniform_int_distribution<size_t> pick(0, 2 * std::size(awkward) - 1);
  const tRef<eBigMesh> wide = ViewTests::Terrain(23, 17, 100.0f, [&](float, float) {
    const size_t i = pick(random);
    return i < std::size(awkward) ? awkward[i] : height(random);
  });
  std::vector<std::array<uint32_t, 3>> faces(wide->GetFaceCount());
  std::memcpy(faces.data(), wide->indexList.data(), faces.size() * sizeof faces[0]);
  std::shuffle(faces.begin(), faces.end(), random);
  std::memcpy(wide->indexList.data(), faces.data(), faces.size() * sizeof faces[0]);
  const tRef<eBigMesh> narrow = wide->Clone();
  narrow->stride = 12;
  narrow->vertexCopy.assign(static_cast<size_t>(wide->vertexCount) * 12, 0);
  for (int32_t v = 0; v < wide->vertexCount; ++v) {
    float p[3];
    std::memcpy(p, wide->vertexCopy.data() + static_cast<size_t>(v) * ViewTests::kBigStride, sizeof p);
    p[0] -= 1000.0f;
    p[1] -= 700.0f;
    std::memcpy(wide->vertexCopy.data() + static_cast<size_t>(v) * ViewTests::kBigStride, p, sizeof p);
    std::memcpy(narrow->vertexCopy.data() + static_cast<size_t>(v) * 12, p, sizeof p);
  }
  for (eBigMesh* mesh : {wide.Get(), narrow.Get()}) {
    mesh->grid.Clear();
    mesh->BuildGrid();
  }
  const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_TRUE(same(wide->bounds, narrow->bounds));
  EXPECT_EQ(wide->grid.x0, narrow->grid.x0);
  EXPECT_EQ(wide->grid.y0, narrow->grid.y0);
  ASSERT_EQ(wide->grid.cells.size(), narrow->grid.cells.size());
  for (size_t i = 0; i < wide->grid.cells.size(); ++i) {
    ASSERT_EQ(wide->grid.cells[i].faces, narrow->grid.cells[i].faces) << "cell " << i;
    EXPECT_TRUE(same(wide->grid.cells[i].box, narrow->grid.cells[i].box)) << "cell " << i;
  }
  EXPECT_TRUE(same(wide->grid.zMin, narrow->grid.zMin));
  EXPECT_TRUE(same(wide->grid.zMax, narrow->grid.zMax));
}

TEST_F(eBigMeshCellTest, CellRangesHaveAOneCellMarginCutToTheGrid) {
  // Cells 0 to 3 in x and y.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(10, 10, 100);
  ASSERT_EQ(mesh->grid.x1, 4);
  struct eCase {
    Box2 area;
    std::vector<std::pair<int, int>> cells;
  };
  const eCase cases[] = {
      // Inside cell (1, 1): cells 0 to 2 in both directions.
      {Box2(Vec2(300, 300), Vec2(400, 400)), {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
      // In cell (4, 0), just outside the grid: the border cells beside it.
      {Box2(Vec2(1030, 10), Vec2(1040, 20)), {{3, 0}, {3, 1}}},
      // Two cells away: nothing.
      {Box2(Vec2(1300, 10), Vec2(1310, 20)), {}},
      {Box2(Vec2(-600, -600), Vec2(-520, -520)), {}},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Cells(eBigMesh::eCellRange(*mesh, c.area)), c.cells) << c.area.min.x;
  }
  // An area object and a placed volume give their cells the same way.
  const eBoundingCircle2 area(Vec2(1035, 15), 5);
  EXPECT_EQ(Cells(eBigMesh::eCellRange(*mesh, area)), cases[1].cells);
  EXPECT_EQ(Cells(eBigMesh::eCellRange(*mesh, eBoundingBox2(Vec2(1030, 10), Vec2(1040, 20)))), cases[1].cells);
  // The volume in the world; the mesh placed 1000 units to the left.
  const eBoundingBox3 box(Vec3(30, 10, 0), Vec3(40, 20, 10));
  Mat34 placement = Mat34::Identity;
  placement.T = Vec3(-1000, 0, 0);
  EXPECT_EQ(Cells(eBigMesh::eCellRange(*mesh, box, placement)), cases[1].cells);
}

TEST_F(eBigMeshCellTest, AnEmptyCellHasAZeroBoxOutsideTheHeightRange) {
  // Heights from 50 up to 178 at x = 1024; cells 0 to 4 in x, the last one
  // empty; cell (1, 0) loses its faces.
  const tRef<eBigMesh> mesh = ViewTests::Terrain(8, 2, 128, [](float x, float) { return 50.0f + x / 8; });
  ASSERT_EQ(mesh->grid.x1, 5);
  const eBigMesh::eCell& cell = mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(1, 0))];
  while (!cell.faces.empty()) RemoveFace(*mesh, cell.faces.back());
  // The area's cells are 0 to 2; the height range still covers cell 3.
  const Box2 area(Vec2(300, 10), Vec2(310, 20));
  mesh->UpdateCellBoxes(&area);
  EXPECT_EQ(cell.box.min.x, 0.0f);
  EXPECT_EQ(cell.box.max.z, 0.0f);
  EXPECT_EQ(mesh->grid.zMin, 50.0f);
  EXPECT_EQ(mesh->grid.zMax, 178.0f);
  mesh->UpdateCellBoxes();
  const Box3& border = mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(4, 0))].box;
  EXPECT_EQ(border.min.x, 0.0f);
  EXPECT_EQ(border.max.x, 0.0f);
  EXPECT_EQ(mesh->grid.zMin, 50.0f);
}

TEST_F(eBigMeshCellTest, AMeshWithoutExtentGetsTheCellThatHoldsIt) {
  const tRef<eBigMesh> mesh = ViewTests::Terrain(2, 1, 0, [](float, float) { return 3.0f; });
  EXPECT_EQ(mesh->grid.x1 - mesh->grid.x0, 1);
  EXPECT_EQ(mesh->grid.y1 - mesh->grid.y0, 1);
  EXPECT_EQ(mesh->grid.cells[0].faces.size(), 4u);
  // With no vertices at all there are no cells.
  const tRef<eBigMesh> empty(new eBigMesh(), kAdoptRef);
  empty->BuildGrid();
  EXPECT_TRUE(empty->grid.cells.empty());
  // ...and a cleared grid keeps none of their memory.
  const tRef<eBigMesh> wide = ViewTests::FlatTerrain(40, 40, 100);
  ASSERT_GT(wide->grid.cells.capacity(), 1u);
  wide->grid.Clear();
  EXPECT_EQ(wide->grid.cells.capacity(), 0u);
  EXPECT_EQ(wide->grid.faceWords.capacity(), 0u);
}

TEST_F(eBigMeshCellTest, FacesOutsideTheGridAreRefusedAndCoverMakesRoomForThem) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(2, 2, 100);
  const Vec3 far[3] = {Vec3(600, 0, 0), Vec3(700, 0, 0), Vec3(600, 100, 0)};
  EXPECT_EQ(CoreTests::FatalMessage([&] { mesh->grid.AppendFace(far, 0); }), "Face outside the big mesh grid");
  EXPECT_EQ(CoreTests::FatalMessage([&] { mesh->grid.RemoveFace(far, 0); }), "Face outside the big mesh grid");
  EXPECT_FALSE(mesh->grid.faceWords[0] & eBigMesh::FaceRemoved);
  const std::vector<uint32_t> cornerFaces(mesh->grid.cells[0].faces.begin(), mesh->grid.cells[0].faces.end());

  mesh->grid.Cover(Box2(Vec2(-300, 0), Vec2(700, 100)));
  EXPECT_EQ(mesh->grid.x0, -2);
  EXPECT_EQ(mesh->grid.x1, 3);
  EXPECT_EQ(mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(0, 0))].faces, cornerFaces);
  mesh->grid.AppendFace(far, 0);
  EXPECT_EQ(mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(2, 0))].faces,
            (std::vector<uint32_t>{mesh->GetFaceCount()}));
}

TEST_F(eBigMeshCellTest, FaceAndVertexMasksCollectTheFacesOfCells) {
  // 8 x 8 squares of 128 units: cells 0 to 4 each way, the last ones empty.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(8, 8, 128);
  RemoveFace(*mesh, 0);
  eBigMesh::eFaceMask all;
  EXPECT_EQ(all.mesh, nullptr);
  EXPECT_EQ(all.bits.Size(), 0);
  all.SetAll(*mesh);
  EXPECT_EQ(all.bits.Size(), 128);
  EXPECT_EQ(all.bits.Count(), 127);
  EXPECT_FALSE(all.bits.Get(0));

  // An empty range: an empty mask of the mesh's size.
  eBigMesh::eFaceMask none;
  none.AddCells(eBigMesh::eCellRange(*mesh, Box2(Vec2(5000, 5000), Vec2(5001, 5001))));
  EXPECT_EQ(none.bits.Size(), 128);
  EXPECT_EQ(none.bits.Count(), 0);
  EXPECT_EQ(none.bits.FindNext(-1), -1);

  // In cell (3, 3): cells 2 to 4 each way, the faces from 512 up.
  eBigMesh::eFaceMask corner;
  corner.AddCells(eBigMesh::eCellRange(*mesh, Box2(Vec2(900, 900), Vec2(910, 910))));
  int expected = 0;
  Vec3 t[3];
  for (uint32_t face = 0; face < 128; ++face) {
    mesh->GetTriangle(face, t);
    const bool inside = (t[0].x + t[1].x + t[2].x) / 3 >= 512 && (t[0].y + t[1].y + t[2].y) / 3 >= 512;
    EXPECT_EQ(corner.bits.Get(static_cast<int>(face)), inside) << face;
    expected += inside;
  }
  EXPECT_EQ(corner.bits.Count(), expected);

  // The same faces as a list: ascending, each once; none for the empty range.
  std::vector<uint32_t> listed{7};
  eBigMesh::eCellRange(*mesh, Box2(Vec2(900, 900), Vec2(910, 910))).ListFaces(listed);
  ASSERT_EQ(listed.size(), static_cast<size_t>(expected));
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(corner.bits.Get(static_cast<int>(listed[i]))) << listed[i];
    if (i > 0) {
      EXPECT_LT(listed[i - 1], listed[i]);
    }
  }
  eBigMesh::eCellRange(*mesh, Box2(Vec2(5000, 5000), Vec2(5001, 5001))).ListFaces(listed);
  EXPECT_TRUE(listed.empty());

  {
    eBigMesh::eVertexMask vertices(corner);
    EXPECT_EQ(mesh->GetLockCount(), 1);
    EXPECT_EQ(vertices.lock.GetData(), mesh->vertexCopy.data());
    EXPECT_EQ(vertices.bits.Size(), 81);
    for (int v = 0; v < 81; ++v) {
      const Vec3 p = mesh->GetPosition(static_cast<uint32_t>(v));
      EXPECT_EQ(vertices.bits.Get(v), p.x >= 512 && p.y >= 512) << v;
    }
  }
  EXPECT_EQ(mesh->GetLockCount(), 0);
}

TEST_F(eBigMeshCellTest, CellBoxesGoToTheWorldThroughThePlacement) {
  const tRef<eBigMesh> mesh = ViewTests::Terrain(2, 2, 128, [](float, float) { return 7.0f; });
  // Cells 0 and 1 each way; only (0, 0) has faces.
  const eBigMesh::eCellRange range(*mesh, Box2(Vec2(0, 0), Vec2(1, 1)));
  ASSERT_EQ(range.cells.size(), 4u);
  Mat34 world = Mat34::Identity;
  world.T = Vec3(1000, 2000, 3);
  std::vector<Box3> boxes = {Box3()};
  boxes.resize(3);
  range.GetWorldBoxes(boxes, world);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].min.x, 1000.0f);
  EXPECT_EQ(boxes[0].max.y, 2256.0f);
  EXPECT_EQ(boxes[0].min.z, 10.0f);
  EXPECT_EQ(boxes[1].max.x, 1000.0f);  // an empty cell's zero box, moved
  EXPECT_EQ(boxes[1].max.z, 3.0f);
}

TEST_F(eBigMeshCellTest, OnlyCellsWithFacesInTheCameraViewAreVisibleRowByRow) {
  // 8 x 8 squares of 128 units: cells 0 to 3 each way.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(8, 8, 128);
  // Cell (2, 1) loses its faces.
  const eBigMesh::eCell& hole = mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(2, 1))];
  while (!hole.faces.empty()) RemoveFace(*mesh, hole.faces.back());
  mesh->UpdateCellBoxes();

  LookDownAt(300, 10, 700, 500);
  EXPECT_EQ(Cells(mesh->GetVisibleCells(Mat34::Identity)), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}}));
  // The mesh placed 256 units to the left shows the next cells.
  Mat34 world = Mat34::Identity;
  world.T = Vec3(-256, 0, 0);
  EXPECT_EQ(Cells(mesh->GetVisibleCells(world)), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}, {3, 1}}));
  // Nothing in view.
  LookDownAt(5000, 5000, 5100, 5100);
  EXPECT_TRUE(mesh->GetVisibleCells(Mat34::Identity).cells.empty());
  EXPECT_EQ(mesh->GetVisibleCells(Mat34::Identity).mesh, mesh.Get());
}

TEST_F(eBigMeshCellTest, VisibleCellsAreThoseOfThePlainScanFromEveryCamera) {
  // Rolling ground with scattered holes, seen by perspective cameras from
  // several places and directions.
  const tRef<eBigMesh> mesh = ViewTests::Terrain(
      48, 40, 100, [](float x, float y) { return 300.0f * std::sin(x * 0.003f) * std::cos(y * 0.004f); });
  for (uint32_t face = 0; face < mesh->GetFaceCount(); face += 7) RemoveFace(*mesh, face);
  for (size_t c = 0; c < mesh->grid.cells.size(); c += 5) {
    eBigMesh::eCell& cell = mesh->grid.cells[c];
    while (!cell.faces.empty()) RemoveFace(*mesh, cell.faces.back());
  }
  mesh->UpdateCellBoxes();
  const Vec3 eyes[][2] = {{Vec3(2400, -800, 900), Vec3(2400, 2000, 0)},
                          {Vec3(-500, -500, 3000), Vec3(1500, 1500, 0)},
                          {Vec3(4000, 3500, 400), Vec3(3000, 3000, 0)},
                          {Vec3(2400, 2000, 9000), Vec3(2400, 2001, 0)}};
  size_t seen = 0;
  for (const auto& eye : eyes) {
    eCamera::Perspective().SetLookAt(eye[0], eye[1], 0.0f, true);
    const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
    Mat44 inverse;
    ASSERT_TRUE(Mat44::Invert(inverse, viewProjection));
    eFrustum frustum;
    frustum.Build(inverse);
    std::vector<std::pair<int, int>> plain;
    for (int32_t y = mesh->grid.y0; y < mesh->grid.y1; ++y) {
      for (int32_t x = mesh->grid.x0; x < mesh->grid.x1; ++x) {
        const eBigMesh::eCell& cell = mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(x, y))];
        if (!cell.faces.empty() && frustum.IntersectsBox(cell.box)) plain.emplace_back(x, y);
      }
    }
    EXPECT_EQ(Cells(mesh->GetVisibleCells(Mat34::Identity)), plain) << eye[0].x;
    seen += plain.size();
  }
  EXPECT_GT(seen, 0u);
}

}  // namespace

// The grid finds a face's cell by multiplying by the reciprocal of the cell
// size; it must name the cell the division names everywhere: on the edges
// of cells, one float either side of them, far out and at the limits.
TEST(eBigMeshGridCoordinates, TheReciprocalNamesTheCellTheDivisionNames) {
  std::mt19937 random(85);
  std::uniform_real_distribution<float> size(1.0f, 5000.0f);
  std::uniform_int_distribution<int> cell(-300000, 300000);
  std::uniform_real_distribution<float> anywhere(-4e7f, 4e7f);
  std::uniform_int_distribution<int> exponent(-140, 127);
  const float specials[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-38f, 3.4e38f, -3.4e38f, INFINITY, -INFINITY, NAN};
  std::vector<float> sizes = {256.0f, 100.0f, 1.0f, 3.0f, 10.0f, 0.1f + 1.0f, 7.3f, 1e6f, 65536.0f};
  for (int i = 0; i < 40; ++i) sizes.push_back(std::round(size(random)));
  for (int i = 0; i < 40; ++i) sizes.push_back(size(random));
  eBigMesh::eGrid grid;
  for (const float cellSize : sizes) {
    grid.cellSize = cellSize;
    const eBigMesh::eGrid::eCoordinates coordinate(grid);
    auto check = [&](float v) {
      ASSERT_EQ(coordinate(v), grid.CellCoordinate(v)) << "v " << v << " cell size " << cellSize;
    };
    for (const float v : specials) check(v);
    for (int i = 0; i < 2000; ++i) {
      // A cell's edge as the float nearest to it, and its neighbours.
      const float edge = static_cast<float>(static_cast<double>(cell(random)) * cellSize);
      check(edge);
      check(std::nextafter(edge, INFINITY));
      check(std::nextafter(edge, -INFINITY));
      check(anywhere(random));
      check(std::ldexp(anywhere(random) / 4e7f, exponent(random)));
    }
  }
}

// A face's cell comes from its centroid without dividing it out; it must be
// the cell of the centroid divided as a float: for sums on the edges of
// cells (three times an edge, one float either side), anywhere, far out, and
// for what is not a number. The cells of x and y found at once are those
// cells too, where they are given (away from the edges, for most faces).
TEST(eBigMeshGridCoordinates, TheCentroidNamesTheCellOfTheDividedCentroid) {
  std::mt19937 random(851);
  std::uniform_real_distribution<float> size(1.0f, 5000.0f);
  std::uniform_int_distribution<int> cell(-300000, 300000);
  std::uniform_real_distribution<float> anywhere(-4e7f, 4e7f);
  std::uniform_int_distribution<int> exponent(-140, 127);
  std::uniform_int_distribution<int> ulps(-3, 3);
  const float specials[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-38f, 3.4e38f, -3.4e38f, INFINITY, -INFINITY, NAN};
  std::vector<float> sizes = {256.0f, 100.0f, 1.0f, 3.0f, 10.0f, 7.3f, 1e6f, 65536.0f};
  for (int i = 0; i < 30; ++i) sizes.push_back(std::round(size(random)));
  for (int i = 0; i < 30; ++i) sizes.push_back(size(random));
  eBigMesh::eGrid grid;
  size_t checked = 0;
  size_t named = 0;
  for (const float cellSize : sizes) {
    grid.cellSize = cellSize;
    const eBigMesh::eGrid::eCoordinates coordinate(grid);
    // Both lanes at once name the same cells, or none: the corners in
    // lane 0, and turned about in lane 1.
    auto check = [&](float a, float b, float c) {
      ASSERT_EQ(coordinate.Centroid(a, b, c), grid.CellCoordinate((a + b + c) / 3.0f))
          << a << " " << b << " " << c << " cell size " << cellSize;
      const eBigMeshLanes sum = (eBigMeshLanes{a, c, 0.0f, 0.0f} + eBigMeshLanes{b, b, 0.0f, 0.0f}) +
                                eBigMeshLanes{c, a, 0.0f, 0.0f};
      int32_t x = 0;
      int32_t y = 0;
      ++checked;
      if (coordinate.CentroidCells(sum, x, y)) {
        ++named;
        ASSERT_EQ(x, coordinate.Centroid(a, b, c)) << a << " " << b << " " << c << " cell size " << cellSize;
        ASSERT_EQ(y, coordinate.Centroid(c, b, a)) << a << " " << b << " " << c << " cell size " << cellSize;
      }
    };
    for (const float a : specials) {
      for (const float b : specials) check(a, b, 1.0f);
    }
    auto nudged = [&](float v) {
      for (int n = ulps(random); n != 0; n += n > 0 ? -1 : 1) v = std::nextafter(v, n > 0 ? INFINITY : -INFINITY);
      return v;
    };
    for (int i = 0; i < 2000; ++i) {
      const float edge = static_cast<float>(static_cast<double>(cell(random)) * cellSize);
      const float third = anywhere(random) / 4e3f;
      // Sums whose third lies on an edge or a few floats beside it.
      check(nudged(3.0f * edge), 0.0f, 0.0f);
      check(nudged(edge), nudged(edge), nudged(edge));
      check(nudged(3.0f * edge - third), third, 0.0f);
      check(anywhere(random), anywhere(random), anywhere(random));
      const int e = exponent(random);
      check(std::ldexp(anywhere(random) / 4e7f, e), std::ldexp(anywhere(random) / 4e7f, e), 0.0f);
    }
  }
  EXPECT_GT(named, checked / 8);
}
