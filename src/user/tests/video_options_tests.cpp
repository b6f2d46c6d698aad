// The video group over a screen of chosen modes: its value lists, the
// current mode's text, the mode search, the set handlers and their pending
// flags, the properties listed only in some states, and the validation of
// whatever a profile file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/enumeration.h"
#include "dda/parameter_accessor.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value_list.h"
#include "io/localised_text.h"
#include "render/caps.h"
#include "render/video_settings.h"
#include "testsupport/io/text_data.h"
#include "user/options.h"
#include "user/pending_flags.h"
#include "user/tests/profile_fixture.h"

namespace VideoOptionsTests {

using namespace UserTests;

// Every entry a listing of the server gives, with its hints.
DDA::eListing Listing(DDA::eServer& server) {
  DDA::eListing listing;
  // Handled through the open request and not through an argument, so it has to be set up before
  // DDA_Handle is called. It only points to the listing, which is declared first and so outlives
  // it.
  DDA::eRequest request;
  request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
  request.listing = &listing;
  server.DDA_Handle();
  return listing;
}

std::vector<std::string> ListedPaths(DDA::eServer& server) {
  std::vector<std::string> paths;
  for (const DDA::eListEntry& entry : Listing(server)) paths.push_back(entry.path.ToString());
  return paths;
}

// The pointer leads into the listing passed in, so it is good only as long as the caller keeps
// that listing. Null when the path is not listed.
const DDA::eListEntry* Entry(const DDA::eListing& listing, const std::string& path) {
  for (const DDA::eListEntry& entry : listing) {
    if (entry.path.ToString() == path) return &entry;
  }
  return nullptr;
}

bool Listed(DDA::eServer& server, const std::string& path) {
  const std::vector<std::string> paths = ListedPaths(server);
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The choices the editor offers for the property.
std::vector<std::string> Choices(DDA::eServer& server, const std::string& path) {
  // Kept in a variable because the entry points into it; a temporary would be gone before the
  // hints are read.
  const DDA::eListing listing = Listing(server);
  const DDA::eListEntry* entry = Entry(listing, path);
  std::vector<std::string> choices;
  // A property that is not listed gives an empty list, the same as one that offers no choices.
  if (!entry) return choices;
  const DDA::eBrowseItems& items = DDA::GetValueList(entry->value.hints, 0);
  // The texts are copied, so the result does not depend on the listing, which goes when the
  // function returns.
  for (size_t i = 0; i < items.Size(); ++i) choices.emplace_back(items.Text(i));
  return choices;
}

// Only the properties named in the text change. Nothing is brought into range here; the caller
// runs Validate for that.
void ReadOptions(User::eOptions& options, const std::string& text) {
  IoTests::eTextReader reader(text);
  DDA::Unpack(options, *reader);
}

class VideoOptions : public eProfileTest {
 protected:
  void SetUp() override {
    eProfileTest::SetUp();
    // The description of the current mode puts this text behind the refresh rate, as in "60 Hz",
    // so it has to be known before a test asks for that description.
    Core::SetText("options/video/display_hz", "Hz");
  }
  void TearDown() override {
    (void)Core::EraseText("options/video/display_hz");
    eProfileTest::TearDown();
  }

  User::eOptions options_;
};

// Each list is asked for again after one fact about the screen or the chosen mode changes, so it
// must be worked out at the call and not kept from an earlier one.
TEST_F(VideoOptions, TheListsFollowTheScreen) {
  EXPECT_EQ(User::eVideo::ListVideoModes(), (std::vector<std::string>{"desktop", "1024x768", "1280x1024"}));
  // With little memory the larger mode, 1280x1024, is left out of the list.
  devices_.type.lowMemory = true;
  EXPECT_EQ(User::eVideo::ListVideoModes(), (std::vector<std::string>{"desktop", "1024x768"}));
  devices_.type.lowMemory = false;

  options_.video.mode = "1024x768";
  options_.video.depth = User::ColorDepth32;
  EXPECT_EQ(options_.video.ListRefreshRates(), (std::vector<std::string>{"60", "75"}));
  // The rates belong to a mode and a depth together: the same size has 60 and 75 at 32 bits and
  // none at 16.
  options_.video.depth = User::ColorDepth16;
  EXPECT_TRUE(options_.video.ListRefreshRates().empty());

  // The device's limit ends the list: with 4, the 2x and 4x filters are offered, and with 0
  // neither is.
  devices_.type.caps.maxAnisotropy = 4;
  EXPECT_EQ(User::eVideo::ListFilters(),
            (std::vector<std::string>{"bilinear", "trilinear", "anisotropic2x", "anisotropic4x"}));
  devices_.type.caps.maxAnisotropy = 0;
  EXPECT_EQ(User::eVideo::ListFilters(), (std::vector<std::string>{"bilinear", "trilinear"}));

  // The count of levels becomes choices from zero up, so 3 gives "0x" to "2x".
  devices_.qualityLevels = 3;
  EXPECT_EQ(options_.video.ListAntialiasingQualities(), (std::vector<std::string>{"0x", "1x", "2x"}));
  devices_.qualityLevels = 0;
  EXPECT_TRUE(options_.video.ListAntialiasingQualities().empty());
}

// The property is read three times while the screen changes underneath, and each read must give
// the text of that moment.
TEST_F(VideoOptions, TheCurrentModeIsDescribedBeforeEveryRequest) {
  EXPECT_EQ(DDA::eParameter<std::string>(&options_, "video/current_mode").Get(), "1024 x 768 x 32 (60 Hz)");
  EXPECT_EQ(DDA::eParameter<std::string>(&options_, "video/adapter").Get(), "Test adapter [HAL]");
  // This is the mode being described. A rate of 0 means there is none to show, so the whole part
  // in brackets goes.
  devices_.type.modes[2].refresh = 0;
  EXPECT_EQ(DDA::eParameter<std::string>(&options_, "video/current_mode").Get(), "1024 x 768 x 32");
  // Without a screen the text becomes empty instead of keeping the last description.
  devices_.withScreen = false;
  EXPECT_EQ(DDA::eParameter<std::string>(&options_, "video/current_mode").Get(), "");
}

TEST_F(VideoOptions, TheDesktopModeIsSearchedAtLeastAt1024By768) {
  struct eCase {
    int32_t desktop;
    // What the search asked the screen for, in the order width, height, colour depth, refresh
    // rate.
    std::vector<int32_t> asked;
  } const cases[] = {
      {0, {1024, 768, 32, 60}},   // 800x600 is raised
      {5, {1280, 1024, 32, 75}},  // 1280x1024 at 75 Hz stays
  };
  for (const eCase& c : cases) {
    devices_.type.desktopMode = c.desktop;
    // The record grows with each search, so it is emptied to let the count of one hold for this
    // case.
    devices_.asked.clear();
    (void)options_.video.FindMode();
    ASSERT_EQ(devices_.asked.size(), 1u);
    EXPECT_EQ(devices_.asked[0], c.asked) << c.desktop;
  }
  // With a mode chosen, the desktop no longer matters. The answer is an index into the screen's
  // modes: entry 2 is 1024x768 at 60 Hz, and the 75 Hz one comes after it.
  options_.video.mode = "1024x768";
  options_.video.depth = User::ColorDepth32;
  options_.video.refresh = "75";
  EXPECT_EQ(options_.video.FindMode(), 3);
}

TEST_F(VideoOptions, ANewModeIsPendingAndMovesTheRefreshIntoItsList) {
  options_.SetActive(true);
  options_.video.mode = "1024x768";
  options_.video.depth = User::ColorDepth32;
  // 85 is not among the rates of this mode. It is put there to show that setting the same mode
  // again leaves even such a value alone.
  options_.video.refresh = "85";
  DDA::eParameter<std::string>(&options_, "video/resolution/mode").Set("1024x768");
  EXPECT_FALSE(User::TakeModeChange()) << "the same text changes nothing";
  EXPECT_EQ(options_.video.refresh, "85");

  // A real change of mode corrects the rate as well: 85 is not in the new mode's list, so it
  // becomes 60.
  DDA::eParameter<std::string>(&options_, "video/resolution/mode").Set("1280x1024");
  EXPECT_TRUE(User::TakeModeChange());
  EXPECT_FALSE(User::TakeModeChange()) << "taken once";
  EXPECT_EQ(options_.video.refresh, "60");

  // The rate and the full screen switch raise the same flag as the mode. It is taken after each
  // set, so each check speaks for one change.
  DDA::eParameter<std::string>(&options_, "video/resolution/refresh").Set("75");
  EXPECT_TRUE(User::TakeModeChange());
  DDA::eParameter<bool>(&options_, "video/full_screen").Set(true);
  EXPECT_TRUE(User::TakeModeChange());
  DDA::eParameter<std::string>(&options_, "video/detail").Set("high");
  EXPECT_TRUE(User::TakeDetailChange());
  SetPosition<User::eShaderVersion>(options_, "video/shader_version", 0);  // dx8, the first choice
  EXPECT_TRUE(User::TakeShaderChange());
  EXPECT_EQ(options_.video.shaderVersion, User::ShaderVersionDx8);

  // An inactive group only stores.
  options_.SetActive(false);
  DDA::eParameter<std::string>(&options_, "video/resolution/mode").Set("1024x768");
  DDA::eParameter<float>(&options_, "video/gamma").Set(1.5f);
  EXPECT_FALSE(User::TakeModeChange());
  EXPECT_FLOAT_EQ(options_.video.gamma, 1.5f);
  // Nothing was cleared since the start, so this covers the active part too: mode, detail and
  // shader changes only leave flags, and the gamma set while inactive reaches no renderer.
  EXPECT_TRUE(devices_.applied.empty());
}

// Each set of a new value must give exactly one renderer call of the right kind. For the
// enumerated options and the switches, a second set of the same value must add none.
TEST_F(VideoOptions, EachChangeOfTheActiveGroupAppliesOnce) {
  using User::eVideoApply;
  options_.SetActive(true);
  // The enumerated options by position (water: none), the filter by its own.
  const auto setPosition = [&](const char* path, int position) {
    const std::string name = path;
    if (name == "video/filtering") {
      // The filter is stored as a plain number, so its position is set directly.
      DDA::eParameter<int32_t>(&options_, path).Set(position);
    } else if (name == "video/model_quality") {
      SetPosition<User::eModelQuality>(options_, path, position);
    } else if (name == "video/fx_quality") {
      SetPosition<User::eFxQuality>(options_, path, position);
    } else if (name == "video/lights_quality") {
      SetPosition<User::eLightsQuality>(options_, path, position);
    } else {
      SetPosition<User::eWaterReflection>(options_, path, position);
    }
  };
  struct eCase {
    const char* path;
    int position;
    eVideoApply applied;
  } const cases[] = {
      {"video/filtering", 1, eVideoApply::Filtering},
      {"video/model_quality", 1, eVideoApply::ModelQuality},
      {"video/fx_quality", 1, eVideoApply::FxQuality},
      {"video/lights_quality", 1, eVideoApply::LightsQuality},
      {"video/water_reflection", 0, eVideoApply::WaterReflection},
  };
  for (const eCase& c : cases) {
    // Emptied for each case, so the record holds only the calls of the sets that follow.
    devices_.applied.clear();
    setPosition(c.path, c.position);
    EXPECT_EQ(devices_.applied, std::vector<eVideoApply>{c.applied}) << c.path;
    // The value is now the one held, so the record must still have the single call from the first
    // set.
    setPosition(c.path, c.position);
    EXPECT_EQ(devices_.applied.size(), 1u) << c.path << ": set to what it holds";
  }
  // Gamma, brightness and contrast share one renderer call, Gamma, so all three expect the same
  // entry.
  struct eFloatCase {
    const char* path;
    eVideoApply applied;
  } const floats[] = {
      {"video/bloom", eVideoApply::Bloom},       {"video/clip_distance", eVideoApply::ClipDistance},
      {"video/gamma", eVideoApply::Gamma},       {"video/brightness", eVideoApply::Gamma},
      {"video/contrast", eVideoApply::Gamma},
  };
  for (const eFloatCase& c : floats) {
    devices_.applied.clear();
    DDA::eParameter<float>(&options_, c.path).Set(0.75f);
    EXPECT_EQ(devices_.applied, std::vector<eVideoApply>{c.applied}) << c.path;
  }
  // For the switches only the number of calls is checked, not their kind. Each has to be off at
  // the start, or the first set to true would be no change.
  for (const char* path : {"video/bump", "video/specular", "video/environment", "video/waterBump", "video/grass"}) {
    devices_.applied.clear();
    DDA::eParameter<bool>(&options_, path).Set(true);
    EXPECT_EQ(devices_.applied.size(), 1u) << path;
    DDA::eParameter<bool>(&options_, path).Set(true);
    EXPECT_EQ(devices_.applied.size(), 1u) << path << ": set to what it holds";
  }
}

// Whether a property is listed is decided again at each request from the values held then, so the
// fields are simply assigned between the checks.
TEST_F(VideoOptions, SomePropertiesAreListedOnlyInSomeStates) {
  // The options start in the desktop mode, for which neither a rate nor a depth is offered; naming
  // a mode brings both into the list.
  EXPECT_FALSE(Listed(options_, "video/resolution/refresh"));
  EXPECT_FALSE(Listed(options_, "video/resolution/depth"));
  options_.video.mode = "1024x768";
  EXPECT_TRUE(Listed(options_, "video/resolution/refresh"));
  EXPECT_TRUE(Listed(options_, "video/resolution/depth"));

  // The one type that does list the quality comes last, after two that do not, so the property has
  // to appear again and not merely stay.
  for (int32_t type : {0, 2, 1}) {
    options_.video.antialiasing = static_cast<_D3DMULTISAMPLE_TYPE>(type);
    EXPECT_EQ(Listed(options_, "video/antialiasing_quality"), type == 1) << type;
  }
  // The reference itself is an entry, but the listing does not go down into what it refers to.
  EXPECT_FALSE(Listed(options_, "server_video/adapter")) << "the references are no groups";
  EXPECT_TRUE(Listed(options_, "server_video"));
}

TEST_F(VideoOptions, ValidationPutsWhatAFileHoldsBackIntoRange) {
  struct eCase {
    // Put inside a video block before reading: "{gamma 0.5}" is read as "{video {gamma 0.5}}". One
    // text can hold several blocks side by side.
    const char* video;  // the video group's blocks in the file
    // The major and minor number written together: 14 is shader model 1.4 and 20 is 2.0.
    int32_t shaderVersion;
    // When set, a shadow kind that shader model 1.4 would otherwise lower is kept: the same file
    // gives ground_shadowmap without it and cross_filter_shadowmap with it.
    bool shadowOverride;
    // Each check looks at the field the case is about. A value can be put right alone: a depth of
    // 24 becomes 16 bits while the mode beside it stays 1024x768.
    bool (*holds)(const User::eVideo& video);
  } const cases[] = {
      {"{contrast 2.0}", 20, false, [](const User::eVideo& v) { return v.contrast == 1.0f; }},
      {"{clip_distance 0.2}", 20, false, [](const User::eVideo& v) { return v.clipDistance == 1.0f; }},
      {"{bloom 0.7}", 20, false, [](const User::eVideo& v) { return v.bloom == 0.0f; }},
      {"{gamma 0.5}", 20, false, [](const User::eVideo& v) { return v.gamma == 1.0f; }},
      {"{brightness 3.5}", 20, false, [](const User::eVideo& v) { return v.brightness == 1.0f; }},
      {"{resolution {mode \"1024x768\"} {depth 24}}", 20, false,
       [](const User::eVideo& v) { return v.depth == User::ColorDepth16 && v.mode == "1024x768"; }},
      {"{resolution {mode \"640x480\"}}", 20, false, [](const User::eVideo& v) { return v.mode == "desktop"; }},
      {"{detail ultra}", 20, false, [](const User::eVideo& v) { return v.detail == "detail_low"; }},
      {"{shadow 9}", 20, false, [](const User::eVideo& v) { return v.shadow == User::ShadowNone; }},
      {"{filtering 17}", 20, false, [](const User::eVideo& v) { return v.filtering == 0; }},
      {"{filtering 5}", 20, false, [](const User::eVideo& v) { return v.filtering == 5; }},
      {"{filtering anisotropic16x}", 20, false, [](const User::eVideo& v) { return v.filtering == 5; }},
      {"{model_quality 3}", 20, false, [](const User::eVideo& v) { return v.modelQuality == User::ModelQualityLow; }},
      {"{lights_quality 7}", 20, false, [](const User::eVideo& v) { return v.lightsQuality == User::LightsFull; }},
      {"{fx_quality 0}", 20, false, [](const User::eVideo& v) { return v.fxQuality == User::FxQualityHigh; }},
      {"{antialiasing 40}", 20, false, [](const User::eVideo& v) { return v.antialiasing == 0; }},
      {"{antialiasing \"4x\"}", 20, false, [](const User::eVideo& v) { return v.antialiasing == 4; }},
      // A device of shader model 1.4.
      {"{shader_version dx9}", 14, false,
       [](const User::eVideo& v) { return v.shaderVersion == User::ShaderVersionDx8; }},
      {"{shader_version dx9} {shadow cross_filter_shadowmap}", 14, false,
       [](const User::eVideo& v) { return v.shadow == User::ShadowGroundShadowmap; }},
      {"{shader_version dx9} {shadow cross_filter_shadowmap}", 14, true,
       [](const User::eVideo& v) { return v.shadow == User::ShadowCrossFilterShadowmap; }},
      {"{bump} {specular}", 14, false, [](const User::eVideo& v) { return v.bump && v.specular; }},
      {"{shadow cross_filter_shadowmap}", 20, false,
       [](const User::eVideo& v) { return v.shadow == User::ShadowCrossFilterShadowmap; }},
      // Below shader model 1.4.
      {"{bump} {specular}", 11, false, [](const User::eVideo& v) { return !v.bump && !v.specular; }},
  };
  for (const eCase& c : cases) {
    // Validate looks at the device, so its shader version and the override are set before it runs.
    // They are global, and so are set in each round even where the case does not depend on them.
    Render::Caps().psVersion = c.shaderVersion;
    Render::VideoSettings().shadowOverride = c.shadowOverride;
    // New options each time, so a value corrected in one case cannot make the next one pass.
    User::eOptions options;
    ReadOptions(options, std::string("{video ") + c.video + "}");
    options.Validate();
    EXPECT_TRUE(c.holds(options.video)) << c.video << " on shader version " << c.shaderVersion;
  }
}

// The choices come from what the device reports when they are asked for, so changing the reported
// version is enough to add dx9 to the list.
TEST_F(VideoOptions, TheDeviceDecidesWhatIsOffered) {
  Render::Caps().psVersion = 14;
  EXPECT_EQ(Choices(options_, "video/shader_version"), std::vector<std::string>{"dx8"});
  Render::Caps().psVersion = 20;
  EXPECT_EQ(Choices(options_, "video/shader_version"), (std::vector<std::string>{"dx8", "dx9"}));

  // The two cross shadow kinds are offered separately: with only the filtered one on, the list
  // goes from ground_shadowmap straight to cross_filter_shadowmap.
  Render::VideoSettings().crossShadowOffered = false;
  Render::VideoSettings().filteredCrossShadowOffered = true;
  EXPECT_EQ(Choices(options_, "video/shadow"),
            (std::vector<std::string>{"none", "sprite", "ground_shadowmap", "cross_filter_shadowmap"}));

  // Bump and specular are shown read-only below shader model 1.4.
  for (int32_t version : {11, 14}) {
    Render::Caps().psVersion = version;
    // Held for the whole round, because the entries found below point into it.
    const DDA::eListing listing = Listing(options_);
    for (const char* path : {"video/bump", "video/specular"}) {
      ASSERT_NE(Entry(listing, path), nullptr) << path;
      EXPECT_EQ(Entry(listing, path)->value.hints.GetFlag(DDA::eParamHints::FlagGroupItem), version < 14) << path;
    }
  }

  // A profile file keeps a filter this device cannot do; the renderer
  // holds it to the device.
  devices_.type.caps.maxAnisotropy = 2;
  // 5 is the 16x filter, beyond the 2x this device reports. The copy has to carry it unchanged
  // while the list of choices stops at 2x.
  options_.video.filtering = 5;
  User::eOptions copy;
  DDA::CopyProperties(copy, options_);
  EXPECT_EQ(copy.video.filtering, 5);
  EXPECT_EQ(Choices(options_, "video/filtering"), (std::vector<std::string>{"bilinear", "trilinear", "anisotropic2x"}));
}

}  // namespace VideoOptionsTests
