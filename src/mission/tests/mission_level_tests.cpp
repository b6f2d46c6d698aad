// The mission objects in a level's files: the scene fixture's level, whose
// mission has no mission objects, and the mission's own version of that
// mission with three triggers, zones, waypoint groups, events, tasks and
// variables over a map with a building, each loaded by the editor and saved
// again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/shared_buffer.h"
#include "dda/server.h"
#include "entity/files/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/helpers.h"
#include "mission/objects/edifices.h"
#include "mission/objects/events.h"
#include "mission/objects/tasks.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/objects/zones.h"
#include "mission/search.h"
#include "mission/search_processor.h"
#include "mission/terms/condition.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/tests/test_term.h"
#include "mission/threads/functions.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoints.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::Triggers;

std::filesystem::path FixturePath(const char* tree) { return std::filesystem::path(KESTRAND_FIXTURES) / tree; }

// The scene fixture's files in a game folder, with the mission fixture's
// files over them when asked for.
//
// To change the mission fixture, edit the triggers in
// DISABLED_WriteTheFixtureAgain and write it again:
//   build/src/mission/mission_tests --gtest_also_run_disabled_tests
//     --gtest_filter=MissionLevel.DISABLED_WriteTheFixtureAgain (one line)
// then read the diff of tests/fixtures/mission/.
class MissionLevel : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/fxmanager.set", "{fxmanager}\n");
    Copy("scene");
    Mount();
    // Preloading asks for the editor's models.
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
  void Mount() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    // The fixture's mission names the preset "clear".
    Scene::Environment::Presets().Load();
  }
  Scene::eEditorManager& Editor() { return *static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true)); }
  static Scene::eLevelLocation Location(const char* text) {
    Scene::eLevelLocation location;
    location.Parse(text);
    return location;
  }
  void LoadAndSave() {
    Scene::eEditorManager& editor = Editor();
    editor.LoadLevel(Location("test:m1"));
    editor.SaveMap("");
    editor.SaveMission("");
    editor.Unload();
  }

  // The term kind and the command the triggers of the fixture use.
  MissionTests::eTestCommands commands_;
  std::map<std::string, std::string> fixture_;
  CoreTests::eFreshLog log_;
};

TEST_F(MissionLevel, AMissionWithoutMissionObjectsWritesNoHelperBlock) {
  LoadAndSave();
  EXPECT_EQ(Read("map/test/m1.mi"), fixture_["map/test/m1.mi"]);
  EXPECT_EQ(Read("map/test/m1.mi").find("Helpers"), std::string::npos);
  EXPECT_EQ(Read("map/test/map"), fixture_["map/test/map"]);
}

TEST_F(MissionLevel, TheLevelWithTriggersSavesAsItWasWritten) {
  Copy("mission");
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  ASSERT_EQ(Triggers().size(), 16u);
  EXPECT_EQ(Triggers().Find(eTag("t4"))->GetCondition().size(), 10u);
  const Helper::eTrigger* disabled = Triggers().Find(eTag("t2"));
  ASSERT_NE(disabled, nullptr);
  EXPECT_TRUE(disabled->IsDisabled());
  EXPECT_EQ(Triggers().Find(eTag("t1"))->GetCondition().size(), 2u);
  // The map's building holds its two entities; the mission declares its
  // events, tasks and variables.
  ASSERT_EQ(Helper::Edifices().size(), 1u);
  EXPECT_EQ(Helper::Edifices().Find("house")->GetEntityCount(), 2u);
  EXPECT_EQ(Helper::Events().GetEvents().size(), 2u);
  EXPECT_EQ(Helper::Tasks().size(), 2u);
  EXPECT_EQ(Helper::Vars().size(), 2u);
  EXPECT_EQ(Helper::Functions().size(), 1u);
  editor.Unload();
  // The world torn down takes the triggers with it.
  EXPECT_TRUE(Triggers().empty());

  LoadAndSave();
  EXPECT_EQ(Read("map/test/m1.mi"), fixture_["map/test/m1.mi"]);
  EXPECT_EQ(Read("map/test/map"), fixture_["map/test/map"]);
}

// Renames two zones wherever a visit hands them over.
class eZoneRenaming : public Helper::eSearch {
 public:
  void VisitZone(Helper::eRemapableId& name) override {
    if (name.GetText() == "camp") name = Helper::eRemapableId("base");
    if (name.GetText() == "ridge") name = Helper::eRemapableId("crest");
  }
};

TEST_F(MissionLevel, RenamingAZoneReachesTheSelectionsAndFiltersOfTerms) {
  Copy("mission");
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  Helper::eTrigger* trigger = Triggers().Find(eTag("t4"));
  ASSERT_NE(trigger, nullptr);
  eZoneRenaming renaming;
  trigger->Search(renaming);
  Helper::eCondition& condition = trigger->GetCondition();
  const auto text = [&condition](int number) {
    SharedBuffer description;
    condition[static_cast<size_t>(condition.FindTerm(number))]->GetDescription(description);
    return std::string(description.c_str() ? description.c_str() : "");
  };
  // The arrival's include and exclude terms, the advanced group's gatherer
  // and exclude term, the standard selections.
  for (int number : {1, 2, 7, 10}) {
    const std::string words = text(number);
    EXPECT_EQ(words.find("camp"), std::string::npos) << number << ": " << words;
    EXPECT_EQ(words.find("ridge"), std::string::npos) << number << ": " << words;
  }
  EXPECT_NE(text(7).find("base"), std::string::npos) << text(7);
  EXPECT_NE(text(7).find("crest"), std::string::npos) << text(7);
  EXPECT_NE(text(2).find("crest"), std::string::npos) << text(2);
  editor.Unload();
}

TEST_F(MissionLevel, ReplacingAUnitOverTheLevelReachesEveryListOfItsTriggersAndIsSaved) {
  Copy("mission");
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  Helper::Processor::eParams params;
  params.request = Helper::Processor::OperationReplace;
  params.atom = Helper::Processor::AtomMids;
  params.find.mids = {3};
  params.replaceWith.mids = {12};
  ASSERT_TRUE(Helper::Processor::Run(params));
  editor.SaveMission("");
  editor.Unload();
  // The sorting entity, the crew, the link's source and the watching
  // units; the vehicle 12 was never 3.
  std::string expected = fixture_["map/test/m1.mi"];
  int replaced = 0;
  for (const char* from : {"{mids 3}", "{mids 3 4}"}) {
    const std::string to = std::string(from).replace(6, 1, "12");
    for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size())) {
      expected.replace(at, std::string(from).size(), to);
      ++replaced;
    }
  }
  EXPECT_EQ(replaced, 4);
  EXPECT_EQ(Read("map/test/m1.mi"), expected);
}

TEST_F(MissionLevel, TheLevelsZonesAndWaypointsStandOnItsGroundAndGoWithTheWorld) {
  Copy("mission");
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  const Helper::eZones& zones = Helper::eZones::Instance();
  const Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  ASSERT_EQ(zones.GetZones().size(), 2u);
  ASSERT_EQ(waypoints.GetWaypoints().size(), 3u);
  EXPECT_EQ(waypoints.GetGroups(), std::vector<Helper::eRemapableId>{Helper::eRemapableId("patrol")});
  // Every position's height is the hill's under it.
  for (const auto& [name, zone] : zones.GetZones()) {
    EXPECT_EQ(zone->GetPosition().z, Scene::GetTerrainHeight(zone->GetPosition())) << name.GetText();
  }
  const Helper::eWaypoint* patrol = Helper::eWaypoint::Find(Helper::eRemapableId("p1"));
  ASSERT_NE(patrol, nullptr);
  EXPECT_GT(patrol->GetPosition().z, 0.0f);
  EXPECT_EQ(patrol->GetPosition().z, Scene::GetTerrainHeight(patrol->GetPosition()));
  EXPECT_EQ(patrol->GetCommands().Size(), 1u);
  editor.Unload();
  EXPECT_TRUE(zones.GetZones().empty());
  EXPECT_TRUE(waypoints.GetWaypoints().empty());
}

// A mission whose only trigger starts a thread running the program; the
// trigger, its actions and the thread command are three blocks of reflected
// data above the program's first line (line 7).
std::string MissionWithProgram(const std::string& program) {
  return "{mission\n"
         "{Helpers\n"
         "{triggers\n"
         "{deep\n"
         "{actions\n"
         "{test_thread\n" +
         program +
         "}\n"
         "}\n"
         "}\n"
         "}\n"
         "}\n"
         "}\n";
}
constexpr int kProgramLine = 7;
constexpr int kBlocksAboveProgram = 3;

// The deepest nesting of blocks in the text, and the line where a block
// first reaches `depth` (0: never).
struct eNesting {
  int deepest = 0;
  int lineAt = 0;
};
eNesting NestingOf(const std::string& text, int depth) {
  eNesting nesting;
  int open = 0, line = 1;
  for (char c : text) {
    if (c == '\n') ++line;
    if (c == '}') --open;
    if (c != '{') continue;
    nesting.deepest = std::max(nesting.deepest, ++open);
    if (open == depth && nesting.lineAt == 0) nesting.lineAt = line;
  }
  return nesting;
}

TEST_F(MissionLevel, StatementsNestedBeyondTheBoundAreRefusedWithFileAndLineAndTheLevelIsNotLoaded) {
  // Each kind nests itself once per level, each level on a line of its own,
  // around one of two leaves that differ by one block, so that the program
  // can end exactly at the bound and one block beyond it.
  struct eKind {
    const char* name;
    std::string (*wrap)(const std::string& inner);
    const char* leaves[2];
  };
  const eKind kinds[] = {
      {"loop",
       [](const std::string& inner) { return "{loop 1\n" + inner + "}"; },
       {"{test_log}", "{test_log {value 1}}"}},
      {"if", [](const std::string& inner) { return "{if\n" + inner + "}"; }, {"{test_log}", "{test_log {value 1}}"}},
      {"while",
       [](const std::string& inner) { return "{while\n" + inner + "}"; },
       {"{test_log}", "{test_log {value 1}}"}},
      {"switch",
       [](const std::string& inner) { return "{switch {case\n" + inner + "}}"; },
       {"{test_log}", "{test_log {value 1}}"}},
      // Selections nest through the entity selection that sorts them.
      {"select",
       [](const std::string& inner) { return "{source advanced} {sort {type entity} {entity\n" + inner + "}}"; },
       {"", "{source advanced}"}},
  };
  const int bound = DDA::kMaxPropertyDepth;
  for (const eKind& kind : kinds) {
    for (int excess : {0, 1}) {
      // The program of this kind whose blocks reach the bound plus the
      // excess, below the three blocks above it.
      std::string program;
      for (int levels = 1; program.empty() && levels < 2 * bound; ++levels) {
        for (const char* leaf : kind.leaves) {
          std::string text = leaf;
          for (int level = 0; level < levels; ++level) text = kind.wrap(text);
          if (std::string(kind.name) == "select") text = "{select\n" + text + "}";
          if (NestingOf(text, 0).deepest + kBlocksAboveProgram == bound + excess) {
            program = text;
            break;
          }
        }
      }
      ASSERT_FALSE(program.empty()) << kind.name;
      const std::string mission = MissionWithProgram(program + "\n");
      Write("map/test/m1.mi", mission);
      Scene::eEditorManager& editor = Editor();
      std::string message, location;
      try {
        const Error::eQuietScope quiet;
        editor.LoadLevel(Location("test:m1"));
      } catch (const Error::eCustom& error) {
        message = error.message;
        location = error.location;
        Error::Clear();
      }
      if (excess == 0) {
        EXPECT_EQ(message, "") << kind.name << " at the bound";
        EXPECT_NE(Scene::GetCurrent(), nullptr) << kind.name << " at the bound";
        EXPECT_EQ(Triggers().size(), 1u) << kind.name;
      } else {
        EXPECT_EQ(message, "Property blocks are nested more than " + std::to_string(bound) + " deep") << kind.name;
        const int line = NestingOf(program, bound + 1 - kBlocksAboveProgram).lineAt + kProgramLine - 1;
        EXPECT_NE(location.find("m1.mi"), std::string::npos) << kind.name << ": " << location;
        EXPECT_NE(location.find(", " + std::to_string(line)), std::string::npos) << kind.name << ": " << location;
        EXPECT_EQ(Scene::GetCurrent(), nullptr) << kind.name << ": the level is not loaded";
      }
      editor.Unload();
    }
  }
}

TEST_F(MissionLevel, AMissionOfTwentyThousandNestedStatementsIsRefusedInsteadOfOverflowingTheStack) {
  for (const char* kind : {"loop 1", "if"}) {
    std::string program;
    for (int level = 0; level < 20000; ++level) program += std::string("{") + kind + "\n";
    program += std::string(20000, '}');
    Write("map/test/m1.mi", MissionWithProgram(program + "\n"));
    std::string message;
    try {
      const Error::eQuietScope quiet;
      Editor().LoadLevel(Location("test:m1"));
    } catch (const Error::eCustom& error) {
      message = error.message;
      Error::Clear();
    }
    EXPECT_NE(message.find("nested more than"), std::string::npos) << kind << ": " << message;
    EXPECT_EQ(Scene::GetCurrent(), nullptr) << kind;
    Editor().Unload();
  }
}

TEST_F(MissionLevel, DISABLED_WriteTheFixtureAgain) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  IoTests::eTextReader reader(
      "{triggers"
      " {t1 {autoreset} {condition {type 1} {terms {\"1.test\" {value}} {\"2.test\"}}}"
      "  {actions {test_log {value 1}}}}"
      " {## t2 {condition {terms {\"1.test\"}}} {actions {delay {time 2}} {test_log {value 2}}}}"
      " {t3 {on}}"
      // Terms on units with standard and advanced selections.
      " {t4 {condition {type 1} {terms"
      "   {\"1.entities\" {selector {zone \"camp\"} {player \"1\"} {relation enemy}}"
      "    {count {op \">=\"} {value \"kills$\"}}}"
      "   {\"2.near\" {units {source advanced}"
      "     {group {select {zone {zone \"camp\"}}} {include {player {player \"1\"}}} {exclude {zone {zone \"ridge\"}}}}"
      "     {sort {type entity} {entity {mids 3}}} {amount 2}}"
      "    {near_to {tag \"guard\"}} {distance 5} {high_precision}}"
      "   {\"3.crew\" {vehicle 12} {units {mids 3 4}} {at_least_one}}"
      "   {\"4.linked\" {source {mids 3}} {destination {source advanced} {group {select {tag {tag \"truck\"}}}}}}"
      "   {\"5.see_enemy\" {mode off} {selector {player \"2\"} {type human} {state \"not dead\"}}}"
      "   {\"6.see_actors\" {selector {mids 3}} {enemy {player \"1\"} {relation enemy}}"
      "    {distance {mode in_range} {min 10} {max 50}}}"
      "   {\"7.arrival\" {include {zone {zone \"camp\"}}} {exclude {zone {zone \"ridge\"}}}}"
      "   {\"8.inventory\" {selector {tag \"guard\"} {amount 2}} {where \"all holders\"} {item \"grenade\"}"
      "    {compare less} {amount 3}}"
      "   {\"9.waypoint_canmove\" {who {type squad} {squad \"alpha\"}}}"
      "   {\"10.waypoint_canmove\" {who {actors {zone \"ridge\"} {amount \"1 3\"}}}}}}"
      "  {actions {test_log {value 4}}}}"
      // The mission's own state: "start" counts kills every half second and
      // looks at the state 25 times, every 0.3 to 0.5 s; ten kills raise the
      // alarm, which completes "hold"; that runs a thread while kills stay
      // under 35 (across the middle of the game); 36 kills open the door and
      // show "retreat", on which "chance" and "shown" fire.
      " {start {actions {test_log {value 10}}"
      "   {test_thread {loop 40 {delay {time 0.5}} {test_var {var \"kills\"} {value 1}}}}"
      "   {test_thread {loop 25 {delay {time 0.4 0.1}} {switch"
      "     {case {condition {type cmp_i} {var \"kills$\"} {op \">=\"} {value \"15\"}} {test_log {value 11}}}"
      "     {case {condition {type event} {id \"alarm\"}} {test_log {value 12}}}"
      "     {default {test_log {value 13}}}}}}}}"
      " {alarm_on {condition {terms {\"1.cmp_i\" {var \"kills$\"} {op \">=\"} {value \"10\"}}}}"
      "  {actions {test_event {id \"alarm\"} {value 1}}}}"
      " {on_alarm {condition {terms {\"1.event\" {id \"alarm\"}}}}"
      "  {actions {test_task {name \"hold\"} {value 2}} {test_log {value 14}}}}"
      " {on_task {condition {terms {\"1.task\" {name \"hold\"}}}}"
      "  {actions {test_log {value 15}}"
      "   {while {condition {type cmp_i} {var \"kills$\"} {op \"<<\"} {value \"35\"}} {delay {time 1}} {test_log "
      "{value 16}}}}}"
      " {chain {condition {terms {\"1.trigger\" {name \"on_task\"}}}} {actions {test_log {value 17}}}}"
      " {door_open {condition {terms {\"1.cmp_i\" {var \"kills$\"} {op \">=\"} {value \"36\"}}}}"
      "  {actions {test_event {id \"door\"} {value 1}} {test_task {name \"retreat\"} {value 0}}}}"
      " {chance {autoreset} {condition {terms {\"1.rand\" {value 1}} {\"2.event\" {id \"door\"}}}}"
      "  {actions {test_log {value 18}}}}"
      " {shown {condition {terms {\"1.task\" {name \"retreat\"} {state \"shown\"}}}} {actions {test_log {value 20}}}}"
      // The test plays as "germany" at "hard": the first holds, the second
      // never does.
      " {played {condition {terms {\"1.side\" {side \"germany\"}} {\"2.difficulty\" {level \"hard\"}}}}"
      "  {actions {test_log {value 19}}}}"
      " {not_played {condition {type 1} {terms {\"1.side\" {side \"allies\"}} {\"2.difficulty\" {level \"easy\"}}}}"
      "  {actions {test_log {value 21}}}}"
      // The camera over "camp" from above.
      " {watch {condition {terms {\"1.camera\" {zone \"camp\"} {appearance \"visible\"} {time 2}"
      "   {advanced {bound 0.2 0.8} {precision \"low\"}}}}}"
      "  {actions {test_log {value 22}}}}"
      // Never tested: the kinds that look at signals and mines.
      " {## spare {condition {terms {\"1.signal\" {zone \"camp\"} {signals \"shot hit\"} {reset_signals 0}}"
      "   {\"2.mined\" {player \"1\"} {type \"antipersonnel\"} {zone \"ridge\"} {infill \"50\"}}}}"
      "  {actions {test_log {value 23}}}}"
      "}"
      "{zone \"circle\" {position 10 20 0} {Name \"camp\"} {Radius 300}}"
      "{zone \"poly\" {position 0 0 0} {Name \"ridge\"} {Point 0 0} {Point 0 30} {Point 30 30} {Point 30 0}}"
      "{waypoints {\"1\" {position 5 5 0} {transition \"2\" {weight 2}}}"
      "  {\"2\" {position 50 5 0} {radius 80} {transition \"1\" {filter {tag \"guard\"}}}}}"
      "{waypoints \"patrol\" {\"p1\" {position 0 40 0} {offsetz 12} {transition \"1\"} {commands {test_log {value "
      "3}}}}}"
      "{event \"alarm\"} {event \"door\"}"
      "{tasks {hold {desc \"tasks/hold\"} {primary} {point \"guard\"}} {retreat {state hidden}}}"
      "{vars {kills} {\"lost men\"}}"
      "{functions {f {test_log {value 5}} {delay {time 1}}}}"
      "{edifice {house {entities 0x12 0x19}}}"
      "}");
  Helper::Load(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
  // Zones and waypoints stand on the ground, as a load leaves them.
  eEvent initialised;
  initialised.id = Helper::kEventInitEnding;
  eEvent::Send(initialised);
  editor.SaveMap("");
  editor.SaveMission("");
  editor.Unload();
  for (const char* name : {"map/test/m1.mi", "map/test/map"}) {
    const std::filesystem::path file = FixturePath("mission") / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << Read(name);
  }
}

}  // namespace
