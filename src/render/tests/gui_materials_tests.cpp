// The GUI's picture materials on the recording device with the sample game
// folder's effect "gui": found by their type names in any case, the
// progress fraction in c1.w, the sepia ramp on stage 1, and the kinds'
// shaders built again after every release of the device's resources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "io/repository.h"
#include "render/caps.h"
#include "render/material/gui_materials.h"
#include "render/primitive.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"

namespace GuiMaterialsTests {

namespace {

using namespace D3D9;
using Render::eMaterial;
using RenderTests::Variable;

// Each test starts with the effect's shaders built and an empty log, so the calls it finds are its
// own. Whatever a test does to the device's resources, TearDown releases them before the base
// class takes the device away.
class eGuiMaterialsTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    Variable("r_stateOptimize").SetInt(0);
    Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    // The mount path is relative, so the working folder has to be entered first.
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::Caps().vsVersion = Render::Caps().psVersion = 20;
    Render::VideoSettings().shaderVersion = 20;
    // Two pixels of four bytes each, all 0x40: the tests here check how the ramp is bound, not its
    // colours. It is in place before any sepia material is created.
    IoTests::PutMemoryFile("resource/interface/scene/minimap/sepia.tga",
                           RenderTests::MakeTga(2, 2, 1, 32, 0x28, std::string(8, '\x40')));
    // Builds the kinds' shaders from the mounted effect, so it has to follow the mount; with an
    // empty repository they stay null, as the last test shows.
    eMaterial::NotifyDeviceCreated();
    Log().Clear();
  }
  void TearDown() override {
    eMaterial::NotifyDeviceLost();  // the shaders belong to this device
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    Render::VideoSettings() = savedSettings_;
    eRenderTest::TearDown();
  }

  // The first pass of a primitive of the interface layer.
  std::unique_ptr<Render::ePrimitive> BeginFirstPass(eMaterial& material) {
    std::unique_ptr<Render::ePrimitive> primitive(
        RenderTests::MakePrimitive(eMaterial::FirstInterfaceLayer, &material, material.GetShaderKey(0)));
    material.PreparePrimitive(*primitive);
    material.Begin(primitive->shaderKey);
    material.BeginPass(0, *primitive);
    return primitive;
  }
  // The pixel shader the log last shows set, as its pointer word.
  uint64_t LastPixelShader() {
    const std::vector<eCall> calls = Log().Find("SetPixelShader");
    // All ones when no call was logged, which keeps "never set" apart from 0, a shader that was
    // cleared.
    return calls.empty() ? ~0ull : calls.back().args[0];
  }
  // The logged arguments are the register, the register count and then the float words, so the
  // value starts at the third. Each match overwrites the one before and the last upload wins; the
  // result is empty if there was none. Only uploads of a single register are matched.
  std::vector<uint64_t> LastConstant(uint32_t reg) {
    std::vector<uint64_t> value;
    for (const eCall& call : Log().Find("SetPixelShaderConstantF", {reg, 1})) {
      value.assign(call.args.begin() + 2, call.args.end());
    }
    return value;
  }

  // These copies are taken when the fixture is constructed, before SetUp changes the originals.
  const Render::eCaps savedCaps_ = Render::Caps();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const CoreTests::eSavedVariable caching_{Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(eGuiMaterialsTest, TheFactoryGivesEachKindByItsNameInAnyCase) {
  struct eCase {
    const char* name;
    bool progress, sepia, grayscale;
  };
  const eCase cases[] = {
      {"gui.progress", true, false, false},
      {"GUI.PROGRESS", true, false, false},
      {"Gui.Sepia", false, true, false},
      {"gui.GRAYSCALE", false, false, true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tRef<eMaterial> material = eMaterial::Create(c.name);
    // Comparing all three casts with the flags also proves that a material is not one of the other
    // two kinds.
    EXPECT_EQ(dynamic_cast<Render::eMaterialProgress*>(material.Get()) != nullptr, c.progress);
    EXPECT_EQ(dynamic_cast<Render::eMaterialSepia*>(material.Get()) != nullptr, c.sepia);
    EXPECT_EQ(dynamic_cast<Render::eMaterialGrayscale*>(material.Get()) != nullptr, c.grayscale);
  }
}

TEST_F(eGuiMaterialsTest, AProgressMaterialPassesItsValueOver255InTheFourthComponentOfC1) {
  const tRef<eMaterial> material = eMaterial::Create("gui.progress");
  EXPECT_EQ(material->alphaRef, 127) << "a new material's value";
  // 51 / 255 is 0.2. The floats are compared as bit patterns, so the fraction must match exactly,
  // not just closely.
  for (const auto& [value, fraction] : {std::pair{255, 1.0f}, std::pair{0, 0.0f}, std::pair{51, 0.2f}}) {
    SCOPED_TRACE(value);
    // Without this, an upload from the previous round could satisfy the check.
    Log().Clear();
    material->alphaRef = value;
    const auto primitive = BeginFirstPass(*material);
    EXPECT_EQ(LastConstant(1),
              (std::vector<uint64_t>{FloatBits(0.0f), FloatBits(0.0f), FloatBits(0.0f), FloatBits(fraction)}));
    EXPECT_EQ(LastPixelShader(), PointerWord(Render::eMaterialProgress::GetKindShader()));
    material->EndPass(0, *primitive);
    EXPECT_EQ(LastPixelShader(), 0u) << "the tear-down clears the pixel shader";
    material->End(primitive->shaderKey);
  }
}

TEST_F(eGuiMaterialsTest, ASepiaMaterialSamplesItsRampOnStageOneClampedAndLetsItGoAfterThePass) {
  const tRef<eMaterial> material = eMaterial::Create("gui.sepia");
  auto& sepia = static_cast<Render::eMaterialSepia&>(*material);
  // The picture is there as soon as the material is created, while its surface is only checked
  // after the first pass has begun.
  ASSERT_NE(sepia.ramp.GetBitmap(), nullptr);
  const auto primitive = BeginFirstPass(*material);
  ASSERT_NE(sepia.ramp.GetSurface(), nullptr) << "the ramp's texture is made at its first draw";
  const std::vector<eCall> bound = Log().Find("SetTexture", {1});
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back().args[1], PointerWord(sepia.ramp.GetSurface()->GetTexture()));
  // Clamped, the darkest and brightest lookups stay on the ramp's end texels instead of blending
  // with the opposite end.
  EXPECT_EQ(Log().Find("SetSamplerState", {1, SAMP_ADDRESSU}).back().args[2], uint64_t{TADDRESS_CLAMP});
  EXPECT_EQ(Log().Find("SetSamplerState", {1, SAMP_ADDRESSV}).back().args[2], uint64_t{TADDRESS_CLAMP});
  EXPECT_EQ(LastPixelShader(), PointerWord(Render::eMaterialSepia::GetKindShader()));
  material->EndPass(0, *primitive);
  // A null texture is the last thing set on stage 1, so the ramp does not stay bound for a later
  // draw.
  EXPECT_EQ(Log().Find("SetTexture", {1}).back().args[1], 0u);
  EXPECT_EQ(LastPixelShader(), 0u);
  material->End(primitive->shaderKey);
}

TEST_F(eGuiMaterialsTest, TheThreeShadersAreBuiltAgainEachTimeTheDeviceResourcesAreMade) {
  using Shaders = std::vector<D3D9::ePixelShader9*>;
  // Asks the kinds anew on every call, because a release and rebuild changes the pointers.
  auto shaders = [] {
    return Shaders{Render::eMaterialProgress::GetKindShader(), Render::eMaterialSepia::GetKindShader(),
                   Render::eMaterialGrayscale::GetKindShader()};
  };
  for (D3D9::ePixelShader9* shader : shaders()) EXPECT_NE(shader, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    eMaterial::NotifyDeviceLost();
    EXPECT_EQ(shaders(), Shaders(3, nullptr));
    Log().Clear();
    eMaterial::NotifyDeviceCreated();
    for (D3D9::ePixelShader9* shader : shaders()) EXPECT_NE(shader, nullptr);
    // At least three, one for each kind here; other materials may create shaders on the same
    // notice.
    EXPECT_GE(Log().Count("CreatePixelShader"), 3u);
  }
  // Without the effect the kinds have no shader and say why; their
  // materials draw as simple ones.
  eMaterial::NotifyDeviceLost();
  // The shaders are released first, so the nulls below come from a failed build. TearDown then
  // repeats both the release and the clearing.
  IO::Repository::Clear();
  CoreTests::eWarnings warnings;
  eMaterial::NotifyDeviceCreated();
  EXPECT_EQ(shaders(), Shaders(3, nullptr));
  // One warning from each of the three kinds.
  EXPECT_EQ(warnings.Count("\"/shader/gui.fx\" is missing"), 3u);
}

}  // namespace

}  // namespace GuiMaterialsTests
