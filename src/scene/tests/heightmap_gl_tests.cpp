// The heightmap's debug view drawn through the frame core on the OpenGL back
// end (SDL's offscreen driver) with the sample game folder's shaders: the
// ridge fixture's grid lines coloured by height, at the heights of their
// cells. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/tests/terrain_test_support.h"
#include "view/line_mesh.h"

namespace {

class HeightmapGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    // Looking down onto the ridge across its crest.
    AimCamera(kSize, Vec3(205, 60, 150), Vec3(205, 100, 50));
    // The built-in kinds are all the fixture names.
    Scene::InitBuiltInTerrainTypes();
  }
  void TearDown() override {
    if (!direct3d_) return;
    Scene::ClearTerrainTypes();
    heightmap_ = tRef<eHeightmap>();  // its line mesh belongs to this device
    CloseGlDevice();
  }

  // The ridge fixture's debug view in colour mode 0 (the diagnostic mode
  // 2) drawn into a cleared frame.
  void DrawRidge() {
    heightmap_ = tRef<eHeightmap>(new eHeightmap, kAdoptRef);
    SceneTests::ReadNet(*heightmap_, SceneTests::RidgeFile());
    Render::eContext context;
    context.Init(true);
    heightmap_->DebugDraw(context, Vec3(0, 0, 0), 0);
    context.BeginScene(true);
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
  }
  // Whether a pixel next to where the point lands (a one-pixel line falls
  // on either side of it) is red: the colour of the highest cells.
  bool RedNear(const Vec3& world) {
    return NearWorldPoint(D3D9Tests::BackBufferPixels(*device_, kSize, kSize), kSize, world, [](uint32_t argb) {
      return ((argb >> 16) & 0xFF) > 200 && ((argb >> 8) & 0xFF) < 60 && (argb & 0xFF) < 60;
    });
  }

  tRef<eHeightmap> heightmap_;
};

TEST_F(HeightmapGl, TheRidgeTopsLinesAreDrawnRedAtTheirHeight) {
  if (!Opened()) return;
  DrawRidge();
  // The line along x at y 100 on the ridge top, 1.5 above its height 50.
  EXPECT_TRUE(RedNear(Vec3(205, 100, 51.5f)));
  EXPECT_TRUE(RedNear(Vec3(205, 120, 51.5f)));
  // The middle of a ridge-top cell: no line.
  EXPECT_EQ(PixelOf(Vec3(205, 105, 51.5f), kSize) | 0xFF000000u, kBackground);
  // Where the line would be at ground height: nothing red.
  EXPECT_FALSE(RedNear(Vec3(205, 100, 1.5f)));
}

}  // namespace
