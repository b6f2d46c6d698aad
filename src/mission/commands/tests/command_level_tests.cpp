// Every command in a level's mission: the scene fixture's level with a
// mission whose trigger runs all 55 commands with every parameter set,
// loaded by the editor and saved again byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/eventable.h"
#include "entity/files/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "mission/commands/commands.h"
#include "mission/commands/tests/command_test_support.h"
#include "mission/commands/tests/every_parameter_texts.h"
#include "mission/helper_block.h"
#include "mission/helpers.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace CommandLevelTests {

std::filesystem::path FixturePath(const char* tree) { return std::filesystem::path(KESTRAND_FIXTURES) / tree; }

// The scene fixture's files in a game folder, with this library's mission
// over them when asked for.
//
// To change the fixture, edit the trigger in DISABLED_WriteTheFixtureAgain
// (or the texts of every_parameter_texts.h) and write it again:
//   build/src/mission/commands/commands_tests --gtest_also_run_disabled_tests
//     --gtest_filter=CommandLevel.DISABLED_WriteTheFixtureAgain (one line)
// then read the diff of tests/fixtures/commands/.
class CommandLevel : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/fxmanager.set", "{fxmanager}\n");
    Copy("scene");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Scene::Environment::Presets().Load();
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
  }
  void TearDown() override {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    Scene::Environment::Presets().Clear();
    IoTests::GameFolderTest::TearDown();
  }

  void Copy(const char* tree) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FixturePath(tree))) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), FixturePath(tree)).generic_string();
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      fixture_[name] = content.str();
      Write(name, content.str());
    }
  }
  static Scene::eEditorManager& Editor() {
    return *static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
  }
  static Scene::eLevelLocation Location(const char* text) {
    Scene::eLevelLocation location;
    location.Parse(text);
    return location;
  }

  std::map<std::string, std::string> fixture_;
  CoreTests::eFreshLog log_;
};

TEST_F(CommandLevel, ATriggerRunningEveryCommandSavesAsItWasWritten) {
  Copy("commands");
  CoreTests::eWarnings warnings;
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  const Helper::eTrigger* trigger = Helper::Triggers().Find(eTag("every_command"));
  ASSERT_NE(trigger, nullptr);
  editor.SaveMap("");
  editor.SaveMission("");
  editor.Unload();
  EXPECT_EQ(Read("map/test/m1.mi"), fixture_["map/test/m1.mi"]);
  EXPECT_EQ(Read("map/test/map"), fixture_["map/test/map"]);
  // No parameter was left unread or unknown.
  EXPECT_EQ(warnings.Count("obsolete"), 0u);
  EXPECT_EQ(warnings.Count("Unreaded"), 0u);
  // Each keyword is in the file as a block of its own.
  const std::string& mission = fixture_["map/test/m1.mi"];
  for (const std::string& name : Helper::CommandNames()) {
    const bool found =
        mission.find("{" + name + "\r\n") != std::string::npos || mission.find("{" + name + "}") != std::string::npos;
    EXPECT_TRUE(found) << name;
  }
}

TEST_F(CommandLevel, DISABLED_WriteTheFixtureAgain) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  std::string actions;
  for (const std::string& name : Helper::CommandNames()) actions += CommandTests::EveryParameterSet().at(name);
  IoTests::eTextReader reader("{triggers {every_command {actions " + actions + "}}}}");
  Helper::Load(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
  editor.SaveMap("");
  editor.SaveMission("");
  editor.Unload();
  const std::filesystem::path file = FixturePath("commands") / "map/test/m1.mi";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << Read("map/test/m1.mi");
}

}  // namespace CommandLevelTests
