/*
 * Runs the renderer's start-up and shut-down on virtual windows and a recording Direct3D object,
 * and checks the caps, surfaces, device states and order of steps that come out. A test prepares a
 * script and console variables, then Start installs the back end and starts the screen, which
 * creates the device and with it the renderer. Results are read from the device's log, the journal
 * or the renderer's globals. The window system, back end, journal and settings are global, so the
 * fixture takes its own out again after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/service.h"
#include "device/screen.h"
#include "device/window_system.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/message_box.h"
#include "platform/window/virtual_window_system.h"
#include "render/caps.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/shader_declarations.h"
#include "render/startup.h"
#include "render/surface.h"
#include "render/video_settings.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/scripted_message_box.h"

namespace StartupTests {

namespace {

using namespace D3D9;
using Device::eScreen;

// A recording Direct3D object with the caps of a hardware device of the given
// shader versions.
eRecordingScript ScriptWithShaders(uint32_t vsMajor, uint32_t vsMinor, uint32_t psMajor, uint32_t psMinor) {
  // Only the first device type of the first adapter gets the caps asked for; the rest stays at the
  // defaults.
  eRecordingScript script = eRecordingScript::Default();
  script.adapters[0].deviceTypes[0] = StandardCaps(vsMajor, vsMinor, psMajor, psMinor);
  script.videoMemory = 64u << 20;  // above the minimum, and the render device's memory probe stays short
  return script;
}

// The screen on virtual windows: its first mode creates the device, whose
// render start-up is what these tests look at.
class eStartupTest : public testing::Test {
 protected:
  void SetUp() override {
    auto windows = std::make_unique<Platform::Window::eVirtualWindowSystem>();
    windows->SetModes({{1024, 768, 32, 60}, {1280, 1024, 32, 60}}, {1280, 1024, 32, 60});
    // Must be in place before Start, because the screen opens its window and sets its mode through
    // it.
    Device::SetWindowSystem(std::move(windows));
    // Waits in the screen's code return at once, so the tests take no real time over them.
    eScreen::SetSleepForTests([](int) {});
  }

  void TearDown() override {
    // The screen goes first, while the window system and back end it was started with are still
    // there. The journal and the back end hold lambdas that capture the fixture, so they have to
    // be cleared before it is destroyed.
    eScreen::Shutdown();
    Core::SetJournal({});
    D3D9::SetBackEnd({});
    eScreen::SetSleepForTests(nullptr);
    Device::SetWindowSystem(nullptr);
    VideoSettingsReset();
  }

  // These are the settings that tests here write; left alone they would carry over into the next
  // test.
  static void VideoSettingsReset() {
    Render::VideoSettings().mipBias = 0.0f;
    Render::VideoSettings().gammaChanged = false;
  }

  // The script is moved into the recording object, so all changes to it have to be made before
  // this call.
  void Start(eRecordingScript script) {
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(std::move(script)), kAdoptRef);
    // Each request gets a further reference to the same object, and the fixture keeps its own, so
    // the log can still be read after the screen has let go.
    D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
    eScreen::Init();
  }

  // The render start-up's and shut-down's steps, in order.
  void JournalRenderSteps() {
    Core::SetJournal([this](const std::string& entry) {
      // rfind with position 0 matches only at the start of the entry, so this keeps entries
      // beginning with "Render::" and drops the others.
      if (entry.rfind("Render::", 0) == 0) steps_.push_back(entry);
    });
  }

  // Valid only once a start has created a device.
  eCoreDevice& Recording() { return *direct3d_->LastDevice(); }
  uint32_t StageState(uint32_t stage, uint32_t type) {
    uint32_t value = 0;
    // A failed read is reported but does not stop the test; the caller then gets 0.
    EXPECT_EQ(Recording().GetTextureStageState(stage, type, value), OK);
    return value;
  }

  // The start-up writes the versions it finds into these variables, so the saved values are put
  // back when the fixture goes; otherwise one test's versions would act as overrides in the next.
  const CoreTests::eSavedVariable psVersion_{*Core::FindVariable("r_psVersion")};
  const CoreTests::eSavedVariable vsVersion_{*Core::FindVariable("r_vsVersion")};
  const CoreTests::eSavedVariable nvShadows_{*Core::FindVariable("r_allowNVShadows")};
  tRef<eRecordingDirect3D> direct3d_;
  std::vector<std::string> steps_;
};

TEST_F(eStartupTest, ShaderVersionsAndTheSwitchesTheyGive) {
  // Versions are ten times the major number plus the minor one: ps 1.4 is 14 and vs 2.0 is 20. An
  // override of 0 leaves the choice to detection.
  struct eCase {
    uint32_t vsMajor, vsMinor, psMajor, psMinor;
    int psOverride;
    int allowShadows;
    int psVersion, vsVersion;
    bool bump, ps11, hardwareShadows;
  };
  const eCase cases[] = {
      {1, 1, 1, 4, 0, 1, 14, 11, true, true, true},
      {1, 1, 1, 4, 11, 1, 11, 11, false, true, true},  // the override holds on any hardware
      {2, 0, 2, 0, 11, 1, 11, 20, false, true, true},
      {2, 0, 2, 0, 0, 0, 20, 20, true, true, false},    // hardware shadows forbidden
      {1, 1, 1, 0, 0, 1, 10, 11, false, false, false},  // ps 1.0: neither ps 1.1 nor shadows
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "vs " << c.vsMajor << "." << c.vsMinor << " ps " << c.psMajor << "." << c.psMinor
                                    << " r_psVersion " << c.psOverride);
    Core::FindVariable("r_psVersion")->SetInt(c.psOverride);
    // Back to 0 in every round, since the round before left its detected version here and a value
    // other than 0 would count as an override.
    Core::FindVariable("r_vsVersion")->SetInt(0);
    Core::FindVariable("r_allowNVShadows")->SetInt(c.allowShadows);
    Start(ScriptWithShaders(c.vsMajor, c.vsMinor, c.psMajor, c.psMinor));
    const Render::eCaps& caps = Render::Caps();
    EXPECT_EQ(caps.psVersion, c.psVersion);
    EXPECT_EQ(caps.vsVersion, c.vsVersion);
    EXPECT_TRUE(caps.vertexShaders);
    // In these cases bump needs more than ps 1.1: 14 and 20 give it, 11 and 10 do not. An override
    // of 11 therefore switches it off even on ps 2.0 hardware.
    EXPECT_EQ(caps.bump, c.bump);
    EXPECT_EQ(caps.specular, c.bump);
    EXPECT_EQ(caps.ps11, c.ps11);
    // Takes both ps 1.1 or higher and the variable's permission; either one missing switches it
    // off.
    EXPECT_EQ(caps.hardwareShadows, c.hardwareShadows);
    EXPECT_TRUE(caps.environment);
    // A detected version is kept in the variable for the next start.
    EXPECT_EQ(Core::FindVariable("r_psVersion")->GetInt(), c.psVersion);
    EXPECT_EQ(Core::FindVariable("r_vsVersion")->GetInt(), c.vsVersion);
    // Ends the screen so that the next round's Start creates a new device with that round's caps.
    eScreen::Shutdown();
  }
}

TEST_F(eStartupTest, DepthTexturesAndTheDepthFormatDecideShadowsAndStencil) {
  eRecordingScript script = ScriptWithShaders(2, 0, 2, 0);
  script.depthTextureFormats = {FMT_D16};      // no D24X8 textures
  script.depthFormats = {FMT_D24S8, FMT_D16};  // the screen picks D24S8
  // Two textures at once are too few for the environment switch, which the standard caps give in
  // the test above.
  script.adapters[0].deviceTypes[0].maxSimultaneousTextures = 2;
  Start(script);
  // The shader version would allow shadows; the absent depth texture format alone rules them out.
  EXPECT_FALSE(Render::Caps().hardwareShadows);
  EXPECT_TRUE(Render::Caps().stencil);
  EXPECT_FALSE(Render::Caps().environment);
}

TEST_F(eStartupTest, SurfacesOfTheScreensKindsFollowItsMode) {
  Start(ScriptWithShaders(2, 0, 2, 0));
  const ePresentParameters& parameters = eScreen::GetPresentParameters();
  ASSERT_EQ(parameters.backBufferFormat, FMT_X8R8G8B8);
  // Reads the format from the Direct3D surface itself, so the checks see what was created and not
  // what was asked for.
  const auto format = [](const tRef<Render::eSurface>& surface) {
    eSurfaceDesc desc;
    surface->GetSurface()->GetDesc(desc);
    return desc.format;
  };
  const tPoint2<int> size{8, 8};
  // The mode's 32 bits make kind 1 true colour; depth kind 1 is the mode's
  // depth format; the back buffer's kind is its format.
  EXPECT_EQ(format(tRef<Render::eSurface>(new Render::eSurface(size, Render::SURFACE_MANAGED, 1), kAdoptRef)),
            FMT_A8R8G8B8);
  EXPECT_EQ(format(tRef<Render::eSurface>(new Render::eSurface(size, Render::SURFACE_DEPTH, 1), kAdoptRef)),
            parameters.autoDepthStencilFormat);
  EXPECT_EQ(format(tRef<Render::eSurface>(
                new Render::eSurface(size, Render::SURFACE_RENDER_TARGET, Render::SURFACE_BACK_BUFFER), kAdoptRef)),
            FMT_X8R8G8B8);
  // A copy of the screen's back buffer keeps its format.
  EXPECT_EQ(format(Render::GetScreenBackBuffer()->Convert(Render::SURFACE_RENDER_TARGET)), FMT_X8R8G8B8);

  eScreen::Shutdown();
  // The shut-down also forgets the mode: a depth of 0 and an unknown format, not the last values.
  EXPECT_EQ(eScreen::GetSurfaceDepth(), 0);
  EXPECT_EQ(eScreen::GetPresentParameters().backBufferFormat, FMT_UNKNOWN);
}

TEST_F(eStartupTest, NoVertexShadersShowsTheMinimumRequirementsAndEnds) {
  // The statement runs in a child process that is expected to end with code 1, so neither the
  // handler nor the exit touches this one. The handler prints the request to stderr because that
  // is the text the pattern is matched against; brackets and bars are escaped as they mean
  // something in a pattern.
  EXPECT_EXIT(
      {
        Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest& request) {
          std::fprintf(stderr, "[%s|%s|%d]\n", request.caption.c_str(), request.text.c_str(), request.topMost ? 1 : 0);
          return Platform::eAnswer::Ok;
        });
        Start(ScriptWithShaders(0, 0, 2, 0));
      },
      testing::ExitedWithCode(1), "\\[Error\\|fail_minimum_reqirements\\|1\\]");
}

TEST_F(eStartupTest, VideoMemoryBelowTheMinimumAsksWhetherToGoOn) {
  Start(ScriptWithShaders(2, 0, 2, 0));
  // A reference to the screen's own record: writing through it changes what the next start-up's
  // check reads. The first start ran with 64 MB, above the minimum, before the scripted boxes were
  // there.
  eScreen::eDeviceType& type = *eScreen::GetCurrentDeviceType();
  TestSupport::eScriptedMessageBox boxes;

  type.videoMemory = 40'000'000;  // exactly the minimum: no question
  // The renderer alone is stopped and started again; the screen and its device stay, and so does
  // the changed memory size.
  Render::Shutdown();
  Render::Startup();
  EXPECT_TRUE(boxes.Shown().empty());

  type.videoMemory = 39'999'999;
  // Has to be queued before the start-up asks. The answer No keeps the program going.
  boxes.Answer(Platform::eAnswer::No);  // go on
  Render::Shutdown();
  Render::Startup();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Warning");
  EXPECT_EQ(boxes.Shown()[0].text, "fail_minimum_memory");
  EXPECT_EQ(boxes.Shown()[0].buttons, Platform::eButtons::YesNo);
  EXPECT_TRUE(boxes.Shown()[0].topMost);
  // The frame queries are made in the start-up's last step, so having one shows that nothing after
  // the question was skipped.
  EXPECT_NE(Render::GetFrameQuery(0), nullptr);  // the start-up went on to its end
}

TEST_F(eStartupTest, DefaultStatesLeaveTheSecondStageSetWhenTheDeviceTakesIt) {
  // Set before Start, because the start-up copies it into the samplers.
  Render::VideoSettings().mipBias = -0.5f;
  Start(ScriptWithShaders(2, 0, 2, 0));
  eCoreDevice& device = Recording();
  EXPECT_EQ(device.RenderStateValue(RS_LOCALVIEWER), 1u);
  EXPECT_EQ(device.RenderStateValue(RS_NORMALIZENORMALS), 1u);
  EXPECT_EQ(device.RenderStateValue(RS_DITHERENABLE), 1u);
  for (uint32_t sampler : {0u, 1u, 2u}) {
    uint32_t bias = 0;
    ASSERT_EQ(device.GetSamplerState(sampler, SAMP_MIPMAPLODBIAS, bias), OK);
    // Sampler states are whole numbers, so the bias travels as the bits of the float and is
    // compared as bits.
    EXPECT_EQ(bias, FloatBits(-0.5f)) << sampler;
  }
  uint32_t anisotropy = 0;
  ASSERT_EQ(device.GetSamplerState(1, SAMP_MAXANISOTROPY, anisotropy), OK);
  EXPECT_EQ(anisotropy, 16u);
  EXPECT_NE(direct3d_->Log().Count("SetFVF", {0x242}), 0u);  // position, diffuse, two texture sets
  // Two stage sets are tried in turn, each followed by a validation. When the first is refused
  // there is only one call, as the next test shows.
  EXPECT_EQ(direct3d_->Log().Count("ValidateDevice"), 2u);
  const std::vector<eCall> materials = direct3d_->Log().Find("SetMaterial");
  ASSERT_FALSE(materials.empty());
  // The last call counts, since it is the material the device is left with.
  EXPECT_EQ(materials.back().args[0], FloatBits(1.0f));
  EXPECT_EQ(materials.back().args[4], FloatBits(0.0f));
  // The second set: texture alpha blend on stage 1, texture factor on 2,
  // modulate 2x by diffuse on 3, stage 4 off.
  EXPECT_EQ(StageState(1, TSS_COLOROP), TOP_BLENDTEXTUREALPHA);
  EXPECT_EQ(StageState(2, TSS_COLORARG2), TA_TFACTOR);
  EXPECT_EQ(StageState(3, TSS_COLOROP), TOP_MODULATE2X);
  EXPECT_EQ(StageState(4, TSS_COLOROP), TOP_DISABLE);
}

TEST_F(eStartupTest, ARefusedFirstStageSetIsKept) {
  eRecordingScript script = ScriptWithShaders(2, 0, 2, 0);
  // Does the work of Start by hand, because the failure has to be planted in the log after the
  // object exists and before the screen starts.
  direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(script), kAdoptRef);
  direct3d_->Log().FailNext("ValidateDevice", ERR_UNSUPPORTEDCOLOROPERATION);
  D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
  eScreen::Init();
  // The refusal stops the search: the second set is neither set nor validated.
  EXPECT_EQ(direct3d_->Log().Count("ValidateDevice"), 1u);
  // These are the first set's values. The refusal does not undo them, and stage 3 is where this
  // set ends, against stage 4 for the second.
  EXPECT_EQ(StageState(1, TSS_COLOROP), TOP_BLENDDIFFUSEALPHA);
  EXPECT_EQ(StageState(2, TSS_COLOROP), TOP_MODULATE2X);
  EXPECT_EQ(StageState(3, TSS_COLOROP), TOP_DISABLE);
}

TEST_F(eStartupTest, ModulesStartAndStopInTheirOrder) {
  // Comes before Start, or the steps of the first start-up would be missed.
  JournalRenderSteps();
  Start(ScriptWithShaders(2, 0, 2, 0));
  // The screen's own services ("Render::Startup", ...) are journalled too;
  // the start-up's steps run from the requirement check to the queries.
  const std::vector<std::string> expected = {
      "Render::CheckMinimumRequirements",
      "Render::ApplyFilteringOption",
      "Render::ApplyBloomOption",
      "Render::ApplyGammaOptions",
      "Render::ApplyDetailOption",
      "Render::ApplyBumpOptions",
      "Render::ApplyShaderVersionOption",
      "Render::ApplyModelQualityOption",
      "Render::ApplyGrassOption",
      "Render::ApplyClipDistanceOption",
      "Render::ApplyFxQualityOption",
      "Render::ApplyLightsQualityOption",
      "Render::ApplyWaterReflectionOption",
      "Render::Shadow::Init",
      "Render::Bloom::Init",
      "Render::PostProcess::Init",
      "Render::Fog::CreateOverlay",
      "Render::eMaterial::NotifyDeviceCreated",
      "Render::Shader::CreateVertexDeclarations",
      "Render::InitLights",
      "Render::Occlusion::Init",
      "Render::WaterReflection::CreateTarget",
      "Render::CreateCommonMesh",
      "Render::LoadDummyTexture",
      "Render::CreateFrameQueries",
  };
  const auto first = std::find(steps_.begin(), steps_.end(), expected.front());
  const auto last = std::find(first, steps_.end(), expected.back());
  // If the last step was not found, last + 1 below would run past the end, so the test has to stop
  // here. A missing first step ends here too, as the second search then begins at the end.
  ASSERT_NE(last, steps_.end());
  // Compares the whole stretch, so a step that is extra, missing or moved between the two ends
  // fails.
  EXPECT_EQ(std::vector<std::string>(first, last + 1), expected);
  ASSERT_NE(Render::Shader::GetVertexDeclaration(1), nullptr);
  ASSERT_NE(Render::GetFrameQuery(1), nullptr);

  // The shut-down's own order; run twice, the second time nothing exists.
  const std::vector<std::string> stopped = {
      "Render::WaterReflection::ReleaseTarget",
      "Render::Occlusion::Shutdown",
      "Render::Fog::ReleaseOverlay",
      "Render::Bloom::Shutdown",
      "Render::PostProcess::Shutdown",
      "Render::RestoreGamma",
      "Render::eMaterial::NotifyDeviceLost",
      "Render::Shader::ReleaseVertexDeclarations",
      "Render::Shadow::Shutdown",
      "Render::ReleaseLights",
      "Render::eTargetManager::ReleaseAll",
      "Render::ReleaseCommonMesh",
      "Render::DeleteDummyTexture",
      "Render::ReleaseFrameQueries",
  };
  for (int round = 0; round < 2; ++round) {
    steps_.clear();
    Render::Shutdown();
    // The steps are journalled whether or not there is something to release, so the second round
    // gives the same list as the first.
    EXPECT_EQ(steps_, stopped) << round;
    // Kinds are counted from 1, up to 5.
    for (int kind = 1; kind <= 5; ++kind) EXPECT_EQ(Render::Shader::GetVertexDeclaration(kind), nullptr);
    EXPECT_EQ(Render::GetFrameQuery(0), nullptr);
    EXPECT_EQ(Render::GetFrameQuery(1), nullptr);
  }
}

TEST_F(eStartupTest, TheShutDownBeforeAnyStartUpFindsNothingToRelease) {
  JournalRenderSteps();
  Render::Shutdown();  // no device, no module ever started
  // The same number of steps as in the list of the test above: each one runs without a device and
  // has to cope with having nothing.
  EXPECT_EQ(steps_.size(), 14u);
  EXPECT_EQ(Render::GetFrameQuery(0), nullptr);
}

TEST_F(eStartupTest, TheSharedDeclarationsFollowTheTable) {
  Start(ScriptWithShaders(2, 0, 2, 0));
  const std::vector<eCall> created = direct3d_->Log().Find("CreateVertexDeclaration");
  // One declaration for each of the kinds 1 to 5.
  ASSERT_EQ(created.size(), 5u);
  // Without vertex shaders there are none, and releasing them does nothing.
  Render::Shader::ReleaseVertexDeclarations();
  // Writes the caps directly, which stands for a device without vertex shaders without starting a
  // new one. The declarations were released first, as those of the start-up would otherwise still
  // be found.
  Render::Caps().vsVersion = 0;
  Render::Shader::CreateVertexDeclarations();
  for (int kind = 1; kind <= 5; ++kind) EXPECT_EQ(Render::Shader::GetVertexDeclaration(kind), nullptr);
  Render::Shader::ReleaseVertexDeclarations();
  // Kind 5 carries two texture coordinate sets, 60 bytes a vertex.
  Render::Caps().vsVersion = 20;
  Render::Shader::CreateVertexDeclarations();
  eVertexElement elements[8];
  // Goes in as the room in the array and comes back as the number of elements, the end marker
  // included: 7.
  uint32_t count = 8;
  ASSERT_EQ(Render::Shader::GetVertexDeclaration(5)->GetDeclaration(elements, count), OK);
  ASSERT_EQ(count, 7u);
  // The offsets follow from the sizes: the first coordinate pair at 28 takes 8 bytes, the second
  // at 36 takes 8, and the four floats at 44 take 16, which ends the vertex at 60.
  EXPECT_EQ(elements[3], (eVertexElement{0, 28, DECLTYPE_FLOAT2, DECLMETHOD_DEFAULT, DECLUSAGE_TEXCOORD, 0}));
  EXPECT_EQ(elements[4], (eVertexElement{0, 36, DECLTYPE_FLOAT2, DECLMETHOD_DEFAULT, DECLUSAGE_TEXCOORD, 1}));
  EXPECT_EQ(elements[5], (eVertexElement{0, 44, DECLTYPE_FLOAT4, DECLMETHOD_DEFAULT, DECLUSAGE_TANGENT, 0}));
  EXPECT_EQ(elements[6], DECL_END);
}

TEST_F(eStartupTest, TheLinearGammaRampComesBackWhenTheOptionsChangedIt) {
  Start(ScriptWithShaders(2, 0, 2, 0));
  const Platform::Window::eGammaRamp& ramp = Render::GetLinearGammaRamp();
  // Three channels of 256 entries lie one after the other, and entry i of each is i x 256. So 128
  // gives 32,768 in the second channel, and the top entry is 255 x 256 = 65,280, not 65,535.
  EXPECT_EQ(ramp[0], 0u);
  EXPECT_EQ(ramp[1], 256u);
  EXPECT_EQ(ramp[255], 65280u);
  EXPECT_EQ(ramp[256 + 128], 32768u);
  EXPECT_EQ(ramp[512 + 255], 65280u);
  // Set by hand in place of a real gamma option; restoring clears it again.
  Render::VideoSettings().gammaChanged = true;
  Render::RestoreGamma();
  EXPECT_FALSE(Render::VideoSettings().gammaChanged);
}

}  // namespace

}  // namespace StartupTests
