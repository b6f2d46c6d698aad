// A lamp's light drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the real shaders of the sample game folder: the
// light extender switches the lamp's light view, the renderer takes the
// active lights, and the ground quad under the lamp is lit by it only at
// night while the lamp is on and whole. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <string>

#include "bone/skeleton.h"
#include "core/console.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/light_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/light_sources.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/light_view.h"
#include "view/poly_view.h"
#include "view/services.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

// The ground: a flat 16 x 16 quad at height 0 facing up, in 2-unit cells
// (the lights are evaluated at the vertices), lit.
ViewTests::ePlyWriter GroundQuad() {
  constexpr int kSide = 9;
  ViewTests::ePlyWriter w;
  w.Bounds(-8, -8, 0, 8, 8, 0)
      .Mesh(ViewTests::kFormatXyzNormal, 0, (kSide - 1) * (kSide - 1) * 2, 0x5)
      .Vert(kSide * kSide, 24, 0);
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      w.Position(-8.0f + 2.0f * static_cast<float>(column), -8.0f + 2.0f * static_cast<float>(row), 0)
          .F32(0)
          .F32(0)
          .F32(1);
    }
  }
  w.Tag("INDX").U32((kSide - 1) * (kSide - 1) * 6);
  for (int row = 0; row + 1 < kSide; ++row) {
    for (int column = 0; column + 1 < kSide; ++column) {
      const auto corner = [&](int dr, int dc) { return static_cast<uint16_t>((row + dr) * kSide + column + dc); };
      for (const uint16_t index :
           {corner(0, 0), corner(0, 1), corner(1, 0), corner(1, 0), corner(0, 1), corner(1, 1)}) {
        w.U16(index);
      }
    }
  }
  return w;
}

class LampGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // No sun and a faint ambient: only the lamp lights the ground.
    LightScene(0xFF000000, 0xFF080808, Vec3(0, 0, -1));
    AimCamera(kSize, Vec3(0, -14, 14), Vec3(0, 0, 0));
    Core::FindVariable("r_allowMultipleLights")->SetBool(true);
    View::SceneCalls().isNight.Bind([this] { return night_; });
  }
  void TearDown() override {
    View::SceneCalls().isNight.Unbind();
    if (!direct3d_) return;
    lamp_.Reset();
    prototype_.Reset();
    Render::RebuildActiveLights();
    Render::InitLights();
    CloseGlDevice();
  }

  // The lamp 3 units over the origin, its light view a white point light
  // reaching 6 units; refreshed as spawning does.
  void MakeLamp(const std::string& sceneKeys) {
    prototype_ = EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "lamp_glass1" {Position 0 0 3}} {Bone "lamp_light_point1" {Position 0 0 3}}}
            {Extender "light" {lamp "1"}}})");
    lamp_ = EntityTests::GameCopyOf(*prototype_, sceneKeys);
    lamp_->SetState(eEntity::StatePrototype, false);
    IoTests::eTextReader reader("LightView light1 {Type point} {Radius 6}");
    reader->Next();
    const tRef<eView> light = eView::Create(*reader);
    lamp_->GetSkeleton()->FindBone(eTag("lamp_light_point1"))->AttachView(light.Get(), 0, true);
    lamp_->NotifyTransform();
    lamp_->SendExtenderEvent(Entity::eExtender::EventRefresh);
  }

  // The ground drawn alone with the lights the renderer takes this frame:
  // the pixel under the lamp and one beyond its reach.
  std::pair<uint32_t, uint32_t> DrawGround() {
    Render::RebuildActiveLights();
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(GroundQuad().Bytes());
    mesh->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
    mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    tRef<eEntity> ground(new eEntity(), kAdoptRef);
    ground->SetState(eEntity::StatePrototype, false);
    ground->SetConstraint(eEntity::ConstrainNone);
    ground->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
    ground->NotifyTransform();

    Render::eContext context;
    context.Init(true);
    ground->Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    context.Draw(true);
    return {PixelOf(Vec3(0, 0, 0), kSize), PixelOf(Vec3(7, 7, 0), kSize)};
  }

  static int Green(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }

  static constexpr uint32_t kSize = 64;
  const CoreTests::eSavedVariable multipleLights_{*Core::FindVariable("r_allowMultipleLights")};
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  bool night_ = false;
  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> lamp_;
};

TEST_F(LampGl, AtNightALampThatIsOnLightsTheGroundUnderItByDayOrBrokenItDoesNot) {
  if (!Opened()) return;
  struct eCase {
    bool night;
    const char* scene;
    bool lit;
  };
  const eCase cases[] = {
      {true, "", true},
      {false, "", false},
      {true, R"({Extender "light" {lamp "1" broken}})", false},
      {true, R"({Extender "light" {lamp "1" off}})", false},
  };
  for (const eCase& c : cases) {
    night_ = c.night;
    MakeLamp(c.scene);
    const auto [under, far] = DrawGround();
    if (c.lit) {
      EXPECT_GT(Green(under), 0x80) << c.night << " " << c.scene << std::hex << " " << under;
    } else {
      EXPECT_LT(Green(under), 0x20) << c.night << " " << c.scene << std::hex << " " << under;
    }
    EXPECT_LT(Green(far), 0x20) << c.night << " " << c.scene << std::hex << " " << far;
    lamp_.Reset();
  }
}

}  // namespace
