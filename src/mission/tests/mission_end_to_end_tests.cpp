// A whole mission played through the scene manager with the test kinds (the
// "test" term, the test commands): its triggers fire, their actions run as
// threads with loops, delays, a switch and a command's own thread, and a game
// saved in the middle and loaded again plays on exactly as the game that was
// never interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/thread_executer.h"
#include "mission/trigger.h"
#include "scene/level_location.h"
#include "scene/scene_manager.h"
#include "scene/screenshot_view.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace mission_end_to_end_tests {

constexpr int32_t kQuantMs = 50;

// "start" fires at its first test and runs a loop of random delays (done
// before the game is saved), a loop of fixed delays and a command's own
// thread whose loop runs a switch every quant; "pulse" fires once and
// starts a command's own thread that repeats while its term holds; "spare"
// is disabled and never fires.
constexpr char kMission[] = R"({mission
  {Helpers
    {triggers
      {start
        {actions
          {test_log {value 1}}
          {test_thread {loop 250 {switch {case {condition {type test}} {test_log {value 9}}} {default {test_log {value 4}}}}}}
          {loop 15 {delay {time 0.25 0.1}} {test_log {value 2}}}
          {loop 30 {delay {time 0.3}} {test_log {value 6}}}
        }
      }
      {pulse {autoreset} {condition {terms {"1.test" {value}}}}
        {actions {test_thread {while {condition {type test} {value}} {delay {time 0.5}} {test_log {value 3}}}}}
      }
      {## spare {actions {test_log {value 5}}}}
    }
  }
})";

// One line of the log: the quant, the trigger whose thread ran the command
// and the command's value.
using eLine = std::tuple<int32_t, std::string, int32_t>;

class MissionEndToEnd : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Write("map/play/map", "{map}\n");
    Write("map/play/m1.mi", kMission);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    // Preloading asks for the editor's models.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
    savedRandom_ = Core::g_GameRandom;
  }
  void TearDown() override {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    Core::g_GameRandom = savedRandom_;
    IoTests::GameFolderTest::TearDown();
  }

  // Loads the level into a new game manager with the generator at a fixed
  // seed and no draws counted.
  Scene::eManager& Play() {
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(20261215);
    MissionTests::CommandLog().clear();
    // Loading steps the simulation once, by the quant step.
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Scene::CreateManager("default", true);
    Scene::eManager& manager = *Scene::GetManager();
    // Saves here carry no picture for the screenshot view to show.
    Scene::eScreenShotView::SetPathSource(nullptr);
    Scene::eLevelLocation location;
    location.Parse("play:m1");
    manager.LoadLevel(location);
    return manager;
  }
  // Quanta until the game time reaches the quant.
  static void RunTo(int32_t quant) {
    while (Core::GetTime() < quant * kQuantMs) MissionTests::RunQuant(kQuantMs);
  }
  // The log from the quant on.
  static std::vector<eLine> LogFrom(int32_t quant) {
    std::vector<eLine> lines;
    for (const MissionTests::eLogged& logged : MissionTests::CommandLog()) {
      if (logged.time < quant * kQuantMs) continue;
      const std::string trigger = logged.context.trigger ? logged.context.trigger->GetName().GetText() : "";
      lines.emplace_back(logged.time / kQuantMs, trigger, logged.value);
    }
    return lines;
  }

  MissionTests::eTestCommands commands_;
  CoreTests::eFreshLog log_;
  eRandom savedRandom_;
};

TEST_F(MissionEndToEnd, AGameSavedAndLoadedInTheMiddlePlaysOnAsTheGameNeverInterrupted) {
  Play();
  RunTo(300);
  const std::vector<eLine> played = LogFrom(121);
  const uint32_t playedDraws = Core::g_GameRandom.GetCount();
  const eLine first = LogFrom(0).front();
  EXPECT_EQ(std::get<1>(first), "start");
  EXPECT_EQ(std::get<2>(first), 1);
  Scene::GetManager()->Unload();
  Scene::SetManager(nullptr);

  // Every kind of line is in the part compared: the switch's default, the
  // random delays, the command's own thread; the disabled trigger never ran.
  std::vector<int32_t> values;
  for (const eLine& line : played) values.push_back(std::get<2>(line));
  for (int32_t value : {3, 4, 6}) EXPECT_NE(std::find(values.begin(), values.end(), value), values.end()) << value;
  for (int32_t value : {2, 5, 9}) EXPECT_EQ(std::find(values.begin(), values.end(), value), values.end()) << value;

  Scene::eManager& manager = Play();
  RunTo(120);
  manager.SaveGame("/save/e2e/");
  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(Core::GetTime(), 120 * kQuantMs);
  RunTo(300);
  EXPECT_EQ(LogFrom(121), played);
  // The mission draws nothing anew: the triggers keep their schedule. The
  // one more draw is the scene's own: a loaded scene starts its 250 ms
  // visibility refresh at a new random phase.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), playedDraws + 1);
}

}  // namespace mission_end_to_end_tests
