// An entity drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the real shaders of the sample game folder: its
// model shows where the entity stands, blended at half its opacity, not at
// all while it is hidden, and the draw state it published is back to the
// defaults afterwards. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include "bone/skeleton.h"
#include "entity/entity.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

class EntityGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // Red light only: the model has no blue, the background is all blue.
    LightScene(0xFFFF0000, 0xFF400000, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0, -12, 8), Vec3(0, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::InitLights();
    CloseGlDevice();
  }

  // A crate: a cube on the skeleton, drawn without a texture.
  static tRef<eEntity> Crate() {
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
    mesh->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
    mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    tRef<eEntity> entity(new eEntity(), kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetConstraint(eEntity::ConstrainNone);
    entity->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
    return entity;
  }

  // Draws the entity alone into a cleared frame.
  void DrawFrame(eEntity& entity) {
    Render::eContext context;
    context.Init(true);
    entity.Draw(context);
    EXPECT_EQ(Render::GetDrawState().overrideAlpha, 255);
    EXPECT_EQ(Render::GetDrawState().lights, nullptr);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
  }

  static int Red(uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
  static int Blue(uint32_t colour) { return static_cast<int>(colour & 0xFF); }

  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF0000FF;
  EntityTests::eSceneDouble scene_;
};

TEST_F(EntityGl, TheModelShowsWhereTheEntityStandsBlendedByItsOpacityAndNotWhenHidden) {
  if (!Opened()) return;
  tRef<eEntity> crate = Crate();
  const Vec3 here(-3, 0, 0);
  const Vec3 there(3, 0, 0);
  crate->SetPlacement(&here, nullptr, eEntity::PlacePosition);
  crate->NotifyTransform();
  DrawFrame(*crate);
  const uint32_t opaque = PixelOf(here, kSize);
  EXPECT_GT(Red(opaque), 0x40) << std::hex << opaque;
  EXPECT_EQ(Blue(opaque), 0) << std::hex << opaque;
  EXPECT_EQ(PixelOf(there, kSize), kBackground);

  crate->SetPlacement(&there, nullptr, eEntity::PlacePosition);
  crate->NotifyTransform();
  DrawFrame(*crate);
  EXPECT_EQ(PixelOf(here, kSize), kBackground);
  EXPECT_EQ(PixelOf(there, kSize), opaque);

  // Half opaque: the background shows through, halved by each of the two
  // faces that cover the point (the cube is drawn on both sides).
  crate->SetOpacity(128);
  DrawFrame(*crate);
  const uint32_t blended = PixelOf(there, kSize);
  const float through = 1.0f - 128.0f / 255.0f;
  EXPECT_NEAR(Blue(blended), 255.0f * through * through, 6.0f) << std::hex << blended;
  EXPECT_GT(Red(blended), 0x10) << std::hex << blended;

  crate->SetState(eEntity::StateHidden, true);
  crate->UpdateState();
  DrawFrame(*crate);
  EXPECT_EQ(PixelOf(there, kSize), kBackground);
}

}  // namespace
