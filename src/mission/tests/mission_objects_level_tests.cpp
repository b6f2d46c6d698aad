// A level whose map holds a building and whose mission holds events, tasks
// and variables, loaded and saved through the scene managers: the editor
// saves it as it read it, and a saved game resumes the event states, the
// pending settings, the variable values and the current objective.
#include <gtest/gtest.h>

#include <string>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "entity/files/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "mission/objects/edifices.h"
#include "mission/objects/events.h"
#include "mission/objects/tasks.h"
#include "mission/objects/vars.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/id_registries.h"
#include "scene/play_flag.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace {

using Helper::eEventId;

// Both entities are listed by the building "house" in id order, 0x10 then 0x11, so index 1 of the
// building is expected to be 0x11.
constexpr char kMap[] = R"({map
  {Entity "crate" 0x10}
  {Entity "crate" 0x11}
  {Helpers {edifice {house {entities 0x10 0x11}}}}
})";
constexpr char kMission[] = R"({mission
  {Helpers
    {event "alarm"} {event "door"}
    {tasks {hold {desc "tasks/hold"} {primary}} {retreat {state hidden}}}
    {vars {kills} {"lost men"}}
  }
})";

// Each test starts from these files in a game folder of its own and works through the global scene
// manager, so whatever a test loads has to be undone in TearDown.
class MissionObjectsLevel : public IoTests::GameFolderTest {
 protected:
  // The order matters: the files are written first, then the repository is cleared and the folder
  // mounted, and only then are the entity descriptions initialised from the mounted resources.
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Write("map/test/map", kMap);
    Write("map/test/m1.mi", kMission);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    // Preloading a level asks for these two models; both point to the one entity the folder
    // defines.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
  }
  // The level is unloaded while its manager and the entity descriptions still exist, and the base
  // class goes last. The manager can be null when a test stops before creating one.
  void TearDown() override {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  // Game time moves on by `ms` and the quant event goes to every listener.
  static void Quant(int32_t ms) {
    // The time moves before the event is sent, so that listeners already see the new time when
    // they handle the quant.
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + ms);
    eEvent quant;
    quant.id = Helper::kEventQuant;
    eEvent::Send(quant);
  }
  static Scene::eLevelLocation Location(const char* text) {
    Scene::eLevelLocation location;
    location.Parse(text);
    return location;
  }

  CoreTests::eQuantControlState quantState_;
  CoreTests::eFreshLog log_;
};

TEST_F(MissionObjectsLevel, TheEditorSavesTheMissionObjectsAsItReadThem) {
  // The cast is unchecked: it holds only as long as the name "editor" makes an eEditorManager.
  auto& editor = *static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
  editor.LoadLevel(Location("test:m1"));
  ASSERT_EQ(Helper::Edifices().size(), 1u);
  const Helper::eEdifice& house = *Helper::Edifices().Find("house");
  ASSERT_EQ(house.GetEntityCount(), 2u);
  EXPECT_EQ(house.GetEntity(1), Scene::FindEntity(0x11));
  EXPECT_NE(Helper::Events().Find(eEventId("door")), nullptr);
  EXPECT_EQ(Helper::Tasks().size(), 2u);
  EXPECT_NE(Helper::Vars().FindVar("lost men"), nullptr);
  editor.SaveMap("");
  editor.SaveMission("");
  // The first save becomes the reference for the second. It is searched for the expected blocks
  // instead of being compared with kMap and kMission, whose hand-written layout need not be the
  // writer's.
  const std::string map = Read("map/test/map");
  const std::string mission = Read("map/test/m1.mi");
  EXPECT_NE(map.find("{edifice"), std::string::npos) << map;
  for (const char* block : {"{event \"alarm\"}", "{tasks", "{vars"}) {
    EXPECT_NE(mission.find(block), std::string::npos) << block << "\n" << mission;
  }
  editor.Unload();
  // With the objects gone after unloading, what the next load yields must come from the files just
  // saved, not from leftovers.
  EXPECT_TRUE(Helper::Edifices().empty());
  EXPECT_TRUE(Helper::Events().GetEvents().empty());

  editor.LoadLevel(Location("test:m1"));
  editor.SaveMap("");
  editor.SaveMission("");
  EXPECT_EQ(Read("map/test/map"), map);
  EXPECT_EQ(Read("map/test/m1.mi"), mission);
}

TEST_F(MissionObjectsLevel, ASavedGameResumesEventsValuesAndTheObjective) {
  Scene::CreateManager("default", true);
  Scene::eManager& manager = *Scene::GetManager();
  Scene::eScreenShotView::SetPathSource(nullptr);
  manager.LoadLevel(Location("test:m1"));
  ASSERT_TRUE(Scene::IsPlayRunning());
  // The first scene's quant applies delayed settings: the events heard its
  // set-up even though nothing had asked for them before.
  Helper::eEvents& events = Helper::Events();
  // The delay is in seconds and Quant takes milliseconds: 0.5 s falls due exactly at the 500 ms
  // step, so "alarm" is already set when the game is saved.
  events.Set(eEventId("alarm"), 1, 0.5f);
  Quant(500);
  EXPECT_EQ(*events.Find(eEventId("alarm")), 1);
  // No quant runs between this call and the save, so the setting is still pending and is written
  // as name, value and seconds: "door" 1 2.
  events.Set(eEventId("door"), 1, 2.0f);
  Helper::Vars().FindVar("kills")->SetValue(7);
  Helper::Tasks().SetCurrent(1);
  manager.SaveGame("/save/first/");
  const std::string mission = Read("save/first/mission.scn");
  EXPECT_NE(mission.find("{event delayed \"door\" 1 2}"), std::string::npos) << mission;
  EXPECT_NE(Read("save/first/game.scn").find("{CurrentObjective 1}"), std::string::npos);

  manager.LoadGame();
  manager.StartPlay();
  // The reference taken before loading is still used here, so the object behind Helper::Events()
  // has to outlive the load.
  EXPECT_EQ(*events.Find(eEventId("alarm")), 1);
  EXPECT_EQ(*events.Find(eEventId("door")), 0);
  EXPECT_EQ(Helper::Vars().FindVar("kills")->GetValue(), 7);
  EXPECT_EQ(Helper::Tasks().GetCurrent(), 1);
  // Saving before any further quant keeps "door" pending with its 2 seconds, which lets the whole
  // mission text be compared with the first save.
  manager.SaveGame("/save/second/");
  EXPECT_EQ(Read("save/second/mission.scn"), mission);

  // The pending setting falls due two seconds of game time on.
  Quant(2000);
  EXPECT_EQ(*events.Find(eEventId("door")), 1);
}

}  // namespace
