// Post-processing through the real shaders of the sample game folder on the
// OpenGL back end (SDL's offscreen driver): the blur spreads a one-pixel dot
// by its kernel, and a bloom frame brightens what lies around a bright spot
// while a dark frame stays dark. Skipped where no OpenGL context exists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "io/repository.h"
#include "platform/d3d9/gl_back_end.h"
#include "render/bloom.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "render/post_process.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace {

// A white square that a layer clears into the bound target.
class eBrightSpot final : public Render::eOperation {
 public:
  explicit eBrightSpot(const D3D9::eRect& rect) : rect_(rect) { layer = Render::LAYER_INFO; }
  void Execute(Render::eContext&) override {
    Render::GetDevice()->Clear(1, &rect_, D3D9::CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  }

 private:
  D3D9::eRect rect_;
};

int ColourChannel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

class ePostProcessGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::PostProcess::Init();
  }
  void TearDown() override {
    if (direct3d_) {
      Render::Bloom::Shutdown();
      Render::PostProcess::Shutdown();
      Render::GetMainContext().Destroy();
      Render::ReleaseScreenSurfaces();
      Render::DeleteDevice();
    }
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    Render::VideoSettings() = savedSettings_;
  }

  uint32_t Pixel(D3D9::eSurface9* surface, uint32_t x, uint32_t y) {
    return D3D9Tests::ReadBack(*device_, surface, x, y);
  }

  static constexpr uint32_t kSize = 64;
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
};

TEST_F(ePostProcessGlTest, TheBlurSpreadsADotByItsSevenWeights) {
  Render::ePostProcessChain chain(2, D3D9::FMT_A8R8G8B8, 2);  // 32 x 32
  ASSERT_TRUE(chain.IsReady());
  D3D9::eSurface9* source = chain.GetSource()->GetSurface();
  ASSERT_EQ(device_->ColorFill(source, nullptr, 0xFF000000), D3D9::OK);
  const D3D9::eRect dot{16, 16, 17, 17};
  ASSERT_EQ(device_->ColorFill(source, &dot, 0xFFFFFFFF), D3D9::OK);

  ASSERT_EQ(device_->BeginScene(), D3D9::OK);
  chain.Blur();
  ASSERT_EQ(device_->EndScene(), D3D9::OK);
  D3D9::eSurface9* blurred = chain.GetSource()->GetSurface();
  // Each direction reads 3 texels either side, so a pixel d1 across and d2
  // down gets 255 w(d1) w(d2), rounded after each pass.
  auto weight = [](int d) {
    const int tap = 3 + d;
    return tap < 0 || tap > 6 ? 0.0f
                              : Render::ePostProcessChain::kWeights[tap] * Render::ePostProcessChain::kWeightScale;
  };
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const float row = std::round(255.0f * weight(dx));
      const int expected = static_cast<int>(std::round(row * weight(dy)));
      const uint32_t pixel = Pixel(blurred, static_cast<uint32_t>(16 + dx), static_cast<uint32_t>(16 + dy));
      EXPECT_NEAR(ColourChannel(pixel, 8), expected, 1) << dx << ", " << dy << std::hex << " " << pixel;
      EXPECT_EQ(ColourChannel(pixel, 16), ColourChannel(pixel, 8)) << "grey";
    }
  }
}

TEST_F(ePostProcessGlTest, BloomBrightensABrightSpotsSurroundingsAndLeavesADarkFrameDark) {
  Render::VideoSettings().postProcessOn = true;
  Render::VideoSettings().postProcessAmount = 0.5f;
  Render::InitMainContext();
  D3D9::eSurface9* back = Render::GetScreenBackBuffer()->GetSurface();

  // A dark frame.
  Render::DrawFrame();
  ASSERT_TRUE(Render::Bloom::HasChain());
  for (uint32_t at : {0u, 20u, 32u, 63u}) EXPECT_EQ(Pixel(back, at, at) & 0xFFFFFF, 0u) << at;

  // Without bloom the spot stands alone; with it, light spreads around.
  const D3D9::eRect spot{28, 28, 36, 36};
  Render::VideoSettings().postProcessOn = false;
  (new eBrightSpot(spot))->Submit(Render::GetMainContext());
  Render::DrawFrame();
  const int plainNear = ColourChannel(Pixel(back, 40, 32), 8);
  EXPECT_EQ(plainNear, 0);
  EXPECT_EQ(ColourChannel(Pixel(back, 32, 32), 8), 0xFF);

  Render::VideoSettings().postProcessOn = true;
  (new eBrightSpot(spot))->Submit(Render::GetMainContext());
  Render::DrawFrame();
  EXPECT_GT(ColourChannel(Pixel(back, 40, 32), 8), 8) << "beside the spot";
  EXPECT_GT(ColourChannel(Pixel(back, 32, 40), 8), 8) << "below the spot";
  EXPECT_GT(ColourChannel(Pixel(back, 32, 32), 8), 0x60) << "the spot stays bright";
  EXPECT_EQ(Pixel(back, 2, 2) & 0xFFFFFF, 0u) << "far away nothing changes";
}

}  // namespace
