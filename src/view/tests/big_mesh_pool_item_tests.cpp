/*
 * Checks how a pool item turns its share of a big mesh into buffers and draws. The path runs
 * through three calls in order: CopyGeometry gives the used vertices local numbers and fills the
 * vertex buffer, BuildIndices writes the visible faces into a dynamic index buffer and splits them
 * into runs, and Submit queues those runs in the layers of a context. Most checks read the log of
 * Direct3D calls, which a test clears just before the step it measures. Several tests also change
 * global render state, such as the pass mask or shadow type, and put it back themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bply_fixtures.h"
#include "core/service.h"
#include "io/repository.h"
#include "mesh_test_support.h"
#include "pool_fixtures.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/shadow/shadow_layers.h"
#include "render/shadow/shadow_map.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "view/big_mesh/big_mesh_pool_item.h"
#include "view/line_mesh.h"
#include "view/services.h"

namespace {

// An item covers a numbered slice of the mesh's faces, at most 52000 of them. The mesh is passed
// by reference, so the tests keep it alive for as long as the item.
tRef<eBigMeshPoolItem> PoolItem(eBigMesh& mesh, int32_t number) {
  return tRef<eBigMeshPoolItem>(new eBigMeshPoolItem(mesh, number), kAdoptRef);
}

// Widens 16-bit indices so that tests can compare both sizes alike, and returns an empty list if
// the lock fails. The read-back is itself a lock and appears in the log, so lock checks have to
// come before it.
std::vector<uint32_t> IndexBufferContents(eBigMeshPoolItem& item) {
  std::vector<uint32_t> out;
  const void* data = item.LockIndices(eVideoMesh::LockRead, 0, item.indexCount);
  if (!data) return out;
  for (int32_t i = 0; i < item.indexCount; ++i) {
    if (item.GetIndexSize() == 4) {
      out.push_back(static_cast<const uint32_t*>(data)[i]);
    } else {
      out.push_back(static_cast<const uint16_t*>(data)[i]);
    }
  }
  item.UnlockIndices();
  return out;
}

// With the sample game folder's shaders, which the line and simple
// materials compile.
class BigMeshPoolItem : public RenderTests::eRenderTest {
 protected:
  // The base fixture comes first because the rest needs its set-up. The working folder is entered
  // before the mount, since "resource/" is a relative path.
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
  }
  void TearDown() override {
    // Some tests bind this global callback to a lambda of their own. Unbinding it here keeps the
    // clip region of one test out of the next.
    View::SceneCalls().isOutsidePatherArea.Unbind();
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    RenderTests::eRenderTest::TearDown();
  }
  // The lock calls of the log, as (offset, size, flags).
  std::vector<std::vector<uint64_t>> Locks() {
    std::vector<std::vector<uint64_t>> locks;
    // Vertex and index buffers log their locks under the same name, so both kinds land in this
    // list in the order of the calls.
    for (const D3D9::eCall& call : Log().Find("Lock")) locks.push_back({call.args[1], call.args[2], call.args[3]});
    return locks;
  }

  // Built together with the fixture, before SetUp runs, so it holds the value the variable had
  // before caching was switched off.
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
};

// Ranges are counted in indices, three to a face, so a full item ends at 3 * 52000 = 156000.
// Appended faces start a new item even when the last one has room: with 150 faces of which 100 are
// synced, item 0 ends at 300 and item 1 covers 300 to 450.
TEST_F(BigMeshPoolItem, ItemRangesCoverTheSyncedFacesAndTheFacesAppendedSince) {
  struct eCase {
    int32_t faces;
    int32_t synced;
    int32_t item;
    int32_t first;
    int32_t end;
    bool nonEmpty;
  };
  const eCase cases[] = {
      {52000, 52000, 0, 0, 156000, true},        // exactly one item's worth
      {52000, 52000, 1, 156000, 156000, false},  // the item after: nothing
      {52001, 52001, 0, 0, 156000, true},
      {52001, 52001, 1, 156000, 156003, true},  // the 52001st face needs a second item
      {150, 100, 0, 0, 300, true},              // item 0 stops at the synced faces
      {150, 100, 1, 300, 450, true},            // item 1 takes the 50 appended since
      {0, 0, 0, 0, 0, false},                   // an empty mesh
  };
  for (const eCase& c : cases) {
    tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
    // The range depends only on the number of faces, so the indices can stay zero and no vertices
    // are needed.
    mesh->indexList.resize(3 * static_cast<size_t>(c.faces));
    // Starting at -1 shows whether GetRange writes both ends even when it returns false, as the
    // empty cases expect.
    int32_t first = -1;
    int32_t end = -1;
    EXPECT_EQ(PoolItem(*mesh, c.item)->GetRange(c.synced, first, end), c.nonEmpty) << c.faces << " " << c.item;
    EXPECT_EQ(first, c.first) << c.faces << " " << c.item;
    EXPECT_EQ(end, c.end) << c.faces << " " << c.item;
  }
}

TEST_F(BigMeshPoolItem, ACopyStoresEachSharedVertexOnceAndWritesTheWholeBufferOnce) {
  // 3 x 2 squares, two faces each: 12 faces over 12 vertices.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(3, 2, 100);
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  Log().Clear();
  // The argument is the number of synced faces, here the whole mesh. Its 12 faces have 36 corners
  // but only 4 * 3 = 12 different vertices.
  item->CopyGeometry(12);
  EXPECT_EQ(item->vertexCount, 12);
  EXPECT_EQ(item->GetIndexSize(), 2);
  ASSERT_EQ(item->GetLocalIndices().size(), 36u);
  // Local numbers in order of first use; each local vertex is its big one.
  const std::vector<uint8_t> bytes = ViewTests::VertexBytes(*item);
  for (size_t p = 0; p < 36; ++p) {
    // Local and big numbers need not agree, so each corner is checked by comparing the bytes of
    // the two vertices it leads to.
    const uint32_t local = item->GetLocalIndices()[p];
    const uint32_t big = mesh->indexList[p];
    EXPECT_EQ(0, std::memcmp(bytes.data() + local * ViewTests::kBigStride,
                             mesh->vertexCopy.data() + big * ViewTests::kBigStride, ViewTests::kBigStride))
        << p;
  }
  EXPECT_EQ(item->GetLocalIndices()[0], 0u);
  EXPECT_EQ(item->GetLocalIndices()[1], 1u);
  const auto locks = Locks();
  ASSERT_EQ(locks.size(), 2u);  // the copy, then the read-back above
  EXPECT_EQ(locks[0], (std::vector<uint64_t>{0, 12 * ViewTests::kBigStride, 0}));
}

TEST_F(BigMeshPoolItem, ARefreshRewritesOnlyTheSpanOfTheListedVertices) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(3, 2, 100);
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  item->CopyGeometry(12);
  // Raise big vertices 5 and 6 (the middle row's second and third).
  eBitArray changed(static_cast<int>(mesh->vertexCount));
  for (const uint32_t v : {5u, 6u}) {
    const float z = 40.0f + static_cast<float>(v);
    // Height is the third float of the position, hence the offset of 8. The two vertices get 45
    // and 46, so mixing them up would show.
    std::memcpy(mesh->vertexCopy.data() + v * ViewTests::kBigStride + 8, &z, 4);
    changed.Set(static_cast<int>(v));
  }
  // Starts above any of the 12 local numbers, so the first match always replaces it.
  uint32_t lowest = 99;
  uint32_t highest = 0;
  for (size_t p = 0; p < 36; ++p) {
    if (mesh->indexList[p] == 5 || mesh->indexList[p] == 6) {
      lowest = std::min(lowest, item->GetLocalIndices()[p]);
      highest = std::max(highest, item->GetLocalIndices()[p]);
    }
  }
  Log().Clear();
  item->RefreshVertices(changed);
  const auto locks = Locks();
  ASSERT_EQ(locks.size(), 1u);
  // One lock covers everything from the lowest to the highest changed local vertex. Unlisted
  // vertices in between are rewritten too, which is why the loop below compares the height at all
  // 36 corners.
  EXPECT_EQ(locks[0],
            (std::vector<uint64_t>{lowest * ViewTests::kBigStride, (highest - lowest + 1) * ViewTests::kBigStride, 0}));
  const std::vector<uint8_t> bytes = ViewTests::VertexBytes(*item);
  for (size_t p = 0; p < 36; ++p) {
    const uint32_t big = mesh->indexList[p];
    EXPECT_EQ(ViewTests::FloatAt(bytes, item->GetLocalIndices()[p] * ViewTests::kBigStride + 8),
              ViewTests::FloatAt(mesh->vertexCopy, big * ViewTests::kBigStride + 8))
        << p;
  }
}

TEST_F(BigMeshPoolItem, VisibleFacesGoIntoADynamicIndexBufferLockedWithDiscard) {
  // 4 x 2 squares of 100: cells (0, 0) and (1, 0); cell 1 (its faces reach
  // x = 400) reaches outside the clip region.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 2, 100);
  // Stands in for the scene's clip test: a box reaching past x = 350 counts as outside, which
  // splits the two cells into different clip groups.
  View::SceneCalls().isOutsidePatherArea.Bind([](const Box3& box) { return box.max.x > 350.0f; });
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  item->CopyGeometry(16);
  Log().Clear();
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);

  const auto created = Log().Find("CreateIndexBuffer");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0].Matches("CreateIndexBuffer", {2 * 48, D3D9::USAGE_WRITEONLY | D3D9::USAGE_DYNAMIC,
                                                       D3D9::FMT_INDEX16, D3D9::POOL_DEFAULT}))
      << created[0].Text();
  // The 16 faces need 48 indices of 2 bytes, 96 bytes in all. Discard lets the driver hand out
  // fresh memory rather than wait for draws still using the old contents.
  EXPECT_EQ(Locks(), (std::vector<std::vector<uint64_t>>{{0, 2 * 48, D3D9::LOCK_DISCARD}}));
  // Two groups: the inside cell first (clip flag 0), then the outside one.
  const eMultiMesh::eSMInfo& info = *item->subMeshes[0].info;
  EXPECT_EQ(info.firstTriangle, 0u);
  EXPECT_EQ(info.triangleCount, 16u);
  // Faces can share a run only if their clip flag agrees, so one cell inside and one outside make
  // two runs. Their counts must still add up to all 16 faces.
  ASSERT_EQ(item->GetRuns()[0].size(), 2u);
  EXPECT_EQ(item->GetCellRecords()[0].clip, 0);
  EXPECT_EQ(item->GetCellRecords()[1].clip, 1);
  int32_t counted = 0;
  for (const auto& run : item->GetRuns()[0]) counted += run.count;
  EXPECT_EQ(counted, 16);
  // The buffer holds each face's local indices, cell by cell.
  const std::vector<uint32_t> indices = IndexBufferContents(*item);
  ASSERT_EQ(indices.size(), 48u);
  size_t at = 0;
  for (const auto& entry : item->GetFaceLists()[0]) {
    // The face list and the buffer run in the same order, and the corners of a face start at three
    // times its number in the local indices.
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(indices[at++], item->GetLocalIndices()[3 * entry.face + c]);
  }

  // Only one cell next time: the buffer is reused, not made again.
  Log().Clear();
  eBigMesh::eCellRange one;
  one.mesh = mesh.Get();
  one.cells.push_back(tPoint2<int>(0, 0));
  item->BuildIndices(one, Mat34::Identity);
  EXPECT_EQ(Log().Count("CreateIndexBuffer"), 0u);
  EXPECT_EQ(item->GetRuns()[0].size(), 1u);
  // Only the indices in use are locked, although the buffer was made for all 48.
  EXPECT_EQ(Locks(),
            (std::vector<std::vector<uint64_t>>{{0, 2 * static_cast<uint64_t>(item->indexCount), D3D9::LOCK_DISCARD}}));
}

TEST_F(BigMeshPoolItem, EachPassTakesItsOwnCopiesOfTheRuns) {
  // Casting runs (flag 0x100, shadow maps on) go to the caster layer, only
  // the normal draw queues them in the ground layer, and the fog of war,
  // which covers no ground layer, takes none.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 2, 100);
  View::SceneCalls().isOutsidePatherArea.Bind([](const Box3& box) { return box.max.x > 350.0f; });
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  item->CopyGeometry(16);
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);
  const size_t runs = item->GetRuns()[0].size();
  ASSERT_EQ(runs, 2u);
  const int32_t savedShadow = Render::Shadow::GetType();
  // Shadow type is global state and decides whether caster runs are taken at all, so it is set for
  // the whole loop and restored after it.
  Render::Shadow::SetType(2);
  const struct {
    uint32_t mask;
    size_t casters, others;
  } cases[] = {
      {Render::PASS_SHADOW, runs, 0},
      {Render::PASS_FOG, 0, 0},
      {Render::PASS_NORMAL, 0, runs},
      {Render::PASS_SHADOW | Render::PASS_NORMAL, runs, runs},
  };
  for (const auto& c : cases) {
    // A new context for each mask, so that the runs counted belong to this case alone.
    Render::eContext context;
    context.Init(true);
    // The mask is global too. It is put back right after Submit, before the checks, so nothing
    // else runs under it.
    const uint32_t savedMask = Render::SetPassMask(c.mask);
    item->Submit(context, Mat34::Identity, true, -1, (c.mask & Render::PASS_SHADOW) ? 0x100 : 0);
    Render::SetPassMask(savedMask);
    size_t casters = 0;
    size_t others = 0;
    for (const auto& layer : context.GetLayers()) {
      // Caster layers keep their runs as items and other layers keep operations, so the two are
      // counted separately. With both passes in the mask the two runs are counted once on each
      // side.
      if (auto* caster = dynamic_cast<Render::eLayerShadowCaster*>(layer.get())) {
        casters += caster->GetItems().size();
      } else {
        others += layer->GetOperations().size();
      }
    }
    EXPECT_EQ(casters, c.casters) << c.mask;
    EXPECT_EQ(others, c.others) << c.mask;
  }
  Render::Shadow::SetType(savedShadow);
}

TEST_F(BigMeshPoolItem, WhileTheWaterMirrorsTheNormalDrawHandsTheReflectionACopyOfEachRun) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 2, 100);
  View::SceneCalls().isOutsidePatherArea.Bind([](const Box3& box) { return box.max.x > 350.0f; });
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  item->CopyGeometry(16);
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);
  const size_t runs = item->GetRuns()[0].size();
  ASSERT_EQ(runs, 2u);
  // Copies, not references: both global structures are changed below and written back at the end
  // of the test.
  const Render::eVideoSettings savedSettings = Render::VideoSettings();
  const Render::eScreenFormats savedFormats = Render::ScreenFormats();
  // The depth format and the reflection setting have to be in place before CreateTarget is called.
  Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
  Render::VideoSettings().waterReflection = 2;
  Render::WaterReflection::CreateTarget();
  for (const uint32_t mask : {Render::PASS_NORMAL, Render::PASS_FOG}) {
    ASSERT_TRUE(Render::WaterReflection::Activate(0.0f));
    Render::eContext context;
    context.Init(true);
    const uint32_t savedMask = Render::SetPassMask(mask);
    item->Submit(context, Mat34::Identity, true, -1, 0);
    Render::SetPassMask(savedMask);
    // Both passes run with the reflection active, so the zero for the fog pass comes from the pass
    // mask and not from a missing mirror.
    EXPECT_EQ(context.FindLayer(Render::LAYER_WATER_REFLECTION)->GetOperations().size(),
              mask == Render::PASS_NORMAL ? runs : 0u)
        << mask;
  }
  // Deactivated before its target is released, and the settings the target was made with are
  // restored last.
  Render::WaterReflection::Deactivate();
  Render::WaterReflection::ReleaseTarget();
  Render::VideoSettings() = savedSettings;
  Render::ScreenFormats() = savedFormats;
}

TEST_F(BigMeshPoolItem, AnItemOverMoreThan65535VerticesDrawsAllItsFacesWith32BitIndices) {
  // 52000 separate triangles: 156000 vertices in one item.
  const tRef<eBigMesh> mesh = ViewTests::SoupMesh(52000);
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  // No vertex is shared, so the item needs 3 * 52000 = 156000 of them, more than a 16-bit index
  // can number. That is what moves it to 4-byte indices.
  item->CopyGeometry(52000);
  EXPECT_EQ(item->vertexCount, 156000);
  EXPECT_EQ(item->GetIndexSize(), 4);
  Log().Clear();
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);
  const auto created = Log().Find("CreateIndexBuffer");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0].Matches("CreateIndexBuffer", {4 * 156000, D3D9::USAGE_WRITEONLY | D3D9::USAGE_DYNAMIC,
                                                       D3D9::FMT_INDEX32, D3D9::POOL_DEFAULT}))
      << created[0].Text();
  EXPECT_EQ(Locks(), (std::vector<std::vector<uint64_t>>{{0, 4 * 156000, D3D9::LOCK_DISCARD}}));
  const std::vector<uint32_t> indices = IndexBufferContents(*item);
  ASSERT_EQ(indices.size(), 156000u);
  // There are as many indices as vertices, so if each vertex is seen at least once, each is used
  // exactly once. Indices cut to 16 bits would repeat low numbers and leave the rest unseen.
  std::vector<bool> seen(156000, false);
  for (const uint32_t index : indices) {
    // Stops the test before an index out of range could write past the end of the list.
    ASSERT_LT(index, 156000u);
    seen[index] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 156000);

  // One light group: one draw of every face.
  Render::eContext context;
  context.Init(true);
  item->Submit(context, Mat34::Identity, true, -1, 0);
  Render::eLayer* ground = context.FindLayer(3);
  ASSERT_NE(ground, nullptr);
  ASSERT_EQ(ground->GetOperations().size(), 1u);
  const auto& primitive = static_cast<const Render::ePrimitive&>(*ground->GetOperations()[0]);
  EXPECT_EQ(primitive.primitiveCount, 52000);
  EXPECT_EQ(primitive.firstPrimitive, 0);
  EXPECT_EQ(primitive.vertexCount, 156000);
  // Both bits of 0x21 must be set; other flags are left open.
  EXPECT_EQ(primitive.flags & 0x21, 0x21);
  context.Destroy();
}

// Separate triangles share no edges, so 8000 faces have 24000, which is 4000 over the limit. The
// overlay must stop at 20000 and still be a single draw.
TEST_F(BigMeshPoolItem, TheWireframeOverlayHoldsAtMost20000Lines) {
  const CoreTests::eSavedVariable wireframe(RenderTests::Variable("r_wireframe"));
  RenderTests::Variable("r_wireframe").SetInt(2);
  // 8000 faces: 24000 edges.
  const tRef<eBigMesh> mesh = ViewTests::SoupMesh(8000);
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  item->CopyGeometry(8000);
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);
  Render::eContext context;
  context.Init(true);
  item->Submit(context, Mat34::Identity, true, -1, 0);
  ASSERT_NE(item->GetWireframe(), nullptr);
  size_t lineDraws = 0;
  for (const auto& operation : context.FindLayer(3)->GetOperations()) {
    const auto& primitive = static_cast<const Render::ePrimitive&>(*operation);
    // The overlay is queued in the same layer as the ground itself, so its draw is told apart by
    // the mesh it uses.
    if (primitive.mesh.Get() != item->GetWireframe()) continue;
    ++lineDraws;
    EXPECT_EQ(primitive.primitiveCount, 20000);
  }
  EXPECT_EQ(lineDraws, 1u);
  context.Destroy();
}

TEST_F(BigMeshPoolItem, ADeviceResetLetsTheIndexBufferGoAndTheNextBuildMakesItAgain) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(2, 1, 100);
  const tRef<eBigMeshPoolItem> item = PoolItem(*mesh, 0);
  item->CopyGeometry(4);
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);
  ASSERT_NE(item->GetIndexBuffer(), nullptr);
  // The event is sent to whoever listens and does not name the item, so the item must have signed
  // up for it by itself. Direct3D 9 cannot reset a device while buffers in the default pool are
  // still held.
  eEvent lost;
  lost.id = eBigMeshPoolItem::kEventDeviceLost;
  eEvent::Send(lost);
  EXPECT_EQ(item->GetIndexBuffer(), nullptr);
  // CopyGeometry is not called again: the local indices outlive the loss, and BuildIndices alone
  // is enough to make and fill a new buffer.
  item->BuildIndices(ViewTests::AllCells(*mesh), Mat34::Identity);
  EXPECT_NE(item->GetIndexBuffer(), nullptr);
}

}  // namespace
