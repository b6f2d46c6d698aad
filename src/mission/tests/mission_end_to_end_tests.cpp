// The level fixture's mission played through the scene manager: its
// triggers test events, triggers, chance, tasks, variables, the side, the
// difficulty and the camera, their actions run as threads with loops,
// delays, a while and a switch, and test commands set events, variables and
// tasks. A game saved in the middle and loaded again plays on exactly as the
// game that was never interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/extenders/structure.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/tests/selection_fixture.h"
#include "mission/tests/trigger_log.h"
#include "mission/threads/thread_executer.h"
#include "render/camera.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace mission_end_to_end_tests {

constexpr int32_t kQuantMs = 50;

// One line of the log: the quant, what ran ("test_log", "test_var", ...,
// or "on"/"off" for a trigger's switch), the trigger and the value.
using MissionTests::eLine;

class MissionEndToEnd : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/fxmanager.set", "{fxmanager}\n");
    for (const char* tree : {"scene", "mission"}) Copy(tree);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    // Preloading asks for the editor's models.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
    savedRandom_ = Core::g_GameRandom;
    savedCamera_.Assign(eCamera::Perspective());
  }
  void TearDown() override {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    Core::g_GameRandom = savedRandom_;
    eCamera::Perspective().Assign(savedCamera_);
    IoTests::GameFolderTest::TearDown();
  }

  void Copy(const char* tree) {
    const std::filesystem::path root = std::filesystem::path(KESTRAND_FIXTURES) / tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      Write(std::filesystem::relative(entry.path(), root).generic_string(), content.str());
    }
  }

  // Loads the level into a new game manager, played as "germany" at "hard",
  // with the generator at a fixed seed and no draws counted, and the scene
  // camera straight down over the camp from 1000 units.
  Scene::eManager& Play() {
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(20261215);
    MissionTests::CommandLog().clear();
    played_.Clear();
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetFieldOfView(static_cast<float>(std::numbers::pi / 2.0));
    camera.SetViewAngle(static_cast<float>(std::numbers::pi / 2.0));
    camera.SetDistance(1000.0f);
    camera.SetPosition(Vec3(10.0f, 20.0f, 0.0f));
    camera.Update("test");
    // Loading steps the simulation once, by the quant step.
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Scene::CreateManager("default", true);
    Scene::eManager& manager = *Scene::GetManager();
    MissionTests::ReadInto(manager, "{side 1} {difficulty \"hard\"}");
    // Saves here carry no picture for the screenshot view to show.
    Scene::eScreenShotView::SetPathSource(nullptr);
    Scene::eLevelLocation location;
    location.Parse("test:m1");
    manager.LoadLevel(location);
    NoteSwitches();
    return manager;
  }
  // Quanta until the game time reaches the quant, noting the triggers'
  // switches after each.
  void RunTo(int32_t quant) {
    while (Core::GetTime() < quant * kQuantMs) {
      MissionTests::RunQuant(kQuantMs);
      NoteSwitches();
    }
  }
  void NoteSwitches() { played_.NoteSwitches(); }
  // The log from the quant on: the commands, then the switches, each in
  // their order.
  std::vector<eLine> LogFrom(int32_t quant) const { return played_.LogFrom(quant); }
  static std::vector<int32_t> Values(const std::vector<eLine>& lines, const char* command) {
    std::vector<int32_t> values;
    for (const eLine& line : lines) {
      if (std::get<1>(line) == command) values.push_back(std::get<3>(line));
    }
    return values;
  }
  static bool Has(const std::vector<int32_t>& values, int32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  }

  // What a game is at a moment: its saved files (the map's, the mission's
  // with the triggers, the terms' draws, the variables and the entities'
  // states, and the game's), the triggers' switches and the generator.
  struct eState {
    std::string map;
    std::string mission;
    std::string game;
    std::map<std::string, bool> triggers;
    uint32_t seed = 0;
    uint32_t draws = 0;
  };
  eState SaveState(const std::string& folder) {
    eState state;
    state.seed = Core::g_GameRandom.GetSeed();
    state.draws = Core::g_GameRandom.GetCount();
    for (const Helper::eTrigger* trigger : Helper::Triggers())
      state.triggers[trigger->GetName().GetText()] = trigger->IsOn();
    Scene::GetManager()->SaveGame(folder);
    state.map = Read(folder.substr(1) + "map.scn");
    state.mission = Read(folder.substr(1) + "mission.scn");
    state.game = Read(folder.substr(1) + "game.scn");
    EXPECT_EQ(Core::g_GameRandom.GetCount(), state.draws) << "saving draws nothing";
    return state;
  }
  static void ExpectSameState(const eState& resumed, const eState& straight) {
    EXPECT_EQ(resumed.triggers, straight.triggers);
    EXPECT_EQ(resumed.seed, straight.seed);
    EXPECT_EQ(resumed.draws, straight.draws);
    EXPECT_EQ(resumed.map, straight.map);
    EXPECT_EQ(resumed.mission, straight.mission);
    EXPECT_EQ(resumed.game, straight.game);
  }

  MissionTests::eTestCommands commands_;
  CoreTests::eFreshLog log_;
  eRandom savedRandom_;
  eCamera savedCamera_;
  MissionTests::eTriggerLog played_{kQuantMs};
};

TEST_F(MissionEndToEnd, AGameSavedAndLoadedInTheMiddlePlaysOnAsTheGameNeverInterrupted) {
  Play();
  RunTo(300);
  const std::vector<eLine> before = LogFrom(0);
  RunTo(600);
  const std::vector<eLine> played = LogFrom(301);
  const uint32_t playedDraws = Core::g_GameRandom.GetCount();
  // The game that went on, saved at quant 600 to compare with.
  const eState straight = SaveState("/save/straight/");
  Scene::GetManager()->Unload();
  Scene::SetManager(nullptr);

  // Before the save: the first actions, the switch's three branches, the
  // alarm, the task, the trigger that follows a trigger, the side and the
  // difficulty, the camera. After it: the while thread's end, the door, the
  // chance and the task shown. Never: the disabled triggers, the side and
  // difficulty not played.
  const std::vector<int32_t> early = Values(before, "test_log");
  for (int32_t value : {1, 10, 11, 12, 13, 14, 15, 16, 17, 19, 22}) EXPECT_TRUE(Has(early, value)) << value;
  const std::vector<int32_t> late = Values(played, "test_log");
  for (int32_t value : {16, 18, 20}) EXPECT_TRUE(Has(late, value)) << value;
  for (int32_t value : {18, 20}) EXPECT_FALSE(Has(early, value)) << value;
  // The random delays end before the save.
  for (int32_t value : {11, 12, 13}) EXPECT_FALSE(Has(late, value)) << value;
  for (int32_t value : {2, 21, 23}) {
    EXPECT_FALSE(Has(early, value)) << value;
    EXPECT_FALSE(Has(late, value)) << value;
  }
  EXPECT_EQ(Values(before, "test_event"), std::vector<int32_t>{1});
  EXPECT_EQ(Values(played, "test_event"), std::vector<int32_t>{1});
  EXPECT_EQ(Values(before, "test_task"), std::vector<int32_t>{2});
  EXPECT_EQ(Values(played, "test_task"), std::vector<int32_t>{0});
  EXPECT_FALSE(Values(played, "test_var").empty());
  EXPECT_FALSE(Values(played, "on").empty()) << "triggers switch after the save";

  Scene::eManager& manager = Play();
  RunTo(300);
  EXPECT_EQ(LogFrom(0), before);
  const eState saved = SaveState("/save/e2e/");
  // Loaded as a new process loads it: its game generator never drew.
  Core::g_GameRandom = eRandom();
  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(Core::GetTime(), 300 * kQuantMs);
  EXPECT_EQ(Core::g_GameRandom.GetSeed(), saved.seed);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), saved.draws);
  // Saved again at once, the loaded game is the game it was saved from: the
  // deadlines of the map's mission objects read against the saved time.
  {
    SCOPED_TRACE("saved again after the load");
    ExpectSameState(SaveState("/save/again/"), saved);
  }
  RunTo(600);
  EXPECT_EQ(LogFrom(301), played);
  // The resumed game is the game that went on: the mission does not start
  // again (no term draws anew, no entity is hidden again), every schedule
  // keeps its phase, and the generator has drawn as often.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), playedDraws);
  ExpectSameState(SaveState("/save/resumed/"), straight);
}

// The mission's start hides the entities tagged "hidden" once: one that the
// mission has shown since stays shown in a saved game that is resumed, and
// one still hidden stays hidden.
TEST_F(MissionEndToEnd, AResumedGameKeepsShownWhatTheMissionShowedAfterItsStart) {
  std::string mission = Read("map/test/m1.mi");
  const std::string tags = "\t{Tags \"guard\" \"north\" 0x19}";
  ASSERT_NE(mission.find(tags), std::string::npos);
  mission.insert(mission.find(tags), "\t{Tags \"hidden\" 0x8002}\n\t{Tags \"hidden\" 0x8003}\n");
  Write("map/test/m1.mi", mission);
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Scene::eManager& manager = Play();
  eGameEntity* shown = Scene::FindEntity(0x8002);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->HasState(eEntity::StateHidden));
  ASSERT_TRUE(Scene::FindEntity(0x8003)->HasState(eEntity::StateHidden));
  // As a mission command shows an entity.
  shown->SetState(eEntity::StateHidden, false);
  shown->UpdateState();
  RunTo(20);
  manager.SaveGame("/save/shown/");
  manager.LoadGame();
  manager.StartPlay();
  RunTo(40);
  EXPECT_FALSE(Scene::FindEntity(0x8002)->HasState(eEntity::StateHidden));
  EXPECT_TRUE(Scene::FindEntity(0x8003)->HasState(eEntity::StateHidden));
}

// The level with things that keep periodic timers of their own: a bridge
// whose structure root checks its parts while a crush is recent, a plank to
// hang on it, a bell whose one-shot sound comes back after a random cycle,
// and a zone whose inside list a trigger reads every second. A game saved
// while the bridge checks, loaded with the game generator elsewhere and
// resumed, goes on as the game that was not saved: the same draws, the
// plank crushed on the same check, the same timers in the files.
TEST_F(MissionEndToEnd, TheThingsOfAResumedGameKeepTheirTimers) {
  Write("entity/bridge.def", R"({game_entity {Skeleton {Bone "deck"}} {Extender "structure"}})");
  // A plank held by a fix point its model lacks: no check finds it held.
  Write("entity/plank.def", R"({game_entity {Skeleton {Bone "board"}} {Extender "structure_bone" {hold "1"}}})");
  Write(
      "entity/bell.def",
      R"({game_entity {Skeleton {Bone "body"}} {Extender "speaker" {SoundName "/sound/bell.wav"} {CycleTime 1.5 1}}})");
  std::string mission = Read("map/test/m1.mi");
  const std::string tags = "\t{Tags \"guard\" \"north\" 0x19}";
  const std::string zone = "\t\t{zone \"poly\"";
  const std::string triggers = "\t\t{triggers";
  ASSERT_NE(mission.find(tags), std::string::npos);
  mission.insert(mission.find(tags), R"(	{Entity "bridge" 0x8010 {Position 50 50}}
	{Entity "plank" 0x8011 {Position 60 50}}
	{Entity "bell" 0x8012 {Position 40 40}}
)");
  ASSERT_NE(mission.find(zone), std::string::npos);
  mission.insert(mission.find(zone), "\t\t{zone \"circle\" {position 0 0 0}{Name \"yard\"}{Radius 100}}\n");
  ASSERT_NE(mission.find(triggers), std::string::npos);
  mission.insert(mission.find('\n', mission.find(triggers)) + 1, R"(			{yard_watch
				{autoreset}
				{condition {terms
						{"1.entities"
							{selector
								{zone "yard"}
							}
							{count
								{op ">="}
								{value 1}
							}
						}
					}
				}
			}
)");
  Write("map/test/m1.mi", mission);
  Entity::Raw::eDescs::Clear(true);
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  const auto root = [] { return Entity::eStructureRoot::Find(Scene::FindEntity(0x8010)); };
  // A part of the bridge is crushed at quant 290 (as the interaction rules
  // crush one), and the plank hung on it at quant 310.
  const auto crush = [&] {
    RunTo(290);
    ASSERT_NE(root(), nullptr);
    root()->OnCrushed();
  };
  const auto hang = [&] {
    RunTo(310);
    ASSERT_TRUE(Entity::eStructureRoot::Link(Scene::FindEntity(0x8011), Scene::FindEntity(0x8010)));
  };

  Play();
  crush();
  RunTo(300);
  const uint32_t drawsAtSave = Core::g_GameRandom.GetCount();
  hang();
  RunTo(600);
  const Entity::eStructureBone* plank = Entity::eStructureBone::Find(Scene::FindEntity(0x8011));
  ASSERT_NE(plank, nullptr);
  EXPECT_TRUE(plank->IsCrushed()) << "the bridge still checks its parts after quant 300";
  EXPECT_GT(Core::g_GameRandom.GetCount(), drawsAtSave) << "the bell draws its cycles after the save";
  const eState straight = SaveState("/save/straight/");
  for (const char* timer : {"{BoneCheck ", "{check ", "{blast ", "{crush ", "{NextUpdate ", "{NextStart "}) {
    EXPECT_NE(straight.mission.find(timer), std::string::npos) << timer;
  }
  Scene::GetManager()->Unload();
  Scene::SetManager(nullptr);

  Scene::eManager& manager = Play();
  crush();
  RunTo(300);
  (void)SaveState("/save/timers/");
  Core::g_GameRandom = eRandom();
  Core::g_GameRandom.SetSeed(0x51DE);
  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(Core::g_GameRandom.GetCount(), drawsAtSave);
  hang();
  RunTo(600);
  ExpectSameState(SaveState("/save/resumed/"), straight);
}

}  // namespace mission_end_to_end_tests
