// The material kinds drawing through the shader sources of the sample game
// folder on the OpenGL back end (SDL's offscreen driver): every variant of
// every family compiles, and one draw per family shows what its shader
// makes of its textures and constants. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/repository.h"
#include "platform/d3d9/gl_back_end.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/lights.h"
#include "render/material/bump_specular_material.h"
#include "render/material/envmap_material.h"
#include "render/material/material.h"
#include "render/material/shader_variants.h"
#include "render/material/two_texture_materials.h"
#include "render/material/water_material.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/surface.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"

namespace MaterialKindsGlTests {

namespace {

using namespace D3D9;
using Render::eMaterial;
using Render::ePrimitive;
using Macros = Render::SimpleShaders::eMacroList;

// Draws with real shaders on a 16 x 16 OpenGL target and reads pixels back. The capabilities,
// video settings, morph weight and sky binding are globals shared with other tests, so the fixture
// saves or resets them around every test.
class eMaterialKindsGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithoutCulling);
    if (!Opened()) return;
    // Capability and setting have to agree: with either one off, a bump or environment material
    // falls back to the simple kind and the tests would draw the wrong shader.
    Render::Caps().bump = Render::Caps().specular = Render::Caps().environment = true;
    Render::VideoSettings().shaderVersion = 20;
    Render::VideoSettings().bumpEnabled = Render::VideoSettings().environmentEnabled = true;
    // Drops shaders that materials may still keep from an earlier device, before this device
    // compiles its own.
    eMaterial::NotifyDeviceLost();
    Render::InitLights();
  }
  // GoogleTest calls this even when SetUp returned early or the test was skipped, hence the check
  // of direct3d_ at the end. The device goes last, after the shaders and the sky's texture have
  // been let go.
  void TearDown() override {
    eMaterial::NotifyDeviceLost();  // the shaders belong to this device
    // The bound function captures this fixture, so leaving it bound would leave the scene service
    // with a dangling pointer.
    Render::Services::Scene().getEnvironmentMap.Unbind();
    sky_.Clear();
    Render::MorphWeight() = 0;
    Render::InitLights();
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    Render::VideoSettings() = savedSettings_;
    if (direct3d_) Render::DeleteDevice();
  }

  // A 2 x 2 picture of one ARGB colour, as "/texture/test/<name>".
  static void Picture(const std::string& name, uint32_t argb) {
    std::string pixels;
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
    // The stored path has the "resource" prefix and the ".tga" ending; materials name the same
    // picture without either, as "/texture/test/red".
    IoTests::PutMemoryFile("resource/texture/test/" + name + ".tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
  }
  // Every call writes to the same path, so the text has to be loaded before the next call replaces
  // it.
  static tRef<eMaterial> FromFile(const std::string& text) {
    IoTests::PutMemoryFile("resource/texture/test/kind.mtl", text);
    return Render::LoadMaterial("/texture/test/kind.mtl", 1, 0);
  }
  // The sky's environment: a cube map of one colour on every face.
  void SkyOfColour(uint32_t argb) {
    // A failed ASSERT in here leaves this helper and not the test that called it; the test then
    // goes on without a sky and fails at its pixel.
    tRef<eCubeTexture9> cube;
    ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, cube), OK);
    for (uint32_t face = 0; face < 6; ++face) {
      eLockedRect locked;
      ASSERT_EQ(cube->LockRect(static_cast<eCubeFace>(face), 0, locked, nullptr, 0), OK);
      for (int y = 0; y < 4; ++y) {
        // Rows are stepped by the pitch in bytes, because a locked row may be longer than its 4 x
        // 4 = 16 bytes of texels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
        for (int x = 0; x < 4; ++x) row[x] = argb;
      }
      ASSERT_EQ(cube->UnlockRect(static_cast<eCubeFace>(face), 0), OK);
    }
    // The surface is handed a reference of its own, so the texture outlives the local one that
    // ends with this function.
    sky_.SetSurface(Render::eSurface::CreateFromTexture(tRef<eBaseTexture9>(cube.Get()), {4, 4}, true));
    Render::Services::Scene().getEnvironmentMap.Bind([this] { return &sky_; });
  }

  // Draws the material over the whole target at depth 0.5 (identity world
  // and view-projection), facing +z, over opaque black; unlit unless a
  // layer below the interface is given.
  void DrawQuad(eMaterial& material, int32_t layer = eMaterial::FirstInterfaceLayer) {
    // Follows the order a renderer has to keep: key, PreparePrimitive, Begin, then BeginPass, draw
    // and EndPass for every pass, then End. PreparePrimitive comes after the key and the vertex
    // format are set, since it chooses the vertex shader and the number of passes.
    std::unique_ptr<ePrimitive> primitive(new ePrimitive());
    primitive->layer = layer;
    primitive->SetMaterial(&material);
    primitive->shaderKey = material.GetShaderKey(0);
    primitive->vertexFormat = FVF_XYZ | FVF_NORMAL | FVF_TEX1;
    material.PreparePrimitive(*primitive);
    // Checked before BeginScene, so that a failure doesn't leave a scene open.
    ASSERT_NE(primitive->vertexShader, nullptr);
    Render::eDevice& device = *Render::GetDevice();
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // A strip in the order top left, top right, bottom left, bottom right. A vertex is position,
    // normal and one texture coordinate: 3 + 3 + 2 = 8 floats, matching the vertex format and the
    // stride of 32 bytes.
    const float quad[4][8] = {{-1, 1, 0.5f, 0, 0, 1, 0, 0},
                              {1, 1, 0.5f, 0, 0, 1, 1, 0},
                              {-1, -1, 0.5f, 0, 0, 1, 0, 1},
                              {1, -1, 0.5f, 0, 0, 1, 1, 1}};
    device.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device.BeginScene();
    material.Begin(primitive->shaderKey);
    device.SetFVF(primitive->vertexFormat);
    device.SetVertexShader(primitive->vertexShader);
    for (int pass = 0; pass < primitive->passes; ++pass) {
      material.BeginPass(pass, *primitive);
      // Written after BeginPass and again in every pass, so registers 9 to 12 hold the identity at
      // the draw whatever constants the pass has set.
      device.SetVertexShaderConstantF(9, identity[0], 4);
      device.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
      material.EndPass(pass, *primitive);
    }
    material.End(primitive->shaderKey);
    device.EndScene();
  }

  // The alpha byte is masked off, so expected colours are written as plain 0xRRGGBB.
  uint32_t Rgb(uint32_t x, uint32_t y) { return D3D9Tests::BackBufferPixel(*device_, x, y) & 0xFFFFFF; }
  // Compares channel by channel, since rounding differs between drivers. With the default step
  // 0x6C001C passes for 0x6D001B, while a single channel that is 3 off fails. The casts to int
  // keep a negative difference from wrapping round.
  static bool Near(uint32_t rgb, uint32_t expected, int step = 2) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > step) {
        return false;
      }
    }
    return true;
  }

  static constexpr uint32_t kSize = 16;
  // Initialised when the fixture is constructed, which is before SetUp changes the settings.
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  Render::eMaterialTexture sky_;
};

// Gathers an effect, a stage and a macro list for every case first and compiles them in one loop
// at the end. The variant numbers are built by hand from the bit fields that each family's macro
// function reads.
TEST_F(eMaterialKindsGlTest, EveryVariantOfEveryFamilyCompiles) {
  using Bump = Render::eBumpSpecularMaterial;
  using Envmap = Render::eEnvmapMaterial;
  using Water = Render::eWaterMaterial;
  // "old" has the lower shader versions, 14 and 11, and is used for the bump family alone; "depth"
  // is used for the two-texture families alone.
  const Render::SimpleShaders::eShaderSetup plain{20, 20, 0, 0}, old{14, 11, 0, 0}, shadowed{20, 20, 2, 0},
      depth{20, 20, 3, 1};
  struct eCase {
    const char* effect;
    bool vertex;
    Macros macros;
  };
  std::vector<eCase> cases;
  for (const auto& setup : {plain, shadowed, depth}) {
    for (uint8_t v = 0; v < 16; v += (setup.shadowMode ? 4 : 1)) {
      const uint8_t level = setup.shadowMode ? 1 : 0;
      cases.push_back({"twotex_ps", false, Render::BlendPixelMacros(static_cast<uint8_t>(v | level << 2), setup)});
      cases.push_back({"twotex_ps", false, Render::MorphPixelMacros(static_cast<uint8_t>(v | level << 2), setup)});
    }
    for (uint8_t v = 0; v < 8; ++v) {
      // Here the shadow flag is bit 3, not bit 2 as for blend and morph: v = 5 becomes 13 with
      // shadows.
      cases.push_back({"twotex_ps", false,
                       Render::MultiplyPixelMacros(static_cast<uint8_t>(v | (setup.shadowMode ? 1 : 0) << 3), setup)});
    }
  }
  for (const auto& setup : {plain, old, shadowed}) {
    for (uint32_t v = 0; v < 64; ++v) {
      // Bits 4 and 5 hold the light kind, and the value 3 is left out, so 48 of the 64 numbers
      // remain. Vertex and pixel shader get the same macros, as the two have to match.
      if (((v >> 4) & 3) == 3) continue;
      const auto variant = static_cast<uint8_t>(v | (setup.shadowMode ? 1u << 6 : 0u));
      cases.push_back({"bump_specular/bump_spec_vs", true, Bump::BumpMacros(variant, setup)});
      cases.push_back({"bump_specular/bump_spec_ps", false, Bump::BumpMacros(variant, setup)});
    }
  }
  // A choice of four instead of the full range: nothing set, many bits together (0x1BF), 0x2200
  // and 0x802. Of these 0x2200 alone has bit 0x200, which goes with the shadowed setup.
  for (uint16_t v : {0x0, 0x1 | 0x2 | 0x4 | 0x8 | (3 << 4) | 0x80 | 0x100, (1 << 9) | (4 << 11), (1 << 11) | 0x2}) {
    cases.push_back({"simple_vs", true, Envmap::EnvmapVertexMacros(v, v & 0x200 ? shadowed : plain)});
  }
  for (uint8_t v = 0; v < 8; ++v) cases.push_back({"envmap_ps", false, Envmap::EnvmapPixelMacros(v, plain)});
  cases.push_back({"envmap_ps", false, Envmap::EnvmapPixelMacros(0x5 | 1 << 3, shadowed)});
  // The bit that chooses between the two water effects is 4 in the vertex variants and 2 in the
  // pixel variants.
  for (uint8_t v = 0; v < 8; ++v) {
    cases.push_back(
        {(v & 4) ? "bump_specular/bem" : "bump_specular/bem_refl", true, Water::WaterVertexMacros(v, plain)});
  }
  for (uint8_t v = 0; v < 4; ++v) {
    cases.push_back(
        {(v & 2) ? "bump_specular/bem" : "bump_specular/bem_refl", false, Water::WaterPixelMacros(v, plain)});
  }
  for (const eCase& c : cases) {
    // Names the effect and its macros in a failure. EXPECT instead of ASSERT lets the loop go on,
    // so one run lists every variant that doesn't compile.
    std::string trace = std::string(c.effect) + (c.vertex ? " VS" : " PS");
    for (const auto& [name, value] : c.macros) trace += " " + name + "=" + value;
    SCOPED_TRACE(trace);
    if (c.vertex) {
      EXPECT_NE(Render::CompileVertexVariant(c.effect, "VS", c.macros), nullptr);
    } else {
      EXPECT_NE(Render::CompilePixelVariant(c.effect, "PS", c.macros), nullptr);
    }
  }
}

TEST_F(eMaterialKindsGlTest, TheMorphWeightFadesFromTheFirstTextureToTheSecond) {
  // Texels that the 16-bit texture formats before the first video mode
  // keep exactly (4 bits a channel).
  Picture("red", 0xFF440000);
  Picture("blue", 0xFF000044);
  const tRef<Render::eTwoTextureMorphMaterial> morph(
      new Render::eTwoTextureMorphMaterial("/texture/test/red", "/texture/test/blue"), kAdoptRef);
  // The kind starts out with the alpha-test blend; without it the mixed colour alone decides the
  // pixel.
  morph->SetBlend(eMaterial::BlendNone);
  // Unlit, doubled: 0x44 draws as 0x88; the weight 51 keeps 0.8 of the
  // first.
  for (const auto& [weight, expected] :
       {std::pair{0, 0x880000u}, std::pair{255, 0x000088u}, std::pair{51, 0x6D001Bu}}) {
    // The weight is global, not a member of the material, so it has to be set before the draw. For
    // 51 the first keeps 204 / 255 = 0.8: 136 x 0.8 = 109 (0x6D) and 136 x 0.2 = 27 (0x1B).
    Render::MorphWeight() = static_cast<uint8_t>(weight);
    DrawQuad(*morph);
    EXPECT_TRUE(Near(Rgb(8, 8), expected)) << weight << ": " << std::hex << Rgb(8, 8);
  }
}

TEST_F(eMaterialKindsGlTest, ANormalMapTurnedFromTheSunLeavesOnlyTheAmbient) {
  // The sun straight down onto the quad, white; a faint ambient.
  Render::SetMainLightDirection(Vec3(0, 0, -1));
  Render::SetLightDiffuse(0xFFFFFFFF);
  Render::SetLightAmbient(0xFF202020);
  Picture("white", 0xFFFFFFFF);
  Picture("facing", 0xFF8080FF);  // (0, 0, 1): along the surface's normal
  Picture("across", 0xFFFF8000);  // (1, 0, -1): turned away from the sun
  struct eCase {
    const char* normals;
    uint32_t expected;
  };
  for (const eCase& c : {eCase{"facing", 0xFFFFFF}, eCase{"across", 0x202020}}) {
    SCOPED_TRACE(c.normals);
    const tRef<eMaterial> bump =
        FromFile(std::string(R"({material bump {Diffuse "/texture/test/white"} {Bump "/texture/test/)") + c.normals +
                 R"("} {Blend NONE}})");
    // Asserts the kind first: a fallback to the simple material would ignore the normal map, and
    // "facing" might still come out white.
    ASSERT_EQ(bump->GetShaderKey(0) >> 8, eMaterial::KindBump);
    // Layer 1 lies below the interface layers, so the quad is lit; the default layer would leave
    // the sun out.
    DrawQuad(*bump, 1);
    // A wider step than usual, because the byte 0x80 decodes to slightly more than zero.
    EXPECT_TRUE(Near(Rgb(8, 8), c.expected, 3)) << std::hex << Rgb(8, 8);
  }
}

TEST_F(eMaterialKindsGlTest, AnEnvmapMaterialAddsTheSkysReflectionByItsAmount) {
  // Black adds nothing of its own, so the pixel is the reflection alone. With all faces one colour
  // the direction of the reflected ray doesn't matter.
  Picture("black", 0xFF000000);
  SkyOfColour(0xFF00FF00);
  const tRef<eMaterial> envmap =
      FromFile(R"({material envmap {Diffuse "/texture/test/black"} {Amount 0.5} {Blend NONE}})");
  ASSERT_EQ(envmap->GetShaderKey(0) >> 8, eMaterial::KindEnvmap);
  DrawQuad(*envmap);
  // The amount 0.5 is kept as the byte 127, so full green comes out as 0x7F and not 0x80.
  EXPECT_TRUE(Near(Rgb(8, 8), 0x007F00)) << std::hex << Rgb(8, 8);
}

TEST_F(eMaterialKindsGlTest, FakeWaterLaysTheSkyOverItsColourByItsAmount) {
  Picture("white", 0xFFFFFFFF);
  SkyOfColour(0xFF0000FF);
  Render::VideoSettings().waterReflection = 1;
  const tRef<eMaterial> water =
      FromFile(R"({material water {Simple "/texture/test/white"} {Color Red} {EnvAmount 0.25} {Blend NONE}})");
  ASSERT_EQ(water->GetShaderKey(0) >> 8, eMaterial::KindWater);
  DrawQuad(*water, 1);
  // (255, 0, 0) x 0.75 + (0, 0, 255) x 0.25.
  EXPECT_TRUE(Near(Rgb(8, 8), 0xBF0040)) << std::hex << Rgb(8, 8);
  // Without reflections it is its "Simple" texture.
  Render::VideoSettings().waterReflection = 0;
  // The key is worked out from the current setting on every call, so the switch takes effect
  // without loading the material again.
  ASSERT_EQ(water->GetShaderKey(0) >> 8, eMaterial::KindSimple);
}

}  // namespace

}  // namespace MaterialKindsGlTests
