// The video options on a screen over the recording device: each option read
// from the profile's video options object into the settings (and the
// samplers, the gamma ramp, the haze), the values without an options object,
// the enumerated options whose index names no entry, the options' device
// checks, the console commands and the frame's GPU queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/core_services.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/option_enumerations.h"
#include "dda/server.h"
#include "dda/services.h"
#include "device/screen.h"
#include "device/window.h"
#include "device/window_main.h"
#include "device/window_system.h"
#include "io/active_template.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/window/virtual_window_system.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/haze.h"
#include "render/services.h"
#include "render/shadow/shadow_map.h"
#include "render/startup.h"
#include "render/video_options.h"
#include "render/video_settings.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace VideoOptionsTests {

namespace {

using namespace D3D9;
using Device::eScreen;

// The profile's video options as the options code declares them; the
// enumerated ones hold their values (positions go in and out).
class eTestVideoOptions : public DDA::eServer {
 public:
  void DDA_Handle() override {
    // A refused group returns before EndGroup, so EndGroup is only reached for a group that was
    // opened.
    if (!DDA::BeginGroup("video")) return;
    DDA::Parameter<int32_t>("filtering", &filtering);
    DDA::Parameter<std::string>("detail", &detail);
    DDA::Parameter<bool>("bump", &bump);
    DDA::Parameter<bool>("specular", &specular);
    DDA::Parameter<bool>("environment", &environment);
    DDA::Parameter<bool>("waterBump", &waterBump);
    DDA::Parameter<bool>("grass", &grass);
    DDA::Parameter<float>("gamma", &gamma);
    DDA::Parameter<float>("brightness", &brightness);
    DDA::Parameter<float>("contrast", &contrast);
    DDA::Parameter<float>("clip_distance", &clipDistance);
    DDA::Parameter<float>("bloom", &bloom);
    DDA::EnumParameter("model_quality", &modelQuality);
    DDA::EnumParameter("fx_quality", &fxQuality);
    DDA::EnumParameter("lights_quality", &lightsQuality);
    DDA::EnumParameter("shader_version", &shaderVersion);
    DDA::EnumParameter("water_reflection", &waterReflection);
    DDA::EnumParameter("shadow", &shadow);
    DDA::EndGroup();
  }

  // The starting values of every test, which then changes just the options it is about. Gamma,
  // brightness and contrast at 1 give the linear ramp, and a bloom of 0 leaves post-processing
  // off.
  int32_t filtering = 0;
  std::string detail = "high";
  bool bump = true, specular = true, environment = true, waterBump = true, grass = true;
  float gamma = 1.0f, brightness = 1.0f, contrast = 1.0f, clipDistance = 1.0f, bloom = 0.0f;
  User::eModelQuality modelQuality = User::ModelQualityHigh;
  User::eFxQuality fxQuality = User::FxQualityHigh;
  User::eLightsQuality lightsQuality = User::LightsFull;
  User::eShaderVersion shaderVersion = User::ShaderVersionDx9;
  User::eWaterReflection waterReflection = User::WaterReflectionNone;
  User::eShadowType shadow = User::ShadowGroundShadowmap;
};

// Describes a device by its pixel shader version and its anisotropy limit and leaves the rest of
// the default script as it is. The caps entry is replaced whole, so maxAnisotropy has to be
// written after it. The video memory is 64 x 2^20 bytes, 64 MB, which the shadow test sets against
// its low memory threshold.
eRecordingScript ScriptWithPixelShaders(uint32_t psMajor, uint32_t psMinor, uint32_t maxAnisotropy) {
  eRecordingScript script = eRecordingScript::Default();
  script.adapters[0].deviceTypes[0] = StandardCaps(2, 0, psMajor, psMinor);
  script.adapters[0].deviceTypes[0].maxAnisotropy = maxAnisotropy;
  script.videoMemory = 64u << 20;
  return script;
}

// A main window on virtual windows and a screen whose first mode creates a
// recording device and runs the render start-up, which applies the options.
class eVideoOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto windows = std::make_unique<Platform::Window::eVirtualWindowSystem>();
    windows->SetModes({{1024, 768, 32, 60}}, {1024, 768, 32, 60});
    // The system is moved away on the next line, so this plain pointer is the fixture's only way
    // to it afterwards. It is good until TearDown replaces the window system.
    windows_ = windows.get();
    Device::SetWindowSystem(std::move(windows));
    Device::MainWindow().Reset();
    Device::MainWindow().Create();
    // A sleep that returns at once, so waits made through the screen code cost the tests no time.
    eScreen::SetSleepForTests([](int) {});
    // Settings and haze are shared by the whole program and the start-up writes to them, so copies
    // are taken before any test calls Start.
    savedSettings_ = Render::VideoSettings();
    savedHaze_ = Render::GetHaze();
  }

  // Undoes SetUp and Start in an order that matters: the screen shuts down while its back end and
  // window still exist, the window is destroyed while windows_ is still valid, and the shared
  // settings come back last, so nothing written during the shutdown survives into the next test.
  void TearDown() override {
    // The bound function captures this fixture and must not outlive it.
    Render::Services::Menus().currentVideoOptions.Unbind();
    eScreen::Shutdown();
    D3D9::SetBackEnd({});
    eScreen::SetSleepForTests(nullptr);
    windows_->SendMessage(Device::GetMainWindowHandle(), Device::kMsgDestroyWindow, 0, 0);
    Device::MainWindow().Reset();
    Device::SetWindowSystem(nullptr);
    Render::VideoSettings() = savedSettings_;
    Render::GetHaze() = savedHaze_;
  }

  // Brings the screen up on a device made from the script. The options are bound and the back end
  // is set before Init, because Init runs the start-up that reads both. A test may call it again
  // for another device once it has shut the screen down.
  void Start(eRecordingScript script, bool withOptions = true) {
    // The function hands out a pointer to options_, so a test can change a field and call an Apply
    // function without binding again.
    if (withOptions) Render::Services::Menus().currentVideoOptions.Bind([this] { return &options_; });
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(std::move(script)), kAdoptRef);
    // direct3d_ is read when the back end is asked for, not when it is set. The fixture keeps its
    // own reference, which is why the log can still be read after the screen has shut down.
    D3D9::SetBackEnd([this] { return tRef<eDirect3D9>(direct3d_.Get()); });
    eScreen::Init();
  }

  // The display's ramp now.
  Platform::Window::eGammaRamp DisplayRamp() {
    // Zeroed first, so a failed read gives an all-zero ramp besides the failed expectation. The
    // test on dc guards its dereference.
    Platform::Window::eGammaRamp ramp{};
    std::unique_ptr<Platform::Window::eDC> dc = windows_->GetDC(Device::GetMainWindowHandle());
    EXPECT_TRUE(dc && windows_->GetDeviceGammaRamp(*dc, ramp));
    return ramp;
  }

  // Reads a sampler state back from the device made last, so Start must have run. A failed call is
  // reported and gives 0.
  uint32_t Sampler(uint32_t stage, uint32_t type) {
    uint32_t value = 0;
    EXPECT_EQ(direct3d_->LastDevice()->GetSamplerState(stage, type, value), OK);
    return value;
  }

  // As members these are built before SetUp and destroyed after TearDown, so they span every
  // change a test makes to the variables. Each name must exist, since the result of FindVariable
  // is dereferenced.
  const CoreTests::eSavedVariable psVersion_{*Core::FindVariable("r_psVersion")};
  const CoreTests::eSavedVariable vsVersion_{*Core::FindVariable("r_vsVersion")};
  const CoreTests::eSavedVariable optimize_{*Core::FindVariable("r_stateOptimize")};
  Platform::Window::eVirtualWindowSystem* windows_ = nullptr;
  tRef<eRecordingDirect3D> direct3d_;
  eTestVideoOptions options_;
  Render::eVideoSettings savedSettings_;
  Render::eHaze savedHaze_;
};

TEST_F(eVideoOptionsTest, TheFilteringOptionSetsTheSamplersOfFilteredStages) {
  // With the optimization off, states reach the device as they are set, so reading them back shows
  // what the filtering chose.
  Core::FindVariable("r_stateOptimize")->SetInt(0);
  Start(ScriptWithPixelShaders(2, 0, 4));  // the device's anisotropy goes up to 4
  struct eCase {
    int32_t option;
    uint32_t minFilter, mipFilter, anisotropy;
    int32_t level;
  };
  // Options 2 and 3 ask for 2 and 4 samples and share level 3; only the anisotropy tells them
  // apart. Values outside the range are held to its ends: -9 acts as 0, and the largest integer
  // ends at the device's 4 instead of overflowing.
  const eCase cases[] = {
      {0, TEXF_LINEAR, TEXF_POINT, 1, 1},
      {1, TEXF_LINEAR, TEXF_LINEAR, 1, 2},
      {2, TEXF_ANISOTROPIC, TEXF_LINEAR, 2, 3},
      {3, TEXF_ANISOTROPIC, TEXF_LINEAR, 4, 3},
      {5, TEXF_ANISOTROPIC, TEXF_LINEAR, 4, 3},  // 8 asked, the device stops at 4
      {-9, TEXF_LINEAR, TEXF_POINT, 1, 1},
      {std::numeric_limits<int32_t>::max(), TEXF_ANISOTROPIC, TEXF_LINEAR, 4, 3},
  };
  for (const eCase& c : cases) {
    options_.filtering = c.option;
    Render::ApplyFilteringOption();
    // Stage 0 is made a filtered stage again after each option, and the samplers are read only
    // then.
    Render::SetSamplerFiltering(0, true);
    EXPECT_EQ(Render::VideoSettings().filterLevel, c.level) << c.option;
    EXPECT_EQ(Sampler(0, SAMP_MAGFILTER), static_cast<uint32_t>(TEXF_LINEAR)) << c.option;
    EXPECT_EQ(Sampler(0, SAMP_MINFILTER), c.minFilter) << c.option;
    EXPECT_EQ(Sampler(0, SAMP_MIPFILTER), c.mipFilter) << c.option;
    EXPECT_EQ(Sampler(0, SAMP_MAXANISOTROPY), c.anisotropy) << c.option;
  }
}

TEST_F(eVideoOptionsTest, BloomNeedsAnAmountAndPixelShaders) {
  Start(ScriptWithPixelShaders(2, 0, 16));
  // The amount is held to 0-0.5, the range the bloom's blends take.
  const struct {
    bool ps11;
    float option;
    bool on;
    // The amount after clamping. It is stored even when the effect stays off: 0.000005 is below
    // the 0.00001 limit and 0.1 lacks the pixel shaders, yet both are kept. 0.75 becomes 0.5,
    // while -0.1 and NaN both become 0, which is off.
    float amount;
  } cases[] = {{true, 0.000005f, false, 0.000005f}, {true, 0.00001f, true, 0.00001f}, {true, 0.5f, true, 0.5f},
               {true, 0.75f, true, 0.5f},           {true, -0.1f, false, 0.0f},       {true, NAN, false, 0.0f},
               {false, 0.1f, false, 0.1f}};
  for (const auto& c : cases) {
    // Written over what the start-up found, so that one device serves the cases with and without
    // pixel shaders 1.1.
    Render::Caps().ps11 = c.ps11;
    options_.bloom = c.option;
    Render::ApplyBloomOption();
    EXPECT_EQ(Render::VideoSettings().postProcessOn, c.on) << c.option << " ps11 " << c.ps11;
    // Exact comparison is right here, because an amount is either passed through untouched or
    // replaced by a bound.
    EXPECT_EQ(Render::VideoSettings().postProcessAmount, c.amount) << c.option;
  }
}

TEST_F(eVideoOptionsTest, GammaBrightnessAndContrastMakeTheDisplaysRamp) {
  Start(ScriptWithPixelShaders(2, 0, 16));
  // All 1 (as the start-up applied them): the linear ramp.
  EXPECT_EQ(DisplayRamp(), Render::GetLinearGammaRamp());
  // Set by applying the options, even though the ramp that came out is the linear one.
  EXPECT_TRUE(Render::VideoSettings().gammaChanged);

  // Gamma 2: entry 0 is 0 and the entries grow with the square root.
  options_.gamma = 2.0f;
  Render::ApplyGammaOptions();
  Platform::Window::eGammaRamp ramp = DisplayRamp();
  // The ramp holds three channels of 256 entries one after another, so entry 64 of the last
  // channel is at 2 x 256 + 64 = 576.
  for (size_t channel = 0; channel < 3; ++channel) {
    EXPECT_EQ(ramp[channel * 256], 0u);
    for (size_t i : {1u, 64u, 128u, 255u}) {
      // The top of the curve is 65280, which is 255 x 256. For entry 64 the square root of 64/255
      // is about 0.501, giving about 32704; the tolerance of 2 covers rounding.
      EXPECT_NEAR(ramp[channel * 256 + i], std::sqrt(i / 255.0) * 65280.0, 2.0) << channel << " " << i;
    }
  }

  // Brightness lifts the whole ramp; a gamma of 0 is taken as 0.1 and gives
  // a finite ramp, and what a display cannot show is clamped.
  options_.gamma = 1.0f;
  options_.brightness = 2.0f;
  Render::ApplyGammaOptions();
  ramp = DisplayRamp();
  // The product is 6553.5 and the fraction is dropped.
  EXPECT_EQ(ramp[0], 6553u);  // 0.1 x 65535
  // The unlifted top entry is 65280, and adding the same lift would pass the 16-bit limit, so it
  // stops at 65535 instead of wrapping to a dark value.
  EXPECT_EQ(ramp[255], 65535u);
  options_.brightness = 1.0f;
  options_.gamma = 0.0f;
  Render::ApplyGammaOptions();
  // Gamma 2 gave a square root, so the exponent is 1/gamma and a gamma of 0 would divide by zero.
  // This ramp is kept to be compared with the one for 0.1.
  const Platform::Window::eGammaRamp zero = DisplayRamp();
  options_.gamma = 0.1f;
  Render::ApplyGammaOptions();
  EXPECT_EQ(zero, DisplayRamp());
  EXPECT_EQ(zero[0], 0u);
  // The ends do not depend on the exponent: 0 stays 0 and 1 stays 1, so the last entry is still
  // 65280 with an exponent of 10.
  EXPECT_EQ(zero[255], 65280u);

  // The options still hold a gamma of 0.1 here, so the linear ramp comes from the restore and not
  // from applying them again.
  Render::RestoreGamma();
  EXPECT_EQ(DisplayRamp(), Render::GetLinearGammaRamp());
}

TEST_F(eVideoOptionsTest, TheShaderVersionStaysWithinTheDevicesAndDecidesTheCrossShadows) {
  struct eCase {
    uint32_t psMajor, psMinor;
    User::eShaderVersion chosen;
    int32_t version;
    bool cross, filteredCross;
  };
  // A 3.0 device with dx9 chosen runs at 20, not 30. The first and last rows both end at 14, but
  // only the 1.4 device offers the filtered cross shadows, so the version number alone does not
  // decide them.
  const eCase cases[] = {
      {3, 0, User::ShaderVersionDx8, 14, false, false},
      {3, 0, User::ShaderVersionDx9, 20, true, true},
      {1, 4, User::ShaderVersionDx9, 14, false, true},  // dx9 is not offered: the device's own
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "ps " << c.psMajor << "." << c.psMinor << " option " << c.chosen);
    // Put back to 0 before each start, so that no version carries over from the round before.
    Core::FindVariable("r_psVersion")->SetInt(0);
    options_.shaderVersion = c.chosen;
    Start(ScriptWithPixelShaders(c.psMajor, c.psMinor, 16));
    const Render::eVideoSettings& settings = Render::VideoSettings();
    EXPECT_EQ(settings.shaderVersion, c.version);
    // Hardware shadows overrule the table: with them the plain cross shadows are never offered and
    // the filtered ones always are.
    EXPECT_EQ(settings.crossShadowOffered, c.cross && !Render::Caps().hardwareShadows);
    EXPECT_EQ(settings.filteredCrossShadowOffered, c.filteredCross || Render::Caps().hardwareShadows);
    // The option's choices follow the device.
    EXPECT_EQ(DDA::Services::Render().supportsShaderVersion(20), c.psMajor >= 2);
    EXPECT_EQ(DDA::Services::Render().supportsShadowType(User::ShadowCrossShadowmap), settings.crossShadowOffered);
    EXPECT_EQ(DDA::Services::Render().supportsShadowType(User::ShadowCrossFilterShadowmap),
              settings.filteredCrossShadowOffered);
    EXPECT_TRUE(DDA::Services::Render().supportsMultisample(0));
    // The next round needs a device with other caps, and only a new start makes one.
    eScreen::Shutdown();
  }
}

TEST_F(eVideoOptionsTest, TheShadowOptionFollowsThePixelShadersTheDepthTexturesAndTheVideoMemory) {
  struct eCase {
    const char* what;
    uint32_t psMajor, psMinor;
    bool depthTextures;
    int32_t lowMemoryThreshold;
    int32_t type;
  };
  // Every row asks for the filtered cross shadows, so the differences come from the device. The
  // last row has the best shaders and depth textures, but its 64 MB are under the threshold of
  // 100000 MB, which brings it down to type 1. A threshold of 0 never restricts.
  const eCase cases[] = {
      {"pixel shaders 1.4 and depth textures", 1, 4, true, 0, 3},
      {"pixel shaders 1.1 without depth textures", 1, 1, false, 0, 2},
      {"pixel shaders 2.0", 2, 0, false, 0, 4},
      {"low video memory restrictions", 2, 0, true, 100000, 1},
  };
  // The shadow type is kept outside the video settings that TearDown restores, so the test puts it
  // back itself.
  const int32_t savedType = Render::Shadow::GetType();
  const CoreTests::eSavedVariable threshold{*Core::FindVariable("r_lowMemoryThresholdMB")};
  const CoreTests::eSavedVariable psVersion{*Core::FindVariable("r_psVersion")};
  options_.shadow = User::ShadowCrossFilterShadowmap;
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Core::FindVariable("r_psVersion")->SetInt(0);
    Core::FindVariable("r_lowMemoryThresholdMB")->SetInt(c.lowMemoryThreshold);
    eRecordingScript script = ScriptWithPixelShaders(c.psMajor, c.psMinor, 16);
    // Has to happen before Start, which takes the script over and creates the device from it.
    if (!c.depthTextures) script.depthTextureFormats.clear();
    Start(std::move(script));
    EXPECT_EQ(Render::Shadow::GetType(), c.type);
    // Both conditions are needed: type 4 without depth formats has no depth texture, and neither
    // has type 1 on a device that supports them.
    EXPECT_EQ(Render::Shadow::HasDepthTexture(), c.type >= 3 && c.depthTextures);
    eScreen::Shutdown();
  }
  Render::Shadow::SetType(savedType);
}

TEST_F(eVideoOptionsTest, TheQualityOptionsAndAnIndexThatNamesNoEntry) {
  options_.modelQuality = User::ModelQualityLow;
  options_.fxQuality = User::FxQualityLow;
  options_.lightsQuality = User::LightsOff;
  options_.waterReflection = User::WaterReflectionReal;
  options_.grass = false;
  options_.bump = false;
  Start(ScriptWithPixelShaders(2, 0, 16));
  Render::eVideoSettings& settings = Render::VideoSettings();
  EXPECT_EQ(settings.modelQuality, User::ModelQualityLow);
  EXPECT_FLOAT_EQ(settings.fxFactor, 0.2f);
  EXPECT_EQ(settings.lightLimit, 0);
  EXPECT_EQ(settings.waterReflection, User::WaterReflectionReal);
  EXPECT_FALSE(settings.grassEnabled);
  EXPECT_FALSE(settings.bumpEnabled);
  // This option was left on, so the setting shows what the device can do. An option that is off
  // gives false whatever the caps say.
  EXPECT_EQ(settings.specularEnabled, Render::Caps().specular);

  // Stored values without an entry: the defaults, and the water reflection
  // as it was.
  options_.modelQuality = static_cast<User::eModelQuality>(7);
  options_.fxQuality = static_cast<User::eFxQuality>(-1);
  options_.lightsQuality = static_cast<User::eLightsQuality>(3);
  options_.waterReflection = static_cast<User::eWaterReflection>(-1);
  Render::ApplyModelQualityOption();
  Render::ApplyFxQualityOption();
  Render::ApplyLightsQualityOption();
  Render::ApplyWaterReflectionOption();
  EXPECT_EQ(settings.modelQuality, User::ModelQualityHigh);
  EXPECT_FLOAT_EQ(settings.fxFactor, 1.0f);
  EXPECT_EQ(settings.lightLimit, -1);
  // Real was applied at the start. Had the bad index fallen back to a default such as none, this
  // would no longer hold.
  EXPECT_EQ(settings.waterReflection, User::WaterReflectionReal);
}

TEST_F(eVideoOptionsTest, WithoutOptionsEachTakesItsValueForNone) {
  // Seeded before the start with values that can be recognized afterwards, so that "left alone"
  // can be told from "set to a default".
  Render::VideoSettings().shaderVersion = 11;
  Render::VideoSettings().waterReflection = User::WaterReflectionFake;
  Start(ScriptWithPixelShaders(2, 0, 16), false);
  const Render::eVideoSettings& settings = Render::VideoSettings();
  EXPECT_EQ(settings.filterLevel, 1);
  EXPECT_FALSE(settings.postProcessOn);
  EXPECT_EQ(settings.bumpEnabled, Render::Caps().bump);
  EXPECT_EQ(settings.environmentEnabled, Render::Caps().environment);
  // Water bump follows the environment cap, not the bump cap.
  EXPECT_EQ(settings.waterBumpEnabled, Render::Caps().environment);
  EXPECT_EQ(settings.shaderVersion, 11);  // unchanged
  EXPECT_EQ(settings.modelQuality, 0);
  EXPECT_TRUE(settings.grassEnabled);
  EXPECT_EQ(settings.clipDistance, 1.0f);
  EXPECT_EQ(settings.fxFactor, 1.0f);
  EXPECT_EQ(settings.lightLimit, -1);
  EXPECT_EQ(settings.waterReflection, User::WaterReflectionFake);  // unchanged
  EXPECT_EQ(DisplayRamp(), Render::GetLinearGammaRamp());
}

TEST_F(eVideoOptionsTest, TheClipDistanceScalesTheHazeAndRefitsTheCamera) {
  Render::eHaze& haze = Render::GetHaze();
  // The base distances are set before Start, because the start-up already scales them by the clip
  // distance of 0.5.
  haze.baseStart = 2000.0f;
  haze.baseEnd = 4200.0f;
  options_.clipDistance = 0.5f;
  Start(ScriptWithPixelShaders(2, 0, 16));
  EXPECT_EQ(haze.start, 1000.0f);
  EXPECT_EQ(haze.end, 2100.0f);
  const int16_t updates = eCamera::Perspective().GetUpdateCount();
  Render::SetClipDistance(2.0f);
  // Scaled from the base, 4200 x 2 = 8400. Scaling the current end of 2100 would give 4200, and
  // repeated changes would pile up.
  EXPECT_EQ(haze.end, 8400.0f);
  EXPECT_EQ(Render::VideoSettings().clipDistance, 2.0f);
  EXPECT_GT(eCamera::Perspective().GetUpdateCount(), updates);
}

TEST_F(eVideoOptionsTest, MipBiasCommandSetsTheBiasAndShowsARealOne) {
  Core::FindVariable("r_stateOptimize")->SetInt(0);
  Start(ScriptWithPixelShaders(2, 0, 16));
  // The rows run in order and share the bias: the bare command shows the 2 set by the row before
  // it. With "1 2" the first number is applied before the second one fails, so the bias is 1
  // despite the error, and "x" leaves that 1 in place.
  const struct {
    const char* line;
    float bias;
    const char* shown;  // null: nothing
    const char* error;
  } cases[] = {
      {"r_mipbias 1.5", 1.5f, "1.5", ""},
      {"r_mipbias 2", 2.0f, nullptr, ""},
      {"r_mipbias", 2.0f, "2", ""},
      {"r_mipbias -0.25", -0.25f, "-0.25", ""},
      {"r_mipbias 1 2", 1.0f, nullptr, "syntax error"},
      {"r_mipbias x", 1.0f, nullptr, "syntax error"},
  };
  for (const auto& c : cases) {
    // Captured anew for each row, as is the context below, so lines and errors of one command do
    // not count for the next.
    CoreTests::eConsoleLines lines({"con_debugs"});
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, c.line);
    EXPECT_EQ(context.error, c.error) << c.line;
    EXPECT_EQ(Render::VideoSettings().mipBias, c.bias) << c.line;
    // The device takes the bias as the bit pattern of a float in an integer state, so 1.5 arrives
    // as 0x3FC00000.
    EXPECT_EQ(Sampler(2, SAMP_MIPMAPLODBIAS), FloatBits(c.bias)) << c.line;
    if (c.shown) {
      EXPECT_EQ(lines.Count(c.shown), 1u) << c.line;
    } else {
      EXPECT_TRUE(lines.Lines().empty()) << c.line;
    }
  }
}

TEST_F(eVideoOptionsTest, MemoryDiscardEvictsAndResetAsksForTheModeAgain) {
  Start(ScriptWithPixelShaders(2, 0, 16));
  ActiveTemplate::eContext context;
  // Counted beforehand, since the start-up may have evicted resources already.
  const size_t evicted = direct3d_->Log().Count("EvictManagedResources");
  ActiveTemplate::Execute(context, "r_memoryDiscard");
  EXPECT_EQ(direct3d_->Log().Count("EvictManagedResources"), evicted + 1);
  // Checked before the command as well, so the flag seen afterwards must come from r_reset. The
  // command only raises the request; the test does not carry the reset out.
  EXPECT_EQ(eScreen::GetFlags() & eScreen::kResetRequested, 0);
  ActiveTemplate::Execute(context, "r_reset");
  EXPECT_NE(eScreen::GetFlags() & eScreen::kResetRequested, 0);
}

TEST_F(eVideoOptionsTest, TheFrameIssuesTheCurrentQueryAndTheTwoTradePlaces) {
  Start(ScriptWithPixelShaders(2, 0, 16));
  Core::eRenderCalls& render = Core::RenderCalls();
  // Drops what the start-up logged, so that the Issue calls found below are the three made here.
  direct3d_->Log().Clear();
  render.issueGpuQuery();
  EXPECT_FALSE(render.isGpuQueryBusy());  // the recording GPU is done at once
  render.swapGpuQueries();
  render.issueGpuQuery();
  render.swapGpuQueries();
  render.issueGpuQuery();
  const std::vector<eCall> issued = direct3d_->Log().Find("Issue");
  // An assertion that stops the test, because the lines below index the list.
  ASSERT_EQ(issued.size(), 3u);
  // With a swap between issues the queries go first, second, first: neighbours differ, and the
  // third issue uses the same query as the first.
  EXPECT_NE(issued[0].args[0], issued[1].args[0]);
  EXPECT_EQ(issued[0].args[0], issued[2].args[0]);
  for (const eCall& call : issued) EXPECT_EQ(call.args[1], static_cast<uint64_t>(ISSUE_END));

  // Without queries nothing is issued and the GPU is never busy.
  eScreen::Shutdown();
  direct3d_->Log().Clear();
  render.issueGpuQuery();
  EXPECT_FALSE(render.isGpuQueryBusy());
  EXPECT_EQ(direct3d_->Log().Count("Issue"), 0u);
}

}  // namespace

}  // namespace VideoOptionsTests
