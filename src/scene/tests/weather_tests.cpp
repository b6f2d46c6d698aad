/*
 * Builds weather visualizers and the weather object over in-memory effect files, then checks
 * particle counts, positions, landing stages, drawn quads and the sound loop. The base fixture
 * sets up rendering, camera and effects; one derived fixture adds ground with a lake, the other a
 * sound manager. Some tests construct a visualizer directly and step it with Quant, while others
 * go through CreateWeather, ApplyWeather and DestroyWeather, which act on one shared object.
 * Camera, clipper world, screen formats and repository are process-wide too, so the fixtures
 * change them in SetUp and undo that in TearDown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/console.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "io/repository.h"
#include "math/mat44.h"
#include "platform/sound/sound_library.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/sprite/sprite.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "render/video_mesh.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment.h"
#include "scene/environment/weather.h"
#include "scene/environment/weather_visualizer.h"
#include "scene/scene_object.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"
#include "view/particle/particle_batch.h"

namespace {

using CoreTests::FatalMessage;
using Scene::Environment::eVisualizer;
using Scene::Environment::eWeatherParameters;

// Rain names a sprite for all three stages, while the snow below has air only, so a stage without
// a sprite can be tested as well.
constexpr const char* kRain =
    "{weatherfx rain {stage air \"$/drop\"} {stage ground \"/texture/fx/drop\"} {stage water \"$/drop\"}}";
constexpr const char* kSnow = "{weatherfx snow {stage air \"$/drop\" {timer {duration 2}}}}";

// A recording device, the sample folder's shaders, an effect folder in
// memory and a camera 400 units above the ground looking down at 45 degrees.
class Weather : public RenderTests::eRenderTest {
 protected:
  // The base SetUp runs first because the rest builds on it. The memory files have to be in place
  // before a test constructs a visualizer, since its constructor looks up the effect by name.
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    IoTests::PutMemoryFile("resource/texture/fx/drop.tga",
                           RenderTests::MakeTga(2, 2, 8, 32, 8, std::string(64, '\x7f')));
    IoTests::PutMemoryFile("resource/interface/scene/weather/rain.fx", kRain);
    IoTests::PutMemoryFile("resource/interface/scene/weather/snow.fx", kSnow);
    Core::GetQuantControl().SetQuantStep(20);
    Look(Vec3(0.0f, -400.0f, 400.0f), Vec3(0.0f, 0.0f, 0.0f));
    Scene::eClipper& common = Scene::Clippers().GetParams(Scene::eClippers::kCommon);
    savedWorld_ = common.world;
    // A world this wide keeps its bounds from limiting the ground in view: one test moves the
    // camera to x = 20000 and another looks almost level.
    common.world = Box2(Vec2(-1e5f, -1e5f), Vec2(1e5f, 1e5f));
  }
  // The base TearDown comes last, mirroring SetUp, so the shared state is put back and the
  // materials are notified before it runs.
  void TearDown() override {
    Scene::Clippers().GetParams(Scene::eClippers::kCommon).world = savedWorld_;
    eCamera::Perspective().Assign(savedCamera_);
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    Render::ScreenFormats() = savedFormats_;
    RenderTests::eRenderTest::TearDown();
  }
  static void Look(const Vec3& eye, const Vec3& target) { eCamera::Perspective().SetLookAt(eye, target, 0.0f, false); }
  // Fields other than these three keep their defaults, so a test that wants sound has to fill in
  // the sound name itself.
  static eWeatherParameters Set(const char* fx, float density) {
    eWeatherParameters set;
    set.enable = true;
    set.fx = fx;
    set.density = density;
    return set;
  }
  // How many quads one frame of the visualizer queued.
  static int32_t Drawn(eVisualizer& visualizer) {
    Render::eContext context;
    context.Init(true);
    visualizer.Draw(context);
    int32_t quads = 0;
    for (const auto& layer : context.GetLayers()) {
      for (const auto& operation : layer->GetOperations()) {
        // A quad is two triangles, so an operation of 10 primitives counts as 5 quads. The static
        // cast holds only while the layers contain nothing but primitives, as they do when a
        // visualizer alone has drawn into the context.
        quads += static_cast<const Render::ePrimitive*>(operation.get())->primitiveCount / 2;
      }
    }
    return quads;
  }

  IoTests::eWorkingFolder workingFolder_;
  // Copied while the fixture object is constructed, which GoogleTest does before SetUp, so the
  // camera and formats are saved before SetUp alters them. The clipper's world is saved inside
  // SetUp instead, just before it is replaced.
  const eCamera savedCamera_ = eCamera::Perspective();
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  Box2 savedWorld_;
};

TEST_F(Weather, AnEffectFileGivesTheKindAndTheStagesAndBadOnesAreFatal) {
  const eVisualizer rain(Set("rain", 1.0f));
  ASSERT_TRUE(rain.HasParticles());
  EXPECT_EQ(rain.GetKind(), eVisualizer::KindRain);
  // The pool has its full size from the start with every slot dead; density decides how many slots
  // come alive, not how many exist.
  EXPECT_EQ(rain.GetParticles().size(), 2000u);
  EXPECT_EQ(rain.CountAlive(), 0);
  for (uint32_t stage = 0; stage < eVisualizer::StageCount; ++stage) {
    ASSERT_NE(rain.GetStageSprite(stage), nullptr) << stage;
    EXPECT_TRUE(rain.GetStageSprite(stage)->GetMaterial()->flags & Render::eMaterial::FlagSpriteModulation);
  }
  const eVisualizer snow(Set("snow", 1.0f));
  EXPECT_EQ(snow.GetKind(), eVisualizer::KindSnow);
  EXPECT_EQ(snow.GetStageSprite(eVisualizer::StageWater), nullptr);

  struct eCase {
    const char* text;
    const char* message;
  };
  const eCase cases[] = {
      {"{weatherfx hail}", "Unknown weather fx type : \"hail\""},
      {"{weatherfx rain {stage mud \"$/drop\"}}", "Unknown stage \"mud\" in weather fx"},
      {"{weatherfx rain {stage air \"$/drop\"} {stage air \"$/drop\"}}", "Stage \"air\" already defined"},
      {"{weatherfx rain {phase air \"$/drop\"}}", "unexpected token"},
  };
  for (const eCase& c : cases) {
    // The same file is rewritten for every case, so each construction has to read the text anew
    // instead of reusing an earlier parse.
    IoTests::PutMemoryFile("resource/interface/scene/weather/bad.fx", c.text);
    // The visualizer is built inside the lambda because the error comes from its constructor. The
    // whole message is compared, so rewording it in the parser breaks this test.
    EXPECT_EQ(FatalMessage([] { eVisualizer bad(Set("bad", 1.0f)); }), c.message) << c.text;
  }
}

TEST_F(Weather, AMissingOrUnsafeEffectWarnsAndLeavesNoVisualizerWhileTheSoundStillPlays) {
  Scene::Environment::CreateWeather();
  const CoreTests::eConsoleLines lines({"con_warnings"});
  // Joined to the effect folder, "../weather/rain" would lead back to the existing rain.fx, so it
  // has to be refused for its form and not for a missing file. The other two names have no file at
  // all.
  for (const char* name : {"fog", "../weather/rain", "sub/rain"}) {
    eWeatherParameters set = Set(name, 1.0f);
    set.sound = "rain_loop";
    Scene::Environment::ApplyWeather(set);
    EXPECT_EQ(Scene::Environment::GetWeather()->GetVisualizer(), nullptr) << name;
    EXPECT_EQ(lines.Count(std::string("Undefined weather fx '") + name + "'"), 1u) << name;
  }
  Scene::Environment::DestroyWeather();
}

TEST_F(Weather, ItRainsWhileARainVisualizerExistsWhateverItsDensity) {
  Scene::Environment::CreateWeather();
  // With density 0 no drop ever falls, yet a rain visualizer exists, and that alone decides the
  // answer.
  Scene::Environment::ApplyWeather(Set("rain", 0.0f));
  EXPECT_TRUE(Scene::Environment::IsRaining());
  Scene::Environment::ApplyWeather(Set("snow", 1.0f));
  EXPECT_FALSE(Scene::Environment::IsRaining());
  eWeatherParameters off = Set("rain", 1.0f);
  off.enable = false;
  Scene::Environment::ApplyWeather(off);
  EXPECT_FALSE(Scene::Environment::IsRaining());
  Scene::Environment::ApplyWeather(Set("rain", 1.0f));
  // The destroying event has to end the rain while the weather object itself still exists; the
  // last check then asks again with no object left.
  eEvent destroying;
  destroying.id = eScene::kEventDestroying;
  eEvent::Send(destroying);
  EXPECT_FALSE(Scene::Environment::IsRaining());
  Scene::Environment::DestroyWeather();
  EXPECT_FALSE(Scene::Environment::IsRaining());
}

TEST_F(Weather, TheDensityAndTheSeenGroundDecideHowManyFallCappedAt2000) {
  eVisualizer none(Set("rain", 0.0f));
  // Several quants, so that a slow build-up of drops would show as well as an immediate one.
  for (int i = 0; i < 5; ++i) none.Quant();
  EXPECT_EQ(none.GetTargetCount(), 0);
  EXPECT_EQ(none.CountAlive(), 0);

  eVisualizer some(Set("rain", 1.0f));
  const int32_t target = some.GetTargetCount();
  ASSERT_GT(target, 0);
  // The target has to lie strictly below the cap here, or the comparison with the horizon view
  // would prove nothing.
  ASSERT_LT(target, 2000);
  some.Quant();
  EXPECT_GT(some.CountAlive(), 0);
  // One quant need not reach the target, so only the upper bound is checked.
  EXPECT_LE(some.CountAlive(), target);

  // Looking at the horizon the ground seen reaches far away.
  Look(Vec3(0.0f, -400.0f, 30.0f), Vec3(0.0f, 0.0f, 29.0f));
  // The view drops 1 unit in 400, so from height 30 its middle ray meets the ground about 12000
  // units away. The count for that much ground passes the cap and is held at 2000. The camera is
  // turned before construction, and the target is read without a Quant.
  eVisualizer horizon(Set("rain", 1.0f));
  EXPECT_EQ(horizon.GetTargetCount(), 2000);
}

TEST_F(Weather, ACameraStandingStillSpawnsAtTheTopOfTheViewAndAJumpAnywhereInTheBox) {
  eVisualizer still(Set("snow", 50.0f));
  still.Quant();
  ASSERT_GT(still.CountAlive(), 0);
  const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
  for (const eVisualizer::eParticle& particle : still.GetParticles()) {
    if (!particle.IsAlive()) continue;
    // Where the vertical line through the chosen point enters the view: on
    // an edge of the picture or on its near plane.
    Vec3 clip;
    ProjectPoint(clip, particle.position, viewProjection);
    // Projected x and y run from -1 to 1 across the picture, so the larger magnitude is 1 exactly
    // on its border: x = 0.2 with y = 1 gives 1, while a point inside gives less.
    const float edge = std::max(std::fabs(clip.x), std::fabs(clip.y));
    EXPECT_TRUE(std::fabs(edge - 1.0f) < 1e-3f || std::fabs(clip.z - 0.1f) < 1e-3f)
        << clip.x << " " << clip.y << " " << clip.z;
  }

  eVisualizer jumped(Set("snow", 50.0f));
  // The camera moves after construction and before the first Quant, so that Quant finds it 100
  // units from where the visualizer last knew it and treats this as a jump.
  Look(Vec3(100.0f, -400.0f, 400.0f), Vec3(100.0f, 0.0f, 0.0f));
  jumped.Quant();
  ASSERT_GT(jumped.CountAlive(), 0);
  // Heights drawn through the whole box, not all at its top.
  const Box3& box = jumped.GetViewBox();
  double sum = 0.0;
  for (const eVisualizer::eParticle& particle : jumped.GetParticles()) {
    if (!particle.IsAlive()) continue;
    EXPECT_GE(particle.position.z, box.min.z);
    EXPECT_LE(particle.position.z, box.max.z);
    sum += particle.position.z;
  }
  const double mean = sum / jumped.CountAlive();
  // Even spawning puts the mean height near the middle of the box. If all particles started at the
  // top, the mean would be off by half the height, five times the tolerance.
  EXPECT_NEAR(mean, 0.5 * (box.min.z + box.max.z), 0.1 * (box.max.z - box.min.z));
}

TEST_F(Weather, AQuantDrawsFromItsOwnGeneratorAndLeavesTheSharedSequenceAsItWas) {
  eRandom reference;
  reference.SetSeed(777);
  // Three draws, matching the three Core::Random calls made below around the two quants. A single
  // extra draw by a quant would leave the shared generator with a different seed and count.
  for (int i = 0; i < 3; ++i) reference.Next();

  eRandom shared;
  shared.SetSeed(777);
  eRandom* saved = Core::g_CurrentRandom;
  Core::g_CurrentRandom = &shared;
  (void)Core::Random();
  eVisualizer rain(Set("rain", 5.0f));
  rain.Quant();
  (void)Core::Random();
  rain.Quant();
  (void)Core::Random();
  // The global pointer has to go back before this test returns, because the generator it points to
  // is a local variable.
  Core::g_CurrentRandom = saved;

  EXPECT_GT(rain.CountAlive(), 0);
  // A changed state shows that the quants did draw numbers, so the equal shared sequence is not
  // just the result of drawing none.
  EXPECT_NE(rain.GetRandomState(), eVisualizer::kSeed);
  EXPECT_EQ(shared.GetSeed(), reference.GetSeed());
  EXPECT_EQ(shared.GetCount(), reference.GetCount());
}

TEST_F(Weather, OnScreenParticlesAreDrawnAndTheBatchesFollowTheDevice) {
  eVisualizer rain(Set("rain", 5.0f));
  rain.Quant();
  const int32_t alive = rain.CountAlive();
  ASSERT_GT(alive, 0);
  EXPECT_GT(Drawn(rain), 0);
  // Drops outside the picture are alive but not queued, so the quad count may fall short of the
  // living ones but not exceed them.
  EXPECT_LE(Drawn(rain), alive);
  ASSERT_EQ(rain.GetBatchCount(), 1u);  // one sprite texture, one layer
  // This reference is kept across the device events below: losing the device drops the batch's
  // mesh, while the batch object has to stay where it is.
  eParticleBatch& batch = *rain.GetBatch(0);
  EXPECT_EQ(batch.GetKey().layer, 4);
  ASSERT_NE(batch.GetMesh(), nullptr);

  eEvent lost;
  lost.id = eScene::kEventDeviceLost;
  eEvent::Send(lost);
  EXPECT_EQ(batch.GetMesh(), nullptr);
  eEvent restored;
  restored.id = eScene::kEventDeviceRestored;
  eEvent::Send(restored);
  EXPECT_NE(batch.GetMesh(), nullptr);
  EXPECT_GT(Drawn(rain), 0);

  // One drop left, in front of the camera and then as far behind it, where
  // x and y alone would put it in the middle of the picture; with a parallel
  // and with a perspective projection.
  std::vector<eVisualizer::eParticle>& particles = rain.Particles();
  for (size_t i = 1; i < particles.size(); ++i) particles[i].flags &= ~eVisualizer::eParticle::FlagAlive;
  // The test steers slot 0 by hand, so it depends on the first Quant having filled that slot.
  ASSERT_TRUE(particles[0].IsAlive());
  for (float fieldOfView : {0.0f, 1.0f}) {
    eCamera::Perspective().SetFieldOfView(fieldOfView);
    Look(Vec3(0.0f, -400.0f, 400.0f), Vec3(0.0f, 0.0f, 0.0f));
    particles[0].position = Vec3(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Drawn(rain), 1) << fieldOfView;
    // This is the look-at target mirrored through the eye: from (0, -400, 400), the origin and (0,
    // -800, 800) are equally far away in opposite directions. Only a depth test can tell them
    // apart.
    particles[0].position = Vec3(0.0f, -800.0f, 800.0f);
    EXPECT_EQ(Drawn(rain), 0) << fieldOfView;
  }

  // Far to one side of the picture: nothing.
  particles[0].position = Vec3(0.0f, 0.0f, 0.0f);
  // No Quant runs after the camera moves, so the drop stays at the origin and is culled by Draw
  // alone.
  Look(Vec3(20000.0f, -400.0f, 400.0f), Vec3(20000.0f, 0.0f, 0.0f));
  EXPECT_EQ(Drawn(rain), 0);
}

// The ridge fixture's ground (flat at 0, a lake with its bottom at -30 and
// its water at -10) under the falling particles.
class WeatherOverGround : public Weather {
 protected:
  // The terrain files are stored before LoadTerrainTypes reads them, and the territory has to
  // exist before its heightmap and water level can be filled in.
  void SetUp() override {
    Weather::SetUp();
    IoTests::PutMemoryFile("resource/set/interaction_terrain/terrains.set", SceneTests::kTerrainsSet);
    IoTests::PutMemoryFile("resource/set/interaction_terrain/textures.set", SceneTests::kTexturesSet);
    IoTests::PutMemoryFile("resource/interface/scene/weather/dry.fx",
                           "{weatherfx rain {stage air \"$/drop\"} {stage ground \"$/drop\"}}");
    Scene::LoadTerrainTypes();
    Scene::CreateTerritory();
    eTerritory& territory = *Scene::GetCurrentTerritory();
    SceneTests::ReadNet(*territory.GetHeightmap(), SceneTests::RidgeFile());
    territory.SetWaterLevel(-10.0f);
  }
  void TearDown() override {
    Scene::ReleaseTerritory();
    Scene::ClearTerrainTypes();
    Weather::TearDown();
  }
  // A falling particle placed by hand, one unit a quant straight down.
  static eVisualizer::eParticle& Drop(eVisualizer& visualizer, size_t index, const Vec3& position) {
    // Overwrites a slot of the existing pool. Tests keep the returned reference across a Quant, so
    // the pool must not be resized in between.
    eVisualizer::eParticle& particle = visualizer.Particles()[index];
    particle.position = position;
    particle.velocity = Vec3(0.0f, 0.0f, -1.0f);
    particle.flags = eVisualizer::eParticle::FlagAlive;
    particle.SetStage(eVisualizer::StageAir);
    return particle;
  }
};

TEST_F(WeatherOverGround, DropsLandOnTheGroundOrOnWaterAndDieWhereTheirStageHasNoSprite) {
  for (const char* fx : {"rain", "dry"}) {
    // Density 0 keeps the visualizer from spawning drops of its own, so the three placed by hand
    // are the only ones and their slots are not reused.
    eVisualizer visualizer(Set(fx, 0.0f));
    const eVisualizer::eParticle& onGround = Drop(visualizer, 0, Vec3(50.0f, 200.0f, 0.5f));
    const eVisualizer::eParticle& onWater = Drop(visualizer, 1, Vec3(350.0f, 200.0f, -9.5f));
    const eVisualizer::eParticle& falling = Drop(visualizer, 2, Vec3(50.0f, 200.0f, 100.0f));
    visualizer.Quant();
    SCOPED_TRACE(fx);
    EXPECT_TRUE(onGround.IsAlive());
    EXPECT_EQ(onGround.GetStage(), eVisualizer::StageGround);
    // The drop falls from 0.5 to -0.5, below the ground at 0, and is set to rest one unit above
    // it. Over the lake, -9.5 becomes -10.5, below the water at -10, which gives -9 in the same
    // way.
    EXPECT_FLOAT_EQ(onGround.position.z, 1.0f);
    EXPECT_EQ(onWater.GetStage(), eVisualizer::StageWater);
    EXPECT_FLOAT_EQ(onWater.position.z, -9.0f);
    // Without a water stage a drop that reaches the water is gone.
    EXPECT_EQ(onWater.IsAlive(), std::string(fx) == "rain");
    EXPECT_EQ(falling.GetStage(), eVisualizer::StageAir);
    EXPECT_TRUE(falling.IsAlive());
  }
}

// The sound manager on the deterministic back end with the weather's loop.
class WeatherSound : public Weather {
 protected:
  void SetUp() override {
    Weather::SetUp();
    IoTests::PutMemoryFile("resource/sound/sound.set", "{sound}");
    IoTests::PutMemoryFile("resource/sound/rain_loop.wav", DeviceTests::MakeSineWav(22050, 22050));
    Platform::Sound::UseDeterministicOutput();
    // The bound function captures this fixture, so TearDown has to unbind it before the fixture is
    // destroyed. It is bound, and sound enabled, ahead of the manager's Init.
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Device::Sound::Manager().Init();
    Scene::Environment::CreateWeather();
  }
  void TearDown() override {
    // The weather goes before the manager shuts down, so a loop that is still playing can be
    // stopped through it.
    Scene::Environment::DestroyWeather();
    Device::Sound::Manager().Shutdown();
    Startup::Menus().currentOptions.Unbind();
    Weather::TearDown();
  }
  // The sound manager's quant, which frees stopped voices.
  static void Quant() {
    eEvent quant{.id = Device::Sound::eManager::kEventQuant};
    eEvent::Send(quant);
  }
  const CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  DeviceTests::eSoundOptions options_;
};

TEST_F(WeatherSound, TheLoopPlaysEvenWithoutAnEffectAndStopsWithTheWeather) {
  // No file exists for "fog", so the loop has to start even though no visualizer is made.
  eWeatherParameters set = Set("fog", 0.0f);
  set.sound = "rain_loop";
  Scene::Environment::ApplyWeather(set);
  Scene::Environment::eWeather& weather = *Scene::Environment::GetWeather();
  EXPECT_EQ(weather.GetVisualizer(), nullptr);
  const int32_t first = weather.GetSound();
  ASSERT_NE(first, -1);
  EXPECT_NE(Device::Sound::Manager().FindVoice(first), nullptr);

  // Applying again replaces the loop; turning the weather off stops it.
  set.fx = "rain";
  Scene::Environment::ApplyWeather(set);
  const int32_t second = weather.GetSound();
  ASSERT_NE(second, -1);
  EXPECT_NE(weather.GetVisualizer(), nullptr);
  // Stopping a voice does not free it at once. Without this quant the old handle could still be
  // found and the next check would fail.
  Quant();
  EXPECT_EQ(Device::Sound::Manager().FindVoice(first), nullptr);
  EXPECT_NE(Device::Sound::Manager().FindVoice(second), nullptr);
  set.enable = false;
  Scene::Environment::ApplyWeather(set);
  EXPECT_EQ(weather.GetSound(), -1);
  Quant();
  EXPECT_EQ(Device::Sound::Manager().FindVoice(second), nullptr);
}

}  // namespace
