// The sky drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the sample game folder's shaders: a small dome
// showing an environment cube map over a ground quad, the haze of the
// applied preset, the blinding flash and the preset's rain. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/haze.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment.h"
#include "scene/environment/sky_effects.h"
#include "scene/environment/sky_material.h"
#include "scene/environment/weather.h"
#include "scene/terrain/territory.h"
#include "scene/tests/sky_test_support.h"
#include "testsupport/core/state_guards.h"
#include "view/mesh/poly_mesh.h"
#include "view/tests/mesh_test_support.h"

namespace {

constexpr uint32_t kSkyBlue = 0xFF0000FF;
constexpr uint32_t kGroundGreen = 0xFF00FF00;
constexpr uint32_t kHaze = 0xFFB4BED2;

// Flat ground at height 0 from (-1500, -100) to (1500, 2400) in cells of
// 150 x 100 units (the haze is reckoned per vertex), its texture the
// picture "/texture/test/ground".
std::string GroundPly() {
  constexpr int kColumns = 20;
  constexpr int kRows = 25;
  ViewTests::ePlyWriter w;
  w.Bounds(-1500, -100, 0, 1500, 2400, 0).Mesh(0x112, 0, kColumns * kRows * 2, 0x1).Str("/texture/test/ground");
  w.Vert((kColumns + 1) * (kRows + 1), 32, 0);
  for (int row = 0; row <= kRows; ++row) {
    for (int column = 0; column <= kColumns; ++column) {
      w.Position(-1500.0f + 150.0f * static_cast<float>(column), -100.0f + 100.0f * static_cast<float>(row), 0);
      w.F32(0).F32(0).F32(1).F32(0).F32(0);
    }
  }
  w.Tag("INDX").U32(kColumns * kRows * 6);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint32_t a = static_cast<uint32_t>(row * (kColumns + 1) + column);
      const uint32_t b = a + kColumns + 1;
      for (const uint32_t index : {a, a + 1, b, b, a + 1, b + 1}) w.U16(index);
    }
  }
  return w.Bytes();
}

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// The sum of the colour channels.
uint32_t Brightness(uint32_t argb) { return Channel(argb, 16) + Channel(argb, 8) + Channel(argb, 0); }

// Whether each colour channel is within the tolerance of the expected one.
bool Near(uint32_t argb, uint32_t expected, uint32_t tolerance) {
  for (const int shift : {16, 8, 0}) {
    const int difference = static_cast<int>(Channel(argb, shift)) - static_cast<int>(Channel(expected, shift));
    if (static_cast<uint32_t>(std::abs(difference)) > tolerance) return false;
  }
  return true;
}

class SkyGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 128;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    SceneTests::PutDome(0xFFFF0000);
    SceneTests::PutResource("/texture/sky/blue.dds", SceneTests::CubeOfColour(kSkyBlue));
    SceneTests::PutResource("/texture/common/environment/default.tga", SceneTests::PictureOfColour(0xFF000000));
    SceneTests::PutResource("/texture/test/ground.tga", SceneTests::PictureOfColour(kGroundGreen));
    Render::eMaterialSky::DeviceNotify(true);
    Render::CreateCommonSpriteMesh();
    // The info layer draws through the parallel camera, which the game's key
    // tree sets to look straight down on the screen's middle: a world unit is
    // a pixel, y downwards.
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
    ASSERT_NE(Render::eMaterialSky::GetSkyVertexShader(), nullptr);
    Scene::CreateTerritory();
    Scene::Environment::CreateSkyObjects();
    Scene::Environment::CreateWeather();
    // The weather fills what the camera sees of the map's world.
    Scene::eClipper& common = Scene::Clippers().GetParams(Scene::eClippers::kCommon);
    savedWorld_ = common.world;
    common.world = Box2(Vec2(-1e5f, -1e5f), Vec2(1e5f, 1e5f));
    // Rain: black opaque streaks, 16 units wide and 128 long.
    std::string drop;
    for (int i = 0; i < 16 * 128; ++i) RenderTests::PutLong(drop, 0xFF000000);
    SceneTests::PutResource("/texture/fx/drop.tga", RenderTests::MakeTga(2, 16, 128, 32, 8, drop));
    SceneTests::PutResource("/interface/scene/weather/rain.fx", "{weatherfx rain {stage air \"/texture/fx/drop\"}}");

    // The preset: the sun from the side, a haze from 300 to 1200 units and
    // the blue cube map as the sky.
    Scene::Environment::ePreset preset;
    auto& light = preset.Get<Scene::Environment::eLightParameters>();
    light.direction = Vec3(-0.5f, 0.3f, -0.8f);
    light.ambient = eRGBAColor(0xFF606060);
    light.diffuse = eRGBAColor(0xFF808080);
    auto& haze = preset.Get<Scene::Environment::eHazeParameters>();
    haze.enable = true;
    haze.color = eRGBAColor(kHaze);
    haze.start = 300.0f;
    haze.end = 1200.0f;
    auto& sky = preset.Get<Scene::Environment::eSkyParameters>();
    sky.enable = true;
    sky.globalEnvironment = eResourceName("/texture/sky/blue");
    // The haze keeps the preset's distances while the camera is no farther
    // than its region allows.
    eCamera::Perspective().SetDistance(1.0f);
    preset.Apply();

    ground_ = ViewTests::LoadPolyMesh(GroundPly());
    // Looking down at 14 degrees: the horizon 39 pixels above the middle.
    AimCamera(kSize, Vec3(0, 0, 200), Vec3(0, 800, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    ground_ = tRef<ePolyMesh>();
    Scene::Environment::DestroyWeather();
    Scene::Environment::DestroySkyObjects();
    Scene::Clippers().GetParams(Scene::eClippers::kCommon).world = savedWorld_;
    Scene::ReleaseTerritory();
    Render::GetHaze() = savedHaze_;
    Render::eMaterialSky::DeviceNotify(false);
    eCamera::Parallel().Assign(savedParallel_);
    Render::ReleaseCommonSpriteMesh();
    Render::InitLights();
    Core::GetQuantControl().SetQuantStep(savedQuantStep_);
    CloseGlDevice();
  }

  // The ground, then what the environment draws (the dome, the overlays and
  // the weather), into a cleared frame.
  void DrawFrame() {
    Render::eContext context;
    context.Init(true);
    ground_->Submit(context, Mat34::Identity, false, -1, 0);
    Scene::Environment::Render(context);
    context.BeginScene(true);
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    Render::GetCommonMesh()->Reset();  // the sprites' quads unmapped for drawing
    context.Draw(true);
  }

  // Sky 5 degrees above the horizon, ground 300 units ahead (hardly hazed)
  // and 1800 units ahead (beyond the haze's end).
  uint32_t Sky() { return PixelOf(Vec3(0, 2000, 375), kSize); }
  uint32_t NearGround() { return PixelOf(Vec3(0, 300, 0), kSize); }
  uint32_t FarGround() { return PixelOf(Vec3(0, 1800, 0), kSize); }
  // The whole back buffer, row by row.
  std::vector<uint32_t> Frame() {
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) pixels.push_back(D3D9Tests::BackBufferPixel(*device_, x, y));
    }
    return pixels;
  }

  const Render::eHaze savedHaze_ = Render::GetHaze();
  eCamera savedParallel_;
  Box2 savedWorld_;
  const int32_t savedQuantStep_ = Core::GetQuantControl().GetQuantStep();
  const CoreTests::eQuantControlState time_;
  tRef<ePolyMesh> ground_;
};

TEST_F(SkyGl, TheSkyShowsAboveTheGroundAndTheFarGroundFadesToTheHaze) {
  if (!Opened()) return;
  DrawFrame();
  EXPECT_TRUE(Near(Sky(), kSkyBlue, 8)) << std::hex << Sky();
  // The ground in front hides the dome behind it: green, not sky.
  const uint32_t ground = NearGround();
  EXPECT_GT(Channel(ground, 8), Channel(ground, 16) + 40) << std::hex << ground;
  EXPECT_GT(Channel(ground, 8), Channel(ground, 0) + 40) << std::hex << ground;
  EXPECT_TRUE(Near(FarGround(), kHaze, 8)) << std::hex << FarGround();
}

TEST_F(SkyGl, AWhiteFlashBrightensTheFrameAndIsGoneHalfASecondLater) {
  if (!Opened()) return;
  Core::GetQuantControl().SetTime(5000);
  DrawFrame();
  const uint32_t ground = NearGround();
  const uint32_t sky = Sky();

  Scene::Environment::FlashBlind(0xFFFFFFFF);
  DrawFrame();
  EXPECT_TRUE(Near(NearGround(), 0xFFFFFFFF, 4)) << std::hex << NearGround();
  EXPECT_TRUE(Near(Sky(), 0xFFFFFFFF, 4)) << std::hex << Sky();

  // A quarter of a second on, half as bright.
  Core::GetQuantControl().SetTime(5250);
  DrawFrame();
  EXPECT_GT(Channel(NearGround(), 16), Channel(ground, 16) + 100) << std::hex << NearGround();

  Core::GetQuantControl().SetTime(5500);
  DrawFrame();
  EXPECT_TRUE(Near(NearGround(), ground, 2)) << std::hex << NearGround() << " " << ground;
  EXPECT_TRUE(Near(Sky(), sky, 2)) << std::hex << Sky() << " " << sky;
}

TEST_F(SkyGl, RainOfDensityOneDarkensPixelsAlongItsStreaksAndOfDensityZeroNone) {
  if (!Opened()) return;
  Core::GetQuantControl().SetQuantStep(20);
  // Without the haze the farther drops stay as dark as the near ones.
  Render::GetHaze().enabled = false;
  DrawFrame();
  const std::vector<uint32_t> dry = Frame();

  // Falls for a second (50 quants) at each density, then one frame is drawn.
  const auto rainFor = [&](float density) {
    Scene::Environment::eWeatherParameters set;
    set.enable = true;
    set.fx = eResourceName("rain");
    set.density = density;
    Scene::Environment::ApplyWeather(set);
    for (int quant = 0; quant < 50; ++quant) {
      Core::GetQuantControl().SetTime(Core::GetTime() + 20);
      eEvent event;
      event.id = 1023;
      eEvent::Send(event, Scene::Environment::GetWeather());
    }
    DrawFrame();
    return Frame();
  };

  EXPECT_EQ(rainFor(0.0f), dry);

  const std::vector<uint32_t> wet = rainFor(1.0f);
  const auto darkened = [&](uint32_t x, uint32_t y) {
    return Brightness(wet[y * kSize + x]) + 60 < Brightness(dry[y * kSize + x]);
  };
  int dark = 0;
  int streaks = 0;  // darkened pixels with a darkened one right below
  int brighter = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      dark += darkened(x, y);
      streaks += y + 1 < kSize && darkened(x, y) && darkened(x, y + 1);
      brighter += Brightness(wet[y * kSize + x]) > Brightness(dry[y * kSize + x]) + 6;
    }
  }
  EXPECT_GT(dark, 20);
  EXPECT_GT(streaks, 5);
  EXPECT_EQ(brighter, 0);
}

}  // namespace
