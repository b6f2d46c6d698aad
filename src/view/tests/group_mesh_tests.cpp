/*
 * Checks how static meshes are merged into shared vertex and index pools and drawn as few
 * primitives. A typical test loads small meshes, adds them to groups with an instance that places
 * them, queues them with the mesh's DrawGroups, then lets eGroupMesh::DrawAll turn the queues into
 * primitives in a render context. Results are read from the group's entries and pools, from the
 * bytes in the vertex buffers and from the call log of the recording device. Groups are global
 * state, so cases that need a fresh pool drop their meshes and call DestroyAll before the next
 * one. The last fixture covers texture variants and runs on the image test base instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mesh_test_support.h"
#include "ply_fixtures.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/image/bitmap.h"
#include "render/image/target_manager.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/light_selection.h"
#include "render/material/material.h"
#include "render/material/two_texture_materials.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/shadow/shadow_map.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"
#include "testsupport/io/game_folder.h"
#include "view/mesh/group_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"
#include "view/tex_mod.h"

namespace {

// Two triangles (0, 1, 2), (2, 1, 3) over four vertices with position,
// normal (0, 0, 1), colour and one texture set: the layout split streams
// take.
std::string GroupColouredPair() {
  // Each vertex takes 36 bytes: position at 0, normal at 12, colour at 24 and the texture pair at
  // 28. The byte offsets checked in the stream, colour and compression tests follow from this
  // order, so a change here has to be carried into them.
  ViewTests::ePlyWriter w;
  w.Bounds(0, 0, 0, 1, 1, 1).Mesh(0x152, 0, 2, 0x1).Str("").Vert(4, 36, 0x1);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) w.Position(c[0], c[1], 0).F32(0).F32(0).F32(1).U32(0xFF404040).F32(c[0]).F32(c[1]);
  return w.Indices({0, 1, 2, 2, 1, 3}).Bytes();
}

// One triangle over three vertices, drawn `triangles` times.
std::string GroupRepeatedTriangle(uint32_t triangles) {
  ViewTests::ePlyWriter w;
  w.Bounds(0, 0, 0, 1, 1, 0).Mesh(ViewTests::kFormatXyzNormal, 0, triangles, 0x1).Vert(3, 24, 0);
  for (const float x : {0.0f, 1.0f, 0.0f}) w.Position(x, x == 0.0f ? 0.0f : 1.0f, 0).F32(0).F32(0).F32(1);
  // The index section is written by hand because its length varies: 3 indices per triangle, so
  // 10922 triangles give 32766 and 10923 give 32769. All of them name the same three vertices,
  // which lets a test fill a pool's index range while its vertex count stays tiny.
  w.Tag("INDX").U32(3 * triangles);
  for (uint32_t t = 0; t < triangles; ++t) w.U16(0).U16(1).U16(2);
  return w.Bytes();
}

// Places an instance by its translation along x alone, so a pooled vertex should read as its own x
// plus this value. The other instance fields keep their defaults, which lets meshes with the same
// material and format land in one group.
eGroupMesh::eInstance GroupInstanceAt(float x) {
  eGroupMesh::eInstance instance;
  instance.world.T = Vec3(x, 0, 0);
  return instance;
}

// The mesh groups on the recording device, which refuses draws outside the
// bound buffers, with the sample game folder's shaders.
class GroupMesh : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    IO::Repository::Clear();
    // The mount below uses a relative path, so the working folder has to be entered first. A
    // failed ASSERT ends SetUp, and the test body is then skipped while TearDown still runs.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    eCamera::Perspective().SetLookAt(Vec3(2501.5f, 0.5f, 0), Vec3(0.5f, 0.5f, 0), 0, false);
    eCamera::Perspective().SetDepthBias(0.0f);
    material_ = Render::eMaterial::Create("simple");
    material_->SetBlend(Render::eMaterial::BlendNone);
  }
  void TearDown() override {
    // Meshes go before the groups, so that they leave their groups while those still exist.
    // DestroyAll then drops what remains, ahead of the material and the base class's device
    // teardown.
    meshes_.clear();
    eGroupMesh::DestroyAll();
    material_.Reset();
    Render::Shadow::SetType(savedShadow_);
    // Tests point the draw state's lights at lists on their own stack, so a fresh state is put
    // back here and no later test can meet a dangling pointer.
    Render::GetDrawState() = Render::eDrawState();
    eCamera::Perspective().Assign(savedCamera_);
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    RenderTests::eRenderTest::TearDown();
  }

  // A mesh on the shared opaque material.
  eMultiMesh& AddMesh(const std::string& bytes = ViewTests::TrianglePair().Bytes()) {
    // The vector holds handles, not meshes, so the returned reference survives later AddMesh calls
    // that make the vector grow. It is good until meshes_ is cleared.
    meshes_.push_back(ViewTests::LoadPolyMesh(bytes));
    for (eMultiMesh::eSubMesh& sub : meshes_.back()->subMeshes) sub.material = material_;
    return *meshes_.back();
  }

  static eGroupMesh& OnlyGroup() {
    // An ASSERT needs a function returning void, so the count is checked with EXPECT. Callers use
    // this only where one group should exist; tests with several groups go through
    // subMeshes[0].group.
    EXPECT_EQ(eGroupMesh::GetGroupCount(), 1u);
    return *eGroupMesh::GetGroup(0);
  }

  // Every group drawn into a fresh context; the primitives it queued.
  std::vector<const Render::ePrimitive*> DrawGroups(Render::eContext& context) {
    // A context that already has layers is left as it is, so operations queued earlier by a mesh's
    // own Submit are kept and returned too. The returned pointers belong to the context's layers
    // and must not outlive it.
    if (context.GetLayers().empty()) context.Init(true);
    eGroupMesh::DrawAll(context);
    std::vector<const Render::ePrimitive*> primitives;
    for (const auto& layer : context.GetLayers()) {
      for (const auto& operation : layer->GetOperations()) {
        primitives.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
      }
    }
    return primitives;
  }

  // The bytes of a pool stream's first `count` vertices.
  static std::vector<uint8_t> StreamBytes(const eGroupMesh::ePool& pool, int32_t stream, size_t size, int32_t count) {
    // The buffer starts out zeroed, so a failed lock reports a test failure and hands back zeros
    // of the full size; callers can still index it. The read itself goes through Lock and so
    // enters the device log, which is why tests ask Locks about a buffer before they read it with
    // this.
    std::vector<uint8_t> bytes(size * static_cast<size_t>(count));
    void* data = nullptr;
    D3D9::eVertexBuffer9* buffer = pool.streams[static_cast<size_t>(stream)].Get();
    if (!buffer || D3D9::Failed(buffer->Lock(0, static_cast<uint32_t>(bytes.size()), data, D3D9::LOCK_READONLY))) {
      ADD_FAILURE() << "stream " << stream << " cannot be read";
      return bytes;
    }
    std::memcpy(bytes.data(), data, bytes.size());
    buffer->Unlock();
    return bytes;
  }

  // The Lock calls on one buffer since the log was last cleared, as (offset,
  // size) pairs.
  std::vector<std::pair<uint64_t, uint64_t>> Locks(const void* buffer) {
    std::vector<std::pair<uint64_t, uint64_t>> locks;
    // The first logged argument is the buffer itself, which the search matches on; offset and size
    // follow it as arguments 1 and 2. Both are in bytes.
    for (const D3D9::eCall& call : Log().Find("Lock", {D3D9::PointerWord(buffer)})) {
      locks.emplace_back(call.args[1], call.args[2]);
    }
    return locks;
  }

  // Shared by the meshes from AddMesh, which is what lets them meet in one group. A test that
  // changes its flags or blend mode changes it for all of those meshes at once.
  tRef<Render::eMaterial> material_;
  std::vector<tRef<ePolyMesh>> meshes_;
  // The saved values are taken when the fixture is constructed, before SetUp changes the formats
  // and the camera. Moving these initialisers into SetUp after those changes would make TearDown
  // restore the test's values.
  const int32_t savedShadow_ = Render::Shadow::GetType();
  const eCamera savedCamera_ = eCamera::Perspective();
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  const CoreTests::eSavedVariable batch_{r_meshGroupBatch};
  const CoreTests::eSavedVariable compress_{r_compressNormals};
  const CoreTests::eSavedVariable streams_{r_meshGroupStreams};
  const CoreTests::eSavedVariable duplicate_{r_meshGroupDupStreams};
  IoTests::eWorkingFolder workingFolder_;
};

// The upper limit of 21845 triangles is 65535 indices, the largest count that fits in 16 bits; one
// more triangle would need 65538. Zero and negative settings read as 1, so code that divides by or
// fills up to the batch always has room for a triangle.
TEST_F(GroupMesh, TheBatchIsClampedWhenRead) {
  const struct {
    int set;
    int read;
  } cases[] = {{21845, 21845}, {30000, 21845}, {100, 100}, {0, 1}, {-7, 1}};
  for (const auto& c : cases) {
    r_meshGroupBatch.SetInt(c.set);
    EXPECT_EQ(eGroupMesh::GetBatch(), c.read) << c.set;
  }
}

// Half a batch is 21845 / 2 = 10922 after rounding down. The test does not set r_meshGroupBatch,
// so the first two cases depend on the setting in force giving that half.
TEST_F(GroupMesh, OnlyStaticSubMeshesOfAtMostHalfABatchQualify) {
  eMultiMesh& mesh = AddMesh();
  eMultiMesh::eSubMesh& sub = mesh.subMeshes[0];
  tRef<Render::eMaterial> morph(new Render::eTwoTextureMorphMaterial(std::string(), std::string()), kAdoptRef);
  tRef<Render::eMaterial> bump = Render::eMaterial::Create("simple");
  // The flag goes on a second material, since setting it on material_ would also disqualify the
  // first case, which expects that one to pass.
  bump->flags |= Render::eMaterial::FlagBump;
  const struct {
    const char* name;
    uint32_t triangles;
    uint32_t subFlags;
    int32_t layer;
    Render::eMaterial* material;
    bool qualifies;
  } cases[] = {
      {"half a batch", 10922, 0, -1, material_.Get(), true},
      {"one triangle more", 10923, 0, -1, material_.Get(), false},
      {"no triangles", 0, 0, -1, material_.Get(), false},
      {"water layer", 2, 0, 11, material_.Get(), false},
      {"skinned", 2, eMultiMesh::SubSkinned, -1, material_.Get(), false},
      {"no material", 2, 0, -1, nullptr, false},
      {"texture morph", 2, 0, -1, morph.Get(), false},
      {"bump", 2, 0, -1, bump.Get(), false},
  };
  const tRef<eMultiMesh::eSMInfo> saved = sub.info;
  for (const auto& c : cases) {
    // Each case edits a private copy of the untouched info, so flags set with |= do not pile up
    // from case to case and the loaded mesh data stays as it was. The original is put back after
    // the loop.
    sub.info = saved->PrivateCopy();
    sub.info->triangleCount = c.triangles;
    sub.info->flags |= c.subFlags;
    sub.material = tRef<Render::eMaterial>(c.material);
    eGroupMesh::eInstance instance;
    instance.layer = c.layer;
    EXPECT_EQ(eGroupMesh::Qualifies(sub, instance), c.qualifies) << c.name;
  }
  sub.info = saved;
  sub.material = material_;
}

TEST_F(GroupMesh, HalfABatchOfTrianglesIsGroupedAndOneMoreIsNot) {
  // Refused meshes leave no trace: no group pointer, no flag on the mesh and no empty group. This
  // runs first, while the global group count is still zero.
  eMultiMesh& tooLarge = AddMesh(GroupRepeatedTriangle(10923));
  tooLarge.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  EXPECT_EQ(tooLarge.subMeshes[0].group, nullptr);
  EXPECT_FALSE(tooLarge.meshFlags & eMultiMesh::FlagHasGroups);
  EXPECT_EQ(eGroupMesh::GetGroupCount(), 0u);

  // Two such meshes fill a pool to 65532 indices; the third opens another.
  for (int i = 0; i < 3; ++i) {
    // Each mesh brings 3 * 10922 = 32766 indices. Two make 65532, and a third would reach 98298,
    // past what one batch may hold, so it starts a second pool inside the same group. Vertices do
    // not matter here: the full pool has only 2 * 3 = 6.
    eMultiMesh& half = AddMesh(GroupRepeatedTriangle(10922));
    half.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
    EXPECT_NE(half.subMeshes[0].group, nullptr);
  }
  const eGroupMesh& group = OnlyGroup();
  ASSERT_EQ(group.GetPools().size(), 2u);
  EXPECT_EQ(group.GetPools()[0]->indexCount, 65532);
  EXPECT_EQ(group.GetPools()[0]->vertexCount, 6);
  EXPECT_EQ(group.GetPools()[1]->indexCount, 32766);
}

// Meshes are merged when their lights agree and their index ranges can follow each other. With
// different lights the same four triangles come out as two primitives of two, the second starting
// at triangle 2.
TEST_F(GroupMesh, TwoMeshesOfOnePoolDrawAsOnePrimitiveUnlessTheirLightsDiffer) {
  Render::eLightList first;
  first.count = 1;
  first.ids = {3};
  Render::eLightList second;
  second.count = 1;
  second.ids = {4};
  const struct {
    const char* name;
    const Render::eLightList* lightsA;
    const Render::eLightList* lightsB;
    std::vector<int32_t> triangles;  // per primitive, in order
  } cases[] = {
      {"same lights", &first, &first, {4}},
      {"no lights", nullptr, nullptr, {4}},
      {"different lights", &first, &second, {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eMultiMesh& a = AddMesh();
    eMultiMesh& b = AddMesh();
    a.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
    b.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(10));
    ASSERT_EQ(OnlyGroup().GetPools().size(), 1u);
    // The lights in force when a mesh queues itself are the ones it is drawn with. They are set
    // back to null before DrawAll runs, yet the third case still splits, so the value must be
    // taken at this call and not later.
    Render::GetDrawState().lights = c.lightsA;
    a.DrawGroups(Render::PASS_NORMAL, 100);
    Render::GetDrawState().lights = c.lightsB;
    b.DrawGroups(Render::PASS_NORMAL, 200);
    Render::GetDrawState().lights = nullptr;

    Render::eContext context;
    const std::vector<const Render::ePrimitive*> primitives = DrawGroups(context);
    ASSERT_EQ(primitives.size(), c.triangles.size());
    // This running triangle count hides the light list of the same name for the rest of the case.
    // It gives the expected start of each primitive: 0, then 0 + 2 = 2 in the split case.
    int32_t first = 0;
    for (size_t i = 0; i < primitives.size(); ++i) {
      EXPECT_EQ(primitives[i]->primitiveCount, c.triangles[i]);
      EXPECT_EQ(primitives[i]->firstPrimitive, first);
      // Even a primitive that draws one mesh of four vertices spans all 8 vertices of the pool,
      // because the pool's indices are counted from the pool's start.
      EXPECT_EQ(primitives[i]->vertexCount, 8);
      EXPECT_EQ(primitives[i]->layer, 1);  // opaque
      first += c.triangles[i];
    }
    // The device takes every draw: the ranges lie inside the pool's buffers.
    Log().Clear();
    context.Draw(true);
    const std::vector<D3D9::eCall> draws = Log().Find("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), c.triangles.size());
    for (const D3D9::eCall& draw : draws) EXPECT_EQ(draw.result, D3D9::OK) << draw.Text();
    meshes_.clear();
    // The next case expects exactly one group with one pool, so this case's group must be gone
    // before its meshes are added.
    eGroupMesh::DestroyAll();
  }
}

// One call can fill several lists, as the last case shows with 0 and 7. The bits above the normal
// pass move it to another list and do not add one: with 0x10 the mesh is in list 4 and no longer
// in 2, and with 0x30 it is in 6 alone.
TEST_F(GroupMesh, ThePassMaskPicksTheDrawLists) {
  const struct {
    uint32_t mask;
    std::vector<size_t> lists;
  } cases[] = {
      {Render::PASS_NORMAL, {2}},
      {Render::PASS_NORMAL | 0x10, {4}},
      {Render::PASS_NORMAL | 0x30, {6}},
      {Render::PASS_SHADOW, {0}},
      {Render::PASS_FOG, {1}},
      {Render::PASS_CASTER, {3}},
      {Render::PASS_SHADOW | Render::PASS_NORMAL | 0x40, {0, 7}},
  };
  eMultiMesh& mesh = AddMesh();
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  eGroupMesh& group = OnlyGroup();
  for (const auto& c : cases) {
    mesh.DrawGroups(c.mask, 0);
    std::vector<size_t> lists;
    for (int32_t p = 0; p < eGroupMesh::PassCount; ++p) {
      if (!group.GetDrawList(p).empty()) lists.push_back(static_cast<size_t>(p));
    }
    EXPECT_EQ(lists, c.lists) << std::hex << c.mask;
    Render::eContext context;
    // Drawing empties the lists. Without it the entries of this mask would still be there when the
    // next one is checked.
    DrawGroups(context);
  }
}

TEST_F(GroupMesh, WhileTheWaterMirrorsTheNormalPassHandsTheReflectionACopy) {
  eMultiMesh& mesh = AddMesh();
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  const Render::eVideoSettings savedSettings = Render::VideoSettings();
  const Render::eScreenFormats savedFormats = Render::ScreenFormats();
  Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
  Render::VideoSettings().waterReflection = 2;
  Render::WaterReflection::CreateTarget();
  for (const uint32_t mask : {Render::PASS_NORMAL, Render::PASS_FOG}) {
    // Activation comes before the mesh is queued and drawn, so the whole path runs with the mirror
    // on. Only the normal pass should then leave one operation in the reflection layer; the fog
    // pass leaves none.
    ASSERT_TRUE(Render::WaterReflection::Activate(0.0f));
    mesh.DrawGroups(mask, 0);
    Render::eContext context;
    (void)DrawGroups(context);
    EXPECT_EQ(context.FindLayer(Render::LAYER_WATER_REFLECTION)->GetOperations().size(),
              mask == Render::PASS_NORMAL ? 1u : 0u)
        << mask;
  }
  // The reflection is switched off and its target released while the settings it was created under
  // still apply; only then are the saved ones put back.
  Render::WaterReflection::Deactivate();
  Render::WaterReflection::ReleaseTarget();
  Render::VideoSettings() = savedSettings;
  Render::ScreenFormats() = savedFormats;
}

TEST_F(GroupMesh, AnUnchangedVisibleSetRebuildsNoPassBuffer) {
  eMultiMesh& a = AddMesh();
  eMultiMesh& b = AddMesh();
  a.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  b.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(10));
  eGroupMesh& group = OnlyGroup();
  const eGroupMesh::ePool& pool = *group.GetPools()[0];
  // Plays one frame with A and, if asked, B. The log is cleared after the queuing and right before
  // the draw, so the locks seen afterwards are those made while the groups were turned into
  // primitives.
  auto frame = [&](bool withB) {
    a.DrawGroups(Render::PASS_NORMAL, 100);
    if (withB) b.DrawGroups(Render::PASS_NORMAL, 200);
    Render::eContext context;
    Log().Clear();
    return DrawGroups(context).size();
  };
  EXPECT_EQ(frame(true), 1u);
  EXPECT_EQ(group.GetRebuildCount(), 1);
  // Index 2 is the list a plain normal pass fills, and the pass buffers are numbered in the same
  // way. The buffer exists only after the first frame has built it, so its address is taken here.
  const void* passBuffer = pool.passBuffers[2].buffer.Get();

  EXPECT_EQ(frame(true), 1u);
  EXPECT_EQ(group.GetRebuildCount(), 1);
  EXPECT_TRUE(Locks(passBuffer).empty());

  // One mesh less: the pass buffer is rewritten over A's six indices only.
  EXPECT_EQ(frame(false), 1u);
  EXPECT_EQ(group.GetRebuildCount(), 2);
  // Six 16-bit indices are 12 bytes, written from the start of the buffer. With B still drawn it
  // would have been 24.
  EXPECT_EQ(Locks(passBuffer), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 12}}));
}

TEST_F(GroupMesh, HidingAndAddingAgainReusesThePoolVertices) {
  eMultiMesh& a = AddMesh();
  eMultiMesh& b = AddMesh();
  a.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  b.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(10));
  const eGroupMesh& group = OnlyGroup();
  const eGroupMesh::ePool& pool = *group.GetPools()[0];
  ASSERT_EQ(pool.vertexCount, 8);

  // Hiding keeps the entry and its place in the pool and only marks it, so the mesh still counts
  // as grouped. ModeRemove is different: it clears the mesh's flag and group pointer.
  a.UpdateGroups(eGroupMesh::ModeHide, GroupInstanceAt(0));
  EXPECT_EQ(group.GetEntries()[0].flags, eGroupMesh::EntryHidden);
  EXPECT_TRUE(a.meshFlags & eMultiMesh::FlagHasGroups);
  // Added again at another place: the same four pool vertices take it.
  Log().Clear();
  a.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(5));
  EXPECT_EQ(pool.vertexCount, 8);
  EXPECT_EQ(pool.indexCount, 12);
  ASSERT_EQ(group.GetEntries().size(), 2u);
  EXPECT_EQ(group.GetEntries()[0].flags, 0u);
  EXPECT_EQ(group.GetEntries()[0].firstVertex, 0);
  EXPECT_EQ(Locks(pool.streams[0].Get()), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 4 * 24}}));
  const std::vector<uint8_t> bytes = StreamBytes(pool, 0, 24, 8);
  // Vertices are 24 bytes, so corner 3 of A is at byte 72 and holds 1 + 5 = 6. B's matching corner
  // is pool vertex 7 at byte 168 and keeps 1 + 10 = 11. The pool thus stores positions already
  // moved into the world.
  EXPECT_FLOAT_EQ(ViewTests::FloatAt(bytes, 3 * 24), 6.0f);   // A's corner (1, 1) at x + 5
  EXPECT_FLOAT_EQ(ViewTests::FloatAt(bytes, 7 * 24), 11.0f);  // B's untouched
}

// A removal only marks the group; the gap is closed by the next add. With A, B and the survivor in
// place the pool has 12 vertices, and taking out B's four and adding D's four brings it back to
// 12. The three cases repeat this for each stream layout, since every stream has to be moved in
// the same way.
TEST_F(GroupMesh, RemovingThenAddingCompactsBothStreamsFirst) {
  const struct {
    const char* name;
    bool split;
    bool duplicate;
    int32_t sizes[2];
  } cases[] = {
      {"one stream", false, false, {36, 0}},
      {"split streams", true, false, {12, 24}},
      {"duplicated streams", true, true, {12, 36}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The layout has to be chosen before the first add, which creates the group. Split, the 36
    // bytes of a vertex become 12 for the position and 24 for the rest; duplicated, the second
    // stream carries all 36 again.
    r_meshGroupStreams.SetBool(c.split);
    r_meshGroupDupStreams.SetBool(c.duplicate);
    Render::Shadow::SetType(c.split ? 3 : savedShadow_);
    eMultiMesh& a = AddMesh(GroupColouredPair());
    eMultiMesh& b = AddMesh(GroupColouredPair());
    eMultiMesh& survivor = AddMesh(GroupColouredPair());
    eMultiMesh& d = AddMesh(GroupColouredPair());
    a.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
    b.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(10));
    survivor.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(20));
    eGroupMesh& group = OnlyGroup();
    EXPECT_EQ(group.GetStreamSize(0), c.sizes[0]);
    EXPECT_EQ(group.GetStreamSize(1), c.sizes[1]);
    const eGroupMesh::ePool& pool = *group.GetPools()[0];

    b.UpdateGroups(eGroupMesh::ModeRemove);
    EXPECT_FALSE(b.meshFlags & eMultiMesh::FlagHasGroups);
    EXPECT_EQ(b.subMeshes[0].group, nullptr);
    EXPECT_TRUE(group.GetFlags() & eGroupMesh::FlagCompactPending);
    Log().Clear();
    // D was loaded earlier but joins only now, and this add is what triggers the compaction. The
    // log was cleared just before, so it holds the compaction's locks followed by those for D.
    d.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(30));

    EXPECT_FALSE(group.GetFlags() & eGroupMesh::FlagCompactPending);
    ASSERT_EQ(group.GetEntries().size(), 3u);
    // The survivor moves from entry 2 to 1, so the index its submesh remembers has to move too.
    // Its first vertex goes from 8 to 4 and its first index from 12 to 6.
    EXPECT_EQ(survivor.subMeshes[0].groupIndex, 1);
    EXPECT_EQ(group.GetEntries()[1].firstVertex, 4);
    EXPECT_EQ(group.GetEntries()[1].firstIndex, 6);
    EXPECT_EQ(pool.vertexCount, 12);
    const std::vector<uint16_t> survivorIndices(pool.indices.begin() + 6, pool.indices.begin() + 12);
    // Indices are counted from the start of the pool, so moving the vertices down by four means
    // rewriting them: the mesh's 0, 1, 2, 2, 1, 3 were stored as 8, 9, 10, 10, 9, 11 and now have
    // 4 added instead of 8.
    EXPECT_EQ(survivorIndices, (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
    for (int32_t s = 0; s < (c.split ? 2 : 1); ++s) {
      const auto size = static_cast<uint64_t>(c.sizes[s]);
      // The compaction locks from the first slot it fills to the old end; D
      // then takes the four slots behind the survivor.
      EXPECT_EQ(Locks(pool.streams[static_cast<size_t>(s)].Get()),
                (std::vector<std::pair<uint64_t, uint64_t>>{{4 * size, 8 * size}, {8 * size, 4 * size}}));
      const std::vector<uint8_t> bytes = StreamBytes(pool, s, size, 12);
      // Stream 0 and a duplicated stream 1 start with the position.
      if (s == 0 || c.duplicate) {
        EXPECT_FLOAT_EQ(ViewTests::FloatAt(bytes, 4 * size), 20.0f);
        EXPECT_FLOAT_EQ(ViewTests::FloatAt(bytes, 8 * size), 30.0f);
      } else {
        // The rest of the vertex: the normal's z, then the colour.
        EXPECT_FLOAT_EQ(ViewTests::FloatAt(bytes, 4 * size + 8), 1.0f);
        EXPECT_EQ(ViewTests::WordAt(bytes, 4 * size + 12), 0xFF404040u);
      }
    }
    // The compacted pool still draws inside its buffers.
    survivor.DrawGroups(Render::PASS_NORMAL, 10);
    d.DrawGroups(Render::PASS_NORMAL, 10);
    Render::eContext context;
    ASSERT_EQ(DrawGroups(context).size(), 1u);
    Log().Clear();
    context.Draw(true);
    const std::vector<D3D9::eCall> draws = Log().Find("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // A is not queued, so only the survivor's and D's 2 + 2 triangles are drawn. The start index
    // is 0 although the survivor begins at index 6 of the pool, because the draw reads the pass
    // buffer, which holds just the queued meshes.
    EXPECT_TRUE(draws[0].Matches("DrawIndexedPrimitive", {D3D9::PT_TRIANGLELIST, 0, 0, 12, 0, 4})) << draws[0].Text();
    EXPECT_EQ(draws[0].result, D3D9::OK);
    meshes_.clear();
    eGroupMesh::DestroyAll();
  }
}

TEST_F(GroupMesh, CompressedNormalsArePackedIntoAColour) {
  // Set before the add, because the format is settled when the group is created. Replacing the
  // 12-byte normal by a 4-byte colour takes the vertex from 36 to 28 bytes: position at 0, colour
  // at 12, packed normal at 16, texture pair at 20.
  r_compressNormals.SetBool(true);
  eMultiMesh& mesh = AddMesh(GroupColouredPair());
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  const eGroupMesh& group = OnlyGroup();
  EXPECT_EQ(group.GetFormat(), 0x1C2u);  // the normal's place taken by a colour
  EXPECT_EQ(group.GetVertexSize(), 28);
  EXPECT_TRUE(group.GetMaterial()->flags & Render::eMaterial::FlagCompressedNormal);
  // The mesh's own material keeps its normals.
  EXPECT_FALSE(material_->flags & Render::eMaterial::FlagCompressedNormal);
  const std::vector<uint8_t> bytes = StreamBytes(*group.GetPools()[0], 0, 28, 4);
  EXPECT_EQ(ViewTests::WordAt(bytes, 12), 0xFF404040u);       // the colour
  // Each component is mapped from -1..1 to 0..255, so 0 becomes 127 (7F) and 1 becomes 255 (FF).
  EXPECT_EQ(ViewTests::WordAt(bytes, 16), 0xFF7F7FFFu);       // (0, 0, 1)
  EXPECT_FLOAT_EQ(ViewTests::FloatAt(bytes, 28 + 20), 1.0f);  // corner 1's u
}

// The mesh colour is FF404040 and the instance colour 802080C0. Modulating multiplies channel by
// channel and divides by 255: 40 by 20 gives 08, 40 by 80 gives 20, 40 by C0 gives 30, and alpha
// FF by 80 gives 80. A second alpha multiplication would show up as 40.
TEST_F(GroupMesh, InstanceColourFlagsRecolourTheVertices) {
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t expected;
  } cases[] = {
      {"kept", 0, 0xFF404040},
      {"set, alpha kept", 0x200, 0xFF2080C0},
      {"set with its alpha", 0x600, 0x802080C0},
      {"modulated", 0x800, 0x80082030},
      {"alpha modulated only", 0x1000, 0x80404040},
      // Alpha is multiplied once, not again after the colour.
      {"modulated, alpha too", 0x1800, 0x80082030},
  };
  for (const auto& c : cases) {
    eMultiMesh& mesh = AddMesh(GroupColouredPair());
    eGroupMesh::eInstance instance = GroupInstanceAt(0);
    instance.colour = 0x802080C0;
    instance.flags = c.flags;
    mesh.UpdateGroups(eGroupMesh::ModeAdd, instance);
    const eGroupMesh& group = *mesh.subMeshes[0].group;
    const std::vector<uint8_t> bytes = StreamBytes(*group.GetPools()[0], 0, 36, 4);
    EXPECT_EQ(ViewTests::WordAt(bytes, 24), c.expected) << c.name;
    meshes_.clear();
    eGroupMesh::DestroyAll();
  }
}

TEST_F(GroupMesh, AStableSubmittedMeshIsDrawnByItsGroupsAndAChangedOneByItself) {
  int32_t frame = 1000;
  // The callback reads the local frame counter by reference, so advancing the variable moves the
  // scene's time. For the same reason it has to be unbound before the test returns.
  View::SceneCalls().getFrame.Bind([&frame] { return frame; });
  eMultiMesh& mesh = AddMesh();
  mesh.MarkStable();
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  ASSERT_TRUE(mesh.meshFlags & eMultiMesh::FlagHasGroups);
  // Counts what the mesh queued for itself in a freshly initialised context. Zero means that it
  // left the drawing to its groups, whose primitives appear only once DrawAll has run.
  auto submit = [&mesh](Render::eContext& context) {
    context.Init(true);
    mesh.Submit(context, Mat34::Identity, false, -1, 0);
    size_t own = 0;
    for (const auto& layer : context.GetLayers()) own += layer->GetOperations().size();
    return own;
  };
  {
    Render::eContext context;
    EXPECT_EQ(submit(context), 0u);
    EXPECT_EQ(OnlyGroup().GetDrawList(2).size(), 1u);
    EXPECT_EQ(DrawGroups(context).size(), 1u);
  }
  // A change hides the mesh in its groups; it draws on its own.
  mesh.MarkChanged(frame);
  {
    Render::eContext context;
    EXPECT_EQ(submit(context), 1u);
    EXPECT_EQ(OnlyGroup().GetEntries()[0].flags, eGroupMesh::EntryHidden);
    EXPECT_TRUE(OnlyGroup().GetDrawList(2).empty());
  }
  // Stable again 101 frames later: back in the groups.
  frame += 101;
  {
    Render::eContext context;
    EXPECT_EQ(submit(context), 0u);
    EXPECT_EQ(OnlyGroup().GetEntries()[0].flags, 0u);
  }
  View::SceneCalls().getFrame.Unbind();
}

TEST_F(GroupMesh, AMeshDestroyedBeforeTheFrameLeavesNothingToDraw) {
  eMultiMesh& a = AddMesh();
  a.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  a.DrawGroups(Render::PASS_NORMAL, 100);
  // Drops the last reference while the mesh is still queued. Its queued entry has to go with it,
  // or the draw would work on a mesh that no longer exists.
  meshes_.clear();
  Render::eContext context;
  EXPECT_TRUE(DrawGroups(context).empty());
}

TEST_F(GroupMesh, TheBonesGroupTheirPolyViewsWithTheOwnersPlacementAndTint) {
  // A made-up address that serves only as a token. The callbacks bound below ignore it, and it
  // must not be dereferenced.
  auto* bone = reinterpret_cast<eBone*>(0x10);
  const tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(ViewTests::LoadPolyMesh(ViewTests::TrianglePair().Bytes()));
  eMultiMesh& mesh = *view->GetMesh();
  mesh.subMeshes[0].material = material_;
  // Gives the mesh a recent change, so that the check on lastChangeFrame further down proves that
  // the group update itself marked it stable.
  mesh.MarkChanged(500);
  View::BoneCalls().collectViews.Bind([&view](eBone*, int kind) {
    return kind == eView::KindPoly ? std::vector<eView*>{view.Get()} : std::vector<eView*>{};
  });
  View::BoneCalls().getTint.Bind([](const eBone*) { return 0xFF102030u; });

  View::UpdateBoneMeshGroups(bone, eGroupMesh::ModeAdd);
  ASSERT_EQ(eGroupMesh::GetGroupCount(), 1u);
  const eGroupMesh& group = OnlyGroup();
  // The tint is part of the group's key, so the same mesh under owners with different tints
  // belongs to different groups.
  EXPECT_EQ(group.GetKey().tint, 0xFF102030u);
  EXPECT_TRUE(group.GetFlags() & eGroupMesh::FlagTinted);
  // Marked stable: the next submission draws it through the group.
  EXPECT_LT(mesh.lastChangeFrame, -100);
  View::UpdateBoneMeshGroups(bone, eGroupMesh::ModeRemove);
  EXPECT_FALSE(mesh.meshFlags & eMultiMesh::FlagHasGroups);
  EXPECT_EQ(mesh.subMeshes[0].group, nullptr);

  // The view callback holds a reference to a local, so both are unbound before the test ends.
  View::BoneCalls().collectViews.Unbind();
  View::BoneCalls().getTint.Unbind();
}

// Both materials change their blend mode after grouping, but only the one flagged for an
// environment map may have its key brought up to date. The different blend modes at the start are
// what puts the two meshes into separate groups.
TEST_F(GroupMesh, RekeyingFollowsMaterialsThatMayChangeTheirTextures) {
  tRef<Render::eMaterial> steady = Render::eMaterial::Create("simple");
  steady->SetBlend(Render::eMaterial::BlendTest);
  material_->flags |= Render::eMaterial::FlagEnvironmentMap;
  eMultiMesh& changing = AddMesh();
  eMultiMesh& other = AddMesh();
  other.subMeshes[0].material = steady;
  changing.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  other.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  ASSERT_EQ(eGroupMesh::GetGroupCount(), 2u);
  eGroupMesh* changingGroup = changing.subMeshes[0].group;
  const uint32_t steadyFlags = other.subMeshes[0].group->GetKey().materialFlags;

  material_->SetBlend(Render::eMaterial::BlendBlend);
  steady->SetBlend(Render::eMaterial::BlendBlend);
  eGroupMesh::Rekey();
  // The key keeps just the low 16 bits of the material's flags, so the comparison masks the rest
  // away.
  EXPECT_EQ(changingGroup->GetKey().materialFlags, material_->flags & 0xFFFF);
  EXPECT_EQ(other.subMeshes[0].group->GetKey().materialFlags, steadyFlags);
  // A mesh with the material as it is now finds the re-keyed group.
  eMultiMesh& later = AddMesh();
  // The lookup uses the material's present flags, so it finds the group only if the key was
  // refreshed. With a stale key a third group would be made, which the count below rules out.
  EXPECT_EQ(eGroupMesh::Find(later, later.subMeshes[0], GroupInstanceAt(0)), changingGroup);
  EXPECT_EQ(eGroupMesh::GetGroupCount(), 2u);
}

TEST_F(GroupMesh, WindTakesTheMeshOutOfItsGroups) {
  eMultiMesh& mesh = AddMesh();
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  // Switching wind on changes how the material moves its vertices, so the entry made without wind
  // is dropped at once. The mesh is not added again by itself; the test does that next.
  mesh.SetWind(true);
  EXPECT_FALSE(mesh.meshFlags & eMultiMesh::FlagHasGroups);
  EXPECT_EQ(mesh.subMeshes[0].group, nullptr);
  // The shared material is the mesh's own; a wind group takes a copy.
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  const eGroupMesh& group = *mesh.subMeshes[0].group;
  EXPECT_EQ(group.GetFormat(), 0x212u);  // no colour in the mesh: none in the pool
  EXPECT_EQ(group.GetMaterial()->GetVertexMode(), Render::eMaterial::VertexWindGlobal);
  EXPECT_EQ(material_->GetVertexMode(), Render::eMaterial::VertexWind);
}

// A texture variant applied to a grouped mesh takes it out of its groups:
// they were keyed by the old textures.
class GroupMeshTexMod : public RenderTests::eImageTest {
 protected:
  // The view and its mesh are locals of the test and are gone by now. Groups and the variant cache
  // are global, so they are emptied before the base class tears down.
  void TearDown() override {
    eGroupMesh::DestroyAll();
    TexVariantCache::Clear();
    RenderTests::eImageTest::TearDown();
  }
};

TEST_F(GroupMeshTexMod, AVariantTakesAGroupedMeshOutOfItsGroups) {
  Put("/textures/tank.dds", RenderTests::MakeDds(4, 4, 1, 0));
  Put("/textures/tank#rust.dds", RenderTests::MakeDds(4, 4, 1, 0));
  TexVariantCache::Clear();
  TexVariantEntry& tank = TexVariantCache::Add("/textures/tank");
  // The variant name matches the part after # in the second texture's file name, and the entry
  // carries the path without extension, as the material does.
  tank.variants.push_back(TexVariant{eTag("rust"), 0});
  const tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(ViewTests::LoadPolyMesh(ViewTests::TrianglePair().Bytes()));
  eMultiMesh& mesh = *view->GetMesh();
  mesh.subMeshes[0].material = Render::CreateSimpleMaterial("/textures/tank");
  mesh.UpdateGroups(eGroupMesh::ModeAdd, GroupInstanceAt(0));
  ASSERT_NE(mesh.subMeshes[0].group, nullptr);

  eTexModContext context;
  // The context points into the cache, so the cache must not be cleared while the context is in
  // use.
  context.inUse.push_back(&tank);
  context.current = eTexModContext::eModifier{false, eTag("rust"), nullptr};
  view->ApplyTexMod(context);
  EXPECT_EQ(mesh.subMeshes[0].group, nullptr);
  EXPECT_FALSE(mesh.meshFlags & eMultiMesh::FlagHasGroups);
  EXPECT_EQ(mesh.subMeshes[0].material->GetBitmap(0)->GetName(), "/textures/tank#rust");
}

}  // namespace
