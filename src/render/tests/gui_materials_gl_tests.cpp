// The GUI's picture materials drawing a picture through the main context's
// dialog layer on the OpenGL back end (SDL's offscreen driver), with the
// sample game folder's effect "gui", read back: grey scale gives equal
// channels at the picture's luminance, sepia gives the ramp's tone at that
// luminance, and progress at 128 shows the left half of the picture and
// not the right one; a picture from a material file shows at its first
// draw. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <string>

#include "render/camera.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "render/material/gui_materials.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "render/video_settings.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr uint32_t kMaterialScreenSize = 64;
constexpr int kPictureWidth = 32;
constexpr int kPictureHeight = 8;
// Colours that the 16-bit texture formats before the first video mode keep
// exactly (4 bits a channel). The picture's luminance (0.299 R + 0.587 G +
// 0.114 B) is 127, near the middle of the ramp.
constexpr uint32_t kPicture = 0xFFCC6633u;
constexpr uint32_t kLuminance = 127;
// The ramp: black, the tone twice, white. Filtered, every luminance between
// the second and the third texel's centres (3/8 to 5/8) reads the tone.
constexpr uint32_t kTone = 0xFFCC9966u;
constexpr uint32_t kRamp[4] = {0xFF000000u, kTone, kTone, 0xFFFFFFFFu};

class eGuiMaterialsGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kMaterialScreenSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::VideoSettings().shaderVersion = 20;
    // The dialog layer's parallel camera looking straight down on the
    // screen's middle: a world unit is a pixel, y downwards.
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kMaterialScreenSize, kMaterialScreenSize));
    Render::CreateCommonSpriteMesh();
    Render::InitMainContext();
    std::string picture;
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) RenderTests::PutLong(picture, kPicture);
    IoTests::PutMemoryFile("resource/texture/test/picture.tga",
                           RenderTests::MakeTga(2, kPictureWidth, kPictureHeight, 32, 0x28, picture));
    std::string ramp;
    for (uint32_t texel : kRamp) RenderTests::PutLong(ramp, texel);
    IoTests::PutMemoryFile("resource/interface/scene/minimap/sepia.tga", RenderTests::MakeTga(2, 4, 1, 32, 0x28, ramp));
    Render::eMaterial::NotifyDeviceCreated();
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::eMaterial::NotifyDeviceLost();
    Render::GetMainContext().Destroy();
    Render::ReleaseCommonSpriteMesh();
    eCamera::Parallel().Assign(savedParallel_);
    Render::VideoSettings() = savedSettings_;
    CloseGlDevice();
  }

  // The picture through a material file of the kind (a type name with a
  // dot is written as a string).
  static tRef<eSprite> Picture(const std::string& kind, const std::string& extra) {
    const std::string name = "/texture/test/" + kind + ".mtl";
    IoTests::PutMemoryFile("resource" + name,
                           "{material \"" + kind + "\" {Diffuse \"/texture/test/picture\"} " + extra + "}");
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->Load(name, eSprite::KindInterface, 0);
    return sprite;
  }
  static void Draw(eSprite& sprite, int x, int y) {
    Mat34 at = Mat34::Identity;
    at.T = Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f);
    sprite.Draw(Render::GetMainContext(), Render::LAYER_DIALOG, at, nullptr);
  }
  uint32_t Rgb(int x, int y) {
    return D3D9Tests::BackBufferPixel(*device_, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFFu;
  }
  static bool Near(uint32_t rgb, uint32_t expected, int step) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((rgb >> shift) & 0xFF);
      const int b = static_cast<int>((expected >> shift) & 0xFF);
      if (std::abs(a - b) > step) return false;
    }
    return true;
  }

  const eCamera savedParallel_ = eCamera::Parallel();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
};

TEST_F(eGuiMaterialsGlTest, GreyScaleSepiaAndProgressPicturesShowWhatTheirShadersMakeOfThePicture) {
  if (!Opened()) return;
  ASSERT_NE(Render::eMaterialGrayscale::GetKindShader(), nullptr);
  ASSERT_NE(Render::eMaterialSepia::GetKindShader(), nullptr);
  ASSERT_NE(Render::eMaterialProgress::GetKindShader(), nullptr);
  const tRef<eSprite> grey = Picture("gui.grayscale", "");
  const tRef<eSprite> sepia = Picture("gui.sepia", "");
  const tRef<eSprite> progress = Picture("gui.progress", "{Alpharef 128}");
  Draw(*grey, 8, 4);
  Draw(*sepia, 8, 20);
  Draw(*progress, 8, 36);
  Render::DrawFrame();

  // Sampled away from the edges, where filtering mixes in the background.
  for (int x : {10, 24, 37}) {
    SCOPED_TRACE(x);
    const uint32_t g = Rgb(x, 8);
    EXPECT_EQ(g & 0xFF, (g >> 8) & 0xFF) << std::hex << g;
    EXPECT_EQ(g & 0xFF, (g >> 16) & 0xFF) << std::hex << g;
    EXPECT_TRUE(Near(g, 0x010101u * kLuminance, 2)) << std::hex << g;
    EXPECT_TRUE(Near(Rgb(x, 24), kTone & 0xFFFFFF, 2)) << std::hex << Rgb(x, 24);
  }
  // Pixel i of the picture samples u = i / 32, so 128 / 255 of the width
  // shows pixels 0 to 16 (16 at u = 1/2 exactly); 17 to 31 are not drawn.
  for (int x = 0; x < kPictureWidth; ++x) {
    SCOPED_TRACE(x);
    const uint32_t shown = Rgb(8 + x, 40);
    if (x < kPictureWidth / 2) {
      EXPECT_EQ(shown, kPicture & 0xFFFFFF) << std::hex << shown;
    } else if (x > kPictureWidth / 2) {
      EXPECT_EQ(shown, 0u) << std::hex << shown;
    }
  }
  EXPECT_EQ(Rgb(8 + kPictureWidth + 2, 40), 0u) << "nothing right of the picture";
}

}  // namespace
