// Sprites drawn through the main context's dialog layer on the OpenGL back
// end (SDL's offscreen driver), with the sample game folder's shaders, and
// read back: a frame with more sprites than one quad mesh holds shows every
// one of them. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <numbers>

#include "render/camera.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"

namespace {

constexpr uint32_t kSize = 64;

class eSpriteGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    // The dialog layer's parallel camera looking straight down on the
    // screen's middle: a world unit is a pixel, y downwards.
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
    Render::CreateCommonSpriteMesh();
    Render::InitMainContext();
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::GetMainContext().Destroy();
    Render::ReleaseCommonSpriteMesh();
    eCamera::Parallel().Assign(savedParallel_);
    CloseGlDevice();
  }

  const eCamera savedParallel_ = eCamera::Parallel();
};

TEST_F(eSpriteGlTest, EverySpriteOfAFrameShowsPastOneQuadMesh) {
  if (!Opened()) return;
  // A white texel, one pixel on the screen.
  tRef<eSprite> dot(new eSprite(), kAdoptRef);
  dot->CreateTexture({1, 1}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
  dot->Fill(0xFFFFFFFFu);
  // 48 x 48 dots, one per pixel: more than two meshes' worth.
  constexpr uint32_t kSide = 48;
  constexpr uint32_t kFirst = 8;
  static_assert(kSide * kSide > 2 * (eSpriteMesh::kVertices / 4));
  Render::eContext& context = Render::GetMainContext();
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      Mat34 at = Mat34::Identity;
      at.T = Vec3(static_cast<float>(kFirst + x), static_cast<float>(kFirst + y), 0.0f);
      dot->Draw(context, Render::LAYER_DIALOG, at, nullptr);
    }
  }
  Render::DrawFrame();

  uint32_t lit = 0;
  uint32_t litRows = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    uint32_t inRow = 0;
    for (uint32_t x = 0; x < kSize; ++x) inRow += (D3D9Tests::BackBufferPixel(*device_, x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    lit += inRow;
    litRows += inRow > 0;
  }
  EXPECT_EQ(lit, kSide * kSide) << "one lit pixel per sprite";
  EXPECT_EQ(litRows, kSide) << "the rows drawn last are there too";
}

}  // namespace
