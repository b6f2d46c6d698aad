// A line of text in the sample game folder's own font, drawn glyph by
// glyph into a sprite's texture on the OpenGL back end (SDL's offscreen
// driver), then shown on the screen and read back: the glyph pixels are on
// the screen where the layout put them. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/repository.h"
#include "platform/d3d9/gl_back_end.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/tests/render_fixture.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace TextGlTests {

namespace {

using namespace D3D9;

class eTextGlTest : public testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 16;

  void SetUp() override {
    std::string error;
    direct3d_ = D3D9Tests::MakeOffscreenGl(error);
    if (!direct3d_) GTEST_SKIP() << "no OpenGL context here: " << error;
    ePresentParameters parameters = D3D9Tests::WindowedWithDepth(kWidth, kHeight);
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_), OK);
    Render::CreateDevice(device_.Get());
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::LoadFonts();
  }
  void TearDown() override {
    Render::ReleaseFonts();
    IO::Repository::Clear();
    if (direct3d_) Render::DeleteDevice();
  }

  IoTests::eWorkingFolder workingFolder_;
  tRef<eDirect3D9> direct3d_;
  tRef<eDevice9> device_;
};

TEST_F(eTextGlTest, ALineOfTextIsOnTheScreenWhereTheLayoutPutIt) {
  tRef<eSprite> page(new eSprite(), kAdoptRef);
  page->CreateTexture({int(kWidth), int(kHeight)}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED,
                      eSprite::FlagAlpha);
  page->Fill(0xFF000000);
  Render::eRichText layout;
  Render::eTextCommands& commands = layout.Layout("Hi, text");
  tPoint2<int> size;
  commands.Measure(size, true);
  ASSERT_GT(size.x, 10);
  ASSERT_LT(size.x, int(kWidth));
  commands.Draw({page.Get(), Rect(0, 0, kWidth, kHeight)});

  // Where the layout must put each glyph, found from the font alone: the
  // pen moves by each character's advance and the default letter spacing
  // of 1. The font draws the same glyphs there into a second texture.
  ASSERT_EQ(Render::GetFonts().size(), 1u);
  const eFont& font = *Render::GetFonts()[0];
  tRef<eSprite> expected(new eSprite(), kAdoptRef);
  expected->CreateTexture({int(kWidth), int(kHeight)}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED,
                          eSprite::FlagAlpha);
  expected->Fill(0xFF000000);
  int pen = 0;
  for (const char c : std::string("Hi, text")) {
    font.DrawGlyph({pen, 0}, static_cast<uint8_t>(c), 0xFFFFFFFFu, *expected, Rect(0, 0, kWidth, kHeight));
    pen += font.GetAdvance(static_cast<uint8_t>(c)) + 1;
  }

  // The page on the whole screen, texel for pixel.
  device_->SetRenderState(RS_LIGHTING, 0);
  device_->SetRenderState(RS_CULLMODE, CULL_NONE);
  device_->SetTexture(0, page->GetSurface()->GetTexture());
  device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
  device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
  struct eVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
  };
  const float right = kWidth - 0.5f;
  const float bottom = kHeight - 0.5f;
  const eVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                           {right, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                           {-0.5f, bottom, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                           {right, bottom, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), OK);
  ASSERT_EQ(device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eVertex)), OK);
  ASSERT_EQ(device_->EndScene(), OK);

  // Every pixel on the screen is the glyph ink the font puts there (and the
  // page's texel, drawn texel for pixel).
  Render::eSurface& surface = *page->GetSurface();
  Render::eSurface& reference = *expected->GetSurface();
  ASSERT_EQ(surface.Lock(), OK);
  ASSERT_EQ(reference.Lock(), OK);
  int lit = 0;
  int wrong = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint32_t texel = 0;
      uint32_t ink = 0;
      std::memcpy(&texel, surface.GetPixels() + y * surface.GetPitch() + x * 4, 4);
      std::memcpy(&ink, reference.GetPixels() + y * reference.GetPitch() + x * 4, 4);
      const uint32_t pixel = D3D9Tests::BackBufferPixel(*device_, x, y);
      EXPECT_EQ(pixel, texel | 0xFF000000u) << x << "," << y;
      wrong += pixel != (ink | 0xFF000000u);
      const bool glyph = (pixel & 0x00FFFFFFu) != 0;
      lit += glyph;
      if (glyph) {
        EXPECT_LT(int(x), size.x) << "ink right of the measured text at " << x << "," << y;
      }
    }
  }
  reference.Unlock();
  surface.Unlock();
  EXPECT_EQ(wrong, 0) << "pixels without the ink the layout puts there";
  EXPECT_GT(lit, 20);
}

}  // namespace

}  // namespace TextGlTests
