// The interface settings of "/set/interface.set": the defaults a file keeps
// where it says nothing, loading twice as once, no file, a file of another
// kind, the colour picker of the destroyed structures' colour, the shipped
// file's marks, and the restart of the marks' animations when a scene is
// made. And the stand-in report, which names none of the entries this text
// binds.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/service.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value.h"
#include "gamecontrol/interface_settings.h"
#include "io/repository.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "render/tests/render_fixture.h"
#include "scene/services.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"

namespace InterfaceSettingsTests {

using GameControl::eSettings;

// Every field but the four marks' sprites.
void ExpectSameFields(const eSettings& a, const eSettings& b) {
  // Pairs of pointers, so that the marks are compared in place and neither their names nor their
  // sprite references are copied into the list.
  for (const auto& [x, y] : {std::pair{&a.busyAimSpot, &b.busyAimSpot}, std::pair{&a.groundAimSpot, &b.groundAimSpot},
                             std::pair{&a.normalAimSpot, &b.normalAimSpot},
                             std::pair{&a.targetAimSpot, &b.targetAimSpot}}) {
    EXPECT_EQ(x->name, y->name);
    // Only the presence of a sprite is compared: two instances that loaded the same name may hold
    // different sprite objects, so comparing the pointers would be too strict.
    EXPECT_EQ(x->sprite.Get() != nullptr, y->sprite.Get() != nullptr) << x->name.str();
  }
  EXPECT_EQ(a.normalSelectionScale, b.normalSelectionScale);
  EXPECT_EQ(a.squadMemberSelectionScale, b.squadMemberSelectionScale);
  for (const auto& [x, y] :
       {std::pair{a.examiningColor, b.examiningColor}, std::pair{a.manualColor, b.manualColor},
        std::pair{a.activeColor, b.activeColor}, std::pair{a.selectedColor, b.selectedColor},
        std::pair{a.selectableColor, b.selectableColor}, std::pair{a.senselessColor, b.senselessColor},
        std::pair{a.structureWorkColor, b.structureWorkColor},
        std::pair{a.structureRepairingColor, b.structureRepairingColor},
        std::pair{a.structureBrokenColor, b.structureBrokenColor},
        std::pair{a.structureDestroyedColor, b.structureDestroyedColor}}) {
    EXPECT_EQ(x.GetValue(), y.GetValue());
  }
  EXPECT_EQ(a.inventoryCellSize, b.inventoryCellSize);
}

// The settings are one instance for the whole program, so what one test loads would still be there
// in the next. The fixture starts each test with an empty resource tree and ends it by putting the
// defaults back.
class InterfaceSettings : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    IO::Repository::Clear();
  }
  void TearDown() override {
    // Comes before the base class takes the game folder down, so the settings are back at their
    // defaults while the test's surroundings still stand.
    GameControl::ReleaseInterfaceSettings();
    GameFolderTest::TearDown();
  }
  // The test's folder as the resource tree, with the file written.
  void MountWith(const std::string& file) {
    // Written before the mount, so the new tree holds the file whether a mount lists its folder at
    // once or looks into it later.
    Write("set/interface.set", file);
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
  }
  static std::string Fixture() { return TestSupport::ReadFile(KESTRAND_TEST_DATA + "/interface.set"); }
};

TEST_F(InterfaceSettings, AFileSettingOneColourKeepsEveryOtherDefaultAndNoMark) {
  MountWith(Fixture());
  GameControl::LoadInterfaceSettings();
  const eSettings& settings = GameControl::GetSettings();
  // The default is 0xFFFFFF00, so this value can only have come from the file.
  EXPECT_EQ(settings.activeColor.GetValue(), 0xFF102030u);
  // A fresh instance with the one colour changed stands for the expected result; any other field
  // the load touched would differ from it.
  eSettings expected;
  expected.activeColor = eRGBAColor(0xFF102030);
  ExpectSameFields(settings, expected);
  // The defaults spelt out, as the interface's readers rely on them.
  EXPECT_EQ(settings.inventoryCellSize, tPoint2<int>(68, 60));
  EXPECT_EQ(settings.selectedColor.GetValue(), 0xFF00FF00u);
  EXPECT_EQ(settings.structureDestroyedColor.GetValue(), 0xFF000000u);
  EXPECT_EQ(settings.normalSelectionScale, 1.0f);
  EXPECT_EQ(settings.squadMemberSelectionScale, 0.5f);
  for (const eSettings::eAimSpot* spot :
       {&settings.busyAimSpot, &settings.groundAimSpot, &settings.normalAimSpot, &settings.targetAimSpot}) {
    EXPECT_TRUE(spot->name.empty());
    EXPECT_EQ(spot->sprite.Get(), nullptr);
  }
}

TEST_F(InterfaceSettings, LoadingTwiceGivesWhatLoadingOnceGives) {
  MountWith(Fixture());
  GameControl::LoadInterfaceSettings();
  // Built from the defaults plus the loaded colour, not copied from the instance, so it stays as
  // it is while the instance is changed and loaded again.
  eSettings once;
  once.activeColor = GameControl::GetSettings().activeColor;
  GameControl::GetSettings().inventoryCellSize = tPoint2<int>(1, 2);  // changed in between: the reset undoes it
  GameControl::LoadInterfaceSettings();
  ExpectSameFields(GameControl::GetSettings(), once);
}

TEST_F(InterfaceSettings, WithoutTheFileTheDefaultsStay) {
  MountWith(Fixture());
  // Removing the file and mounting again leaves a tree that exists but lacks this one file, so the
  // load resets the settings and then returns at its existence check.
  Remove("set/interface.set");
  IO::Repository::Clear();
  IO::Repository::Mount("resource/", "resource/");
  // A value unlike the default 0xFFFFFF00: if the load returned before its reset, this colour
  // would remain and the comparison would fail.
  GameControl::GetSettings().activeColor = eRGBAColor(0xFF000001);
  GameControl::LoadInterfaceSettings();
  ExpectSameFields(GameControl::GetSettings(), eSettings());
}

TEST_F(InterfaceSettings, AFileOfAnotherKindIsTheReadersError) {
  // The block is named "options" while the reader is given "interface", so the load must stop at
  // the signature although the file exists.
  MountWith("{options\n\t{selection {colors {active 0xFF102030}}}\n}\n");
  const std::string message = CoreTests::FatalMessage([] { GameControl::LoadInterfaceSettings(); });
  // Searched for as a part of the message, which leaves room for other text around it, such as the
  // file and line.
  EXPECT_NE(message.find("File signature mismatch (read 'options' instead of 'interface')"), std::string::npos)
      << message;
}

TEST_F(InterfaceSettings, TheDestroyedStructuresColourAloneOpensTheColourPicker) {
  // "broken" is declared just before "destroyed" in the same group and "active" lies in another
  // group, so the two show that the picker's hints stay with the one property they are passed to.
  const struct {
    const char* path;
    bool picker;
  } colours[] = {{"structure/colors/destroyed", true},
                 {"structure/colors/broken", false},
                 {"selection/colors/active", false}};
  for (const auto& colour : colours) {
    // A new value in each pass, so the hints found for "destroyed" cannot carry over to the paths
    // after it.
    DDA::eValue value;
    ASSERT_TRUE(DDA::Get(GameControl::GetSettings(), DDA::ePath(colour.path), value, &typeid(eRGBAColor)))
        << colour.path;
    // The source name may be null, and a std::string must not be built from a null pointer, hence
    // the substitute.
    const bool picker = value.hints.GetSource() == DDA::eParamHints::SourceBrowser &&
                        std::string(value.hints.GetSourceName() ? value.hints.GetSourceName() : "") == "color_browser";
    EXPECT_EQ(picker, colour.picker) << colour.path;
  }
}

// The sample folder's file, its pictures loaded onto a recording device.
class ShippedInterfaceSettings : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    IO::Repository::Clear();
    IO::Repository::Mount(std::string(KESTRAND_SAMPLE_DATA) + "/resource/", "resource/");
  }
  void TearDown() override {
    // The sprites are let go first, while the render fixture that they were loaded under is still
    // up.
    GameControl::ReleaseInterfaceSettings();
    IO::Repository::Clear();
    eRenderTest::TearDown();
  }
};

TEST_F(ShippedInterfaceSettings, SetEveryPropertyAndItsMarksArePictures) {
  GameControl::LoadInterfaceSettings();
  const eSettings& settings = GameControl::GetSettings();
  for (const eSettings::eAimSpot* spot :
       {&settings.busyAimSpot, &settings.groundAimSpot, &settings.normalAimSpot, &settings.targetAimSpot}) {
    EXPECT_NE(spot->sprite.Get(), nullptr) << spot->name.str();
  }
  EXPECT_EQ(settings.busyAimSpot.name.str(), "/interface/scene/aim/busy");
  // A name that leads to no picture leaves its mark without a sprite.
  DDA::eValue missing;
  // Packed with the resource name type, the same type the aim mark's parameter is declared with.
  missing.PackStr("/interface/scene/aim/none", &typeid(eResourceName));
  // The set runs through DDA_Handle to the ground mark, which stores the name, drops the old
  // sprite and then finds no picture to load. The reference taken above sees the result, since it
  // refers to the same instance.
  ASSERT_TRUE(DDA::Set(GameControl::GetSettings(), DDA::ePath("aim_spot/ground"), missing, nullptr));
  EXPECT_EQ(settings.groundAimSpot.sprite.Get(), nullptr);
  EXPECT_EQ(settings.groundAimSpot.name.str(), "/interface/scene/aim/none");
  // The file says every property: written back, the same 17.
  const std::string file = TestSupport::ReadFile(std::string(KESTRAND_SAMPLE_DATA) + "/resource/set/interface.set");
  size_t properties = 0;
  // The 17 are 4 marks, 2 scales, 6 selection colours, the cell size and 4 structure colours.
  // "normal" names both a mark and a scale, so the scale is searched for together with its value.
  // Each key adds at most 1, however often it occurs.
  for (const char* key : {"{busy ", "{ground ", "{normal ", "{target ", "{normal 1}", "{squad_member ", "{examining ",
                          "{manual ", "{active ", "{selected ", "{selectable ", "{senseless ", "{cell_size ",
                          "{work ", "{repairing ", "{broken ", "{destroyed "}) {
    properties += file.find(key) != std::string::npos;
  }
  EXPECT_EQ(properties, 17u);
}

TEST_F(InterfaceSettings, AMadeSceneStartsTheAnimationsOfTheMarksThatExist) {
  TestSupport::eFakeClock clock;
  clock.SetMs(1000);
  eSettings& settings = GameControl::GetSettings();
  // A sprite with an animation on the real clock, as a picture with an FX
  // animator is; the other three marks have none.
  settings.normalAimSpot.sprite = tRef<eSprite>(new eSprite(), kAdoptRef);
  // The reference stays valid because the settings keep holding the sprite; the restart does not
  // replace it.
  eSprite& sprite = *settings.normalAimSpot.sprite;
  sprite.SetFlag(eSprite::FlagRealTime, true);
  sprite.SetAnimator(tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef));
  // Pins the start at 1000 first, so the 4000 read later can only come from the restart under
  // test.
  sprite.ControlTimers(Sprite::eTimerState::Restart);
  EXPECT_EQ(sprite.GetEffectTimer().start, 1000);
  clock.SetMs(4000);
  // Called through the scene's service entry and not by the function's name, so the binding is
  // tested along with the restart. The three marks without a sprite must be passed over.
  Scene::GameControlCalls().resetLevelDisplay();
  EXPECT_EQ(sprite.GetEffectTimer().start, 4000) << "restarted when the scene was made";
  EXPECT_EQ(settings.busyAimSpot.sprite.Get(), nullptr);
}

// Joins the reports of all reported groups and looks for each bound name in the text. An empty
// report would pass every one of those checks, so the last check asks for a name that must still
// be there.
TEST(InterfaceBindings, TheStandInReportNamesNoEntryThisTextBinds) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name :
       {"eSceneView::Draw", "eSceneView::CenterOn", "eSceneView::UpdateFollowCamera", "eSceneView::IsFollowing",
        "eSceneView::Follow", "eSceneView::GetFocusTarget", "eSceneView::GetBounds", "GameControl::ResetLevelDisplay",
        "GameControl::InitSharedSprite", "GameControl::Shutdown", "GameControl::eSettings::Load",
        "GameControl::eSettings::Clear"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
  // What game control binds later is still on it.
  EXPECT_NE(report.find("eGameControl::GetCameraKeys"), std::string::npos) << report;
}

}  // namespace InterfaceSettingsTests
