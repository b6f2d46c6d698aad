/*
 * Takes environment presets through their life: read from .set files, applied, saved and cleared.
 * A preset is a bundle of parameter sets, one per kind such as light or wind, and applying it
 * pushes their values into the lights, the haze and the environment settings, where the views and
 * the renderer read them through their service entries. The collection, the current preset's name
 * and these targets are shared by the whole program, so the fixture puts them back after a test.
 * Files are written before Mount, since mounting there also loads the presets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/eventable.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/haze.h"
#include "render/lights.h"
#include "render/scene_services.h"
#include "scene/environment/environment.h"
#include "scene/environment/environment_parameters.h"
#include "scene/environment/environment_presets.h"
#include "scene/environment/weather.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "view/services.h"

namespace {

using CoreTests::FatalMessage;
using Scene::Environment::ePreset;
using Scene::Environment::ePresets;
using Scene::Environment::Presets;
using testing::HasSubstr;
using testing::Not;

// Counts the preset-applied events.
class ePresetEvents : public eEventable {
 public:
  // Subscribing happens at construction, so the counter has to be made before the first apply it
  // should count.
  ePresetEvents() { Subscribe(Scene::Environment::kEventPresetApplied); }
  void HandleEvent(eEvent& event) override {
    if (event.id == Scene::Environment::kEventPresetApplied) ++count;
  }
  int count = 0;
};

class EnvironmentPresets : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Render::InitLights();
  }
  void TearDown() override {
    Presets().Clear();
    Presets().SetCurrentName(eTag::Empty());
    Scene::Environment::ResetSettings();
    Render::SetDaylight(true);
    Render::GetHaze() = Render::eHaze();
    eCamera::Perspective().Assign(savedCamera_);
    IoTests::GameFolderTest::TearDown();
  }
  void Mount() {
    // The repository is emptied first, so a test can write more files and call this again without
    // stacking a second mount on the first.
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Presets().Load();
  }
  // A new preset of that name in the collection, every set at its defaults.
  ePreset& Add(const char* name) {
    auto* preset = static_cast<ePreset*>(Presets().CreateItem(name));
    // Once in the collection the preset can be applied by name. The returned reference is to that
    // same item, so a test can edit it and apply it again.
    Presets().AppendItem(preset);
    return *preset;
  }
  // Saves every preset and gives the file of one.
  std::string SaveAndRead(const char* name) {
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function giving a
    // string does not allow.
    EXPECT_TRUE(Presets().Save(false));
    return Read(std::string("set/environment/") + name + ".set");
  }

  // Copied while the fixture is constructed, before SetUp runs, so it holds the camera as the test
  // found it.
  const eCamera savedCamera_ = eCamera::Perspective();
};

TEST_F(EnvironmentPresets, TheEmptyNameAppliesDefaultsSilentlyAndAMissingOneWarnsAndForgetsTheCurrentName) {
  Write("set/environment/dusk.set", "{environment {shadow {alpha 0.7}}}");
  Mount();
  ePresetEvents events;
  const CoreTests::eConsoleLines lines({"con_warnings"});

  // The lookup ignores case, and the current name is kept in lower case.
  EXPECT_TRUE(Scene::Environment::ApplyPreset(eTag("Dusk")));
  EXPECT_EQ(Scene::Environment::GetCurrentPresetName().GetText(), "dusk");
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.7f);
  EXPECT_EQ(events.count, 1);

  // The empty name returns false like a failure, yet it is a request for the defaults: the shadow
  // alpha goes from 0.7 back to 0.3, the event is still sent and no warning is logged.
  EXPECT_FALSE(Scene::Environment::ApplyPreset(eTag::Empty()));
  EXPECT_TRUE(Scene::Environment::GetCurrentPresetName().IsEmpty());
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.3f);
  EXPECT_EQ(events.count, 2);
  EXPECT_EQ(lines.Count("Can't apply environment preset"), 0u);

  // Applied again so that the missing preset has something to undo, a current name and an alpha of
  // 0.7.
  Scene::Environment::ApplyPreset(eTag("dusk"));
  EXPECT_FALSE(Scene::Environment::ApplyPreset(eTag("storm")));
  EXPECT_TRUE(Scene::Environment::GetCurrentPresetName().IsEmpty());
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.3f);
  EXPECT_EQ(lines.Count("Can't apply environment preset \"storm\", using defaults"), 1u);
  // Dusk, the empty name, dusk again and storm make four: listeners also hear of a fall back to
  // the defaults.
  EXPECT_EQ(events.count, 4);

  // Preset names become file names: one that leaves the folder is no name.
  for (const char* refused : {"../dusk", "sub/dusk", "c:dusk", "..\\dusk"}) {
    EXPECT_FALSE(Scene::Environment::ApplyPreset(eTag(refused))) << refused;
    EXPECT_EQ(lines.Count(std::string("Can't apply environment preset \"") + refused), 1u) << refused;
  }
}

TEST_F(EnvironmentPresets, ApplyingPushesEachSetToItsTarget) {
  Mount();
  ePreset& preset = Add("test");
  auto& light = preset.Get<Scene::Environment::eLightParameters>();
  light.ambient = eRGBAColor(10, 20, 30, 255);
  light.night = true;
  light.lightsIntensity = 0.6f;
  auto& wind = preset.Get<Scene::Environment::eWindParameters>();
  wind.speed = Vec3(5.0f, -10.0f, 0.0f);
  wind.amplitude = 3.5f;
  auto& shadow = preset.Get<Scene::Environment::eShadowParameters>();
  shadow.alpha = 0.8f;
  auto& haze = preset.Get<Scene::Environment::eHazeParameters>();
  haze.enable = true;
  haze.start = 1000.0f;
  haze.end = 3000.0f;
  haze.color = eRGBAColor(1, 2, 3, 255);
  // The sets above were changed in place; this call is what carries their values to the lights,
  // the haze and the settings read below.
  ASSERT_TRUE(Scene::Environment::ApplyPreset(eTag("test")));

  // 10, 20 and 30 are 0A, 14 and 1E in hex, packed as alpha, red, green, blue.
  EXPECT_EQ(Render::GetMainLightAmbient(), 0xFF0A141Eu);
  EXPECT_FALSE(Render::IsDaylight());
  // What the views and the renderer ask through their entries.
  EXPECT_TRUE(View::SceneCalls().isNight());
  EXPECT_FLOAT_EQ(View::SceneCalls().getLightsIntensity(), 0.6f);
  EXPECT_FLOAT_EQ(View::SceneCalls().getShadowAlpha(), 0.8f);
  EXPECT_FLOAT_EQ(Render::Services::Scene().getShadowScale(), 0.8f);
  EXPECT_FLOAT_EQ(View::SceneCalls().getWindSwayAmplitude(), 3.5f);
  // Metres per second become world units per millisecond.
  const Vec3 wind02 = View::SceneCalls().getWind();
  // 5 m/s at 20 world units to the metre is 100 units per second, so 0.1 per millisecond; -10 m/s
  // gives -0.2 the same way.
  EXPECT_FLOAT_EQ(wind02.x, 0.1f);
  EXPECT_FLOAT_EQ(wind02.y, -0.2f);
  EXPECT_FLOAT_EQ(wind02.z, 0.0f);
  const Render::eHaze& rendered = Render::GetHaze();
  EXPECT_TRUE(rendered.enabled);
  EXPECT_EQ(rendered.baseStart, 1000.0f);
  EXPECT_EQ(rendered.baseEnd, 3000.0f);
  EXPECT_EQ(rendered.colour, 0xFF010203u);
}

TEST_F(EnvironmentPresets, TheSunDirectionIsNormalisedAndNeverHorizontal) {
  struct eCase {
    Vec3 given;
    Vec3 applied;
  };
  // (0, 3, -3) has the length 3 * sqrt(2), so its two parts come out as 1 / sqrt(2), about 0.707,
  // with their signs kept.
  const float s = 1.0f / std::sqrt(2.0f);
  // A horizontal direction is turned straight down, its x dropped altogether, while a zero vector
  // becomes straight up, so the light still gets a direction of length 1.
  const eCase cases[] = {
      {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},  // horizontal
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},   // too short to have a direction
      {{0.0f, 3.0f, -3.0f}, {0.0f, s, -s}},
  };
  Mount();
  ePreset& preset = Add("sun");
  for (const eCase& c : cases) {
    // One preset serves all cases: applying it again under the same name has to take the new
    // direction.
    preset.Get<Scene::Environment::eLightParameters>().direction = c.given;
    Scene::Environment::ApplyPreset(eTag("sun"));
    const Vec3 applied = Render::GetMainLightDirection();
    EXPECT_NEAR(applied.x, c.applied.x, 1e-5f);
    EXPECT_NEAR(applied.y, c.applied.y, 1e-5f);
    EXPECT_NEAR(applied.z, c.applied.z, 1e-5f);
  }
}

TEST_F(EnvironmentPresets, ValuesAtTheirDefaultsAreNotWrittenAndOthersRoundTrip) {
  Mount();
  ePreset& preset = Add("plain");
  std::string text = SaveAndRead("plain");
  EXPECT_THAT(text, HasSubstr("{environment"));
  EXPECT_THAT(text, Not(HasSubstr("lightsIntensity")));
  EXPECT_THAT(text, Not(HasSubstr("night")));
  EXPECT_THAT(text, Not(HasSubstr("weather")));  // a default group writes nothing
  EXPECT_THAT(text, HasSubstr("amplitude"));     // always written
  EXPECT_THAT(text, Not(HasSubstr("thunder")));

  // An intensity of 1 and a white thunder colour are not the defaults; with the defaults both keys
  // were missing from the text above.
  preset.Get<Scene::Environment::eLightParameters>().lightsIntensity = 1.0f;
  preset.Get<Scene::Environment::eThunderParameters>().color = eRGBAColor(0xFFFFFFFF);
  preset.Get<Scene::Environment::eWeatherParameters>().fx = "rain";
  // The fields were assigned directly, so the preset is marked as changed by hand before it is
  // saved again.
  preset.modified = 1;
  text = SaveAndRead("plain");
  EXPECT_THAT(text, HasSubstr("lightsIntensity"));
  EXPECT_THAT(text, HasSubstr("thunder"));
  EXPECT_THAT(text, HasSubstr("\"rain\""));

  // Reads the collection back from the saved file. The preset is then looked up anew, because the
  // earlier reference belongs to the item made before this load.
  Presets().Load();
  ePreset* read = Presets().FindPreset("plain");
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->modified);
  EXPECT_FLOAT_EQ(read->Get<Scene::Environment::eLightParameters>().lightsIntensity, 1.0f);
  EXPECT_EQ(read->Get<Scene::Environment::eThunderParameters>().color.GetValue(), 0xFFFFFFFFu);
  EXPECT_EQ(read->Get<Scene::Environment::eWeatherParameters>().fx.str(), "rain");
  // Written again unchanged: the same bytes.
  read->modified = 1;
  // Comparing the whole text also catches a reordered key or a number that shifts on its way
  // through the file.
  EXPECT_EQ(SaveAndRead("plain"), text);
}

TEST_F(EnvironmentPresets, AFileReadsOnlyTheGroupsItHasAndTheNameOfItsFile) {
  Write("set/environment/Grey.set",
        "{environment {light {night} {lightsIntensity 0.5}} {sky {enable} {globalEnvironment \"sky/grey\"}}}");
  Mount();
  ASSERT_EQ(Presets().size(), 1u);
  ePreset* grey = Presets().FindPreset("GREY");
  ASSERT_NE(grey, nullptr);
  // The name comes from the file's name, in lower case, as nothing inside the file gives one.
  EXPECT_EQ(grey->GetName(), "grey");
  // The file's {night} carries no value: the bare key reads as true.
  EXPECT_TRUE(grey->Get<Scene::Environment::eLightParameters>().night);
  EXPECT_FLOAT_EQ(grey->Get<Scene::Environment::eLightParameters>().lightsIntensity, 0.5f);
  EXPECT_EQ(grey->Get<Scene::Environment::eSkyParameters>().globalEnvironment.str(), "sky/grey");
  // The file has no weather or wind group, so those sets keep their defaults, among them an
  // amplitude of 2.
  const auto& weather = grey->Get<Scene::Environment::eWeatherParameters>();
  EXPECT_FALSE(weather.enable);
  EXPECT_EQ(weather.density, 0.0f);
  EXPECT_TRUE(weather.fx.empty());
  EXPECT_EQ(grey->Get<Scene::Environment::eWindParameters>().amplitude, 2.0f);

  Write("set/environment/other.set", "{breed {light {night}}}");
  // One file with another root block stops the load, although the other file in the folder is well
  // formed.
  EXPECT_EQ(FatalMessage([&] { Mount(); }), "Wrong file signature");
}

TEST_F(EnvironmentPresets, KindsAreMadeByNameInAnyCaseAndAnUnknownKindIsFatal) {
  // CreateParameters hands over a new object that the caller has to delete, hence the unique_ptr.
  std::unique_ptr<Scene::Environment::eNamedParameters> set(Scene::Environment::CreateParameters("CloudsOnWater"));
  EXPECT_NE(dynamic_cast<Scene::Environment::eCloudsOnWaterParameters*>(set.get()), nullptr);
  EXPECT_EQ(set->GetName(), "cloudsonwater");
  EXPECT_THAT(Scene::Environment::RegisteredParameterKinds(),
              testing::ElementsAre("haze", "light", "shadow", "sky", "cloudsonwater", "thunder", "weather", "wind"));
  EXPECT_EQ(FatalMessage([] { delete Scene::Environment::CreateParameters("rainbow"); }),
            "unknown environment parameters \"rainbow\"");

  const ePreset preset;
  std::vector<std::string> order;
  for (const auto& part : preset.GetSets()) order.push_back(part->GetName());
  // The same eight kinds as the registry's, but in the preset's own order, and ElementsAre checks
  // the order too: light comes first here, haze in the registry.
  EXPECT_THAT(order,
              testing::ElementsAre("light", "shadow", "wind", "haze", "sky", "cloudsonwater", "weather", "thunder"));
}

TEST_F(EnvironmentPresets, TheStartUpReadsThePresetsAndMakesTheWeatherAndTheShutDownUndoesBoth) {
  Write("set/environment/clear.set", "{environment {wind {amplitude 1}}}");
  Write("set/environment/storm.set", "{environment {wind {amplitude 5}}}");
  // Mounted by hand and not with Mount, which would load the presets itself and hide whether the
  // start-up does.
  IO::Repository::Clear();
  IO::MountResources("", -1);
  // This preset has no file, so it would survive only if the start-up added to the collection
  // instead of replacing it.
  Add("stale");
  Startup::Scene().loadEnvironment();
  EXPECT_EQ(Presets().size(), 2u);
  EXPECT_EQ(Presets().FindPreset("stale"), nullptr);
  EXPECT_NE(Scene::Environment::GetWeather(), nullptr);
  // A second start-up (the next mission's) replaces what the first made.
  Startup::Scene().loadEnvironment();
  // Still two and not four: loading again does not add the same files a second time.
  EXPECT_EQ(Presets().size(), 2u);
  Startup::Scene().clearEnvironment();
  EXPECT_EQ(Presets().size(), 0u);
  EXPECT_EQ(Scene::Environment::GetWeather(), nullptr);
}

}  // namespace
