// Previews drawn on the OpenGL back end (SDL's offscreen driver) with the
// real shaders of the sample game folder: a textured cube into a 64 x 64
// target, lit by the preview's light alone, in its texture variant's colour
// once the model takes a modifier; the scene's lights, camera and the draw
// state are as they were afterwards. Skipped where no OpenGL context can be
// made.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "bone/skeleton.h"
#include "entity/extenders/preview_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "render/camera.h"
#include "render/draw_state.h"
#include "render/image/target.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/memory_storage.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

class PreviewGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // The scene's own light is blue: none of it may reach the preview.
    LightScene(0xFF0000FF, 0xFF000040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(30, 40, 50), Vec3(0, 0, 0));
    TexVariantCache::Clear();
    for (const auto& [name, argb] : {std::pair{"paint", 0xFF00FF00u}, std::pair{"paint#desert", 0xFFFF0000u}}) {
      std::string pixels;
      for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
      IoTests::PutMemoryFile(std::string("resource/texture/test/") + name + ".tga",
                             RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
    }
    TexVariantCache::Add("/texture/test/paint").variants.push_back(TexVariant{eTag("desert"), 0});
  }
  void TearDown() override {
    if (!direct3d_) return;
    TexVariantCache::Clear();
    Render::InitLights();
    CloseGlDevice();
  }

  // A crate whose description has the preview "icon" (a camera in front of
  // it, one white sun from behind the camera) and "dark" (no lights), with
  // a green textured cube.
  static tRef<eGameEntity> Crate() {
    const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(R"({game_entity
        {Skeleton {Bone "b"}}
        {Extender "preview"
          {"icon" {camera {origin 0 -12 8} {lookat 0 0 0}} {lights {"sun" {direction 0 1 -1}}}}
          {"dark" {camera {origin 0 -12 8} {lookat 0 0 0}}}
        }
      })",
                                                                     "crate");
    tRef<eGameEntity> crate = EntityTests::GameCopyOf(*prototype);
    crate->SetState(eEntity::StatePrototype, false);
    crate->SetConstraint(eEntity::ConstrainNone);
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
    mesh->subMeshes[0].material = Render::CreateSimpleMaterial("/texture/test/paint");
    mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    crate->GetSkeleton()->AttachView(view.Get(), 0, true);
    crate->GetSkeleton()->RefreshTexMods(0);
    crate->NotifyTransform();
    return crate;
  }

  uint32_t Pixel(Render::eTarget& target, uint32_t x, uint32_t y) {
    return D3D9Tests::ReadBack(*device_, target.GetSurface()->GetSurface(), x, y);
  }
  static int Red(uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
  static int Green(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }
  static int Blue(uint32_t colour) { return static_cast<int>(colour & 0xFF); }

  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF0000FF;
  EntityTests::eSceneDouble scene_;
};

TEST_F(PreviewGl, TheModelShowsInThePreviewsLightAndTheSceneIsAsBefore) {
  if (!Opened()) return;
  tRef<eGameEntity> crate = Crate();
  Render::eTarget target;
  target.Create(tPoint2<int>(kSize, kSize),
                Render::eTarget::CreateColour | Render::eTarget::CreateDepth | Render::eTarget::CreateStencilDepth);
  ASSERT_NE(target.GetSurface(), nullptr);

  const D3D9::eLight mainBefore = Render::GetLightSlot(2);
  const int32_t activeBefore = Render::GetActiveLightCount();
  const Vec3 eyeBefore = eCamera::Perspective().GetEye();

  target.Clear(kBackground, 1.0f, 0);
  EXPECT_TRUE(Entity::ePreviewExtender::Render(crate.Get(), target, "ICON", false));
  const uint32_t lit = Pixel(target, kSize / 2, kSize / 2);
  EXPECT_GT(Green(lit), 0x30) << std::hex << lit;
  EXPECT_LT(Red(lit), 0x10) << std::hex << lit;
  EXPECT_LT(Blue(lit), 0x10) << std::hex << lit << ": no scene light";
  EXPECT_EQ(Pixel(target, 1, 1), kBackground);

  // Everything the preview changed is back.
  const D3D9::eLight& mainAfter = Render::GetLightSlot(2);
  EXPECT_EQ(mainAfter.diffuse.b, mainBefore.diffuse.b);
  EXPECT_EQ(mainAfter.ambient.b, mainBefore.ambient.b);
  EXPECT_EQ(mainAfter.direction.x, mainBefore.direction.x);
  EXPECT_EQ(Render::GetActiveLightCount(), activeBefore);
  EXPECT_EQ(eCamera::Perspective().GetEye().x, eyeBefore.x);
  const Render::eDrawState& state = Render::GetDrawState();
  EXPECT_EQ(state.renderDetail, 2);
  EXPECT_EQ(state.drawFlags, 0u);
  EXPECT_EQ(state.lights, nullptr);

  // A variant of another colour.
  crate->GetSkeleton()->SetTexMod(eTag("desert"), true);
  target.Clear(kBackground, 1.0f, 0);
  EXPECT_TRUE(Entity::ePreviewExtender::Render(crate.Get(), target, "icon", false));
  const uint32_t desert = Pixel(target, kSize / 2, kSize / 2);
  EXPECT_GT(Red(desert), 0x30) << std::hex << desert;
  EXPECT_LT(Green(desert), 0x10) << std::hex << desert;

  // No lights: ambient 0, a black cube before the background.
  target.Clear(kBackground, 1.0f, 0);
  EXPECT_TRUE(Entity::ePreviewExtender::Render(crate.Get(), target, "dark", false));
  const uint32_t dark = Pixel(target, kSize / 2, kSize / 2);
  EXPECT_LT(Red(dark) + Green(dark) + Blue(dark), 0x10) << std::hex << dark;
}

TEST_F(PreviewGl, AMissingPreviewIsWarnedAboutEachTimeAndTheDefaultViewDrawn) {
  if (!Opened()) return;
  tRef<eGameEntity> crate = Crate();
  Render::eTarget target;
  target.Create(tPoint2<int>(kSize, kSize),
                Render::eTarget::CreateColour | Render::eTarget::CreateDepth | Render::eTarget::CreateStencilDepth);
  const CoreTests::eWarnings warnings;
  EXPECT_FALSE(Entity::ePreviewExtender::Render(crate.Get(), target, "side", false));
  EXPECT_EQ(warnings.Count("Can't find entity preview"), 0u);
  target.Clear(kBackground, 1.0f, 0);
  EXPECT_FALSE(Entity::ePreviewExtender::Render(crate.Get(), target, "side", true));
  EXPECT_FALSE(Entity::ePreviewExtender::Render(crate.Get(), target, "side", true));
  EXPECT_EQ(warnings.Count("Can't find entity preview for entity \"crate\", rendering default view"), 2u);
  // The default camera looks at the cube from above one side.
  bool drawn = false;
  for (uint32_t y = 0; y < kSize; y += 2) {
    for (uint32_t x = 0; x < kSize; x += 2) drawn = drawn || Pixel(target, x, y) != kBackground;
  }
  EXPECT_TRUE(drawn);
}

}  // namespace
