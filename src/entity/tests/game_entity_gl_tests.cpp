// A game entity drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the real shaders of the sample game folder: its
// bar under it, filled as far as its fraction, and its model's morph level
// given to a morph material while it draws and taken back afterwards.
// Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "bone/skeleton.h"
#include "entity/drawing/entity_bar.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/tests/entity_test_support.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/material/two_texture_materials.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "view/line_mesh.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

class GameEntityGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0, -12, 8), Vec3(0, 0, 0));
    Render::CreateCommonSpriteMesh();
    // The info layer draws through the parallel camera, which the game's key
    // tree sets to look straight down on the screen's middle: a world unit is
    // a pixel, y downwards.
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
  }
  void TearDown() override {
    if (!direct3d_) return;
    eEntityBar::ReleaseSprite();
    eLineMesh::ReleaseDebug();
    eCamera::Parallel().Assign(savedParallel_);
    Render::ReleaseCommonSpriteMesh();
    Render::InitLights();
    CloseGlDevice();
  }

  // Clears the frame and draws what the context holds.
  void Present(Render::eContext& context) {
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
  }

  // A cube on the entity's skeleton, drawn with the material.
  static void GiveCube(eEntity& entity, Render::eMaterial* material) {
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
    mesh->subMeshes[0].material = tRef<Render::eMaterial>(material);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    entity.SetConstraint(eEntity::ConstrainNone);
    entity.GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
  }

  uint32_t Pixel(int x, int y) { return D3D9Tests::BackBufferPixel(*device_, x, y) | 0xFF000000u; }
  static int Red(uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
  static int Blue(uint32_t colour) { return static_cast<int>(colour & 0xFF); }

  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF0000FF;
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  eCamera savedParallel_;
};

TEST_F(GameEntityGl, AtHalfHealthTheBarIsFilledOverHalfItsWidth) {
  if (!Opened()) return;
  tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
  entity->SetState(eEntity::StatePrototype, false);
  // Where the camera puts the entity; the bar is 40 units wide (the least
  // width) and starts half its width under that point.
  Vec3 clip;
  ProjectPoint(clip, entity->GetPosition(), eCamera::Perspective().GetViewProjection());
  const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
  const int y = static_cast<int>((1.0f - clip.y) * 0.5f * kSize);
  entity->GetBar().Start(1000);
  Render::eContext context;
  context.Init(true);
  EXPECT_TRUE(entity->GetBar().Draw(*entity, 0.5f, context));
  Present(context);
  const int top = y + 20 + 2;
  for (int dx : {-18, -11, -2}) EXPECT_EQ(Pixel(x + dx, top), eEntityBar::kMiddleColour) << dx;
  for (int dx : {2, 11, 18}) EXPECT_EQ(Pixel(x + dx, top), eEntityBar::kFrameColour) << dx;
  EXPECT_EQ(Pixel(x - 22, top), kBackground);
  EXPECT_EQ(Pixel(x + 22, top), kBackground);
  EXPECT_EQ(Pixel(x, y + 20 + 6), kBackground);  // 5 units high
  EXPECT_EQ(Pixel(x, y + 19), kBackground);
}

TEST_F(GameEntityGl, AMorphMaterialShowsItsSecondTextureWhileTheEntitysMorphLevelIsFull) {
  if (!Opened()) return;
  for (const auto& [name, argb] : {std::pair{"red", 0xFFFF0000u}, std::pair{"blue", 0xFF0000FFu}}) {
    std::string pixels;
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
    IoTests::PutMemoryFile(std::string("resource/texture/test/") + name + ".tga",
                           RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
  }
  const tRef<Render::eTwoTextureMorphMaterial> morph(
      new Render::eTwoTextureMorphMaterial("/texture/test/red", "/texture/test/blue"), kAdoptRef);
  morph->SetBlend(Render::eMaterial::BlendNone);
  tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
  entity->SetState(eEntity::StatePrototype, false);
  GiveCube(*entity, morph.Get());
  entity->GetSkeleton()->SetMorphLevel(255);
  entity->NotifyTransform();
  // A plain entity with the same material, drawn after it.
  tRef<eEntity> after(new eEntity(), kAdoptRef);
  after->SetState(eEntity::StatePrototype, false);
  GiveCube(*after, morph.Get());
  const Vec3 right(3, 0, 0);
  after->SetPlacement(&right, nullptr, eEntity::PlacePosition);
  after->NotifyTransform();

  Render::eContext context;
  context.Init(true);
  entity->Draw(context);
  EXPECT_EQ(Render::MorphWeight(), 0);
  after->Draw(context);
  Present(context);
  const uint32_t morphed = PixelOf(Vec3(0, 0, 0), kSize);
  EXPECT_GT(Blue(morphed), 0x60) << std::hex << morphed;
  EXPECT_LT(Red(morphed), 0x20) << std::hex << morphed;
  const uint32_t plain = PixelOf(right, kSize);
  EXPECT_GT(Red(plain), 0x60) << std::hex << plain;
  EXPECT_LT(Blue(plain), 0x20) << std::hex << plain;
}

TEST_F(GameEntityGl, WithVolumesShownABoxVolumesOutlineShowsInItsModesColour) {
  if (!Opened()) return;
  const CoreTests::eSavedVariable savedShown(Entity::v_volumes);
  const CoreTests::eSavedVariable savedMode(Entity::v_volumeMode);
  // A 4-unit box on a bone lifted by 1: its outline's near vertical edges
  // stand at x = +-2, y = -2, z from -1 to 3.
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "hull" {Position 0 0 1}}} {Volume "hull" {Bone "hull"} {Box 4 4 4}}})");
  const tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  entity->SetState(eEntity::StatePrototype, false);
  entity->NotifyTransform();

  // Whether the colour is drawn within a pixel of where the camera puts the
  // point.
  const auto shows = [&](const Vec3& world, uint32_t argb) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
    const int y = static_cast<int>((1.0f - clip.y) * 0.5f * kSize);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (Pixel(x + dx, y + dy) == argb) return true;
      }
    }
    return false;
  };
  const auto draw = [&](bool shown, int mode) {
    Entity::v_volumes.SetBool(shown);
    Entity::v_volumeMode.SetInt(mode);
    Render::eContext context;
    context.Init(true);
    entity->GetVolumeSet().DebugDraw(context);
    eLineMesh::GetDebug().Flush(context);
    Present(context);
  };
  const Vec3 edges[] = {Vec3(2, -2, 1), Vec3(-2, -2, 1), Vec3(2, -2, 2.5f)};
  const Vec3 faceMiddle(0, -2, 1);

  draw(true, 7);  // "select", which a volume has by default: red
  for (const Vec3& edge : edges) EXPECT_TRUE(shows(edge, 0xFFFF0000u)) << edge.x << " " << edge.z;
  EXPECT_FALSE(shows(faceMiddle, 0xFFFF0000u));
  EXPECT_FALSE(shows(Vec3(3, -2, 1), 0xFFFF0000u));  // beside the box

  draw(true, 12);
  for (const Vec3& edge : edges) EXPECT_TRUE(shows(edge, 0xFF000000u)) << edge.x << " " << edge.z;

  draw(false, 7);
  for (const Vec3& edge : edges) {
    EXPECT_FALSE(shows(edge, 0xFFFF0000u));
    EXPECT_FALSE(shows(edge, 0xFF000000u));
  }
}

}  // namespace
