/*
 * Checks how a material turns its settings, a shader key and a primitive into render states, pass
 * counts, light uploads and shader variants. The tests on the first fixture call a material that
 * hands out null shaders, then read the result from the device's current state, from the log of
 * device calls or from the recorded lookups. The log runs on until it is cleared, so a test that
 * counts calls for one step clears it just before that step. Two tests need no device and check
 * flag arithmetic and macro lists alone, and the last fixture compiles real shaders from the
 * sample folder. Device caps, console variables and the shader cache outlive a test, so the
 * fixtures save or empty them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/repository.h"
#include "render/caps.h"
#include "render/material/material.h"
#include "render/material/simple_shaders.h"
#include "render/primitive.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace MaterialTests {

namespace {

using namespace D3D9;
using Render::eMaterial;
using Render::ePrimitive;
using RenderTests::Variable;

// The simple material with its shader lookups recorded instead of compiled.
class eShaderCountingMaterial final : public eMaterial {
 public:
  // Leaves the primitive unused and returns null, so the tests on this fixture need neither shader
  // sources nor a compiler. PreparePrimitive and BeginPass both reach this lookup, which is how
  // the light test learns the light count chosen for a pass.
  eVertexShader9* GetVertexShader(int pass, const ePrimitive&, int lightCount) override {
    vertexShaders.emplace_back(pass, lightCount);
    return nullptr;
  }
  ePixelShader9* GetPixelShader(int, const ePrimitive&) override { return nullptr; }

  std::vector<std::pair<int, int>> vertexShaders;  // (pass, light count)
};

class eMaterialTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    Variable("r_stateOptimize").SetInt(0);
    material_ = tRef<eShaderCountingMaterial>(new eShaderCountingMaterial(), kAdoptRef);
  }
  // Render::Caps() gives a reference to shared state, and the light test writes vsVersion through
  // it, so the copy is put back here for whatever test runs next.
  void TearDown() override {
    Render::Caps() = savedCaps_;
    eRenderTest::TearDown();
  }

  std::unique_ptr<ePrimitive> MakePrimitive(int32_t layer, uint16_t shaderKey) {
    std::unique_ptr<ePrimitive> primitive(RenderTests::MakePrimitive(layer, material_.Get(), shaderKey));
    return primitive;
  }

  // The point lights a pass uploads: the registers from c19 the log shows
  // written, four per light.
  size_t PointLightsUploaded() {
    // The first argument of a logged call is its start register and the second its register count.
    // Only the start is tested against the range, and the whole count is then added. One upload of
    // 16 registers at c19 gives 16 / 4 = 4 lights. Nothing is cleared here, so the caller must
    // empty the log before the pass it wants to measure.
    size_t registers = 0;
    for (const eCall& call : Log().Calls()) {
      if (call.method == "SetVertexShaderConstantF" && call.args[0] >= 19 && call.args[0] < 88) {
        registers += call.args[1];
      }
    }
    return registers / 4;
  }

  // Copied while the fixture is being constructed, which is before SetUp and before a test body
  // can change the caps.
  const Render::eCaps savedCaps_ = Render::Caps();
  const CoreTests::eSavedVariable noAlphaTest_{Variable("r_noAlphaTest")};
  tRef<eShaderCountingMaterial> material_;
};

// Request bit 0x1 yields a key that overrides the material's own alpha test for one draw: the
// blend mode stays BlendTest, yet the pass blends by source alpha. The reference drops to 0
// because a fading surface has low alpha, which the usual reference would reject.
TEST_F(eMaterialTest, AFadingPrimitiveOnATestMaterialDrawsBlendedWithAlphaReferenceZero) {
  ASSERT_EQ(material_->GetBlend(), eMaterial::BlendTest);
  const uint16_t fading = material_->GetShaderKey(0x1);
  std::unique_ptr<ePrimitive> primitive = MakePrimitive(1, fading);
  material_->Begin(fading);
  material_->BeginPass(0, *primitive);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(State(RS_SRCBLEND), static_cast<uint32_t>(BLEND_SRCALPHA));
  EXPECT_EQ(State(RS_DESTBLEND), static_cast<uint32_t>(BLEND_INVSRCALPHA));
  EXPECT_EQ(State(RS_ALPHAREF), 0u);

  // Not fading: alpha-tested against the material's reference.
  const uint16_t plain = material_->GetShaderKey(0);
  // The key goes to two places, into the primitive for BeginPass and as the argument of Begin, so
  // both are changed together when the same primitive is drawn again.
  primitive->shaderKey = plain;
  material_->Begin(plain);
  material_->BeginPass(0, *primitive);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(State(RS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(State(RS_ALPHAFUNC), static_cast<uint32_t>(CMP_GREATER));
  // With CMP_GREATER the reference itself fails: alpha 127 is rejected and 128 is the lowest value
  // drawn.
  EXPECT_EQ(State(RS_ALPHAREF), 127u);
}

TEST_F(eMaterialTest, EachBlendModeSetsItsStatesAndModeSevenSetsNone) {
  struct eCase {
    uint32_t mode;
    int noAlphaTest;
    // Only the states listed in a row are compared. BlendSub, for instance, leaves the enable
    // flags unchecked.
    std::vector<std::pair<uint32_t, uint32_t>> states;
  };
  // The rows share one material and device, so states carry over from row to row. The second row
  // leaves the alpha test on, so the third passes only if ApplyBlend turns it off for
  // r_noAlphaTest. The factors give these results: add is src + dst * (1 - src), so 0.5 over 0.5
  // gives 0.75 and never passes 1; subtract is dst - src; mod2x is 2 * src * dst, so a source of
  // 0.5 leaves the target as it was.
  const eCase cases[] = {
      {eMaterial::BlendNone, 0, {{RS_ALPHABLENDENABLE, 0}, {RS_ALPHATESTENABLE, 0}}},
      {eMaterial::BlendTestEqual, 0, {{RS_ALPHAFUNC, CMP_EQUAL}, {RS_ALPHABLENDENABLE, 0}, {RS_ALPHATESTENABLE, 1}}},
      {eMaterial::BlendTest, 1, {{RS_ALPHABLENDENABLE, 0}, {RS_ALPHATESTENABLE, 0}}},
      {eMaterial::BlendTestEqual, 1, {{RS_ALPHABLENDENABLE, 0}, {RS_ALPHATESTENABLE, 0}}},
      {eMaterial::BlendAdd,
       0,
       {{RS_ALPHABLENDENABLE, 1},
        {RS_ALPHATESTENABLE, 1},
        {RS_ALPHAREF, 0},
        {RS_BLENDOP, BLENDOP_ADD},
        {RS_SRCBLEND, BLEND_ONE},
        {RS_DESTBLEND, BLEND_INVSRCCOLOR}}},
      {eMaterial::BlendSub,
       0,
       {{RS_BLENDOP, BLENDOP_REVSUBTRACT}, {RS_SRCBLEND, BLEND_ONE}, {RS_DESTBLEND, BLEND_ONE}}},
      {eMaterial::BlendMod2x,
       0,
       {{RS_ALPHATESTENABLE, 0}, {RS_SRCBLEND, BLEND_DESTCOLOR}, {RS_DESTBLEND, BLEND_SRCCOLOR}}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", r_noAlphaTest " << c.noAlphaTest);
    Variable("r_noAlphaTest").SetInt(c.noAlphaTest);
    material_->SetBlend(c.mode);
    material_->ApplyBlend(false);
    for (const auto& [state, value] : c.states) EXPECT_EQ(State(state), value) << "state " << state;
  }
  material_->SetBlend(eMaterial::BlendKeep);
  // Setting up the earlier modes logged render states, so the log is emptied to count just the
  // calls of this ApplyBlend.
  Log().Clear();
  material_->ApplyBlend(true);
  EXPECT_EQ(Log().Count("SetRenderState"), 0u);
}

TEST_F(eMaterialTest, PointLightsAreDrawnInBatchesOfPasses) {
  Render::eLightList nine;
  nine.count = 9;
  // The ids list gets as many entries as count says. They may all be 0, since the test looks at
  // how many lights are uploaded and not at which.
  nine.ids.assign(9, 0);
  struct eCase {
    const char* what;
    int32_t vsVersion;
    uint32_t vertexMode;
    uint16_t requestBits;
    int32_t layer;
    uint16_t flags;
    const Render::eLightList* lights;
    uint16_t passes;
    // The light counts of each pass's vertex shader, the parallel light
    // counted, and the point lights each pass uploads.
    std::vector<int> lightCounts;
    std::vector<size_t> pointLights;
  };
  // Nine lights are split by how many fit in a pass. At vs 2.0 four fit, giving 4 + 4 + 1 in three
  // passes, and the parallel light makes the shader counts 5, 5 and 2. A shadow receiver gets a
  // first pass with the parallel light alone, so four passes. At vs 1.1 one fits, giving nine
  // passes. A skinned primitive takes two, so five passes with counts 3, 3, 3, 3 and 2. Unlit and
  // interface primitives stay at one pass with no lights.
  const eCase cases[] = {
      {"vs 2.0", 20, 0, 0, 1, ePrimitive::Lit, &nine, 3, {5, 5, 2}, {4, 4, 1}},
      {"vs 2.0, shadow receiver", 20, 0, 0x40, 1, ePrimitive::Lit, &nine, 4, {1, 5, 5, 2}, {0, 4, 4, 1}},
      {"vs 1.1", 11, 0, 0, 1, ePrimitive::Lit, &nine, 9, {2, 2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"skinned", 20, eMaterial::VertexSkin, 0, 1, ePrimitive::Lit, &nine, 5, {3, 3, 3, 3, 2}, {0, 0, 0, 0, 0}},
      {"unlit", 20, 0, 0, 1, 0, &nine, 1, {0}, {0}},
      {"lit without a list", 20, 0, 0, 1, ePrimitive::Lit, nullptr, 1, {1}, {0}},
      {"interface layer", 20, 0, 0, 19, ePrimitive::Lit, &nine, 1, {0}, {0}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Render::Caps().vsVersion = c.vsVersion;
    material_->SetVertexMode(c.vertexMode);
    std::unique_ptr<ePrimitive> primitive = MakePrimitive(c.layer, material_->GetShaderKey(c.requestBits));
    primitive->flags = c.flags;
    primitive->lights = c.lights;
    // The previous row's BeginPass calls also recorded lookups, which would otherwise be counted
    // as this row's pass 0.
    material_->vertexShaders.clear();
    material_->PreparePrimitive(*primitive);
    EXPECT_EQ(primitive->passes, c.passes);
    std::vector<int> counts;
    std::vector<size_t> uploads;
    // PreparePrimitive has looked up the vertex shader of pass 0, so its light count comes first.
    // The later passes look theirs up in BeginPass, and the loop below appends them in pass order.
    for (const auto& [pass, count] : material_->vertexShaders) counts.push_back(count);
    for (int pass = 1; pass < primitive->passes; ++pass) {
      material_->vertexShaders.clear();
      Log().Clear();
      material_->BeginPass(pass, *primitive);
      // Must hold before element 0 is read below; a failed ASSERT leaves the test at once.
      ASSERT_EQ(material_->vertexShaders.size(), 1u);
      EXPECT_EQ(material_->vertexShaders[0].first, pass);
      counts.push_back(material_->vertexShaders[0].second);
      uploads.push_back(PointLightsUploaded());
    }
    // Pass 0 is measured after the others, so its upload count is inserted at the front to restore
    // pass order. Its own shader lookup no longer matters, as counts is already complete.
    if (c.layer < eMaterial::FirstInterfaceLayer) {
      Log().Clear();
      material_->BeginPass(0, *primitive);
      uploads.insert(uploads.begin(), PointLightsUploaded());
    }
    EXPECT_EQ(counts, c.lightCounts);
    // The zeros in the skinned row's pointLights are never compared, and an interface row has no
    // pass 0 measurement to compare.
    if (c.vertexMode != eMaterial::VertexSkin && c.layer < eMaterial::FirstInterfaceLayer) {
      EXPECT_EQ(uploads, c.pointLights);
    }
  }
}

TEST_F(eMaterialTest, InterfacePrimitivesTakeTheObjectSpaceFlagAndTheLaterPassesAdd) {
  material_->flags |= eMaterial::FlagObjectSpace;
  std::unique_ptr<ePrimitive> interface = MakePrimitive(20, material_->GetShaderKey(0));
  material_->PreparePrimitive(*interface);
  EXPECT_TRUE(interface->flags & ePrimitive::ObjectSpace);
  std::unique_ptr<ePrimitive> scene = MakePrimitive(1, material_->GetShaderKey(0));
  material_->PreparePrimitive(*scene);
  EXPECT_FALSE(scene->flags & ePrimitive::ObjectSpace);

  // Pass 1 adds onto the first with black haze; after the last pass the
  // material's own blend is back.
  scene->passes = 3;
  // With passes set to 3 by hand, pass 1 is a middle pass and pass 2 the last, without needing a
  // light list.
  material_->BeginPass(1, *scene);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(State(RS_SRCBLEND), static_cast<uint32_t>(BLEND_ONE));
  EXPECT_EQ(State(RS_DESTBLEND), static_cast<uint32_t>(BLEND_INVSRCCOLOR));
  // Black haze dims what a later pass adds without adding a colour of its own. The scene's haze
  // colour would be added again with each pass.
  EXPECT_EQ(State(RS_FOGCOLOR), 0xFF000000u);
  material_->EndPass(1, *scene);
  // The additive blend stays on after pass 1 because pass 2 still follows. EndPass puts the
  // material's blend back when the pass number reaches passes - 1.
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
  material_->EndPass(2, *scene);
  EXPECT_EQ(State(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(State(RS_ALPHATESTENABLE), 1u);
}

TEST_F(eMaterialTest, BeginSetsAddressingAndTheAlphaOnlyMaskWhichEndPutsBack) {
  struct eCase {
    uint32_t vertexMode;
    uint32_t address;
  };
  const eCase cases[] = {{eMaterial::VertexNone, TADDRESS_WRAP},
                         {eMaterial::VertexSprite, TADDRESS_CLAMP},
                         {eMaterial::VertexDecal, TADDRESS_CLAMP},
                         {eMaterial::VertexWind, TADDRESS_WRAP}};
  for (const eCase& c : cases) {
    material_->SetVertexMode(c.vertexMode);
    // Cleared for each mode, so the expected count of 1 covers one Begin and not those of earlier
    // rows.
    Log().Clear();
    material_->Begin(0x100);
    EXPECT_EQ(Log().Count("SetSamplerState", {0, SAMP_ADDRESSU, c.address}), 1u) << c.vertexMode;
    EXPECT_EQ(Log().Count("SetSamplerState", {0, SAMP_ADDRESSV, c.address}), 1u) << c.vertexMode;
    EXPECT_EQ(Log().Count("SetRenderState", {RS_COLORWRITEENABLE}), 0u);
  }
  material_->flags |= eMaterial::FlagAlphaOnly;
  material_->Begin(0x100);
  // The mask has one bit per channel: 8 is alpha alone, and the 15 that End writes is 1 + 2 + 4 +
  // 8, all four channels.
  EXPECT_EQ(State(RS_COLORWRITEENABLE), 8u);
  material_->End(0x100);
  EXPECT_EQ(State(RS_COLORWRITEENABLE), 15u);
}

TEST(MaterialFlags, SavedBlendsModeFlagsAndCopiedSettings) {
  tRef<eMaterial> material(new eMaterial(), kAdoptRef);
  material->RestoreBlend();  // nothing saved: nothing changes
  EXPECT_EQ(material->flags, 0x101u);
  material->SaveBlend();
  material->SetBlend(eMaterial::BlendAdd);
  // A second save before a restore must not overwrite the first. BlendTest is saved, BlendAdd is
  // set, this call is ignored, BlendSub is set, and the restore returns to BlendTest and clears
  // FlagBlendSaved.
  material->SaveBlend();  // the first saved mode stays
  material->SetBlend(eMaterial::BlendSub);
  material->RestoreBlend();
  EXPECT_EQ(material->GetBlend(), eMaterial::BlendTest);
  EXPECT_EQ(material->flags & eMaterial::FlagBlendSaved, 0u);

  // One material goes through all eight modes, so the flag carries over unless UpdateModeFlags
  // changes it. It has to be off for the modes without wind as well as on for the two with it.
  for (uint32_t mode = 0; mode < 8; ++mode) {
    material->SetVertexMode(mode);
    material->UpdateModeFlags();
    const bool wind = mode == eMaterial::VertexWind || mode == eMaterial::VertexWindGlobal;
    EXPECT_EQ((material->flags & eMaterial::FlagObjectSpace) != 0, wind) << mode;
  }

  // Bits 16 and 17 pick the mode: 1 adds, 2 subtracts and both together blend. With neither set
  // the result is the alpha test, and the low bits in 0x20005 do not disturb the choice.
  EXPECT_EQ(Render::GetBlendMode(0x10000), eMaterial::BlendAdd);
  EXPECT_EQ(Render::GetBlendMode(0x20005), eMaterial::BlendSub);
  EXPECT_EQ(Render::GetBlendMode(0x30000), eMaterial::BlendBlend);
  EXPECT_EQ(Render::GetBlendMode(0x1000), eMaterial::BlendTest);

  tRef<eMaterial> other(new eMaterial(), kAdoptRef);
  other->alphaRef = 9;
  other->flags = 0xFFFFFFFF;
  material->flags = eMaterial::FlagSecondTexture | eMaterial::FlagBlendSaved;
  material->CopySettings(*other);
  EXPECT_EQ(material->alphaRef, 9);
  // The low 18 bits come from the other material, whose flags are all set. The second texture and
  // saved blend flags are the ones this material already had, so copying must keep them.
  EXPECT_EQ(material->flags, 0x3FFFFu | eMaterial::FlagSecondTexture | eMaterial::FlagBlendSaved);
}

TEST_F(eMaterialTest, ShaderVariantsComeFromTheFlagsTheKeyAndThePass) {
  material_->flags |= eMaterial::FlagSecondTexture | eMaterial::FlagCompressedNormal | eMaterial::FlagUvFromPosition;
  material_->SetVertexMode(eMaterial::VertexSprite);
  std::unique_ptr<ePrimitive> primitive = MakePrimitive(1, material_->GetShaderKey(0x08 | 0x20 | 0x02));
  primitive->vertexFormat = FVF_XYZ | FVF_NORMAL | (2u << FVF_TEXCOUNT_SHIFT);
  // The light count sits from bit 4 and the texture coordinate count from bit 7, so 5 << 4 is
  // 0x50, 2 << 7 is 0x100 and the whole variant is 0x875F. The call for pass 1 without lights
  // loses the count and bit 0x8.
  EXPECT_EQ(material_->GetVertexShaderVariant(0, *primitive, 5),
            0x1 | 0x2 | 0x4 | 0x8 | (5 << 4) | (2 << 7) | 0x200 | 0x400 | (4 << 13));
  EXPECT_EQ(material_->GetVertexShaderVariant(1, *primitive, 0),
            0x1 | 0x2 | 0x4 | (2 << 7) | 0x200 | 0x400 | (4 << 13));
  primitive->flags |= ePrimitive::UsesDeclaration;
  // For a primitive that uses a declaration the coordinate count is 1, although its vertexFormat
  // still names two sets.
  EXPECT_EQ((material_->GetVertexShaderVariant(1, *primitive, 0) >> 7) & 3, 1);
  // Tinted; a sprite without doubled modulation; one texture; the additive
  // pass.
  EXPECT_EQ(material_->GetPixelShaderVariant(0, *primitive), 0x1 | (1 << 1) | (1 << 3));
  // A later pass differs from pass 0 by bit 0x20 alone: 0x0B becomes 0x2B.
  EXPECT_EQ(material_->GetPixelShaderVariant(2, *primitive), 0x1 | (1 << 1) | (1 << 3) | 0x20);
  material_->flags |= eMaterial::FlagSpriteModulation;
  // Bits 1 and 2 hold the modulation factor, which the sprite modulation flag raises from 1 to 2.
  EXPECT_EQ((material_->GetPixelShaderVariant(0, *primitive) >> 1) & 3, 2);
}

TEST(SimpleShaderMacros, AVariantsMacrosComeInTheirOrder) {
  using Macros = Render::SimpleShaders::eMacroList;
  namespace Simple = Render::SimpleShaders;
  const Simple::eShaderSetup crossNv{20, 20, 3, 1};
  // The fields fill the 16 bits to the top: 4 << 13 is 0x8000, and the sum is 0x975F. Lights have
  // just bits 4 to 6, so a count above 7 would spill into the coordinate count.
  const uint16_t everything = 0x1 | 0x2 | 0x4 | 0x8 | (5 << 4) | (2 << 7) | 0x200 | 0x400 | (2 << 11) | (4 << 13);
  EXPECT_EQ(Simple::VertexMacros(everything, crossNv), (Macros{{"PS_VERSION", "20"},
                                                               {"SPRITE", ""},
                                                               {"VCOLOR", ""},
                                                               {"TEXCOORDS", "2"},
                                                               {"LIGHTS", "5"},
                                                               {"UV_FROM_POSITION", "1"},
                                                               {"BOUNDARY_HAZE", ""},
                                                               {"COMPRESSED_NORMAL", ""},
                                                               {"PARALLEL_LIGHT", ""},
                                                               {"VS_VERSION", "20"},
                                                               {"REPLICATE_T0_T1", ""},
                                                               {"CROSS_SHADOW", ""},
                                                               {"NV", ""}}));
  // Macros that carry a number are still written, as 0, while the plain switches are left out. The
  // setup is the same as above, yet its shadow macros are missing because the variant asks for
  // none.
  EXPECT_EQ(
      Simple::VertexMacros(0, crossNv),
      (Macros{
          {"PS_VERSION", "20"}, {"TEXCOORDS", "0"}, {"LIGHTS", "0"}, {"UV_FROM_POSITION", "0"}, {"VS_VERSION", "20"}}));
  // The two versions differ here, which shows that the first field feeds PS_VERSION.
  const Simple::eShaderSetup filtered{14, 11, 4, 0};
  EXPECT_EQ(Simple::PixelMacros(0x1 | (1 << 1) | (1 << 3) | 0x20 | (3 << 6), filtered), (Macros{{"PS_VERSION", "14"},
                                                                                                {"TFACTOR", ""},
                                                                                                {"TEXCOORDS", "1"},
                                                                                                {"MOD_X", "1"},
                                                                                                {"ADDITIVE_PASS", ""},
                                                                                                {"CROSS_SHADOW", ""},
                                                                                                {"FILTER", ""}}));
  const Simple::eShaderSetup secondDepth{20, 20, 2, 2};
  EXPECT_EQ(Simple::PixelMacros((2 << 1) | (1 << 6), secondDepth),
            (Macros{{"PS_VERSION", "20"}, {"TEXCOORDS", "0"}, {"MOD_X", "2"}, {"SHADOW", ""}, {"ATI_DEPTH", ""}}));
}

// The simple shaders of the sample game folder on the recording device.
class eSimpleShaderTest : public RenderTests::eRenderTest {
 protected:
  // The folder is entered before the mount because the mounted path is relative. The repository
  // and the shader cache are shared between tests, so both are emptied first and the counts below
  // start at zero. If entering the folder fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    eRenderTest::SetUp();
    Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    eMaterial::DeviceNotify(false);
  }
  void TearDown() override {
    // The cached shaders were created on this test's device, so they are dropped before the base
    // class tears down.
    eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    eRenderTest::TearDown();
  }

  const CoreTests::eSavedVariable caching_{Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(eSimpleShaderTest, EachVariantIsCompiledOnceUntilTheDeviceIsLost) {
  tRef<eMaterial> material(new eMaterial(), kAdoptRef);
  std::unique_ptr<ePrimitive> primitive(RenderTests::MakePrimitive(1, material.Get(), material->GetShaderKey(0)));
  eVertexShader9* vertex = material->GetVertexShader(0, *primitive, 1);
  ePixelShader9* pixel = material->GetPixelShader(0, *primitive);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(material->GetVertexShader(0, *primitive, 1), vertex);
  EXPECT_EQ(material->GetPixelShader(0, *primitive), pixel);
  EXPECT_EQ(Render::SimpleShaders::CachedCount(), 2u);
  EXPECT_EQ(Log().Count("CreateVertexShader"), 1u);
  // After this call the pointers in vertex and pixel must not be used again. The new shader is
  // checked for non-null only, since an allocator may hand back the old address, and the creation
  // count of 2 proves the recompile.
  eMaterial::DeviceNotify(false);
  EXPECT_EQ(Render::SimpleShaders::CachedCount(), 0u);
  EXPECT_NE(material->GetVertexShader(0, *primitive, 1), nullptr);
  EXPECT_EQ(Log().Count("CreateVertexShader"), 2u);
}

}  // namespace

}  // namespace MaterialTests
