#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editor/land/lattice_grid.h"
#include "editor/tests/lattice_checker.h"
#include "geometry/bounding_area.h"
#include "platform/counted_ref.h"
#include "testsupport/core/log_capture.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace {

using SceneEditor::eLatticeGrid;
using SceneEditor::eLatticeTriangle;

constexpr float kSide = 40.0f;

// A lattice with sides of 40 units: square (B below A) or of equal-sided
// triangles ("60": B at 60 degrees below A).
eBigMesh::eBasis LatticeBasis(bool sixty) {
  eBigMesh::eBasis basis;
  basis.edge1 = Vec2(kSide, 0.0f);
  basis.edge2 = sixty ? Vec2(kSide * std::cos(1.0471976f), -kSide * std::sin(1.0471976f)) : Vec2(0.0f, -kSide);
  basis.texEdge1 = Vec2(kSide / 300.0f, 0.0f);
  basis.texEdge2 = Vec2(basis.edge2.x / 300.0f, -basis.edge2.y / 300.0f);
  return basis;
}

// A new flat land at level 0 over the box, as a new map gets it.
tRef<eBigMesh> LatticeLand(const eBigMesh::eBasis& basis, const Box2& box) {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->basis = basis;
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  // Inside the lattice lines by a unit: a box edge on a line would take in
  // the row of cells beyond it too.
  const eBoundingBox2 area(Vec2(box.min.x + 1, box.min.y + 1), Vec2(box.max.x - 1, box.max.y - 1));
  eLatticeGrid grid(modifier, area);
  grid.Refine(area, 0);
  return mesh;
}

// Faces whose centroid lies in the lattice cell of the point.
int FacesInCell(const eBigMesh& mesh, float u, float v) {
  int count = 0;
  for (uint32_t f = 0; f < mesh.GetFaceCount(); ++f) {
    if (mesh.grid.faceWords[f] & eBigMesh::FaceRemoved) continue;
    Vec3 t[3];
    mesh.GetTriangle(f, t);
    const float cx = (t[0].x + t[1].x + t[2].x) / 3.0f;
    const float cy = (t[0].y + t[1].y + t[2].y) / 3.0f;
    const float cu = cx / kSide;
    const float cv = -cy / kSide;
    count += std::floor(cu) == u && std::floor(cv) == v;
  }
  return count;
}

struct eRefineResult {
  int32_t added = 0;
  int32_t removed = 0;
};

// As the polygon tool refines: the grid reaches a lattice edge (and a half)
// beyond the area, so that the neighbours of the touched cells take part.
eRefineResult Refine(eBigMesh& mesh, const eBoundingArea& area, int32_t level) {
  eBigMeshModifier modifier;
  modifier.SetMesh(&mesh);
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  const float reach = kSide * 1.5f;
  eLatticeGrid grid(modifier, eBoundingBox2(Vec2(rect.min.x - reach, rect.min.y - reach),
                                            Vec2(rect.max.x + reach, rect.max.y + reach)));
  grid.Refine(area, level);
  return {modifier.GetAddedCount(), modifier.GetRemovedCount()};
}

// 8 x 8 cells of the square lattice: (0, 0) to (320, -320).
const Box2 kSquareLand(Vec2(0.0f, -320.0f), Vec2(320.0f, 0.0f));

TEST(LatticeGrid, AFlatLevelZeroLandRefinedAtLevelZeroChangesNothing) {
  tRef<eBigMesh> mesh = LatticeLand(LatticeBasis(false), kSquareLand);
  ASSERT_EQ(mesh->GetFaceCount(), 128u);
  EXPECT_EQ(LandTests::CheckLatticeMesh(*mesh, &kSquareLand).fault, "");
  const eRefineResult result = Refine(*mesh, eBoundingCircle2(Vec2(150, -150), 90), 0);
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.removed, 0);
  EXPECT_EQ(mesh->GetFaceCount(), 128u);
}

TEST(LatticeGrid, OneCellAtLevelTwoGetsEightTrianglesAndItsNeighboursAreStitched) {
  tRef<eBigMesh> mesh = LatticeLand(LatticeBasis(false), kSquareLand);
  // The cell (3, 3) alone: its box from (120, -120) to (160, -160).
  Refine(*mesh, eBoundingBox2(Vec2(121, -159), Vec2(159, -121)), 2);
  EXPECT_EQ(FacesInCell(*mesh, 3, 3), 8);
  const LandTests::eMeshReport report = LandTests::CheckLatticeMesh(*mesh, &kSquareLand);
  EXPECT_EQ(report.fault, "");
  EXPECT_NEAR(report.area, 320.0 * 320.0, 1.0);
  // The four neighbours were split along the shared borders.
  for (const auto& [u, v] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}})
    EXPECT_GT(FacesInCell(*mesh, u, v), 2) << u << "," << v;
  EXPECT_EQ(FacesInCell(*mesh, 1, 1), 2);

  // Back to level 0: no hole, no overlap.
  Refine(*mesh, eBoundingBox2(Vec2(121, -159), Vec2(159, -121)), 0);
  const LandTests::eMeshReport back = LandTests::CheckLatticeMesh(*mesh, &kSquareLand);
  EXPECT_EQ(back.fault, "");
  EXPECT_NEAR(back.area, 320.0 * 320.0, 1.0);
  // Its split neighbours keep it split along their borders; taking them
  // back too gives the first land again.
  Refine(*mesh, eBoundingBox2(Vec2(81, -199), Vec2(199, -81)), 0);
  EXPECT_EQ(LandTests::CheckLatticeMesh(*mesh, &kSquareLand).fault, "");
  EXPECT_EQ(FacesInCell(*mesh, 3, 3), 2);
  EXPECT_EQ(LandTests::CheckLatticeMesh(*mesh).faces, 128u);
}

TEST(LatticeGrid, EachLevelHalvesTheTriangles) {
  tRef<eBigMesh> mesh = LatticeLand(LatticeBasis(false), kSquareLand);
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  const eBoundingBox2 area(Vec2(0, -40), Vec2(40, 0));
  eLatticeGrid grid(modifier, area);
  const float base = kSide * kSide / 2.0f;
  EXPECT_NEAR(grid.GetReferenceArea(), base, 0.01f);
  for (int32_t level = 0; level <= 5; ++level) {
    std::vector<eLatticeTriangle> cell;
    grid.GenerateCell(tPoint2<int>(0, 0), level, cell);
    ASSERT_EQ(cell.size(), size_t{2} << level) << level;
    double sum = 0.0;
    for (const eLatticeTriangle& t : cell) {
      EXPECT_NEAR(t.Area(), base / static_cast<float>(1 << level), 0.01f) << level;
      EXPECT_EQ(t.GetLevel(grid.GetReferenceArea()), level);
      sum += t.Area();
    }
    EXPECT_NEAR(sum, 2.0 * base, 0.1);
  }
}

TEST(LatticeGrid, NormalizePutsTheLongestEdgeFromCornerZeroToTwoKeepingTheWinding) {
  const Vec2 diagonal(std::sqrt(0.5f), -std::sqrt(0.5f));
  struct eCase {
    Vec3 in[3];
    Vec3 out[3];
  };
  const Vec3 a(0, 0, 0), b(40, 0, 0), c(0, -40, 0);
  // Right triangle with its right angle at a: a must become corner 1.
  const eCase cases[] = {{{a, b, c}, {c, a, b}}, {{b, c, a}, {c, a, b}}, {{c, a, b}, {c, a, b}}};
  for (const eCase& test : cases) {
    eLatticeTriangle t;
    for (int i = 0; i < 3; ++i) t.corner[i] = test.in[i];
    t.Normalize(diagonal);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(t.corner[i].x, test.out[i].x);
      EXPECT_FLOAT_EQ(t.corner[i].y, test.out[i].y);
    }
  }
  // Equal sides and no median along the diagonal: the order stays.
  eLatticeTriangle equal;
  equal.corner[0] = Vec3(0, 0, 0);
  equal.corner[1] = Vec3(20, -34.641f, 0);
  equal.corner[2] = Vec3(-20, -34.641f, 0);
  const eLatticeTriangle before = equal;
  equal.Normalize(Vec2(1, 0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(equal.corner[i].x, before.corner[i].x);
}

TEST(LatticeGrid, ACellPartlyInsideTheAreaKeepsItsOutsideAndIsStitched) {
  tRef<eBigMesh> mesh = LatticeLand(LatticeBasis(false), kSquareLand);
  // A circle through the middle of cells: their outer triangles stay.
  Refine(*mesh, eBoundingCircle2(Vec2(160, -160), 30), 4);
  const LandTests::eMeshReport report = LandTests::CheckLatticeMesh(*mesh, &kSquareLand);
  EXPECT_EQ(report.fault, "");
  EXPECT_NEAR(report.area, 320.0 * 320.0, 1.0);
  EXPECT_GT(report.faces, 128u);
}

TEST(LatticeGrid, ADegenerateBasisLogsAndChangesNothing) {
  // A land whose basis lost its area: the lattice is found again from its
  // largest face, so a level-0 refine still changes nothing.
  tRef<eBigMesh> mesh = LatticeLand(LatticeBasis(false), kSquareLand);
  mesh->basis.edge2 = mesh->basis.edge1;
  {
    CoreTests::eConsoleLines lines({"con_warnings"});
    const eRefineResult result = Refine(*mesh, eBoundingCircle2(Vec2(150, -150), 90), 0);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.removed, 0);
    EXPECT_EQ(lines.Count("the mesh basis spans no lattice"), 1u);
  }
  // No face to find one from: nothing at all.
  tRef<eBigMesh> empty(new eBigMesh(), kAdoptRef);
  empty->basis = LatticeBasis(false);
  empty->basis.edge2 = Vec2(kSide * 2.0f, 0.0f);
  CoreTests::eConsoleLines lines({"con_errors", "con_warnings"});
  const eRefineResult result = Refine(*empty, eBoundingBox2(Vec2(0, -100), Vec2(100, 0)), 2);
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(empty->GetFaceCount(), 0u);
  EXPECT_EQ(lines.Count("no lattice over a degenerate mesh basis"), 1u);
}

// Random strokes of every level over both lattices, the checker after each:
// the triangulation stays watertight and covers the same area.
TEST(LatticeGrid, RandomRefinesKeepTheMeshSound) {
  for (const bool sixty : {false, true}) {
    const eBigMesh::eBasis basis = LatticeBasis(sixty);
    tRef<eBigMesh> mesh = LatticeLand(basis, kSquareLand);
    const Box2* outline = sixty ? nullptr : &kSquareLand;
    const double area = LandTests::CheckLatticeMesh(*mesh, outline).area;
    std::mt19937 random(sixty ? 7u : 3u);
    std::uniform_real_distribution<float> where(80.0f, 240.0f);
    std::uniform_real_distribution<float> size(5.0f, 70.0f);
    std::uniform_int_distribution<int32_t> level(0, 5);
    for (int stroke = 0; stroke < 24; ++stroke) {
      const Vec2 centre(where(random), -where(random));
      const float radius = size(random);
      const int32_t l = level(random);
      if (stroke % 3 == 2) {
        Refine(*mesh,
               eBoundingBox2(Vec2(centre.x - radius, centre.y - radius), Vec2(centre.x + radius, centre.y + radius)),
               l);
      } else {
        Refine(*mesh, eBoundingCircle2(centre, radius), l);
      }
      const LandTests::eMeshReport report = LandTests::CheckLatticeMesh(*mesh, outline);
      ASSERT_EQ(report.fault, "") << "lattice " << (sixty ? 60 : 90) << " stroke " << stroke << " at " << centre.x
                                  << "," << centre.y << " r " << radius << " level " << l;
      ASSERT_NEAR(report.area, area, area * 1e-4) << "stroke " << stroke;
    }
  }
}

}  // namespace
