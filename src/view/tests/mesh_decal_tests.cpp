#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "io/repository.h"
#include "mesh_decal_test_support.h"
#include "mesh_test_support.h"
#include "render/context.h"
#include "render/material/material.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "view/decal/mesh_decal_view_pool.h"

namespace MeshDecalTests {

namespace {

using namespace ViewTests;

// A bone carrying a 10 x 10 plane (4 x 4 cells) at height 0, and a 20 x 20
// pixel picture cast at 0.1 units per pixel (2 x 2 units on the plane).
// Draws compile the sample game folder's shaders.
class eMeshDecalTest : public RenderTests::eImageTest {
 protected:
  // The working folder is entered before the mount, since "resource/" is a relative path. The
  // repository is cleared first so that no earlier mount answers for the sample files.
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    material_ = RenderTests::MakeMaterial();
    sprite_ = MakeDecalSprite(tRef<Render::eMaterial>(material_.Get()), 20, 20);
  }
  // The bone goes first, which takes its views and the pool attached to it down before the base
  // class ends its own setup.
  void TearDown() override {
    bone_.reset();
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    RenderTests::eImageTest::TearDown();
  }

  // Each call adds one more view at LOD level 0. The normal changes just what the vertices store;
  // the triangles stay flat and face +z.
  void AddPlane(int cells = 4, float size = 10, const Vec3& normal = Vec3::UnitZ) {
    bone_->Attach(tRef<eView>(MakeGridView(MakeGridMesh(cells, size, 0, normal)).Get()));
  }
  // The matrix sits at height 10, above the meshes cast on. The picture is 20 pixels wide, so a
  // unit of 0.1 covers 2 x 2 world units and a unit of 1 covers 20 x 20.
  uint32_t CastAt(float x, float y, int32_t order = 0, float unit = 0.1f) {
    return eMeshDecalViewPool::CastOnBone(bone_->Handle(), *sprite_, DecalAt(x, y, 10, unit), order, false);
  }
  eMeshDecalViewPool& Pool() { return *eMeshDecalViewPool::GetForBone(bone_->Handle()); }
  eMeshDecalView& OnlyView() {
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(Pool().GetViews().size(), 1u);
    return *Pool().GetViews()[0];
  }

  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
  // Declared before bone_ and so destroyed after it: the bone services stay bound for as long as
  // the bone exists.
  eDecalBoneBinding binding_;
  std::unique_ptr<eDecalBone> bone_ = std::make_unique<eDecalBone>();
  tRef<RenderTests::eTestMaterial> material_;
  tRef<eSprite> sprite_;
};

TEST_F(eMeshDecalTest, OrderValuesGetTheirOwnViewsInAscendingOrderAndKeysCountOnlyHits) {
  AddPlane();
  // The order values arrive as 3, 1, 2, so views kept in order of creation would fail the check
  // below.
  EXPECT_EQ(CastAt(2, 2, 3), 1u);
  EXPECT_EQ(CastAt(5, 5, 1), 2u);
  EXPECT_EQ(CastAt(8, 8, 2), 3u);
  // Off the plane: nothing hit, no key used.
  EXPECT_EQ(CastAt(50, 50, 2), 0u);
  // Key 4, not 5: the miss before it used none up.
  EXPECT_EQ(CastAt(5, 2, 2), 4u);

  const auto& views = Pool().GetViews();
  ASSERT_EQ(views.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(views[i]->GetOrder(), static_cast<int32_t>(i) + 1);
  // This is the view of order 2, holding keys 3 and 4.
  EXPECT_EQ(views[1]->GetRecords().size(), 2u) << "the same material and order share a view";
  // The pool hangs on the bone at LOD levels 0 and 1, neither drawn coarser.
  ASSERT_EQ(bone_->views.size(), 3u);
  EXPECT_EQ(bone_->views[1].lodLevel, 0);
  EXPECT_EQ(bone_->views[2].lodLevel, 1);
  EXPECT_EQ(bone_->views[2].andCoarser, 0);
  EXPECT_EQ(bone_->views[1].view.Get(), &Pool());
}

TEST_F(eMeshDecalTest, ADecalCoversItsBoxOnThePlaneWithThePictureStretchedOverIt) {
  AddPlane();
  ASSERT_EQ(CastAt(5, 5), 1u);
  eMeshDecalView& view = OnlyView();
  eMeshDecalMesh& mesh = *view.GetDecalMesh();
  // A decal vertex takes 36 bytes: position at 0, normal at 12, colour at 24 and the texture
  // coordinates at 28 and 32.
  const std::vector<uint8_t> bytes = VertexBytes(mesh);
  float area = 0;
  std::vector<uint16_t> indices(static_cast<size_t>(mesh.indicesUsed));
  std::memcpy(indices.data(), mesh.LockIndices(eVideoMesh::LockRead, 0, mesh.indicesUsed), 2 * indices.size());
  mesh.UnlockIndices();
  auto position = [&](uint16_t i) {
    return Vec3(FloatAt(bytes, 36u * i), FloatAt(bytes, 36u * i + 4), FloatAt(bytes, 36u * i + 8));
  };
  for (size_t t = 0; t < indices.size(); t += 3) {
    const Vec3 a = position(indices[t]);
    const Vec3 b = position(indices[t + 1]);
    const Vec3 c = position(indices[t + 2]);
    // Twice the signed area of the triangle, positive when it runs counter-clockwise seen from
    // above, as the grid's own triangles do.
    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(cross, 0.0f) << "the mesh's winding";
    area += 0.5f * cross;
  }
  // The picture covers 2 x 2 units. A gap would make the sum smaller, and a piece emitted twice
  // would make it larger.
  EXPECT_NEAR(area, 4.0f, 1e-3f);
  for (int32_t i = 0; i < mesh.verticesUsed; ++i) {
    const size_t at = 36u * static_cast<size_t>(i);
    const float x = FloatAt(bytes, at);
    const float y = FloatAt(bytes, at + 4);
    EXPECT_NEAR(x, 5, 1.0001f);
    EXPECT_NEAR(y, 5, 1.0001f);
    EXPECT_EQ(FloatAt(bytes, at + 8), 0.0f);
    // The box starts at x = 4 and is 2 wide, so a vertex on the grid line x = 5 gets u = 0.5.
    EXPECT_NEAR(FloatAt(bytes, at + 28), (x - 4) / 2, 1e-4f) << "u runs over the box";
    EXPECT_NEAR(FloatAt(bytes, at + 32), (y - 4) / 2, 1e-4f);
    EXPECT_EQ(WordAt(bytes, at + 24), 0xFFFFFFFFu) << "a face turned to the decal keeps its alpha";
  }
  EXPECT_EQ(mesh.subMeshes[0].info->triangleCount, static_cast<uint32_t>(indices.size() / 3));
}

TEST_F(eMeshDecalTest, VerticesFadeAsTheirNormalsTurnFromTheDecal) {
  // The z part of the vertex normal and the alpha expected for it. For 0.505 the quarter is 63.75,
  // which is cut to 63 and not rounded up.
  struct Case {
    float nz;
    uint32_t alpha;
  };
  // (0.495 / 0.99)^2 = 0.25 of 255.
  for (const Case c : {Case{0.505f, 63}, Case{0.01f, 0}, Case{0.005f, 0}, Case{1.0f, 255}}) {
    // A new bone brings a new pool, so the key is 1 again and there is a single view in each
    // round.
    bone_ = std::make_unique<eDecalBone>();
    // The x part is chosen to keep the normal at unit length, so the tilt is all that changes.
    AddPlane(4, 10, Vec3(std::sqrt(1 - c.nz * c.nz), 0, c.nz));
    ASSERT_EQ(CastAt(5, 5), 1u);
    const std::vector<uint8_t> bytes = VertexBytes(*OnlyView().GetDecalMesh());
    // Alpha is the top byte and the colour stays white: 63 gives 0x3FFFFFFF.
    EXPECT_EQ(WordAt(bytes, 24), (c.alpha << 24) | 0xFFFFFF) << c.nz;
  }
}

TEST_F(eMeshDecalTest, TheDecalGrowsFromTheHighestFacingTriangleUnderItsCentre) {
  // Two unconnected squares of one mesh, one above the other; the lower one
  // comes first. Only the upper one, reached from the seed, takes the decal.
  tRef<ePolyMesh> mesh(new ePolyMesh(false), kAdoptRef);
  mesh->Create(kGridFormat, 8, 12);
  auto* vertices = static_cast<eGridVertex*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0));
  for (int layer = 0; layer < 2; ++layer) {
    const auto z = static_cast<float>(layer);
    const float x0 = layer ? 1.0f : 0.0f;  // shifted, so that no edge is shared
    // The upper square spans x from 1 to 11 and the lower one 0 to 10, so both lie under the cast
    // at (5, 5).
    vertices[4 * layer + 0] = {{x0, 0, z}, Vec3::UnitZ, 0, 0};
    vertices[4 * layer + 1] = {{x0 + 10, 0, z}, Vec3::UnitZ, 0, 0};
    vertices[4 * layer + 2] = {{x0, 10, z}, Vec3::UnitZ, 0, 0};
    vertices[4 * layer + 3] = {{x0 + 10, 10, z}, Vec3::UnitZ, 0, 0};
  }
  mesh->UnlockVertices();
  auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, 0, 0));
  // The first six indices are the lower square, so taking the first triangle found under the
  // centre would pick the wrong one.
  const uint16_t list[12] = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6};
  std::memcpy(indices, list, sizeof list);
  mesh->UnlockIndices();
  mesh->subMeshes.push_back({});
  mesh->subMeshes[0].info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  mesh->subMeshes[0].info->format = kGridFormat;
  mesh->subMeshes[0].info->triangleCount = 4;
  bone_->Attach(tRef<eView>(MakeGridView(mesh).Get()));

  ASSERT_EQ(CastAt(5, 5), 1u);
  eMeshDecalMesh& decal = *OnlyView().GetDecalMesh();
  const std::vector<uint8_t> bytes = VertexBytes(decal);
  ASSERT_GT(decal.verticesUsed, 0);
  // Height 1 throughout means that nothing came from the square at height 0.
  for (int32_t i = 0; i < decal.verticesUsed; ++i) EXPECT_EQ(FloatAt(bytes, 36u * static_cast<size_t>(i) + 8), 1.0f);
}

TEST_F(eMeshDecalTest, ASingularMatrixIsRefusedWithAWarningNamingTheBone) {
  AddPlane();
  const CoreTests::eWarnings warnings;
  // A unit of 0 leaves the matrix with three zero rows, which cannot be inverted.
  EXPECT_EQ(CastAt(5, 5, 0, 0.0f), 0u);
  EXPECT_EQ(warnings.Count("Invalid mesh decal matrix, casting on bone 'arm'"), 1u);
  // The refused cast used no key; the next one will still be 1.
  EXPECT_EQ(Pool().GetNextKey(), 1u);
}

TEST_F(eMeshDecalTest, RemovingAMiddleDecalCompactsTheMeshOnTheNextDraw) {
  AddPlane();
  ASSERT_EQ(CastAt(2, 2), 1u);
  ASSERT_EQ(CastAt(5, 5), 2u);
  ASSERT_EQ(CastAt(8, 8), 3u);
  eMeshDecalView& view = OnlyView();
  eMeshDecalMesh& mesh = *view.GetDecalMesh();
  // A copy, not a reference: the records change with the removal, and the old ranges are needed
  // for every comparison below.
  const auto before = view.GetRecords();
  const std::vector<uint8_t> oldBytes = VertexBytes(mesh);
  const uint32_t triangles = mesh.subMeshes[0].info->triangleCount;

  eMeshDecalViewPool::RemoveOnBone(bone_->Handle(), 2);
  // Removal just marks the view. The buffers are moved by the Draw call further down, so several
  // removals can share one pass.
  EXPECT_TRUE(view.IsCompactionPending());
  Log().Clear();
  Render::eContext context;
  context.Init(true);
  view.Draw(context, Mat34::Identity);

  const auto& after = view.GetRecords();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].firstVertex, 0);
  EXPECT_EQ(after[0].firstIndex, 0);
  EXPECT_EQ(after[1].key, 3u);
  // The third decal now starts where the first one ends, in the place the removed one had.
  EXPECT_EQ(after[1].firstVertex, before[0].vertexCount);
  EXPECT_EQ(after[1].firstIndex, before[0].indexCount);
  EXPECT_EQ(mesh.verticesUsed, before[0].vertexCount + before[2].vertexCount);
  EXPECT_EQ(mesh.indicesUsed, before[0].indexCount + before[2].indexCount);
  EXPECT_EQ(mesh.subMeshes[0].info->triangleCount, triangles - static_cast<uint32_t>(before[1].indexCount / 3));

  // Only the moved range is locked: from the removed decal to the end.
  const auto locks = Log().Find("Lock");
  // One lock for the vertices and one for the indices.
  ASSERT_EQ(locks.size(), 2u) << Log().Text();
  // Offsets and sizes are in bytes: 36 to a vertex here, 2 to an index below.
  EXPECT_EQ(locks[0].args[1], 36u * static_cast<uint32_t>(before[1].firstVertex));
  EXPECT_EQ(locks[0].args[2], 36u * static_cast<uint32_t>(before[1].vertexCount + before[2].vertexCount));
  EXPECT_EQ(locks[1].args[1], 2u * static_cast<uint32_t>(before[1].firstIndex));

  // One indexed draw in the decal layer over what is left, which the strict
  // device takes.
  Log().Clear();
  context.Draw(true);
  const auto draws = Log().Find("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(
      draws[0].Matches("DrawIndexedPrimitive", {D3D9::PT_TRIANGLELIST, 0, 0, static_cast<uint64_t>(mesh.vertexCount), 0,
                                                static_cast<uint64_t>(mesh.indicesUsed / 3)}))
      << draws[0].Text();
  EXPECT_EQ(draws[0].result, D3D9::OK);

  // The third decal's vertices moved down whole, and its indices address
  // them in their new place.
  const std::vector<uint8_t> newBytes = VertexBytes(mesh);
  EXPECT_EQ(std::memcmp(newBytes.data() + 36 * after[1].firstVertex, oldBytes.data() + 36 * before[2].firstVertex,
                        36 * static_cast<size_t>(before[2].vertexCount)),
            0);
  EXPECT_EQ(std::memcmp(newBytes.data(), oldBytes.data(), 36 * static_cast<size_t>(before[0].vertexCount)), 0);
  const auto* indices = static_cast<const uint16_t*>(mesh.LockIndices(eVideoMesh::LockRead, 0, 0));
  for (int32_t i = 0; i < after[1].indexCount; ++i) {
    // Indices count from the start of the whole mesh, so moving the vertices down means lowering
    // each index by the same number. Left as they were, they would point past the decal's new
    // range.
    const uint16_t index = indices[after[1].firstIndex + i];
    EXPECT_GE(index, after[1].firstVertex);
    EXPECT_LT(index, after[1].firstVertex + after[1].vertexCount);
  }
  mesh.UnlockIndices();
}

TEST_F(eMeshDecalTest, ACastLocksOnlyTheRangeItAppends) {
  AddPlane();
  ASSERT_EQ(CastAt(2, 2), 1u);
  // Copied by value, because the next cast adds to the list of records and could move its
  // elements.
  const eMeshDecalView::eRecord first = OnlyView().GetRecords()[0];
  Log().Clear();
  ASSERT_EQ(CastAt(8, 8), 2u);
  const eMeshDecalView::eRecord second = OnlyView().GetRecords()[1];
  std::vector<D3D9::eCall> writes;
  for (const D3D9::eCall& call : Log().Find("Lock")) {
    // Offset 0 with size 0 locks a whole buffer, so such calls are left out. The second decal
    // starts behind the first, so its own locks have an offset above 0 and are kept.
    if (call.args[1] != 0 || call.args[2] != 0) writes.push_back(call);
  }
  ASSERT_EQ(writes.size(), 2u) << Log().Text();
  EXPECT_EQ(writes[0].args[1], 36u * static_cast<uint32_t>(first.vertexCount));
  EXPECT_EQ(writes[0].args[2], 36u * static_cast<uint32_t>(second.vertexCount));
  EXPECT_EQ(writes[1].args[1], 2u * static_cast<uint32_t>(first.indexCount));
  EXPECT_EQ(writes[1].args[2], 2u * static_cast<uint32_t>(second.indexCount));
}

TEST_F(eMeshDecalTest, PassingTheVertexLimitEvictsTheOldestDecals) {
  // A strip of 1 x 4681 cells: 9,364 vertices and 28,086 indices a decal
  // larger than the strip. Seven such decals pass 65,536 vertices (by 12)
  // but not the index limit.
  bone_->Attach(tRef<eView>(MakeGridView(MakeGridMesh(4681, 1, 18.724f, 0.004f, 0)).Get()));
  // The picture is 20 units wide here and reaches from x = -0.6 to 19.4, past both ends of the
  // 18.724 strip. Nothing is clipped, so each cast adds exactly the strip's 9,364 vertices.
  for (uint32_t key = 1; key <= 6; ++key) ASSERT_EQ(CastAt(9.4f, 0.002f, 0, 1.0f), key);
  const eMeshDecalView& view = OnlyView();
  ASSERT_EQ(view.GetDecalMesh()->verticesUsed, 6 * 9364);
  // A seventh decal would bring the total to 65,548 vertices, so the one with key 1 has to make
  // room.
  ASSERT_EQ(CastAt(9.4f, 0.002f, 0, 1.0f), 7u);
  const auto& records = view.GetRecords();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records.front().key, 2u);
  EXPECT_EQ(records.back().key, 7u);
  EXPECT_EQ(records.front().firstVertex, 0);
  // The five decals that stay have moved down by one share, and the new one follows them.
  EXPECT_EQ(records.back().firstVertex, 5 * 9364);
  EXPECT_EQ(view.GetDecalMesh()->verticesUsed, 6 * 9364);
  // vertexCount is the size of the buffer, verticesUsed the part that is filled.
  EXPECT_EQ(view.GetDecalMesh()->vertexCount, eMeshDecalMesh::MaxVertices);
}

TEST_F(eMeshDecalTest, ACastWhoseScratchAlonePassesTheLimitsIsRefused) {
  // Three views of a 32,761-vertex plane, all covered: 98,283 vertices,
  // more than 16-bit indices address.
  tRef<ePolyMesh> mesh = MakeGridMesh(180, 10, 0);
  bone_->Attach(tRef<eView>(MakeGridView(mesh).Get()));
  // The 20 x 20 box covers the whole plane, so every one of its 181 x 181 vertices is taken.
  ASSERT_EQ(CastAt(5, 5, 0, 1.0f), 1u) << "one view's share fits";
  for (int i = 0; i < 2; ++i) bone_->Attach(tRef<eView>(MakeGridView(mesh).Get()));
  // Evicting could not help, as this cast would not fit even into an empty mesh. It has to be
  // refused before any older decal is dropped.
  EXPECT_EQ(CastAt(5, 5, 0, 1.0f), 0u);
  EXPECT_EQ(Pool().GetNextKey(), 2u);
  EXPECT_EQ(OnlyView().GetRecords().size(), 1u) << "and nothing older was evicted for it";
}

TEST_F(eMeshDecalTest, AHugeConnectedFacingMeshIsWalkedWithoutRecursion) {
  // 255 x 255 cells: 130,050 triangles on 65,536 vertices, the most that
  // 16-bit indices connect; every triangle numbered below 65,535 is
  // reached from the seed. A recursive walk would go tens of thousands of
  // calls deep.
  AddPlane(255, 255);
  // The box is one unit wide and falls on a single cell, in row 10 and column 100. Its triangles
  // are numbers 5,300 and 5,301, inside the range that can be reached.
  EXPECT_EQ(CastAt(100.5f, 10.5f, 0, 0.05f), 1u);
  EXPECT_GT(OnlyView().GetDecalMesh()->verticesUsed, 0);
}

TEST_F(eMeshDecalTest, OnlyLevelZeroPolyViewsWithoutACommonMeshTakeDecals) {
  tRef<ePolyView> coarse = MakeGridView(MakeGridMesh(4, 10, 0));
  tRef<ePolyView> common = MakeGridView(MakeGridMesh(4, 10, 0));
  bone_->Attach(tRef<eView>(coarse.Get()), 1);
  bone_->Attach(tRef<eView>(common.Get()));
  common->SetFlag(eView::FlagCommonMesh, true);
  // The bone has one view at level 1 and one flagged as common, and neither is a target.
  EXPECT_EQ(CastAt(5, 5), 0u);
  AddPlane();
  // The same cast works once a plain level 0 view is there, and its key is 1 because the failed
  // try used none.
  EXPECT_EQ(CastAt(5, 5), 1u);
}

TEST_F(eMeshDecalTest, ACopiedPoolKeepsItsDecalsAndKeysApartFromTheOriginal) {
  AddPlane();
  ASSERT_EQ(CastAt(2, 2, 5), 1u);
  eMeshDecalViewPool& pool = Pool();
  const tRef<eResource> copied = pool.Instance(eResource::CopyFlag);
  auto* copy = dynamic_cast<eMeshDecalViewPool*>(copied.Get());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, &pool);
  // The copy goes on counting from where the original stood, so its new keys do not repeat those
  // of the decals it took over.
  EXPECT_EQ(copy->GetNextKey(), 2u);
  ASSERT_EQ(copy->GetViews().size(), 1u);
  eMeshDecalView& view = *copy->GetViews()[0];
  EXPECT_NE(&view, pool.GetViews()[0].Get());
  EXPECT_EQ(view.GetOrder(), 5);
  EXPECT_EQ(view.GetRecords().size(), 1u);
  EXPECT_EQ(VertexBytes(*view.GetDecalMesh()), VertexBytes(*pool.GetViews()[0]->GetDecalMesh()));

  // The copy casts into its own mesh and finds its view by order value.
  view.SetOwner(bone_->Handle());
  EXPECT_EQ(copy->Cast(*sprite_, DecalAt(8, 8, 10, 0.1f), 5, false), 2u);
  EXPECT_EQ(copy->GetViews().size(), 1u);
  EXPECT_EQ(view.GetRecords().size(), 2u);
  EXPECT_EQ(pool.GetViews()[0]->GetRecords().size(), 1u);
  // Copies of an ordinary mesh share their sub-mesh info. A decal mesh needs its own, or the cast
  // into the copy would raise the original's triangle count as well.
  EXPECT_EQ(pool.GetViews()[0]->GetDecalMesh()->subMeshes[0].info->triangleCount,
            static_cast<uint32_t>(pool.GetViews()[0]->GetRecords()[0].indexCount / 3));
  // The bone's destructor clears the owner of the views in its own list, and this view is not
  // among them.
  view.SetOwner(nullptr);
}

}  // namespace

}  // namespace MeshDecalTests
