#include <gtest/gtest.h>

#include <cstring>

#include "bply_fixtures.h"
#include "geometry/bounding_volume.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "math/mat44.h"
#include "pool_fixtures.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/material/material.h"
#include "render/services.h"
#include "render/shadow/shadow_map.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "view/big_mesh/big_poly_view.h"

namespace {

class BigPolyView : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    savedCamera_.Assign(eCamera::Perspective());
    // The shadow map's camera would see cells of its own.
    savedShadow_ = Render::Shadow::GetType();
    Render::Shadow::SetType(0);
    // The sample game folder's shaders, which the mesh's materials compile.
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    IO::Repository::Clear();
    ASSERT_TRUE(sampleFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
  }
  void TearDown() override {
    Render::eMaterial::DeviceNotify(false);
    Render::Shadow::SetType(savedShadow_);
    eCamera::Perspective().Assign(savedCamera_);
    RenderTests::eImageTest::TearDown();
  }

  // A new camera frame, looking straight down at x0..x1, y0..y1.
  static void LookDownAt(float x0, float y0, float x1, float y1) {
    eCamera::Perspective().Update("a new frame");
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

  // The map file of a mesh, magic included.
  static std::string MapFile(const eBigMesh& mesh) {
    IO::eMemoryStream stream;
    mesh.WriteBody(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
  }
  // A view that read the mesh's map file.
  static tRef<eBigPolyView> ViewOf(const eBigMesh& mesh) {
    std::string bytes = MapFile(mesh);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetFlags(IO::eStream::Strict);
    tRef<eBigPolyView> view(new eBigPolyView("/maps/map.ply"), kAdoptRef);
    view->LoadBinary(stream);
    return view;
  }
  size_t VertexLocks() {
    size_t locks = 0;
    for (const D3D9::eCall& call : Log().Find("Lock")) locks += call.args[3] == 0 ? 1 : 0;
    return locks;
  }

 private:
  eCamera savedCamera_;
  int32_t savedShadow_ = 0;
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder sampleFolder_;
};

TEST_F(BigPolyView, AMapFileMakesTheMapMeshViewWhoseFirstDrawCopiesEveryItem) {
  Put("/maps/map.ply", MapFile(*ViewTests::FlatTerrain(4, 2, 100)));
  const tRef<eResource> resource = eResource::Create("/maps/map.ply");
  auto* view = dynamic_cast<eBigPolyView*>(resource.Get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetKind(), eView::KindPoly);
  EXPECT_TRUE(view->IsExcludedFromGroups());
  EXPECT_EQ(Render::Services::Views().getMapMeshView(), view);
  ASSERT_NE(view->GetBigMesh(), nullptr);
  EXPECT_TRUE(view->GetBigMesh()->changes.rebuilt);

  LookDownAt(0, 0, 400, 200);
  Render::eContext context;
  context.Init(true);
  view->Draw(context, Mat34::Identity);
  EXPECT_EQ(view->GetSyncedFaces(), 16);
  ASSERT_EQ(view->GetPool().size(), 1u);
  EXPECT_EQ(view->GetPool()[0]->vertexCount, 15);
  EXPECT_FALSE(view->GetBigMesh()->changes.rebuilt);
  EXPECT_EQ(view->GetVisibleCells().cells.size(), 2u);
  EXPECT_EQ(view->GetPool()[0]->subMeshes[0].info->triangleCount, 16u);
  context.Destroy();
}

TEST_F(BigPolyView, ThePoolHasAnItemPer52000FacesAndNeverShrinks) {
  struct eCase {
    int32_t faces;
    size_t items;
  };
  for (const eCase& c : {eCase{1, 1}, eCase{52000, 1}, eCase{52001, 2}}) {
    const tRef<eBigMesh> mesh = ViewTests::SoupMesh(c.faces);
    tRef<eBigPolyView> view(new eBigPolyView(), kAdoptRef);
    tRef<eBigPolyView> source(new eBigPolyView(), kAdoptRef);
    // CopyFrom takes a shared mesh and builds the pool.
    source->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    view->CopyFrom(*source, eResource::CopyFlag);
    EXPECT_EQ(view->GetBigMesh(), mesh.Get());
    EXPECT_EQ(view->GetPool().size(), c.items) << c.faces;
    EXPECT_TRUE(view->HasFlag(eView::FlagDecalTarget));
  }
}

TEST_F(BigPolyView, ThePoolFollowsTheChangeRecord) {
  const tRef<eBigPolyView> view = ViewOf(*ViewTests::FlatTerrain(4, 2, 100));
  eBigMesh& mesh = *view->GetBigMesh();
  view->UpdatePool();
  ASSERT_EQ(view->GetPool().size(), 1u);

  // A rebuilt mesh: every item copies its range again.
  mesh.changes.rebuilt = true;
  Log().Clear();
  view->UpdatePool();
  EXPECT_EQ(Log().Count("CreateVertexBuffer"), 1u);
  EXPECT_EQ(VertexLocks(), 1u);

  // A refresh of one vertex: only that vertex is written again.
  mesh.changes.refresh = true;
  mesh.changes.vertices = {7};
  const float raised = 30.0f;
  std::memcpy(mesh.vertexCopy.data() + 7 * mesh.stride + 8, &raised, 4);
  Log().Clear();
  view->UpdatePool();
  EXPECT_EQ(Log().Count("CreateVertexBuffer"), 0u);
  const auto locks = Log().Find("Lock");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].args[2], static_cast<uint64_t>(mesh.stride));
  EXPECT_TRUE(mesh.changes.vertices.empty());
  EXPECT_FALSE(mesh.changes.refresh);

  // Two faces appended without a rebuild (as a terrain cut does): a second
  // item takes them from the synced count on; the first is left alone.
  const uint32_t base = static_cast<uint32_t>(mesh.vertexCount);
  mesh.AddVertices(3);
  const float corners[3][3] = {{10, 10, 0}, {20, 10, 0}, {10, 20, 0}};
  for (int c = 0; c < 3; ++c) std::memcpy(mesh.vertexCopy.data() + (base + c) * mesh.stride, corners[c], 12);
  for (int f = 0; f < 2; ++f) {
    for (uint32_t c = 0; c < 3; ++c) mesh.indexList.push_back(base + c);
    Vec3 triangle[3];
    mesh.GetTriangle(mesh.GetFaceCount() - 1, triangle);
    mesh.grid.AppendFace(triangle, 0);
  }
  mesh.indexCount = static_cast<int32_t>(mesh.indexList.size());
  mesh.changes.addedFaces = 2;
  mesh.changes.refresh = true;
  const eBigMeshPoolItem* first = view->GetPool()[0].Get();
  Log().Clear();
  view->UpdatePool();
  EXPECT_EQ(view->GetSyncedFaces(), 16);
  ASSERT_EQ(view->GetPool().size(), 2u);
  EXPECT_EQ(view->GetPool()[0].Get(), first);
  EXPECT_EQ(view->GetPool()[1]->GetFirstIndex(), 48);
  EXPECT_EQ(view->GetPool()[1]->vertexCount, 3);
  EXPECT_EQ(Log().Count("CreateVertexBuffer"), 1u);  // the new item's only
}

TEST_F(BigPolyView, VisibleCellBoxesAreWorkedOutOncePerCameraFrame) {
  const tRef<eBigPolyView> view = ViewOf(*ViewTests::FlatTerrain(4, 2, 100));
  LookDownAt(0, 0, 400, 200);
  const std::vector<Box3> boxes = view->GetVisibleCellBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // A cell's box is the box of its faces.
  EXPECT_EQ(boxes[0].min.x, 0.0f);
  EXPECT_EQ(boxes[1].max.x, 400.0f);
  // Within the same frame nothing is recomputed: a rebuild waits.
  view->GetBigMesh()->changes.rebuilt = true;
  EXPECT_EQ(view->GetVisibleCellBoxes().size(), 2u);
  EXPECT_TRUE(view->GetBigMesh()->changes.rebuilt);
  // The next camera frame sees one cell only.
  LookDownAt(0, 0, 150, 200);
  EXPECT_EQ(view->GetVisibleCellBoxes().size(), 1u);
  EXPECT_FALSE(view->GetBigMesh()->changes.rebuilt);
  // The renderer reaches them through the map-mesh entry.
  EXPECT_EQ(Render::Services::Views().getMapMeshShadowBoxes(), &view->GetVisibleCellBoxes());
}

TEST_F(BigPolyView, GroundDecalsCollectTheFacesUnderThemPerItem) {
  const tRef<eBigPolyView> view = ViewOf(*ViewTests::FlatTerrain(4, 2, 100));
  const eBoundingBox3 decal(Vec3(110, 110, -5), Vec3(190, 190, 5));  // inside square (1, 1)
  std::vector<ePolyView::eDecalTarget> targets;
  view->CollectDecalTargets(decal, targets, Mat34::Identity);
  EXPECT_TRUE(targets.empty());  // not a ground view

  view->SetFlags(view->GetFlags() | eView::FlagGround);
  view->CollectDecalTargets(decal, targets, Mat34::Identity);
  ASSERT_EQ(targets.size(), 1u);
  const ePolyView::eDecalTarget& target = targets[0];
  EXPECT_EQ(target.mesh, view->GetPool()[0].Get());
  EXPECT_EQ(target.view, view.Get());
  // The two faces of square (1, 1), in local indices of item 0.
  ASSERT_EQ(target.indexCount, 6);
  ASSERT_NE(target.indices, nullptr);
  const std::vector<uint32_t>& local = view->GetPool()[0]->GetLocalIndices();
  const uint32_t faces[2] = {10, 11};  // row 1, column 1: faces 2 (4 + 1) and 2 (4 + 1) + 1
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(target.indices[3 * f + c], local[3 * faces[f] + c]) << f << c;
  }
  // A decal away from the mesh collects nothing.
  targets.clear();
  view->CollectDecalTargets(eBoundingBox3(Vec3(900, 900, -5), Vec3(950, 950, 5)), targets, Mat34::Identity);
  EXPECT_TRUE(targets.empty());
}

}  // namespace
