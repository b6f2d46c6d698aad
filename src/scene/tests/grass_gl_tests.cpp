// Grass drawn through the frame core on the OpenGL back end (SDL's offscreen
// driver) with the sample game folder's shaders: a cluster's blades show
// over the cells that hold grass, in the grass texture's colour, and
// nothing shows over the empty cells beside them. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/video_settings.h"
#include "scene/grass/grass.h"
#include "scene/tests/grass_draw_test_support.h"

namespace {

using SceneTests::kGrass;

class GrassGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF0000FF;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF808080, Vec3(0, 0, -1));
    SceneTests::PutGrassTexture(0xFF20E020, 8);
    SceneTests::PutGrassModel("tuft", SceneTests::BladePly(1, 0xFFFFFFFF, 0xFFFFFFFF));
    SceneTests::LoadGrassSet(R"({grass {"meadow" {models {"tuft"}}}})");
    Render::VideoSettings().grassEnabled = true;
    // Looking along y at a row of four cells from the front.
    AimCamera(kSize, Vec3(40, -80, 40), Vec3(40, 10, 5));
  }
  void TearDown() override {
    if (!direct3d_) return;
    grass_ = tRef<Scene::Grass::eManager>();  // its meshes belong to this device
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    Bitmap::ReleaseCommonTextures();
    Render::VideoSettings() = savedSettings_;
    CloseGlDevice();
  }

  // A row of four cells (x 0 to 3, y 0), grass in those the mask names.
  void DrawRow(unsigned mask) {
    grass_ = tRef<Scene::Grass::eManager>(new Scene::Grass::eManager(), kAdoptRef);
    grass_->Reset(Box2(Vec2(0, 0), Vec2(80, 20)));
    for (int x = 0; x < 4; ++x) {
      if (mask & (1u << x)) grass_->SetCell(x, 0, kGrass);
    }
    Render::eContext context;
    context.Init(true);
    grass_->Render(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
  }

  // Green: the grass texture's colour, not the background's blue.
  static bool IsGrass(uint32_t argb) { return ((argb >> 8) & 0xFF) > 150 && (argb & 0xFF) < 100; }

  tRef<Scene::Grass::eManager> grass_;
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
};

TEST_F(GrassGl, BladesShowOverTheCellsWithGrassAndNotOverTheEmptyOnes) {
  if (!Opened()) return;
  // Grass in cells 0 and 2; a blade stands across its cell's centre line
  // (y 10), from x - 5 to x + 5 and 10 units up.
  DrawRow(0b0101);
  for (const float x : {10.0f, 50.0f}) {
    EXPECT_TRUE(IsGrass(PixelOf(Vec3(x, 10, 5), kSize))) << x << ": " << std::hex << PixelOf(Vec3(x, 10, 5), kSize);
  }
  for (const float x : {30.0f, 70.0f}) {
    EXPECT_EQ(PixelOf(Vec3(x, 10, 5), kSize) | 0xFF000000u, kBackground) << x;
  }
  // Above the blades' tops: background.
  EXPECT_EQ(PixelOf(Vec3(10, 10, 14), kSize) | 0xFF000000u, kBackground);

  // The other cells: the picture follows.
  DrawRow(0b1010);
  EXPECT_EQ(PixelOf(Vec3(10, 10, 5), kSize) | 0xFF000000u, kBackground);
  EXPECT_TRUE(IsGrass(PixelOf(Vec3(70, 10, 5), kSize)));
}

}  // namespace
