// The material kinds beside the simple one (vertex colour, two-texture
// blend, morph and multiply, bump-specular, environment map, water) on the
// recording device, with the shader sources of the sample game folder: the
// keys they give, the states and constants they set, the shaders they pick
// and what their files make of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/service.h"
#include "io/repository.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/bump_specular_material.h"
#include "render/material/envmap_material.h"
#include "render/material/material.h"
#include "render/material/two_texture_materials.h"
#include "render/material/vertex_color_material.h"
#include "render/material/water_material.h"
#include "render/primitive.h"
#include "render/scene_services.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"

namespace MaterialKindsTests {

namespace {

using namespace D3D9;
using Render::eMaterial;
using Render::ePrimitive;
using RenderTests::Variable;

// The recording log is compared as 64-bit words holding float bits, so constants have to match
// exactly and not just nearly.
uint64_t Bits(float value) { return FloatBits(value); }

// A shader key keeps the material kind in its high byte and the kind's option bits in the low one;
// the cast drops the latter from the comparison.
uint8_t KindOf(uint16_t key) { return static_cast<uint8_t>(key >> 8); }

// Runs the materials on a device that records its calls, so the tests can look at states,
// constants and bound textures without pixels. Global settings are saved in members and put back
// in TearDown or by the guards' destructors, which run after it.
class eMaterialKindsTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    Variable("r_stateOptimize").SetInt(0);
    Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    // The folder is entered before the mount, because "resource/" is a relative path.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    // The device's versions and the version in the settings are set alike, so the materials choose
    // their 2.0 paths unless a test lowers the setting.
    Render::Caps().vsVersion = Render::Caps().psVersion = 20;
    Render::Caps().bump = Render::Caps().specular = Render::Caps().environment = true;
    Render::VideoSettings().shaderVersion = 20;
    Render::InitLights();
    Picture("/texture/test/a");
    Picture("/texture/test/b");
    // Shaders left by an earlier test belong to another device; dropping them makes this test's
    // materials ask for new ones.
    eMaterial::NotifyDeviceLost();
  }
  void TearDown() override {
    eMaterial::NotifyDeviceLost();  // the shaders belong to this device
    Render::Services::Scene().getEnvironmentMap.Unbind();
    Render::ClearLightRegistry();
    Render::RebuildActiveLights();
    Render::MorphWeight() = 0;
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    Render::VideoSettings() = savedSettings_;
    // The base class comes last, after the shaders of its device have been let go.
    eRenderTest::TearDown();
  }

  // A 2 x 2 grey picture of the name (without its ".tga").
  static void Picture(const std::string& name) {
    // The 16 bytes are four pixels of four channels, so alpha is 0x40 just like the colours.
    IoTests::PutMemoryFile("resource" + name + ".tga",
                           RenderTests::MakeTga(2, 2, 2, 32, 0x28, std::string(16, '\x40')));
  }
  // Overwrites one fixed path, so a test can load several materials one after another but not go
  // back to an earlier text.
  static tRef<eMaterial> FromFile(const std::string& text) {
    IoTests::PutMemoryFile("resource/texture/test/kind.mtl", text);
    return Render::LoadMaterial("/texture/test/kind.mtl", 1, 0);
  }
  // The key is taken first, since MakePrimitive stores it, and the flags are set before
  // PreparePrimitive so that it can see them. After a change to a setting a primitive has to be
  // prepared again; its key and shader stay those of the earlier choice.
  static std::unique_ptr<ePrimitive> Prepared(eMaterial& material, uint32_t requestBits = 0, uint16_t flags = 0) {
    std::unique_ptr<ePrimitive> primitive(RenderTests::MakePrimitive(1, &material, material.GetShaderKey(requestBits)));
    primitive->flags = flags;
    material.PreparePrimitive(*primitive);
    return primitive;
  }
  // Begin, then the first pass.
  void Draw(eMaterial& material, const ePrimitive& primitive) {
    material.Begin(primitive.shaderKey);
    material.BeginPass(0, primitive);
  }
  // The pixel shader constant register the log last shows written.
  std::vector<uint64_t> PixelConstant(uint32_t reg) {
    // A recorded call starts with the register and the count, which are cut off to leave the four
    // values. Later writes replace earlier ones, and the result is empty if the register was not
    // written. The search asks for a count of 1, so a write of several registers at once is not
    // found.
    std::vector<uint64_t> value;
    for (const eCall& call : Log().Find("SetPixelShaderConstantF", {reg, 1})) {
      value.assign(call.args.begin() + 2, call.args.end());
    }
    return value;
  }

  // Taken while the fixture is constructed, before SetUp raises the versions and switches features
  // on.
  const Render::eCaps savedCaps_ = Render::Caps();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  // Guards for the two console variables that tests change; a test that stops at an ASSERT still
  // gives them back.
  const CoreTests::eSavedVariable caching_{Variable("r_cacheGeneratedShaders")};
  const CoreTests::eSavedVariable noLightmap_{Variable("r_noLightmapMtl")};
  IoTests::eWorkingFolder workingFolder_;
};

// --- vertex colour and two textures --------------------------------------------

TEST_F(eMaterialKindsTest, AVertexColourMaterialDrawsUntexturedWithoutAlphaTest) {
  const tRef<eMaterial> material = eMaterial::Create("vertex_color");
  ASSERT_NE(dynamic_cast<Render::eMaterialVertexColor*>(material.Get()), nullptr);
  EXPECT_EQ(material->GetBlend(), eMaterial::BlendNone);
  // Asks for the alpha test so that the check below means something: there is no texture whose
  // alpha could be tested, and Begin has to leave the state off.
  material->SetBlend(eMaterial::BlendTest);
  const std::unique_ptr<ePrimitive> primitive = Prepared(*material);
  EXPECT_EQ(primitive->shaderKey, (eMaterial::KindVertexColour << 8) | eMaterial::KeyVertexColour);
  ASSERT_NE(primitive->vertexShader, nullptr);
  Draw(*material, *primitive);
  EXPECT_EQ(State(RS_ALPHATESTENABLE), 0u);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(Recording().BoundTexture(0), nullptr);
  // Blending modes keep their states.
  material->SetBlend(eMaterial::BlendAdd);
  // Begin alone is enough here, as the blend states are set there and not in the pass.
  material->Begin(primitive->shaderKey);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(State(RS_DESTBLEND), static_cast<uint32_t>(BLEND_INVSRCCOLOR));
  // A blank sprite, which has no texture, is drawn in its vertex colour.
  EXPECT_NE(dynamic_cast<Render::eMaterialVertexColor*>(eSprite::CreateBlank()->GetMaterial()), nullptr);
}

TEST_F(eMaterialKindsTest, ABlendMaterialWithoutItsSecondTextureKeepsItsBlendAndSamplesOne) {
  const tRef<eMaterial> one = FromFile(R"({material blend {Diffuse "/texture/test/a"} {Blend BLEND}})");
  auto* blend = dynamic_cast<Render::eTwoTextureBlendMaterial*>(one.Get());
  ASSERT_NE(blend, nullptr);
  const std::unique_ptr<ePrimitive> primitive = Prepared(*blend);
  // The low byte is empty with one texture. With the second one the same kind gets KeyKindBit6, as
  // the next material shows.
  EXPECT_EQ(primitive->shaderKey, eMaterial::KindBlend << 8);
  // The variant number is checked through the macros it turns into, so the test doesn't depend on
  // how its bits are laid out.
  const uint8_t variant = blend->GetBlendPixelVariant(0, *primitive);
  EXPECT_EQ(Render::BlendPixelMacros(variant, {20, 20, 0, 0}),
            (Render::SimpleShaders::eMacroList{{"PS_VERSION", "20"}, {"TEX_COUNT", "1"}}));
  EXPECT_EQ(blend->flags & eMaterial::FlagSecondTexture, 0u);
  Draw(*blend, *primitive);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(State(RS_SRCBLEND), static_cast<uint32_t>(BLEND_SRCALPHA));

  // With "Diffuse1" it is opaque whatever its blend mode, and the second
  // texture's coordinates are the first's.
  const tRef<eMaterial> two =
      FromFile(R"({material blend {Diffuse "/texture/test/a"} {Diffuse1 "/texture/test/b"} {Blend BLEND}})");
  auto* both = dynamic_cast<Render::eTwoTextureBlendMaterial*>(two.Get());
  ASSERT_NE(both, nullptr);
  EXPECT_NE(both->flags & eMaterial::FlagSecondTexture, 0u);
  const std::unique_ptr<ePrimitive> second = Prepared(*both);
  EXPECT_EQ(second->shaderKey, (eMaterial::KindBlend << 8) | eMaterial::KeyKindBit6);
  // Asks for pass 1, which adds ADDITIVE_PASS; pass 0 above had no such macro. TEX_COUNT follows
  // the number of textures.
  EXPECT_EQ(Render::BlendPixelMacros(both->GetBlendPixelVariant(1, *second), {20, 20, 0, 0}),
            (Render::SimpleShaders::eMacroList{{"PS_VERSION", "20"}, {"ADDITIVE_PASS", ""}, {"TEX_COUNT", "2"}}));
  // The file asks for BLEND, yet both blending and the alpha test have to be off after the draw.
  Draw(*both, *second);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(State(RS_ALPHATESTENABLE), 0u);
  ASSERT_NE(both->GetSurface(1), nullptr);
  EXPECT_EQ(Recording().BoundTexture(1), both->GetSurface(1)->GetTexture());
  EXPECT_NE(Log().Count("SetPixelShader"), 0u);
  // Naming a texture twice is a fatal error, not a replacement of the first one.
  EXPECT_EQ(CoreTests::FatalMessage(
                [] { FromFile(R"({material blend {Diffuse1 "/texture/test/a"} {Diffuse1 "/texture/test/b"}})"); }),
            "Diffuse1 was already defined");
}

TEST_F(eMaterialKindsTest, TheMorphWeightCrossFadesTheTwoTextures) {
  const tRef<Render::eTwoTextureMorphMaterial> morph(
      new Render::eTwoTextureMorphMaterial("/texture/test/a", "/texture/test/b"), kAdoptRef);
  EXPECT_TRUE(Render::IsMorphMaterial(morph.Get()));
  EXPECT_EQ(morph->GetBlend(), eMaterial::BlendTest);
  struct eCase {
    uint8_t weight;
    float first;
  };
  // The two ends of the range give exactly 0 and 1, so the constants can be compared bit by bit.
  for (const eCase& c : {eCase{0, 1.0f}, eCase{255, 0.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.weight));
    Render::MorphWeight() = c.weight;
    const std::unique_ptr<ePrimitive> primitive = Prepared(*morph);
    EXPECT_EQ(KindOf(primitive->shaderKey), eMaterial::KindMorph);
    // The primitive carries the first texture's share as a byte: weight 0 gives 255, which becomes
    // 1.0 in register 3, and register 4 gets the remainder.
    EXPECT_EQ(primitive->materialParam, 255 - c.weight);
    // Cleared in every round, so that the constants found are those of this draw and not of the
    // one before.
    Log().Clear();
    Draw(*morph, *primitive);
    const uint64_t first = Bits(c.first), second = Bits(1.0f - c.first);
    EXPECT_EQ(PixelConstant(3), (std::vector<uint64_t>{first, first, first, first}));
    EXPECT_EQ(PixelConstant(4), (std::vector<uint64_t>{second, second, second, second}));
  }
  // Without its second texture it is a simple material.
  const tRef<eMaterial> alone = FromFile(R"({material morph {Diffuse "/texture/test/a"}})");
  EXPECT_FALSE(Render::IsMorphMaterial(eMaterial::Create("blend").Get()));
  EXPECT_EQ(KindOf(alone->GetShaderKey(0)), eMaterial::KindSimple);
}

TEST_F(eMaterialKindsTest, AMultiplyMaterialNeedsItsLightMapAndStepsAsideForNoLightmapMtl) {
  const tRef<eMaterial> material =
      FromFile(R"({material multiply {Diffuse "/texture/test/a"} {Diffuse1 "/texture/test/b"} {Modulate2x}})");
  auto* multiply = dynamic_cast<Render::eTwoTextureMultiplyMaterial*>(material.Get());
  ASSERT_NE(multiply, nullptr);
  // The light map reads the mesh's own second coordinate set.
  EXPECT_EQ(multiply->flags & eMaterial::FlagSecondTexture, 0u);
  std::unique_ptr<ePrimitive> primitive = Prepared(*multiply);
  EXPECT_EQ(primitive->shaderKey, (eMaterial::KindMultiply << 8) | eMaterial::KeyKindBit6);
  // "Modulate2x" in the file arrives in the shader as TEXMUL with the value 2.
  EXPECT_EQ(Render::MultiplyPixelMacros(multiply->GetMultiplyPixelVariant(0, *primitive), {20, 20, 0, 0}),
            (Render::SimpleShaders::eMacroList{{"PS_VERSION", "20"}, {"TEXMUL", "2"}}));
  Draw(*multiply, *primitive);
  // Kept to compare pointers later: after the variable has been switched on and off again, the
  // same shader has to come back.
  D3D9::ePixelShader9* own = multiply->GetPixelShader(0, *primitive);
  ASSERT_NE(own, nullptr);

  Variable("r_noLightmapMtl").SetInt(1);
  primitive = Prepared(*multiply);
  EXPECT_EQ(primitive->shaderKey, eMaterial::KindSimple << 8);
  // A plain material given the same primitive returns the same pointer, which shows that the
  // fallback uses the simple kind's shader and has not built a copy.
  EXPECT_EQ(multiply->GetPixelShader(0, *primitive), eMaterial().GetPixelShader(0, *primitive));
  Variable("r_noLightmapMtl").SetInt(0);
  primitive = Prepared(*multiply);
  EXPECT_EQ(multiply->GetPixelShader(0, *primitive), own);

  // The second texture is required both ways: it can't be emptied in code, and a file that leaves
  // it out doesn't load.
  EXPECT_EQ(CoreTests::FatalMessage([&] { multiply->SetTexture(1, ""); }), "Bitmap should NOT be empty");
  EXPECT_EQ(CoreTests::FatalMessage([] { FromFile(R"({material multiply {Diffuse "/texture/test/a"}})"); }),
            "Diffuse1 MUST be defined");
}

// --- bump-specular -------------------------------------------------------------

TEST_F(eMaterialKindsTest, ABumpMaterialWithOnlyItsDiffuseTextureDrawsSimpleAndPrelitWhenBumpIsOff) {
  Picture("/texture/test/a_lit");
  const std::string file = R"({material bump {Diffuse "/texture/test/a"}})";
  // Set before the file is loaded, because the picture is chosen at load time. With bump off the
  // loader takes the name with "_lit" added, and turning it on later needs a new load, as below.
  Render::VideoSettings().bumpEnabled = false;
  const tRef<eMaterial> off = FromFile(file);
  ASSERT_NE(off->GetBitmap(0), nullptr);
  EXPECT_EQ(off->GetBitmap(0)->GetName(), "/texture/test/a_lit");
  EXPECT_EQ(KindOf(off->GetShaderKey(0)), eMaterial::KindSimple);
  Render::VideoSettings().bumpEnabled = true;
  const tRef<eMaterial> on = FromFile(file);
  EXPECT_EQ(on->GetBitmap(0)->GetName(), "/texture/test/a");
  // Still simple although bump is on, because the file names no normal map.
  EXPECT_EQ(KindOf(on->GetShaderKey(0)), eMaterial::KindSimple);
  EXPECT_EQ(CoreTests::FatalMessage([&] { FromFile(R"({material bump {Diffuse "/texture/test/a"} {Diffuse "x"}})"); }),
            "Diffuse was already defined");
  // A device that cannot bump-map skips the normal map's block whole, its
  // bitmap's own blocks too.
  Render::Caps().bump = false;
  // The inner block checks that skipping counts nested braces. Stopping at the first closing one
  // would read the rest as the material's own text.
  const tRef<eMaterial> skipped =
      FromFile(R"({material bump {Diffuse "/texture/test/a"} {Bump "/texture/test/b" {Blend Alpha}}})");
  EXPECT_EQ(skipped->GetTextureCount(), 1);
  EXPECT_EQ(skipped->flags & eMaterial::FlagBump, 0u);
}

// A bumped primitive is drawn once for the parallel light and once more for every listed light,
// the later passes added to the first. The test walks the four passes, then lowers the shader
// version to check the lookup texture that replaces the computed power.
TEST_F(eMaterialKindsTest, EachLightOfABumpedPrimitiveAddsAPassOnTop) {
  Render::VideoSettings().bumpEnabled = Render::VideoSettings().specularEnabled = true;
  const tRef<eMaterial> material = FromFile(R"({material bump
    {Diffuse "/texture/test/a"} {Bump "/texture/test/b"} {Specular "/texture/test/b"} {Color "0xFFFFFF00"}})");
  auto* bump = dynamic_cast<Render::eBumpSpecularMaterial*>(material.Get());
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(bump->flags & (eMaterial::FlagBump | eMaterial::FlagObjectSpace),
            eMaterial::FlagBump | eMaterial::FlagObjectSpace);
  // White with alpha 0 (the text is red, green, blue, alpha): an exponent
  // code of 0 is raised to 1.
  EXPECT_EQ(bump->specularColour, 0x01FFFFFFu);
  EXPECT_EQ(bump->GetTextureCount(), 3);

  // The first listed light is a point light; the others are missing, so
  // they draw as the default record, a directional light.
  struct eTakesPart final : Render::eLightSourceOwner {
    bool TakesPart() override { return true; }
  } owner;
  Render::eLightSource point;
  point.owner = &owner;
  point.light.type = LIGHT_POINT;
  // Registration and the rebuild put the light into the active list, where id 0 finds it. Ids 7
  // and 8 have no light behind them.
  point.SetRegistered(true);
  Render::RebuildActiveLights();
  Render::eLightList three;
  three.count = 3;
  three.ids = {0, 7, 8};
  // Built by hand instead of with Prepared, as the light list has to be attached before
  // PreparePrimitive counts the passes.
  std::unique_ptr<ePrimitive> primitive(RenderTests::MakePrimitive(1, bump, bump->GetShaderKey(0)));
  primitive->lights = &three;
  bump->PreparePrimitive(*primitive);
  EXPECT_EQ(primitive->shaderKey, (eMaterial::KindBump << 8) | eMaterial::KeyKindBit6 | eMaterial::KeyKindBit7);
  // One pass for the parallel light plus three for the list.
  EXPECT_EQ(primitive->passes, 4);
  EXPECT_TRUE(primitive->flags & ePrimitive::ObjectSpace);
  ASSERT_NE(primitive->vertexShader, nullptr);
  bump->Begin(primitive->shaderKey);
  // From pixel shader 2.0 the power is computed: no lookup texture.
  EXPECT_EQ(Log().Count("SetTexture", {4}), 0u);
  for (int pass = 0; pass < primitive->passes; ++pass) {
    SCOPED_TRACE(pass);
    // Cleared before every pass, so the counts below are per pass and constants of an earlier pass
    // can't satisfy a check.
    Log().Clear();
    bump->BeginPass(pass, *primitive);
    // The exponent: 1 / 256, times 100 from pixel shader 2.0.
    ASSERT_EQ(PixelConstant(3).size(), 4u);
    EXPECT_EQ(PixelConstant(3)[3], Bits(100.0f / 256.0f));
    EXPECT_EQ(Log().Count("SetPixelShader"), 1u);
    if (pass > 0) {
      EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
      EXPECT_EQ(State(RS_SRCBLEND), static_cast<uint32_t>(BLEND_ONE));
      EXPECT_EQ(State(RS_DESTBLEND), static_cast<uint32_t>(BLEND_ONE));
      // Black fog for the added passes: with the scene's fog colour, the fog would be added again
      // for every light.
      EXPECT_EQ(State(RS_FOGCOLOR), 0xFF000000u);
      // The later passes set their own vertex shader, as it depends on the kind of light; pass 0
      // leaves that to the caller, who has the primitive's.
      EXPECT_EQ(Log().Count("SetVertexShader"), 1u);
    }
    // The directional light's pass adds no ambient: the first pass did.
    if (pass == 2) {
      EXPECT_EQ(PixelConstant(1), std::vector<uint64_t>(4, Bits(0.0f)));
    }
    bump->EndPass(pass, *primitive);
  }
  // After the last pass the material's own blend is back.
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 0u);
  // The light kinds: the parallel light, a point light, a directional one.
  EXPECT_EQ((bump->GetBumpVariant(0, *primitive) >> 4) & 3, 2);
  EXPECT_EQ((bump->GetBumpVariant(1, *primitive) >> 4) & 3, 0);
  EXPECT_EQ((bump->GetBumpVariant(2, *primitive) >> 4) & 3, 2);

  // Below pixel shader 2.0 the exponent is a column of the lookup texture.
  Render::VideoSettings().shaderVersion = 14;
  // Sent after the version is lowered; the lookup texture is expected to exist from here on.
  eMaterial::NotifyDeviceCreated();
  ASSERT_NE(Render::eBumpSpecularMaterial::GetSpecularLookup(), nullptr);
  {
    // Every texel of the texture is the formula's, all four channels.
    Render::eSurface::eLock lock;
    ASSERT_TRUE(lock.Init(Render::eBumpSpecularMaterial::GetSpecularLookup()));
    ASSERT_EQ(lock.bytesPerPixel, 4u);
    // Counts mismatches instead of checking one by one, since 256 x 256 x 4 = 262144 expectations
    // would bury the output.
    int wrong = 0;
    for (int row = 0; row < 256; ++row) {
      for (int column = 0; column < 256; ++column) {
        const uint8_t want = Render::eBumpSpecularMaterial::SpecularLookupTexel(row, column);
        // Rows are found by the pitch and not by 256 x 4 bytes, as the device may pad them.
        const uint8_t* pixel = lock.start + static_cast<ptrdiff_t>(row) * lock.pitch + column * 4;
        for (int byte = 0; byte < 4; ++byte) wrong += pixel[byte] != want;
      }
    }
    // Unlocked before Begin binds the texture for drawing.
    Render::eBumpSpecularMaterial::GetSpecularLookup()->Unlock();
    EXPECT_EQ(wrong, 0);
  }
  bump->Begin(primitive->shaderKey);
  EXPECT_EQ(Recording().BoundTexture(4), Render::eBumpSpecularMaterial::GetSpecularLookup()->GetTexture());
  Log().Clear();
  bump->BeginPass(0, *primitive);
  // The same exponent code without the factor of 100: it is now a texture coordinate that picks
  // the column, not a power.
  EXPECT_EQ(PixelConstant(3)[3], Bits(1.0f / 256.0f));

  // On a skinned mesh it is simple.
  bump->SetVertexMode(eMaterial::VertexSkin);
  // Bump mapping is given up for skinned vertices although both textures are loaded and the
  // settings allow it.
  EXPECT_EQ(KindOf(bump->GetShaderKey(0)), eMaterial::KindSimple);
}

// The row stands for the cosine, row / 255, and the column for the exponent, column x 100 / 255.
TEST(BumpSpecularLookup, TexelsRaiseNDotHToTheExponentsPower) {
  using Render::eBumpSpecularMaterial;
  EXPECT_EQ(eBumpSpecularMaterial::SpecularLookupTexel(255, 255), 255);
  EXPECT_EQ(eBumpSpecularMaterial::SpecularLookupTexel(0, 1), 0);
  // Column 0 is a case of its own: any power of 0 would give 1, but the whole column is black.
  for (int row : {0, 128, 255}) EXPECT_EQ(eBumpSpecularMaterial::SpecularLookupTexel(row, 0), 0) << row;
  // (128 / 255) ^ (100 / 255) = 0.763...
  EXPECT_EQ(eBumpSpecularMaterial::SpecularLookupTexel(128, 1), 194);
}

// --- environment map and water -------------------------------------------------

class eReflectionTest : public eMaterialKindsTest {
 protected:
  void SetUp() override {
    eMaterialKindsTest::SetUp();
    // Loaded after the base class has written the picture "b" and mounted the folder.
    sky_.Load("/texture/test/b", 1, eMaterialTexture::LoadDeferred);
    // Binds the address of the member, so the tests can compare what a material reports with the
    // sky's own bitmap and surface. The base class unbinds it.
    Render::Services::Scene().getEnvironmentMap.Bind([this] { return &sky_; });
    Render::VideoSettings().environmentEnabled = true;
  }
  void TearDown() override {
    // The texture is let go while the recording device still exists; the base class takes that
    // down.
    sky_.Clear();
    eMaterialKindsTest::TearDown();
  }
  using eMaterialTexture = Render::eMaterialTexture;
  eMaterialTexture sky_;
};

TEST_F(eReflectionTest, AnEnvmapMaterialReflectsTheSkyUnlessItNamesItsOwn) {
  const tRef<eMaterial> material = FromFile(R"({material envmap {Diffuse "/texture/test/a"} {Amount 0.5}})");
  auto* envmap = dynamic_cast<Render::eEnvmapMaterial*>(material.Get());
  ASSERT_NE(envmap, nullptr);
  // 0.5 x 255 = 127.5, cut off to 127. The shader constant below is therefore 127 / 255 and not
  // exactly one half.
  EXPECT_EQ(envmap->amount, 127);
  const std::unique_ptr<ePrimitive> primitive = Prepared(*envmap);
  EXPECT_EQ(primitive->shaderKey, eMaterial::KindEnvmap << 8);
  // Slot 1 reports the sky's bitmap although the material holds no map itself.
  EXPECT_EQ(envmap->GetBitmap(1), sky_.GetBitmap());
  EXPECT_EQ(envmap->GetTextureCount(), 2);
  Log().Clear();
  Draw(*envmap, *primitive);
  // Without a mask the amount is a constant.
  const uint64_t half = Bits(127.0f / 255.0f);
  EXPECT_EQ(PixelConstant(3), (std::vector<uint64_t>{half, half, half, half}));
  EXPECT_EQ(Recording().BoundTexture(1), sky_.GetSurface()->GetTexture());

  // Without a sky's map, or with environment mapping off, it is simple; its
  // first pass's vertex shader still comes from its own table.
  Render::Services::Scene().getEnvironmentMap.Unbind();
  // The service is asked on every call for a key, so losing the sky changes the kind at once, with
  // no reload.
  EXPECT_EQ(KindOf(envmap->GetShaderKey(0)), eMaterial::KindSimple);
  Render::Services::Scene().getEnvironmentMap.Bind([this] { return &sky_; });
  Render::VideoSettings().environmentEnabled = false;
  const std::unique_ptr<ePrimitive> plain = Prepared(*envmap);
  EXPECT_EQ(KindOf(plain->shaderKey), eMaterial::KindSimple);
  EXPECT_EQ(envmap->GetPixelShader(0, *plain), eMaterial().GetPixelShader(0, *plain));
  EXPECT_NE(plain->vertexShader, eMaterial().GetVertexShader(0, *plain, 0));

  // Its own map wins over the sky's.
  Render::VideoSettings().environmentEnabled = true;
  envmap->SetTexture(1, "/texture/test/a");
  // The flag marks a material that takes the sky's map; naming a map in slot 1 clears it.
  EXPECT_EQ(envmap->flags & eMaterial::FlagEnvironmentMap, 0u);
  EXPECT_EQ(envmap->GetBitmap(1), envmap->envTexture.GetBitmap());
}

// Takes one material through the reflection settings: off, the faked reflection from the sky's
// cube map, and a map of its own. The primitive is prepared again after a change, because its key
// holds the choice.
TEST_F(eReflectionTest, WaterDrawsSimpleWhenReflectionsAreOffAndItsOwnOrFakeMapOtherwise) {
  const std::string file = R"({material water
    {Simple "/texture/test/a"} {BumpVolume "/texture/test/b"} {EnvAmount 0.5} {Period 4} {HeightScale} {Color Red}})";
  Render::VideoSettings().waterReflection = 0;
  const tRef<eMaterial> material = FromFile(file);
  auto* water = dynamic_cast<Render::eWaterMaterial*>(material.Get());
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->flags & (eMaterial::FlagBump | eMaterial::FlagObjectSpace),
            eMaterial::FlagBump | eMaterial::FlagObjectSpace);
  EXPECT_EQ(water->colour, 0xFFFF0000u);
  std::unique_ptr<ePrimitive> primitive = Prepared(*water);
  EXPECT_EQ(primitive->shaderKey, eMaterial::KindSimple << 8);
  // What slot 0 means depends on the mode: the "Simple" texture while the water draws simple, its
  // own environment map once reflections are on, as checked further down.
  EXPECT_EQ(water->GetBitmap(0)->GetName(), "/texture/test/a");

  // Setting 2 reflects the reflection target, unless the water fakes it or
  // names its own environment: then the cube map.
  Render::VideoSettings().waterReflection = 2;
  EXPECT_TRUE(water->IsRealReflection());
  water->fakeReflection = 1;
  EXPECT_FALSE(water->IsRealReflection());
  primitive = Prepared(*water);
  EXPECT_EQ(KindOf(primitive->shaderKey), eMaterial::KindWater);
  EXPECT_EQ(primitive->passes, 1);
  ASSERT_NE(primitive->vertexShader, nullptr);
  Log().Clear();
  Draw(*water, *primitive);
  EXPECT_EQ(Recording().BoundTexture(3), sky_.GetSurface()->GetTexture());
  // Three registers from 16 on, written by one call.
  EXPECT_EQ(Log().Count("SetVertexShaderConstantF", {16, 3}), 1u);
  // The amount fills the first three components and the last one stays 1.
  EXPECT_EQ(PixelConstant(3), (std::vector<uint64_t>{Bits(0.5f), Bits(0.5f), Bits(0.5f), Bits(1.0f)}));

  water->fakeReflection = 0;
  water->SetTexture(0, "/texture/test/a");  // active: its own environment
  EXPECT_FALSE(water->IsRealReflection());
  EXPECT_EQ(water->GetBitmap(0), water->envTexture.GetBitmap());

  // The wave phase runs from 0 to 1 once per period of game time.
  for (const auto& [time, phase] : {std::pair{0, 0.0f}, std::pair{1000, 0.25f}, std::pair{3000, 0.75f},
                                    std::pair{4000, 0.0f}, std::pair{5000, 0.25f}}) {
    // The file's period of 4 is 4000 units of game time. The phase is the remainder over the
    // period: 5000 leaves 1000, and 1000 / 4000 = 0.25.
    EXPECT_FLOAT_EQ(water->GetWavePhase(time), phase) << time;
  }
  water->period = 0;
  // A period of 0 gives the phase 0 instead of a division by zero.
  EXPECT_EQ(water->GetWavePhase(1234), 0.0f);
}

// --- device reset ----------------------------------------------------------------

// Before a device reset every slot lets go of its texture, not slot 0 alone;
// after it each texture is built once. Materials naming one picture share its
// bitmap: a slot that kept its surface would hold the old texture beside the
// new one the bitmap builds for the other material.
TEST_F(eReflectionTest, EveryKindLetsGoOfAllItsTexturesBeforeAResetAndBuildsEachOnceAfter) {
  using eMaterialTexture = Render::eMaterialTexture;
  using eHolders = std::vector<eMaterialTexture*>;
  // Pairs a material file with a function that lists its texture holders beside the common
  // "texture" member. The lambdas capture nothing, so they convert to a plain function pointer.
  struct eCase {
    const char* file;  // pictures of their own, so that no other case holds their textures
    eHolders (*extras)(eMaterial& material);
  };
  const eCase cases[] = {
      {R"({material blend {Diffuse "/texture/test/blend0"} {Diffuse1 "/texture/test/blend1"}})",
       [](eMaterial& m) { return eHolders{&dynamic_cast<Render::eTwoTextureMaterial&>(m).texture1}; }},
      {R"({material bump {Diffuse "/texture/test/bump0"} {Bump "/texture/test/bump1"}
           {Specular "/texture/test/bump2"}})",
       [](eMaterial& m) {
         auto& bump = dynamic_cast<Render::eBumpSpecularMaterial&>(m);
         return eHolders{&bump.bumpTexture, &bump.specularTexture};
       }},
      {R"({material envmap {Diffuse "/texture/test/envmap0"} {Envmap "/texture/test/envmap1"}
           {Mask "/texture/test/envmap2"}})",
       [](eMaterial& m) {
         auto& envmap = dynamic_cast<Render::eEnvmapMaterial&>(m);
         return eHolders{&envmap.envTexture, &envmap.maskTexture};
       }},
      {R"({material water {Simple "/texture/test/water0"} {BumpVolume "/texture/test/water1"}
           {Environment "/texture/test/water2"}})",
       [](eMaterial& m) {
         auto& water = dynamic_cast<Render::eWaterMaterial&>(m);
         return eHolders{&water.bumpTexture, &water.envTexture};
       }},
  };
  for (const char* kind : {"blend", "bump", "envmap", "water"}) {
    for (int i = 0; i < 3; ++i) Picture("/texture/test/" + std::string(kind) + std::to_string(i));
  }
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Measured anew for every case, so that the counts below are differences and don't depend on
    // what is already alive.
    const size_t before = Recording().LiveResources(POOL_MANAGED);
    const tRef<eMaterial> material = FromFile(c.file);
    const eHolders extras = c.extras(*material);
    eHolders holders = extras;
    holders.push_back(&material->texture);
    // Asking for the restored surface builds the texture if it isn't there yet; without this the
    // counts could miss a picture not loaded so far.
    for (eMaterialTexture* holder : holders) ASSERT_NE(holder->GetRestoredSurface(), nullptr);
    std::vector<tRef<eMaterial>> sharing;
    for (const eMaterialTexture* extra : extras) {
      // A second material is loaded for every extra picture, by its bitmap's name. The surfaces
      // have to be the same object, or the test would not cover sharing.
      sharing.push_back(Render::LoadMaterial(extra->GetBitmap()->GetName(), 1, 0));
      ASSERT_EQ(sharing.back()->GetSurface(0), extra->GetSurface());
    }
    const size_t built = Recording().LiveResources(POOL_MANAGED);
    // The sharing materials add nothing: blend has two holders and the other kinds three, and that
    // is the whole increase.
    ASSERT_EQ(built, before + holders.size());

    material->ReleaseTextures();
    // Both sides have to let go, as one remaining holder would keep the shared texture alive and
    // the count above its start.
    for (const tRef<eMaterial>& other : sharing) other->ReleaseTextures();
    for (const eMaterialTexture* holder : holders) EXPECT_EQ(holder->GetSurface(), nullptr);
    EXPECT_EQ(Recording().LiveResources(POOL_MANAGED), before) << "no texture outlives the release";

    // The sharing materials are restored first. A slot that had kept its old surface would then
    // stand beside the new one and raise the count.
    for (const tRef<eMaterial>& other : sharing) other->RestoreTextures();
    material->RestoreTextures();
    for (eMaterialTexture* holder : holders) ASSERT_NE(holder->GetRestoredSurface(), nullptr);
    EXPECT_EQ(Recording().LiveResources(POOL_MANAGED), built) << "each texture is built once";
    // Equal pointers show that the slots share one surface again, which the count alone doesn't
    // tell.
    for (size_t i = 0; i < extras.size(); ++i) EXPECT_EQ(extras[i]->GetSurface(), sharing[i]->GetSurface(0));
  }
}

}  // namespace

}  // namespace MaterialKindsTests
