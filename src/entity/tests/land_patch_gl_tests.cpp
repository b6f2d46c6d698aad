// A "land_patch" with a "cut" zone applied to a flat white map mesh, the
// mesh then drawn through a pool item on the OpenGL back end (SDL's
// offscreen driver) with the sample game folder's shaders: the cleared
// background shows through the cut's outline and the ground around it.
// Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <string>

#include "bone/skeleton.h"
#include "core/console.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_patch.h"
#include "entity/tests/debug_lines_gl_fixture.h"
#include "entity/tests/entity_test_support.h"
#include "entity/tests/land_test_support.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "view/big_mesh/big_mesh_pool_item.h"
#include "view/tests/mesh_decal_test_support.h"

namespace {

// Puts a spawned land patch over a small map, renders one frame off screen and judges it by the
// pixels found at chosen world points. The first fixture opens the device and sets light and
// camera, and its test cuts the map mesh before drawing it; the second draws only what the patch's
// extender adds to a context. Both tests hand the territory double its map entity first, then
// place the patch and send it a refresh, and draw last. Where no device could be opened they
// return at once.
class LandPatchGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(0, 0, -1));
    // Above the middle of the 40 x 40 map, looking down.
    AimCamera(kSize, Vec3(20, 19.9f, 70), Vec3(20, 20, 0));
  }
  void TearDown() override {
    // TearDown runs even when SetUp returned early, and then there is no device to reset or close.
    if (!direct3d_) return;
    Render::InitLights();
    CloseGlDevice();
  }

  // Draws the whole map mesh into a cleared frame.
  void DrawMap(eBigMesh& mesh) {
    // The item is made anew from the mesh as it stands, so the patch must have been refreshed
    // before this is called.
    tRef<eBigMeshPoolItem> item(new eBigMeshPoolItem(mesh, 0), kAdoptRef);
    item->CopyGeometry(static_cast<int32_t>(mesh.GetFaceCount()));
    eBigMesh::eCellRange all;
    all.mesh = &mesh;
    // Takes in every cell of the grid, upper bounds exclusive, so that no choice of visible cells
    // can leave ground out.
    for (int32_t y = mesh.grid.y0; y < mesh.grid.y1; ++y) {
      for (int32_t x = mesh.grid.x0; x < mesh.grid.x1; ++x) all.cells.push_back(tPoint2<int>(x, y));
    }
    item->BuildIndices(all, Mat34::Identity);
    Render::eContext context;
    context.Init(true);
    item->Submit(context, Mat34::Identity, true, -1, 0);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    // Depth writes are switched on before the clear because an OpenGL depth clear does nothing
    // while they are masked off.
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    // Comes after Submit but before Draw, which is what puts the submitted item on the target; a
    // later clear would wipe the ground.
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
    context.Destroy();
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  // 4 x 4 cells of the default 10 units give 40 x 40, the same ground as the mesh of 8 x 8 squares
  // of 5. Declared last, it is destroyed first and unbinds its calls while the other doubles still
  // stand.
  EntityTests::eTerritoryDouble territory_{4, 4};
};

TEST_F(LandPatchGl, TheBackgroundShowsThroughTheCutAndTheGroundAroundIt) {
  if (!Opened()) return;
  const tRef<eGameEntity> map = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "terrain"}}})", "map");
  // A plain pointer: the local reference owns the entity and, being declared before the patch,
  // outlives it.
  territory_.map = map.Get();
  // 8 x 8 squares of 5 units, white and lit from above.
  const tRef<eBigPolyView> view = EntityTests::FlatMapView(8, 5);
  eBigMesh& mesh = *view->GetBigMesh();
  for (eMultiMesh::eSubMesh& sub : mesh.subMeshes) {
    sub.material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
    sub.material->SetBlend(Render::eMaterial::BlendNone);
    sub.info->flags |= eMultiMesh::SubRead;
  }
  map->GetSkeleton()->FindBone(eTag("terrain"))->AttachView(view.Get(), 0, true);

  // The cut: a square from 12 to 28, its corners inside faces.
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "ground" {Parameters "land"}}} {Extender "land_patch"})"
      R"( {Area "cut" {Polygon2 {Vertex 12 12} {Vertex 28 12} {Vertex 28 28} {Vertex 12 28}}}})");
  const tRef<eGameEntity> patch = EntityTests::GameCopyOf(*prototype);
  patch->SetState(eEntity::StatePrototype, false);
  patch->SetConstraint(eEntity::ConstrainNone);
  patch->GetSkeleton()
      ->FindBone(eTag("ground"))
      ->AttachView(ViewTests::MakeGridView(ViewTests::MakeGridMesh(2, 40, 0)).Get(), 0, true);
  patch->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
  patch->NotifyTransform();
  patch->SendExtenderEvent(Entity::eExtender::EventRefresh);
  // Stops here if the patch never reached the mesh, as the pixel checks below would then only fail
  // without saying why.
  ASSERT_TRUE(Entity::eLandPatchExtender::IsAppliedToMapMesh(patch.Get()));

  DrawMap(mesh);
  // The outline at 12 and 28 runs through the squares 10 to 15 and 25 to 30. Dropping only the
  // squares wholly inside would leave ground at 13,13 and 27,20, so these points show that faces
  // are really split.
  const struct {
    float x, y;
    bool ground;
  } points[] = {
      {20, 20, false}, {13, 13, false}, {27, 20, false}, {20, 27, false},  // inside the outline
      {5, 5, true},    {10, 20, true},  {30, 20, true},  {20, 35, true},   // around it
  };
  for (const auto& p : points) {
    // The mask drops alpha. Background must match exactly, while ground need only be brighter than
    // half in the lowest byte, since its shade depends on the lighting.
    const uint32_t pixel = PixelOf(Vec3(p.x, p.y, 0), kSize) & 0xFFFFFF;
    if (p.ground) {
      EXPECT_GT(pixel & 0xFF, 0x80u) << p.x << "," << p.y;
    } else {
      EXPECT_EQ(pixel, kBackground & 0xFFFFFF) << p.x << "," << p.y;
    }
  }
}

}  // namespace

namespace {

// With v_areaLand set a patch outlines its area in yellow on the ground.
class LandAreaGl : public EntityTests::eDebugLinesGlTest {
 protected:
  void DrawExtenders(eGameEntity& entity) {
    Render::eContext context;
    context.Init(true);
    // The context travels as an integer event argument, so it has to be initialised before the
    // event and stay alive until Draw.
    entity.SendExtenderEvent(Entity::eExtender::EventDraw, reinterpret_cast<intptr_t>(&context));
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
    context.Destroy();
  }

  const CoreTests::eSavedVariable area_{*Core::FindVariable("v_areaLand")};
  EntityTests::eTerritoryDouble territory_{4, 4};
};

TEST_F(LandAreaGl, AreasAreOutlinedInYellowOnlyWhenAsked) {
  if (!Opened()) return;
  const tRef<eGameEntity> map = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "terrain"}}})", "map");
  territory_.map = map.Get();
  // The script has no Area and the map's bone carries no mesh, so the ground grid attached below
  // is the only shape there is to outline.
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "ground" {Parameters "land"}}} {Extender "land_patch"}})");
  const tRef<eGameEntity> patch = EntityTests::GameCopyOf(*prototype);
  patch->SetState(eEntity::StatePrototype, false);
  patch->SetConstraint(eEntity::ConstrainNone);
  patch->GetSkeleton()
      ->FindBone(eTag("ground"))
      ->AttachView(ViewTests::MakeGridView(ViewTests::MakeGridMesh(2, 20, 0)).Get(), 0, true);
  patch->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
  patch->NotifyTransform();
  patch->SendExtenderEvent(Entity::eExtender::EventRefresh);
  const uint32_t yellow = 0xFFFFFF00;
  const Vec3 edges[] = {Vec3(10, 0, 0), Vec3(0, 8, 0), Vec3(20, 8, 0)};
  // The same patch is drawn with the variable off and then on, without another refresh: the switch
  // has to take effect at draw time.
  for (const int on : {0, 1}) {
    Core::FindVariable("v_areaLand")->SetInt(on);
    DrawExtenders(*patch);
    for (const Vec3& edge : edges) EXPECT_EQ(ColourNear(edge, yellow), on == 1) << edge.x << "," << edge.y;
    // Checked in both passes; with the variable on it tells an outline from a filled area.
    EXPECT_FALSE(ColourNear(Vec3(10, 8, 0), yellow)) << "the inside stays clear";
  }
}

}  // namespace
