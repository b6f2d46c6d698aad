/*
 * Checks the answers to whether play is running and whether the editor is active, then whether
 * game control is bound, and how some scene value types are named, read and written as text. The
 * fixture installs a probe that reports a global record, so a test changes the manager by
 * assigning that record. Teardown puts the shared switches back.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "core/console.h"
#include "core/object_id.h"
#include "core/service.h"
#include "core/tags.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "scene/id_registries.h"
#include "scene/play_flag.h"
#include "scene/scene_value_types.h"
#include "scene/services.h"

namespace {

// The manager the probe reports, as a test sets it.
struct eProbedManager {
  bool installed = false;
  bool playing = false;
  std::string mode;
  std::string mission;
};
eProbedManager g_probed;

// Returning false means no manager, and the facts stay untouched. The record is read at each call,
// so a test can change it after the probe is installed.
bool ProbeTestManager(Scene::eManagerFacts& facts) {
  if (!g_probed.installed) return false;
  facts.playing = g_probed.playing;
  facts.modeName = g_probed.mode;
  facts.missionName = g_probed.mission;
  return true;
}

class PlayFlag : public testing::Test {
 protected:
  void SetUp() override { Scene::SetManagerProbe(&ProbeTestManager); }
  void TearDown() override {
    Scene::SetManagerProbe(nullptr);
    Scene::SetPlayRunning(false);
    g_probed = {};
    landEditor_->SetInt(0);
  }
  Core::eConsoleVariable* landEditor_ = Core::FindVariable("ed_alwaysEnableLandEditor");
};

TEST_F(PlayFlag, TheQueriesFollowTheInstalledManager) {
  ASSERT_NE(landEditor_, nullptr);
  struct eCase {
    eProbedManager manager;
    bool alwaysLandEditor;
    bool playRunning;
    bool editorActive;
  };
  // Each row gives the manager as installed, playing, mode and mission, then the land editor
  // variable and the two expected answers. The first row reports playing in mode "editor", yet
  // both answers are false because nothing is installed.
  const eCase cases[] = {
      {{false, true, "editor", ""}, true, false, false},     // no manager
      {{true, false, "editor", ""}, false, false, true},     // a map without mission
      {{true, true, "editor", ""}, false, true, true},       // simulating
      {{true, false, "editor", "m1"}, false, false, false},  // a mission loaded
      {{true, false, "editor", "m1"}, true, false, true},    // ... with the land editor kept
      {{true, false, "EDITOR", ""}, true, false, false},     // the exact spelling only
      {{true, true, "default", ""}, true, true, false},      // the game
  };
  for (const eCase& c : cases) {
    g_probed = c.manager;
    landEditor_->SetInt(c.alwaysLandEditor ? 1 : 0);
    EXPECT_EQ(Scene::IsPlayRunning(), c.playRunning) << c.manager.mode << " " << c.manager.mission;
    EXPECT_EQ(Scene::IsEditorActive(), c.editorActive) << c.manager.mode << " " << c.manager.mission;
  }
}

TEST_F(PlayFlag, TheTestSwitchCountsOnlyWhileNoManagerIsInstalled) {
  Scene::SetPlayRunning(true);
  EXPECT_TRUE(Scene::IsPlayRunning());
  // The switch is still on here, but the installed manager says it isn't playing, and its answer
  // wins.
  g_probed = {true, false, "default", ""};
  EXPECT_FALSE(Scene::IsPlayRunning());
}

TEST(GameControlQuery, AnswersWhetherGameControlIsBound) {
  EXPECT_FALSE(Scene::HasGameControl());
  Scene::GameControlCalls().exists.Bind([] { return true; });
  EXPECT_TRUE(Scene::HasGameControl());
  // The binding outlives the test, so it is removed for later ones that expect no game control.
  Scene::GameControlCalls().exists.Unbind();
}

TEST(SceneValueTypes, TheReflectionLayerKnowsTheScenesTypesByTheirNames) {
  EXPECT_EQ(DDA::TypeName(&typeid(eActorId)), "eActorId");
  // The id template is registered under its short name, not its C++ spelling.
  EXPECT_EQ(DDA::TypeName(&typeid(eObjectId<unsigned char, 255, 0>)), "ePlayerId");
  EXPECT_EQ(DDA::TypeName(&typeid(eTags)), "eTags");
  EXPECT_EQ(DDA::TypeName(&typeid(std::vector<eStringKey>)), "eStrings");
}

TEST(SceneValueTypes, AStringListReadsBlankSeparatedWordsAndJoinsThemWithOneBlank) {
  struct eCase {
    const char* text;
    size_t count;
    const char* back;
  };
  const eCase cases[] = {{"a  b", 2, "a b"}, {"", 0, ""}, {" one ", 1, "one"}};
  for (const eCase& c : cases) {
    DDA::eValue value;
    value.SetType(&typeid(std::vector<eStringKey>));
    DDA::FromString(value, c.text);
    // The stale element shows that unpacking replaces the list: for "" the count must be 0, where
    // appending would leave 1.
    std::vector<eStringKey> list{eStringKey("stale")};
    DDA::UnpackStringKeys(value, list);
    EXPECT_EQ(list.size(), c.count) << c.text;
    EXPECT_STREQ(DDA::ToString(value), c.back) << c.text;
  }
}

TEST(SceneValueTypes, AStateFlagIsALetterWithItsSignOrNothing) {
  std::string text = "set ";
  // A negative state appends nothing, zero gives the letter with a minus, and a positive one a
  // plus: 3 with 'V' gives "V+".
  Helper::AppendStateFlag(-1, 'V', text);
  EXPECT_EQ(text, "set ");
  Helper::AppendStateFlag(3, 'V', text);
  Helper::AppendStateFlag(0, 'F', text);
  EXPECT_EQ(text, "set V+F-");
}

}  // namespace
