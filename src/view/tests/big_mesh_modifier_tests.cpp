/*
 * Exercises the modifier that edits a big mesh, from inserting and cutting triangles to its debug
 * check. Most tests follow one path: build a small mesh, hand it over with SetMesh, queue inserts,
 * cuts or deletes, then Commit and look at the index list, vertex bytes and grid words of the mesh
 * itself. Queued edits leave the mesh alone until the commit, so tests of the queue read
 * GetInserts and GetCuts before it. Warnings are counted by a log capture that has to exist before
 * the call expected to print them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bply_fixtures.h"
#include "core/console.h"
#include "io/memory_stream.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace {

using eModTri = eBigMeshModifier::eTriangle;

// Offsets in the default vertex format.
constexpr size_t kModColourOffset = 24;
constexpr size_t kModUvOffset = 28;

// The vertices are kept as raw bytes, so the colour is copied out with memcpy instead of being
// read through a cast pointer. It starts after six floats (24 bytes), and the texture coordinates
// follow its 4 bytes at 28.
uint32_t ModColour(const eBigMesh& mesh, uint32_t vertex) {
  uint32_t colour;
  std::memcpy(&colour, mesh.vertexCopy.data() + vertex * ViewTests::kBigStride + kModColourOffset, 4);
  return colour;
}

Vec2 ModUv(const eBigMesh& mesh, uint32_t vertex) {
  Vec2 uv;
  std::memcpy(&uv, mesh.vertexCopy.data() + vertex * ViewTests::kBigStride + kModUvOffset, 8);
  return uv;
}

// Hands a face's current corners back in the form AddTriangle and CutTriangle take, so a test can
// name an existing face by its own geometry.
eModTri ModFaceTriangle(const eBigMesh& mesh, uint32_t face) {
  Vec3 t[3];
  mesh.GetTriangle(face, t);
  return {t[0], t[1], t[2]};
}

// A removed face keeps its number and its word in the grid with the FaceRemoved bit set, so live
// faces are found by testing that bit on each word.
uint32_t ModLiveFaces(const eBigMesh& mesh) {
  uint32_t live = 0;
  for (const uint16_t word : mesh.grid.faceWords) live += (word & eBigMesh::FaceRemoved) ? 0 : 1;
  return live;
}

// A big mesh of the given vertices (x, y, z) and faces, one sub-mesh, grid
// built.
tRef<eBigMesh> ModMeshOf(std::initializer_list<Vec3> vertices, std::initializer_list<uint32_t> indices) {
  // The one-square terrain is only a donor: it brings the stride, the vertex format and a sub-mesh
  // with its info, and its geometry is replaced below.
  tRef<eBigMesh> mesh = ViewTests::FlatTerrain(1, 1, 1);
  // The bytes and the count are reset together. Otherwise the terrain's vertices would still be
  // counted beside the new ones.
  mesh->vertexCopy.clear();
  mesh->vertexCount = 0;
  mesh->AddVertices(static_cast<int32_t>(vertices.size()));
  uint32_t v = 0;
  // Only the first 12 bytes of a vertex, its position, are filled in. Tests on these meshes should
  // not rely on colours or texture coordinates.
  for (const Vec3& p : vertices) std::memcpy(mesh->vertexCopy.data() + ViewTests::kBigStride * v++, &p, 12);
  mesh->indexList.assign(indices);
  mesh->indexCount = static_cast<int32_t>(indices.size());
  // Taken after the index list and count are replaced, so that the sub-mesh covers the new faces
  // and not the terrain's two.
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  // The grid still describes the terrain's faces, so it is emptied before being built from the new
  // indices.
  mesh->grid.Clear();
  mesh->BuildGrid();
  return mesh;
}

class eBigMeshModifierTest : public ::testing::Test {
 protected:
  // The variable is global and the debug check test switches it on. Resetting it here keeps the
  // check from running in the tests that follow, even when an assertion ends that test early.
  void TearDown() override { Core::FindVariable("dbg_bigmesh")->SetInt(0); }
};

TEST_F(eBigMeshModifierTest, InsertingACopyOfAFaceAddsNothingAndCuttingItRemovesIt) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 4, 100);
  const uint32_t faces = mesh->GetFaceCount();
  const int32_t vertices = mesh->vertexCount;
  mesh->changes = eBigMesh::eChangeRecord();
  // Cleared by hand so that a true value later on can only come from a commit. The insert that
  // adds nothing must leave it false, the cut must set it.
  mesh->changes.rebuilt = false;
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.AddTriangle(ModFaceTriangle(*mesh, 11));
  modifier.Commit();
  EXPECT_EQ(mesh->GetFaceCount(), faces);
  EXPECT_EQ(mesh->vertexCount, vertices);
  EXPECT_EQ(mesh->changes.addedFaces, 0);
  EXPECT_FALSE(mesh->changes.rebuilt);

  // A cut a little off the face still names it.
  eModTri cut = ModFaceTriangle(*mesh, 11);
  // Two corners move by half a unit, which is within the matching tolerance, so the cut must still
  // find face 11.
  cut.p0.x += 0.5f;
  cut.p2.y -= 0.5f;
  modifier.CutTriangle(cut, false);
  modifier.Commit();
  EXPECT_TRUE(mesh->grid.faceWords[11] & eBigMesh::FaceRemoved);
  EXPECT_EQ(ModLiveFaces(*mesh), faces - 1);
  EXPECT_EQ(modifier.GetRemovedCount(), 1);
  EXPECT_EQ(mesh->changes.removedFaces, 1);
  EXPECT_TRUE(mesh->changes.rebuilt);
  // The flag alone is not enough: the face must also be gone from the face lists of the cells,
  // which are what lookups by area go through.
  for (const eBigMesh::eCell& cell : mesh->grid.cells) {
    EXPECT_EQ(std::count(cell.faces.begin(), cell.faces.end(), 11u), 0);
  }
  // The lists went with the commit.
  EXPECT_TRUE(modifier.GetCuts().empty());
  EXPECT_TRUE(modifier.GetInserts().empty());
}

// The corners are passed with z = 0, so the heights found afterwards must have been worked out
// from the terrain. At (150, 100) the plane gives 0.5 * 150 + 0.25 * 100 = 100.
TEST_F(eBigMeshModifierTest, NewTrianglesWeldToExistingVerticesAndTakeTheirHeightsFromTheFacesUnderThem) {
  // A plane: z = 0.5 x + 0.25 y.
  const tRef<eBigMesh> mesh = ViewTests::Terrain(4, 4, 100, [](float x, float y) { return 0.5f * x + 0.25f * y; });
  const uint32_t faces = mesh->GetFaceCount();
  const int32_t vertices = mesh->vertexCount;
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  // Two triangles sharing the edge (100, 100)-(150, 150); the first
  // corner is half a unit off the vertex at (100, 100) (number 6).
  modifier.AddTriangle({Vec3(100.5f, 100.5f, 0), Vec3(150, 100, 0), Vec3(150, 150, 0)});
  modifier.AddTriangle({Vec3(100, 100, 0), Vec3(150, 150, 0), Vec3(100, 150, 0)});
  modifier.Commit();
  ASSERT_EQ(mesh->GetFaceCount(), faces + 2);
  // Of the six corners two weld to vertex 6 and two meet at (150, 150), which leaves three new
  // vertices: (150, 100), (150, 150) and (100, 150).
  ASSERT_EQ(mesh->vertexCount, vertices + 3);
  EXPECT_EQ(modifier.GetAddedCount(), 2);
  EXPECT_EQ(mesh->changes.addedFaces, 2);
  // Added faces go to the end of the index list, so the first one starts at three times the old
  // face count and the second three indices later.
  const uint32_t* a = &mesh->indexList[3 * size_t{faces}];
  const uint32_t* b = a + 3;
  EXPECT_EQ(a[0], 6u);
  EXPECT_EQ(b[0], 6u);
  EXPECT_EQ(a[2], b[1]);
  for (int32_t v = vertices; v < mesh->vertexCount; ++v) {
    const Vec3 p = mesh->GetPosition(static_cast<uint32_t>(v));
    EXPECT_NEAR(p.z, 0.5f * p.x + 0.25f * p.y, 1e-3f) << v;
  }
  // The new faces are in the cell of their centroid and the cell box holds
  // them.
  const eBigMesh::eCell& cell = mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(0, 0))];
  EXPECT_EQ(std::count(cell.faces.begin(), cell.faces.end(), faces), 1);
  EXPECT_EQ(std::count(cell.faces.begin(), cell.faces.end(), faces + 1), 1);
  EXPECT_EQ(mesh->grid.faceWords[faces], 0);

  // The edited mesh's undo snapshot reads back as it is.
  IO::eMemoryStream stream;
  mesh->WriteSnapshot(stream);
  const tRef<eBigMesh> restored = ViewTests::LoadBigMesh(
      std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength())));
  // The grid is built again from the loaded data, so equal face words show that the snapshot kept
  // what the grid depends on.
  restored->BuildGrid();
  EXPECT_EQ(restored->grid.faceWords, mesh->grid.faceWords);
  EXPECT_EQ(restored->indexList, mesh->indexList);
  EXPECT_EQ(restored->vertexCopy, mesh->vertexCopy);
}

TEST_F(eBigMeshModifierTest, ACornerWithTwoVerticesInToleranceTakesTheLowestNumberedOne) {
  // Vertex 0 lies 0.8 from the corner, vertex 3 only 0.1.
  const tRef<eBigMesh> mesh = ModMeshOf(
      {Vec3(10.8f, 10, 7), Vec3(60, 10, 0), Vec3(10, 60, 0), Vec3(10.5f, 10, 9), Vec3(-40, 10, 0), Vec3(10, -40, 0)},
      {0, 1, 2, 3, 4, 5});
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  // The corner at x = 10.4 is within reach of vertices 0 and 3. Their heights of 7 and 9 against
  // the given 0 must not prevent the weld. The other two corners lie exactly on vertices 5 and 1,
  // so the new face reads 0, 5, 1.
  modifier.AddTriangle({Vec3(10.4f, 10, 0), Vec3(10, -40, 0), Vec3(60, 10, 0)});
  modifier.Commit();
  ASSERT_EQ(mesh->GetFaceCount(), 3u);
  EXPECT_EQ(mesh->vertexCount, 6);  // every corner welded
  EXPECT_EQ(mesh->indexList[6], 0u);
  EXPECT_EQ(mesh->indexList[7], 5u);
  EXPECT_EQ(mesh->indexList[8], 1u);
}

TEST_F(eBigMeshModifierTest, InAnEmptyMeshNewVerticesKeepTheirHeightAndTakeTheDefaultColourAndSubMesh) {
  // This mesh has no vertices, sub-mesh or grid, so the commit itself has to supply the format,
  // the sub-mesh and the bounds checked below.
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.AddTriangle({Vec3(1000, 1000, 5), Vec3(1100, 1000, 6), Vec3(1000, 1100, 7)});
  CoreTests::eConsoleLines lines({"con_warnings"});
  modifier.Commit();
  ASSERT_EQ(mesh->vertexCount, 3);
  ASSERT_EQ(mesh->GetFaceCount(), 1u);
  EXPECT_EQ(mesh->fvf, eBigMesh::DefaultFormat);
  EXPECT_EQ(mesh->GetPosition(0).z, 5.0f);
  EXPECT_EQ(mesh->GetPosition(2).z, 7.0f);
  for (uint32_t v = 0; v < 3; ++v) {
    EXPECT_EQ(ModColour(*mesh, v), eBigMeshModifier::DefaultColour);
    const Vec2 uv = ModUv(*mesh, v);
    EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
  }
  EXPECT_EQ(mesh->grid.faceWords, std::vector<uint16_t>{0});
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  // Without faces there is no basis to map texture coordinates by.
  EXPECT_EQ(lines.Count("Invalid mesh basis!"), 1u);
  EXPECT_EQ(mesh->bounds.min.x, 1000.0f);
  EXPECT_EQ(mesh->bounds.max.z, 7.0f);
  // A box shrunk to the single point (1050, 1030), which lies inside the new triangle, must still
  // select a cell, and that cell must list the face.
  const eBigMesh::eCellRange cells(*mesh, Box2(Vec2(1050, 1030), Vec2(1050, 1030)));
  eBigMesh::eFaceMask mask;
  mask.AddCells(cells);
  EXPECT_EQ(mask.bits.Count(), 1);
}

// A point is written as s * edge1 + t * edge2, and with texture edges (1, 0) and (0, 1) its
// coordinates are simply (s, t). For (5, 3) and edges (10, 0) and (0, 10) that is (0.5, 0.3);
// swapping the edges swaps the two numbers.
TEST_F(eBigMeshModifierTest, TextureCoordinatesComeFromTheBasisWhateverItsEdges) {
  struct eCase {
    Vec2 edge1;
    Vec2 edge2;
    Vec2 uv;  // of the corner (5, 3)
    bool warns;
  };
  const eCase cases[] = {
      {Vec2(10, 0), Vec2(0, 10), Vec2(0.5f, 0.3f), false},
      // edge1.x = 0: a division by it would give no number.
      {Vec2(0, 10), Vec2(10, 0), Vec2(0.3f, 0.5f), false},
      // Parallel edges: the origin's coordinates, no NaN.
      {Vec2(10, 0), Vec2(20, 0), Vec2(0, 0), true},
  };
  for (const eCase& c : cases) {
    tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
    mesh->basis.edge1 = c.edge1;
    mesh->basis.edge2 = c.edge2;
    mesh->basis.texEdge1 = Vec2(1, 0);
    mesh->basis.texEdge2 = Vec2(0, 1);
    eBigMeshModifier modifier;
    modifier.SetMesh(mesh.Get());
    modifier.AddTriangle({Vec3(5, 3, 0), Vec3(50, 3, 0), Vec3(5, 50, 0)});
    CoreTests::eConsoleLines lines({"con_warnings"});
    modifier.Commit();
    // The mesh began empty, so vertex 0 is the first corner of the inserted triangle, (5, 3).
    const Vec2 uv = ModUv(*mesh, 0);
    EXPECT_NEAR(uv.x, c.uv.x, 1e-5f) << c.edge1.x;
    EXPECT_NEAR(uv.y, c.uv.y, 1e-5f) << c.edge1.x;
    EXPECT_EQ(lines.Count("Invalid mesh basis!"), c.warns ? 1u : 0u) << c.edge1.x;
  }
}

TEST_F(eBigMeshModifierTest, HeightsAndColoursComeFromTheOldFaceUnderThePointOrTheNearestOne) {
  // The corners span the plane z = 5000 x - 5000 y, steep enough to pass the height limit of 32000
  // either way. At (9, 0.5) it gives 45000 - 2500 = 42500, which is clamped, while (2, 1) gives
  // 5000 and stays.
  eBigMeshModifier::eOldFace steep;
  steep.corner[0] = Vec3(0, 0, 0);
  steep.corner[1] = Vec3(10, 0, 50000);
  steep.corner[2] = Vec3(0, 10, -50000);
  steep.colour[0] = 0xFF000000;
  steep.colour[1] = 0xFF0000FF;
  steep.colour[2] = 0xFF00FF00;
  struct eCase {
    Vec3 point;
    float z;
  };
  const eCase cases[] = {
      {Vec3(9, 0.5f, 0), 32000.0f},   // the plane gives 42500
      {Vec3(0.5f, 9, 0), -32000.0f},  // -42500
      {Vec3(2, 1, 0), 5000.0f},
      {Vec3(20, 20, 0), 0.0f},  // outside: the mean height, not the plane's
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(eBigMeshModifier::HeightAt(steep, c.point).z, c.z) << c.point.x;
  }
  // At a corner that corner weighs 1/2 and the others 1/4 each; points as
  // far from two corners weigh them alike.
  const uint32_t atCorner = eBigMeshModifier::InterpolateColour(steep, Vec3(0, 0, 0));
  // A quarter of 255 is 63.75, cut down to 63 (0x3F). Corners 1 and 2 each put their full value
  // into a different byte, so each byte shows the weight of one corner.
  EXPECT_EQ(atCorner & 0xFF, 0x3Fu);
  EXPECT_EQ((atCorner >> 8) & 0xFF, 0x3Fu);
  const uint32_t centre = eBigMeshModifier::InterpolateColour(steep, Vec3(10.0f / 3, 10.0f / 3, 0));
  EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF);
  EXPECT_GT(centre & 0xFF, 0x3Fu);
  // All three corners have full alpha and nothing in the third byte, so the mix must keep both as
  // they are. Weights that did not add up to one would show here.
  EXPECT_EQ(centre >> 24, 0xFFu);
  EXPECT_EQ((centre >> 16) & 0xFF, 0u);
}

TEST_F(eBigMeshModifierTest, TrianglesCoveringFacesSmallerThanABasisTriangleAddNothing) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 4, 100);
  // The basis triangle has an area of 1000 * 1000 / 2 = 500000, against 5000 for a terrain face.
  // The inserted triangle lies over such small faces, so the commit must drop it.
  mesh->basis.edge1 = Vec2(1000, 0);
  mesh->basis.edge2 = Vec2(0, 1000);
  const uint32_t faces = mesh->GetFaceCount();
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.AddTriangle({Vec3(0, 0, 0), Vec3(400, 0, 0), Vec3(0, 400, 0)});
  modifier.Commit();
  EXPECT_EQ(mesh->GetFaceCount(), faces);
}

TEST_F(eBigMeshModifierTest, DeletedFacesAndCutsWithDropInsertsWorkOnTheListsBeforeTheCommit) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 4, 100);
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.AddTriangle({Vec3(10, 10, 0), Vec3(60, 10, 0), Vec3(10, 60, 0)});
  modifier.AddTriangle({Vec3(210, 210, 0), Vec3(260, 210, 0), Vec3(210, 260, 0)});
  // With the second argument true, the cut also takes back a queued insert that it matches within
  // the tolerance. The insert at (210, 210) is far away and stays.
  modifier.CutTriangle({Vec3(10.5f, 10, 0), Vec3(60, 10.5f, 0), Vec3(10, 60, 0)}, true);
  ASSERT_EQ(modifier.GetInserts().size(), 1u);
  EXPECT_EQ(modifier.GetInserts()[0].p0.x, 210.0f);
  // Empties the queue, so the leftover insert cannot give the delete below a valid dirty box.
  modifier.Reset();

  // A delete alone leaves the dirty box invalid: nothing happens.
  modifier.DeleteFace(3);
  modifier.Commit();
  EXPECT_FALSE(mesh->grid.faceWords[3] & eBigMesh::FaceRemoved);
  // Deleted twice, or past the mesh: counted once.
  modifier.DeleteFace(3);
  modifier.DeleteFace(3);
  modifier.DeleteFace(100000);
  modifier.DeleteFace(-1);
  // The box is passed in because deletes do not produce one. The mesh has 32 faces, so 100000 and
  // -1 name none and only face 3 counts.
  modifier.CommitBox(Box3(Vec3(0, 0, 0), Vec3(10, 10, 0)));
  EXPECT_TRUE(mesh->grid.faceWords[3] & eBigMesh::FaceRemoved);
  EXPECT_EQ(modifier.GetRemovedCount(), 1);
}

// The list is a snapshot: 2 x 2 squares give 8 old faces, and deleting one does not shorten it.
// Switching off empties it, and switching on again reads the mesh anew, now with 7 faces.
TEST_F(eBigMeshModifierTest, KeepAllFacesKeepsTheOldFacesOfTheMomentItWasSwitchedOn) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(2, 2, 100);
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.SetKeepAllFaces(true);
  EXPECT_EQ(modifier.GetOldFaces().size(), 8u);
  modifier.DeleteFace(0);
  modifier.CommitBox(Box3(Vec3(0, 0, 0), Vec3(1, 1, 0)));
  EXPECT_EQ(modifier.GetOldFaces().size(), 8u);
  modifier.SetKeepAllFaces(false);
  EXPECT_TRUE(modifier.GetOldFaces().empty());
  modifier.SetKeepAllFaces(true);
  EXPECT_EQ(modifier.GetOldFaces().size(), 7u);
}

TEST_F(eBigMeshModifierTest, ClearMeshLeavesAnEmptyMeshThatTakesNewTriangles) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(2, 2, 100);
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.ClearMesh();
  EXPECT_EQ(mesh->vertexCount, 0);
  EXPECT_EQ(mesh->GetFaceCount(), 0u);
  EXPECT_TRUE(mesh->changes.rebuilt);
  // The modifier is used on without another SetMesh, so ClearMesh must leave both it and the mesh
  // ready for new inserts.
  modifier.AddTriangle({Vec3(5, 3, 1), Vec3(50, 3, 1), Vec3(5, 50, 1)});
  modifier.Commit();
  EXPECT_EQ(mesh->GetFaceCount(), 1u);
  EXPECT_EQ(mesh->vertexCount, 3);
}

TEST_F(eBigMeshModifierTest, TheDebugCheckRefusesDuplicateVerticesAndCountsUnadjustedFaces) {
  // Has to be set before SetMesh, since the check runs there.
  Core::FindVariable("dbg_bigmesh")->SetInt(1);
  const tRef<eBigMesh> twins = ModMeshOf(
      {Vec3(10, 10, 0), Vec3(60, 10, 0), Vec3(10, 60, 0), Vec3(10.5f, 10.5f, 0), Vec3(-40, 10, 0), Vec3(10, -40, 0)},
      {0, 1, 2, 3, 4, 5});
  eBigMeshModifier modifier;
  // Vertex 3 is half a unit from vertex 0 on both axes, near enough to count as the same point.
  // The message gives the later vertex's position, then both vertex numbers and the faces using
  // them.
  const std::string message = CoreTests::FatalMessage([&] { modifier.SetMesh(twins.Get()); });
  EXPECT_EQ(message, "Duplicate vertex(10.500000, 10.500000, 0.000000) [0]->[3] F(0)->F(1)");

  // Every terrain face has one side of 141 against two of 100.
  const tRef<eBigMesh> terrain = ViewTests::FlatTerrain(2, 1, 100);
  CoreTests::eConsoleLines lines({"con_warnings"});
  // 2 x 1 squares make four faces and all of them have unequal sides, hence the count of 4. The
  // modifier that refused the last mesh is used again here.
  modifier.SetMesh(terrain.Get());
  EXPECT_EQ(lines.Count("4 unadjusted faces"), 1u);
}

}  // namespace
