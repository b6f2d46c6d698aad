// Material files drawn on the OpenGL back end (SDL's offscreen driver): the
// textures they name go from the image files through the bitmaps and the
// texture holder to the device, and the pixels read back are the pictures'
// texels, upright and with their alpha. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "io/repository.h"
#include "render/caps.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"

namespace {

class eMaterialTextureGlTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    direct3d_ = D3D9Tests::MakeOffscreenGl(error);
    if (!direct3d_) GTEST_SKIP() << "no OpenGL context here: " << error;
    D3D9::ePresentParameters parameters = D3D9Tests::WindowedWithDepth(kSize, kSize);
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    device_->SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
    Render::CreateDevice(device_.Get());
    RenderTests::Variable("r_stateOptimize").SetInt(0);
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::Caps().vsVersion = Render::Caps().psVersion = 20;
    Render::eMaterial::NotifyDeviceLost();
  }
  void TearDown() override {
    Render::eMaterial::NotifyDeviceLost();  // the shaders belong to this device
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    if (direct3d_) Render::DeleteDevice();
  }

  // Draws the material file's texture over the whole target, unlit and
  // unmodulated, point-sampled, over opaque black.
  void DrawMaterial(const std::string& file) {
    const tRef<Render::eMaterial> material = Render::LoadMaterial(file, 1, 1);
    material->flags &= ~Render::eMaterial::FlagFiltered;
    material->SetVertexMode(Render::eMaterial::VertexSprite);
    std::unique_ptr<Render::ePrimitive> primitive(new Render::ePrimitive());
    primitive->layer = Render::eMaterial::FirstInterfaceLayer;
    primitive->SetMaterial(material.Get());
    primitive->shaderKey = material->GetShaderKey(0);
    primitive->vertexFormat = D3D9::FVF_XYZ | D3D9::FVF_TEX1;
    material->PreparePrimitive(*primitive);
    ASSERT_NE(primitive->vertexShader, nullptr);

    Render::eDevice& device = *Render::GetDevice();
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    device.SetVertexShaderConstantF(9, identity[0], 4);
    const float quad[4][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device.BeginScene();
    material->Begin(primitive->shaderKey);
    device.SetFVF(primitive->vertexFormat);
    device.SetVertexShader(primitive->vertexShader);
    material->BeginPass(0, *primitive);
    device.DrawPrimitiveUP(D3D9::PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    material->EndPass(0, *primitive);
    material->End(primitive->shaderKey);
    device.EndScene();
  }

  uint32_t Rgb(uint32_t x, uint32_t y) { return D3D9Tests::BackBufferPixel(*device_, x, y) & 0xFFFFFF; }

  static constexpr uint32_t kSize = 16;
  const Render::eCaps savedCaps_ = Render::Caps();
  const CoreTests::eSavedVariable optimize_{RenderTests::Variable("r_stateOptimize")};
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
  tRef<D3D9::eDirect3D9> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

TEST_F(eMaterialTextureGlTest, ATgaTextureOfAMaterialFileDrawsItsTexelsUpright) {
  // 2 x 2, top row first: red, green; blue, white (BGRA bytes).
  std::string pixels;
  for (uint32_t bgra : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}) RenderTests::PutLong(pixels, bgra);
  IoTests::PutMemoryFile("resource/texture/test/picture.tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
  IoTests::PutMemoryFile("resource/texture/test/picture.mtl",
                         R"({material simple {Diffuse "/texture/test/picture"} {Blend NONE}})");
  DrawMaterial("/texture/test/picture.mtl");
  EXPECT_EQ(Rgb(2, 2), 0xFF0000u);
  EXPECT_EQ(Rgb(13, 2), 0x00FF00u);
  EXPECT_EQ(Rgb(2, 13), 0x0000FFu);
  EXPECT_EQ(Rgb(13, 13), 0xFFFFFFu);
}

TEST_F(eMaterialTextureGlTest, ADxt5TextureOfAMaterialFileDrawsItsTexelsWithTheirAlpha) {
  // One 4 x 4 block: alpha 0x80 everywhere; colour rows red, blue, red, red.
  std::string dds = RenderTests::MakeDds(4, 4, 1, D3D9::FMT_DXT5);
  std::string block;
  block += "\x80\x80";
  block.append(6, '\0');                   // alpha indices: all alpha0
  RenderTests::PutLong(block, 0xF800, 2);  // colour0 red
  RenderTests::PutLong(block, 0x001F, 2);  // colour1 blue
  block += std::string("\x00\x55\x00\x00", 4);
  dds.replace(dds.size() - 16, 16, block);
  IoTests::PutMemoryFile("resource/texture/test/block.dds", dds);
  IoTests::PutMemoryFile("resource/texture/test/block.mtl",
                         R"({material simple {Diffuse "/texture/test/block"} {Blend BLEND}})");
  DrawMaterial("/texture/test/block.mtl");
  // Half the texel over black.
  for (const auto& [x, y, expected] : {std::tuple{1u, 1u, 0x800000u}, std::tuple{14u, 2u, 0x800000u},
                                       std::tuple{5u, 6u, 0x000080u}, std::tuple{9u, 13u, 0x800000u}}) {
    const uint32_t rgb = Rgb(x, y);
    const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 1; };
    EXPECT_TRUE(near(rgb >> 16, expected >> 16) && near((rgb >> 8) & 0xFF, 0) && near(rgb & 0xFF, expected & 0xFF))
        << x << "," << y << " " << std::hex << rgb;
  }
}

}  // namespace
