// The fixed-function pipeline through the OpenGL device, read back on SDL's
// offscreen driver: draws with no shader bound take their stages from the
// texture-stage, alpha-test and transform states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl_back_end.h"
#include "testsupport/d3d9/gl_device_test.h"

namespace GlDeviceFixedFunctionTests {

namespace {

using namespace D3D9;

class eGlFixedFunctionTest : public D3D9Tests::GlDeviceTest {
 protected:
  // A texture of `width` x `height` ARGB texels, row 0 first.
  tRef<eTexture9> Texture(uint32_t width, uint32_t height, const uint32_t* texels) {
    tRef<eTexture9> texture;
    EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
    eLockedRect locked;
    EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), OK);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, texels + y * width, width * 4);
    }
    EXPECT_EQ(texture->UnlockRect(0), OK);
    return texture;
  }

  // Position, normal, diffuse colour and one coordinate set (FVF 0x152): a
  // quad over the whole picture with identity transforms, white.
  void DrawTexturedQuad() {
    struct eVertex {
      float x, y, z, nx, ny, nz;
      uint32_t diffuse;
      float u, v;
    };
    const eVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                             {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 1, 0},
                             {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 1},
                             {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 1, 1}};
    ASSERT_EQ(device_->SetFVF(0x152), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eVertex)), OK);
    ASSERT_EQ(device_->EndScene(), OK);
  }
};

TEST_F(eGlFixedFunctionTest, ATexturedQuadWithTheDefaultStageStatesShowsItsTexture) {
  // Texture times the (white) diffuse colour; lighting is off, as the
  // renderer has it for such quads (lit without lights, the platform draws
  // black).
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  const tRef<eTexture9> texture = Texture(2, 2, texels);
  device_->SetTexture(0, texture.Get());
  device_->SetRenderState(RS_LIGHTING, 0);
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), OK);
  DrawTexturedQuad();
  EXPECT_EQ(BackBufferPixel(16, 12), 0xFFFF0000u);
  EXPECT_EQ(BackBufferPixel(48, 12), 0xFF00FF00u);
  EXPECT_EQ(BackBufferPixel(16, 36), 0xFF0000FFu);
  EXPECT_EQ(BackBufferPixel(48, 36), 0xFFFFFF00u);
}

// A texture written after the frame has drawn with others (a console's
// canvas redrawn as it opens): the write reaches that texture, and only it,
// whichever texture unit the draws left active.
TEST_F(eGlFixedFunctionTest, ATextureWrittenAfterDrawsShowsTheWriteAndLeavesTheOthersAlone) {
  const uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
  const uint32_t blue[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  const tRef<eTexture9> other = Texture(2, 2, blue);
  const tRef<eTexture9> written = Texture(2, 2, red);  // written last: uploads now find it at hand
  device_->SetRenderState(RS_LIGHTING, 0);
  const auto drawWith = [this](eTexture9* texture) {
    device_->SetTexture(0, texture);
    EXPECT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), OK);
    DrawTexturedQuad();
    return BackBufferPixel(32, 24);
  };
  EXPECT_EQ(drawWith(other.Get()), 0xFF0000FFu);

  eLockedRect locked;
  ASSERT_EQ(written->LockRect(0, locked, nullptr, 0), OK);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 2; ++x) {
      const uint32_t green = 0xFF00FF00u;
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &green, 4);
    }
  }
  ASSERT_EQ(written->UnlockRect(0), OK);
  EXPECT_EQ(drawWith(other.Get()), 0xFF0000FFu) << "the texture bound for the draws is not written";
  EXPECT_EQ(drawWith(written.Get()), 0xFF00FF00u) << "the written texture shows the write";
}

TEST_F(eGlFixedFunctionTest, TheAlphaTestGreaterThan127DiscardsTexelsOfAlpha100) {
  const uint32_t texels[2] = {0x64FF0000u, 0xC800FF00u};  // alpha 100 on the left, 200 on the right
  const tRef<eTexture9> texture = Texture(2, 1, texels);
  device_->SetTexture(0, texture.Get());
  device_->SetRenderState(RS_LIGHTING, 0);
  device_->SetRenderState(RS_ALPHATESTENABLE, 1);
  device_->SetRenderState(RS_ALPHAREF, 127);
  device_->SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), OK);
  DrawTexturedQuad();
  EXPECT_EQ(BackBufferPixel(16, 24), 0xFF0000FFu);  // discarded: the clear colour stays
  EXPECT_EQ(BackBufferPixel(48, 24), 0xFF00FF00u);
}

TEST_F(eGlFixedFunctionTest, APretransformedQuadAtHalfPixelOffsetsCopiesACheckerTexelExactly) {
  auto texel = [](uint32_t x, uint32_t y) {
    return ((x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu) ^ (x * 0x10u + y * 0x1000u);
  };
  uint32_t texels[16];
  for (uint32_t i = 0; i < 16; ++i) texels[i] = texel(i % 4, i / 4);
  const tRef<eTexture9> texture = Texture(4, 4, texels);
  tRef<eSurface9> target;
  ASSERT_EQ(device_->CreateRenderTarget(4, 4, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
  device_->SetRenderTarget(0, target.Get());
  device_->SetDepthStencilSurface(nullptr);
  device_->SetTexture(0, texture.Get());
  // Bilinear filtering: any shift of the pixel centres would blend texels.
  device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
  device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
  struct eVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
  };
  const float e = 3.5f;
  const eVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                           {e, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                           {-0.5f, e, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                           {e, e, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
  ASSERT_EQ(device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eVertex)), OK);
  ASSERT_EQ(device_->EndScene(), OK);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(ReadBack(target.Get(), x, y), texel(x, y));
    }
  }
}

}  // namespace

}  // namespace GlDeviceFixedFunctionTests
