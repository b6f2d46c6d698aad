// The mission commands in a level played through the scene manager: a
// mission whose triggers run "event", "set_i", "timer", "trigger", "thread",
// "game_speed", "entity_state", "mp_event" and "gameover" for 300 quanta, saved at quant 120 and loaded
// again, goes on exactly as the game that was never interrupted; and "spawn"
// brings an entity of the level's descriptions into the played scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "mission/commands/scenario_commands.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/tests/trigger_log.h"
#include "mission/waypoints/waypoint.h"
#include "render/camera.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/id_registries.h"
#include "scene/play/game_progress.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace command_end_to_end_tests {

constexpr int32_t kQuantMs = 50;

// The mission: "start" sets the timer, asks for a faster game, raises the
// alarm after a random delay and starts a thread that counts kills every
// half second; the alarm doubles the kills, switches "late" on and toggles
// the door after a random delay of its own; the door slows the game back
// down; "chance" draws a "rand" term each time it is tested; at 20 kills the
// mission is lost and nothing runs any more.
constexpr const char* kMission = R"({mission
	{Tags "guard" "north" 0x19}
	{Helpers
		{event "alarm"}
		{event "door"}
		{vars
			{kills}
		}
		{waypoints
			{"camp" {position 10 20 0} {radius 30} {offsetz 4}}
			{"far" {position 20000 20000 0}}
		}
		{triggers
			{start
				{actions
					{test_log {value 1}}
					{timer {time "1:30"}}
					{game_speed {mode fast}}
					{event {event "alarm"} {mode set} {delay 2 1}}
					{thread
						{loop 40
							{delay {time 0.5}}
							{set_i {var "kills$"} {op "+"} {value 1}}
							{test_log {value 2}}
						}
					}
				}
			}
			{on_alarm
				{condition {terms
						{"1.event" {id "alarm"}}
					}
				}
				{actions
					{test_log {value 3}}
					{entity_state {selector {tag "guard"}} {tag_add "alarmed"} {impregnability harmless} {examined on}}
					{set_i {var "kills$"} {op "*"} {value 2}}
					{trigger {name "late"} {on}}
					{event {event "door"} {mode toggle} {delay 7 2}}
				}
			}
			{late
				{condition {terms
						{"1.cmp_i" {var "kills$"} {op ">="} {value 1000}}
					}
				}
				{actions
					{test_log {value 4}}
					{thread
						{delay {time 5}}
						{test_log {value 5}}
					}
				}
			}
			{on_door
				{condition {terms
						{"1.event" {id "door"}}
					}
				}
				{actions
					{test_log {value 6}}
					{entity_state {selector {tag "alarmed"}} {inactive on} {impregnability full}}
					{mp_event {event "go"} {team "red"}}
					{game_speed {mode "-"}}
					{set_i {var "kills$"} {op "-"} {value 3}}
				}
			}
			{chance
				{autoreset}
				{condition {terms
						{"1.rand" {value 20}}
					}
				}
				{actions
					{test_log {value 7}}
				}
			}
			{lost
				{condition {terms
						{"1.cmp_i" {var "kills$"} {op ">="} {value 20}}
					}
				}
				{actions
					{test_log {value 8}}
					{gameover {result loose}}
					{test_log {value 9}}
				}
			}
		}
	}
}
)";

// One line of the log: the quant, what ran ("test_log", or "on"/"off" for a
// trigger's switch), the trigger and the value.
using MissionTests::eLine;

class CommandEndToEnd : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/fxmanager.set", "{fxmanager}\n");
    Copy("scene");
    Write("map/test/m1.mi", kMission);
    // A crate that physics may move, for "spawn".
    Write("entity/barrel.def", "{game_entity {Skeleton {Bone \"body\"}} {Simulation {Able 1}}}\n");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Scene::Environment::Presets().Load();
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
    Scene::Environment::Presets().Clear();
    Scene::GameProgress::Reset();
    Core::GetQuantControl().RemoveRequest(eQuantControl::IdOf(&Core::GetQuantControl()));
    Core::GetQuantControl().SetSpeed(1.0f);
    Core::GetQuantControl().ResetTime();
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

  // Loads the level into a new game manager with the generator at a fixed
  // seed and no draws counted, and the scene camera straight down over the
  // camp from 1000 units.
  Scene::eManager& Play() {
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(20261216);
    MissionTests::CommandLog().clear();
    played_.Clear();
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetFieldOfView(static_cast<float>(std::numbers::pi / 2.0));
    camera.SetViewAngle(static_cast<float>(std::numbers::pi / 2.0));
    camera.SetDistance(1000.0f);
    camera.SetPosition(Vec3(10.0f, 20.0f, 0.0f));
    camera.Update("test");
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Scene::CreateManager("default", true);
    Scene::eManager& manager = *Scene::GetManager();
    Scene::eScreenShotView::SetPathSource(nullptr);
    Scene::eLevelLocation location;
    location.Parse("test:m1");
    manager.LoadLevel(location);
    NoteSwitches();
    return manager;
  }
  void RunTo(int32_t quant) {
    while (Core::GetTime() < quant * kQuantMs) {
      MissionTests::RunQuant(kQuantMs);
      NoteSwitches();
    }
  }
  void NoteSwitches() { played_.NoteSwitches(); }
  // The log from the quant on: the commands, then the switches.
  std::vector<eLine> LogFrom(int32_t quant) const { return played_.LogFrom(quant); }
  // The first quant at which test_log logged the value, -1 if never.
  static int32_t FirstQuantOf(const std::vector<eLine>& lines, int32_t value) {
    for (const eLine& line : lines) {
      if (std::get<1>(line) == "test_log" && std::get<3>(line) == value) return std::get<0>(line);
    }
    return -1;
  }

  // What a game is at a moment: its saved files, the kills, the triggers'
  // switches, the outcome, the generator and the guard's marks.
  struct eState {
    std::string guard;
    std::string map;
    std::string mission;
    std::string game;
    std::map<std::string, bool> triggers;
    int32_t kills = 0;
    int32_t outcome = 0;
    uint32_t seed = 0;
    uint32_t draws = 0;
  };
  eState SaveState(const std::string& folder) {
    eState state;
    state.seed = Core::g_GameRandom.GetSeed();
    state.draws = Core::g_GameRandom.GetCount();
    for (const Helper::eTrigger* trigger : Helper::Triggers())
      state.triggers[trigger->GetName().GetText()] = trigger->IsOn();
    state.kills = Helper::Vars().FindVar("kills")->GetValue();
    state.outcome = Helper::GetMissionOutcome();
    state.guard = Guard();
    Scene::GetManager()->SaveGame(folder);
    state.map = Read(folder.substr(1) + "map.scn");
    state.mission = Read(folder.substr(1) + "mission.scn");
    state.game = Read(folder.substr(1) + "game.scn");
    EXPECT_EQ(Core::g_GameRandom.GetCount(), state.draws) << "saving draws nothing";
    return state;
  }
  // The map's guard as "entity_state" marks it: its tags, hidden bit,
  // impregnability and examined flag.
  static std::string Guard() {
    const std::vector<eGameEntity*>& guards = eGameEntity::FindTagged(eTag("guard"));
    if (guards.size() != 1) return "guards: " + std::to_string(guards.size());
    const eGameEntity& guard = *guards.front();
    return guard.GetTags().ToString(' ') + (guard.HasState(eEntity::StateHidden) ? " hidden" : " shown") + " M" +
           std::to_string(guard.GetImpregnability()) + (guard.HasFlag(eGameEntity::FlagExamined) ? " examined" : "");
  }
  static void ExpectSameState(const eState& resumed, const eState& straight) {
    EXPECT_EQ(resumed.triggers, straight.triggers);
    EXPECT_EQ(resumed.kills, straight.kills);
    EXPECT_EQ(resumed.guard, straight.guard);
    EXPECT_EQ(resumed.outcome, straight.outcome);
    EXPECT_EQ(resumed.seed, straight.seed);
    EXPECT_EQ(resumed.draws, straight.draws);
    EXPECT_EQ(resumed.map, straight.map);
    EXPECT_EQ(resumed.mission, straight.mission);
    EXPECT_EQ(resumed.game, straight.game);
  }

  CommandTests::eTestCommandSeam seam_;
  CoreTests::eFreshLog log_;
  eRandom savedRandom_;
  eCamera savedCamera_;
  MissionTests::eTriggerLog played_{kQuantMs};
};

TEST_F(CommandEndToEnd, AMissionSavedAtQuant120AndLoadedPlaysOnAsTheGameNeverInterrupted) {
  CommandTests::eSentEvents ended({Helper::eCmd_gameover::kEventGameOver});
  Play();
  RunTo(120);
  const std::vector<eLine> before = LogFrom(0);
  EXPECT_GT(Core::GetQuantControl().GetTargetSpeed(), 0.0f);
  EXPECT_NE(Core::GetQuantControl().GetTargetSpeed(), 1.0f) << "the game runs fast until the door opens";
  RunTo(300);
  EXPECT_EQ(Core::GetQuantControl().GetTargetSpeed(), 1.0f);
  const std::vector<eLine> played = LogFrom(121);
  // Read while the triggers the log names are still there.
  const std::vector<eLine> whole = LogFrom(0);
  const uint32_t playedDraws = Core::g_GameRandom.GetCount();
  const eState straight = SaveState("/save/straight/");
  Scene::GetManager()->Unload();
  Scene::SetManager(nullptr);

  // The game the mission makes: the start, the alarm and "late" switched on
  // by it before the save; the thread "late" started ends after it, the door
  // and the loss come after it too, and nothing runs once the mission is
  // lost.
  EXPECT_EQ(FirstQuantOf(whole, 1), 1) << "the mission starts with the first quant";
  const int32_t alarm = FirstQuantOf(whole, 3);
  EXPECT_GE(alarm, 20);
  EXPECT_LT(alarm, 60);
  EXPECT_GE(FirstQuantOf(whole, 4), alarm);
  const int32_t lateThreadEnd = FirstQuantOf(whole, 5);
  EXPECT_EQ(lateThreadEnd, FirstQuantOf(whole, 4) + 100);
  const int32_t door = FirstQuantOf(whole, 6);
  EXPECT_GE(door, alarm + 100);
  EXPECT_LT(door, alarm + 180);
  const int32_t lost = FirstQuantOf(whole, 8);
  EXPECT_GT(lost, 120);
  EXPECT_LT(lost, 300);
  EXPECT_EQ(FirstQuantOf(whole, 9), lost) << "the rest of the block that lost the mission still runs";
  for (const eLine& line : whole) {
    EXPECT_LE(std::get<0>(line), lost) << std::get<1>(line) << " " << std::get<2>(line) << " " << std::get<3>(line);
  }
  EXPECT_GT(FirstQuantOf(whole, 7), -1) << "the chance trigger ran";
  EXPECT_EQ(straight.outcome, Helper::kOutcomeLost);
  EXPECT_EQ(straight.guard, "guard north alarmed hidden hidden M2 examined");
  EXPECT_GE(straight.kills, 20);
  EXPECT_EQ(ended.Count(Helper::eCmd_gameover::kEventGameOver), 1u);
  // The save falls while the counting thread waits and the door's delay runs.
  EXPECT_LT(alarm, 120);
  EXPECT_GT(door, 120);
  EXPECT_GT(lateThreadEnd, 120);

  Scene::eManager& manager = Play();
  RunTo(120);
  EXPECT_EQ(LogFrom(0), before);
  const eState saved = SaveState("/save/e2e/");
  EXPECT_EQ(saved.outcome, 0);
  EXPECT_EQ(saved.guard, "guard north alarmed shown M1 examined") << "marked by the alarm, hidden by the door";
  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(Core::GetTime(), 120 * kQuantMs);
  {
    SCOPED_TRACE("saved again after the load");
    ExpectSameState(SaveState("/save/again/"), saved);
  }
  RunTo(300);
  EXPECT_EQ(LogFrom(121), played);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), playedDraws);
  ExpectSameState(SaveState("/save/resumed/"), straight);
  EXPECT_EQ(ended.Count(Helper::eCmd_gameover::kEventGameOver), 2u) << "one loss in each game";

  // A game saved after the loss stays lost when it is loaded: the counting
  // thread, still in its loop, runs no more and no trigger switches.
  const size_t logged = MissionTests::CommandLog().size();
  const size_t switched = played_.SwitchCount();
  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(Helper::GetMissionOutcome(), Helper::kOutcomeLost);
  RunTo(340);
  EXPECT_EQ(MissionTests::CommandLog().size(), logged);
  EXPECT_EQ(played_.SwitchCount(), switched);
}

// "spawn" at the camp, on screen, brings a crate into the played scene
// within the camp's circle at its height and offset, simulated once; at the
// far waypoint with "in_camera" nothing comes; an unknown waypoint, nothing.
TEST_F(CommandEndToEnd, SpawnBringsAnEntityWithinTheWaypointsCircleUnlessItWouldBeOffScreen) {
  Play();
  CommandTests::eCommandRunner runner;
  auto count = [] { return Scene::GetCurrent()->GetEntities().size(); };
  const size_t before = count();
  std::set<const eGameEntity*> level;
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) level.insert(entity.Get());
  runner.Run(R"({spawn {entity "barrel"} {waypoint "far"} {in_camera}})");
  runner.Run(R"({spawn {entity "barrel"} {waypoint "nowhere"}})");
  EXPECT_EQ(count(), before);
  for (int i = 0; i < 20; ++i) runner.Run(R"({spawn {entity "barrel"} {waypoint "camp"} {in_camera}})");
  runner.Run(R"({spawn {entity "barrel"} {waypoint "far"}})");
  std::vector<eGameEntity*> made;
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
    if (!level.count(entity.Get())) made.push_back(entity.Get());
  }
  ASSERT_EQ(made.size(), 21u);
  EXPECT_EQ(count(), before + 21);
  size_t far = 0;
  for (eGameEntity* entity : made) {
    EXPECT_EQ(entity->GetDescName(), "barrel");
    const Vec3 at = entity->GetPosition();
    const Helper::eWaypoint* point =
        Helper::eWaypoint::Find(Helper::eRemapableId(std::string_view(at.x > 10000.0f ? "far" : "camp")));
    ASSERT_NE(point, nullptr);
    EXPECT_FLOAT_EQ(at.z, point->GetPosition().z + point->offsetz);
    EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagSimulationAble));
    EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagSimulated));
    EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagStartOption));
    if (at.x > 10000.0f) {
      ++far;
      continue;
    }
    const float dx = at.x - 10.0f;
    const float dy = at.y - 20.0f;
    EXPECT_LE(dx * dx + dy * dy, 30.0f * 30.0f + 1e-3f);
  }
  EXPECT_EQ(far, 1u);
}

}  // namespace command_end_to_end_tests
