// The scene managers: the events and files of loading and saving a level,
// the editor's simulation round trip, the installed manager, a level's name
// remapping, and what a failed load or save leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "entity/extenders/slicer.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_heightmap_extender.h"
#include "io/file_system.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "platform/sound/sound_library.h"
#include "render/tests/image_files.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/load_progress.h"
#include "scene/files/remap.h"
#include "scene/files/scene_file.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/grass/grass.h"
#include "scene/id_registries.h"
#include "scene/play/game_progress.h"
#include "scene/play/message_history.h"
#include "scene/play/mission_timer.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/grass_test_support.h"
#include "scene/tests/scene_test_support.h"
#include "scene/tests/terrain_test_support.h"
#include "startup/command_line.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"
#include "view/big_mesh/big_poly_view.h"
#include "view/particle/particle_manager.h"
#include "view/tests/bply_fixtures.h"

namespace {

constexpr char kMap[] = R"({map
  {Entity "tank" 0x10}
  {Entity "crate" 0x11}
  {Link 0x11 {0x10 "cargo"}}
})";
constexpr char kMission[] = R"({mission
  {Entity "crate" 0x8001}
  {Tags "guard" 0x10}
  {Players {count 3} {user 0}}
})";

class SceneManager : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("entity/tank.def", R"({game_entity {Skeleton {Bone "hull"}} {Placer {Place "cargo"}}})");
    Write("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Write("map/test/map", kMap);
    Write("map/test/m1.mi", kMission);
    Mount();
    // Preloading asks for the editor's models.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
  }
  void TearDown() override {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Scene::SceneFileCalls().writeHelpers.Unbind();
    Scene::SceneFileCalls().writeThreads.Unbind();
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    Scene::Environment::Presets().Clear();
    IoTests::GameFolderTest::TearDown();
  }

  void Mount() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Scene::Environment::Presets().Load();
  }

  Scene::eEditorManager& Editor() {
    auto* manager = static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
    return *manager;
  }
  static Scene::eLevelLocation Location(const char* text) {
    Scene::eLevelLocation location;
    location.Parse(text);
    return location;
  }

  // The files of the level as they are on disk.
  std::string MapText() const { return Read("map/test/map"); }
  std::string MissionText() const { return Read("map/test/m1.mi"); }

  // The profile folder of the backups lives in the log's temporary folder.
  CoreTests::eFreshLog log_;
};

TEST_F(SceneManager, ALevelLoadSendsItsEventsAroundEachFile) {
  SceneTests::eEventLog events({1040, 1041, 1042});
  Editor().LoadLevel(Location("test:m1"));
  ASSERT_EQ(events.entries.size(), 6u);
  const std::pair<int, intptr_t> expected[] = {{1042, 0}, {1040, 0}, {1040, 1}, {1041, 0}, {1041, 1}, {1042, 1}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(events.entries[i].id, expected[i].first) << i;
    EXPECT_EQ(events.entries[i].param, expected[i].second) << i;
  }
  ASSERT_NE(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(Scene::GetState(), Scene::StateRunning);
  EXPECT_EQ(Scene::FindEntity(0x11)->GetLinker().GetParent(), Scene::FindEntity(0x10));
  EXPECT_EQ(Scene::FindEntity(0x10)->GetTags().Size(), 1u);
  EXPECT_EQ(Scene::GetPlayerCount(), 3);
  // The editor does not start play.
  EXPECT_FALSE(Scene::IsPlayRunning());
}

TEST_F(SceneManager, SavingAMapUnderANewNameTellsTheOldName) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test"));
  SceneTests::eEventLog events({1033, 1034, 1035, 1036}, true);
  editor.SaveMap("new");
  ASSERT_EQ(events.Ids(), (std::vector<int>{1033, 1034}));
  for (const auto& entry : events.entries) {
    EXPECT_EQ(entry.param, 1);
    EXPECT_EQ(entry.text, "test");
  }
  EXPECT_EQ(Scene::GetLevelLocation().mapName, "new");
  EXPECT_TRUE(Exists("map/new/map"));
}

TEST_F(SceneManager, ANewMissionIsWrittenBesideTheMap) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  editor.SaveMission("m2");
  EXPECT_TRUE(Exists("map/test/m2.mi"));
  // And it loads back as the level's mission.
  editor.Unload();
  Editor().LoadLevel(Location("test:m2"));
  EXPECT_NE(Scene::FindEntity(0x8001), nullptr);
}

TEST_F(SceneManager, SavingWhatWasLoadedGivesTheSameFiles) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  editor.SaveMap("");
  editor.SaveMission("");
  const std::string map = MapText();
  const std::string mission = MissionText();
  editor.Unload();
  Editor().LoadLevel(Location("test:m1"));
  Scene::GetManager()->SaveMap("");
  Scene::GetManager()->SaveMission("");
  EXPECT_EQ(MapText(), map);
  EXPECT_EQ(MissionText(), mission);
}

// Simulation saves the level to the backup and reads it back afterwards
// without a load's or save's events; the player the editor looked as stays.
TEST_F(SceneManager, SimulationLeavesTheLevelAsItWas) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  editor.SaveMap("");
  editor.SaveMission("");
  const std::string map = MapText();
  const std::string mission = MissionText();

  SceneTests::eEventLog events({1033, 1034, 1035, 1036, 1040, 1041, 1042, 1055, 1056});
  editor.BeginSimulation();
  editor.StartPlay();
  EXPECT_TRUE(Scene::IsPlayRunning());
  // The user looks as another player while play runs.
  Scene::SetCurrentPlayer(Scene::ePlayerId(2));
  for (int i = 0; i < 100; ++i) Core::GetQuantControl().SingleStep();
  editor.EndSimulation();
  EXPECT_EQ(events.Ids(), (std::vector<int>{1055, 1055, 1056, 1056}));
  EXPECT_EQ(events.entries[2].param, 0);
  EXPECT_EQ(events.entries[3].param, 1);
  EXPECT_FALSE(Scene::IsPlayRunning());
  EXPECT_EQ(Scene::GetCurrentPlayer(), Scene::ePlayerId(2));

  editor.SaveMap("");
  editor.SaveMission("");
  EXPECT_EQ(MapText(), map);
  EXPECT_EQ(MissionText(), mission);
  // Ending again while play is off does nothing.
  events.entries.clear();
  editor.EndSimulation();
  EXPECT_TRUE(events.entries.empty());
}

TEST_F(SceneManager, ManagersAreMadeByModeName) {
  Scene::eManager* editor = Scene::CreateManager("EDITOR", true);
  ASSERT_NE(dynamic_cast<Scene::eEditorManager*>(editor), nullptr);
  EXPECT_EQ(Scene::GetManager(), editor);
  // The editor query wants the name as written.
  EXPECT_FALSE(Scene::IsEditorActive());
  EXPECT_EQ(Scene::CreateManager("bogus", true), nullptr);
  EXPECT_EQ(Scene::GetManager(), nullptr);
  // A save without a picture of its own and without a screenshot has none.
  Scene::eManager* play = Scene::CreateManager("Default", false);
  play->SetSaveFolder("/save/none/");
  EXPECT_EQ(play->GetScreenshotPath(), "/save/none/screenshot");
  EXPECT_EQ(play->GetPicturePath(), "");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(dynamic_cast<Scene::eEditorManager*>(play), nullptr);
  delete play;
}

TEST_F(SceneManager, ThePlayManagerStartsPlayAsTheUserPlayer) {
  Scene::CreateManager("default", true);
  SceneTests::eEventLog events({1055});
  Scene::GetManager()->LoadLevel(Location("test:m1"));
  EXPECT_TRUE(Scene::IsPlayRunning());
  EXPECT_EQ(events.entries.size(), 2u);
  EXPECT_EQ(Scene::GetCurrentPlayer(), Scene::ePlayerId(0));
  // Unloading destroys the world, which ends play.
  Scene::GetManager()->Unload();
  EXPECT_FALSE(Scene::IsPlayRunning());
  EXPECT_EQ(Scene::GetCurrent(), nullptr);
}

TEST_F(SceneManager, ALevelsRemapRenamesDescriptionsWhileItLoads) {
  Write("entity/tank_new.def", R"({game_entity {Skeleton {Bone "hull"}}})");
  Write("map/test/map", R"({map {Entity "tank_old" 0x10}})");
  Write("map/test/remap.set", R"({item_remap {"tank_old" "tank_new"}})");
  Mount();
  Editor().LoadLevel(Location("test"));
  ASSERT_NE(Scene::FindEntity(0x10), nullptr);
  EXPECT_EQ(Scene::FindEntity(0x10)->GetDescName(), "tank_new");
  EXPECT_TRUE(Scene::Remap::IsEmpty());
}

// A level's scene mod replaces game resources while the level is loaded:
// the level's entities are made from the mod's description, and unloading
// gives the game its own back.
TEST_F(SceneManager, ASceneModLastsAsLongAsItsLevel) {
  Write("map/test/mod/entity/crate.def", R"({game_entity {Skeleton {Bone "lid" {Bone "modded"}}}})");
  Mount();
  Editor().LoadLevel(Location("test:m1"));
  eGameEntity* crate = Scene::FindEntity(0x11);
  ASSERT_NE(crate, nullptr);
  ASSERT_EQ(crate->GetSkeleton()->GetChildren().size(), 1u);
  EXPECT_EQ(crate->GetSkeleton()->GetChildren()[0]->GetChildren().size(), 1u) << "the mod's crate";
  const auto mounted = [](const char* name) {
    const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(eResourceName(name), IO::eStream::ModeRead);
    std::string bytes(static_cast<size_t>(stream->GetLength()), '\0');
    stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  };
  EXPECT_NE(mounted("/entity/crate.def").find("modded"), std::string::npos);
  Scene::GetManager()->Unload();
  EXPECT_EQ(mounted("/entity/crate.def"), R"({game_entity {Skeleton {Bone "lid"}}})");
  EXPECT_NE(mounted("/map/test/mod/entity/crate.def").find("modded"), std::string::npos);
  EXPECT_EQ(Read("entity/crate.def"), R"({game_entity {Skeleton {Bone "lid"}}})") << "nothing on disk moved";
}

// While a level's files are read, relative names mean files of the level's
// folder, also in a saved game's files, which lie elsewhere; after a land
// block, the folder of the file itself.
TEST_F(SceneManager, RelativeNamesInALevelsFilesMeanTheLevelsFolder) {
  Write("map/test/marks.bone", R"({bone {Bone "level"}})");
  Write("save/s/marks.bone", R"({bone {Bone "save"}})");
  Write("save/s/map.scn", R"({map {Entity "crate" 0x10 {Skeleton "marks.bone"}} {Land}
    {Entity "crate" 0x11 {Skeleton "marks.bone"}}})");
  Write("save/s/mission.scn", R"({mission {Entity "crate" 0x8001 {Skeleton "marks.bone"}}})");
  Write("save/s/game.scn", "{game}");
  Mount();
  Scene::eManager* manager = Scene::CreateManager("default", true);
  Scene::eScreenShotView::SetPathSource(nullptr);
  // The saved game's level.
  manager->LoadLevel(Location("test:m1"));
  manager->SetSaveFolder("/save/s/");
  const std::string folder = IO::System::CurrentPath();
  manager->LoadGame();
  EXPECT_EQ(IO::System::CurrentPath(), folder);
  const auto lastBone = [](uint16_t id) {
    const eBone* bone = Scene::FindEntity(id)->GetSkeleton();
    while (!bone->GetChildren().empty()) bone = bone->GetChildren().back().Get();
    return bone->GetName();
  };
  EXPECT_EQ(lastBone(0x10), "level");
  EXPECT_EQ(lastBone(0x11), "save");
  EXPECT_EQ(lastBone(0x8001), "level");
}

// A file's entity whose identifier is taken gets another, and what the same
// file names by the old identifier afterwards means that entity: here the
// piece a slicer's record of cuts names.
TEST_F(SceneManager, AFilesReferencesFollowItsEntityToItsNewIdentifier) {
  Write("map/test/m1.mi", R"({mission
    {Entity "crate" 0x10}
    {Slicer 0x11 {"lid" 0x10}}
  })");
  Mount();
  Editor().LoadLevel(Location("test:m1"));
  eGameEntity* piece = nullptr;
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) {
    if (entity->GetLayer() == 2) piece = entity.Get();
  }
  ASSERT_NE(piece, nullptr);
  ASSERT_NE(piece->GetId(), 0x10);
  const auto* slicer = dynamic_cast<const Entity::eSlicer*>(Scene::FindEntity(0x11)->FindExtender(eTag("slicer")));
  ASSERT_NE(slicer, nullptr);
  ASSERT_EQ(slicer->GetCuts().size(), 1u);
  EXPECT_EQ(slicer->GetCuts()[0].pieceId, piece->GetId());
  EXPECT_EQ(slicer->GetCuts()[0].piece.Get(), piece);
}

// One land description serves every level: a relative name in it means
// the file of the level being loaded, whether the level's map has a land
// block or the world's set-up makes the land, and a saved game's land is
// its level's; an absolute name means that one file.
TEST_F(SceneManager, TheLandDescriptionsRelativeNamesMeanTheLoadedLevelsFiles) {
  const auto ground = [](int height) {
    return SceneTests::NetFile(2, 2, [height](int, int) { return SceneTests::eNetCell{height, 1, 1}; });
  };
  Write("entity/service/land/land.def", R"({land {Extender "land" {Heightmap "map.net"}}})");
  Write("map/test/map.net", ground(10));
  Write("map/landed/map", R"({map {Land {Position 0 0}} {Entity "crate" 0x10}})");
  Write("map/landed/map.net", ground(30));
  Write("save/s/map.scn", R"({map {Land {Position 0 0}}})");
  Write("save/s/mission.scn", "{mission}");
  Write("save/s/game.scn", "{game}");
  Mount();
  const auto heightOf = [this](const char* level) {
    Editor().LoadLevel(Location(level));
    return Scene::GetTerrainHeight(Vec3(5, 5, 0));
  };
  EXPECT_EQ(heightOf("test"), 10.0f);
  EXPECT_EQ(heightOf("landed"), 30.0f);
  EXPECT_EQ(heightOf("test"), 10.0f);
  Scene::eManager* manager = Scene::CreateManager("default", true);
  Scene::eScreenShotView::SetPathSource(nullptr);
  manager->LoadLevel(Location("test:m1"));
  manager->SetSaveFolder("/save/s/");
  manager->LoadGame();
  EXPECT_EQ(Scene::GetTerrainHeight(Vec3(5, 5, 0)), 10.0f) << "the saved game's";
  EXPECT_TRUE(Scene::Record().levelFolder.empty());
  Write("entity/service/land/land.def", R"({land {Extender "land" {Heightmap "/map/landed/map.net"}}})");
  EXPECT_EQ(heightOf("test"), 30.0f);
}

TEST_F(SceneManager, AFailedLoadLeavesNoSceneAndNothingPushed) {
  Write("map/test/m1.mi", R"({mission {Entity "crate" 0x8001} {Nonsense}})");
  Mount();
  const uint8_t state = Core::GetQuantControl().GetState();
  const std::string message = CoreTests::RaisedMessage([&] { Editor().LoadLevel(Location("test:m1")); });
  EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
  EXPECT_EQ(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(Scene::GetState(), Scene::StateNone);
  EXPECT_EQ(Core::GetQuantControl().GetState(), state);
  EXPECT_EQ(Scene::LoadProgress::GetRecord().nesting, 0);
  EXPECT_EQ(Scene::PendingTagCount(), 0u);
  EXPECT_EQ(Scene::Record().loadOrigin, 0);
}

TEST_F(SceneManager, AFailedSaveKeepsTheOldFiles) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  const std::string mission = MissionText();
  const uint32_t flags = Scene::Record().saveFlags;
  // The mission objects' writer fails half way through the mission.
  Scene::SceneFileCalls().writeHelpers.Bind([](eSDLWriter& writer, int32_t mode) {
    writer.WriteString("partial");
    if (mode == Scene::kModeMission) ERROR_RAISE(eFormat("disk full"));
  });
  const std::string message = CoreTests::RaisedMessage([&] { editor.SaveMission(""); });
  EXPECT_NE(message.find("disk full"), std::string::npos) << message;
  EXPECT_EQ(MissionText(), mission);
  EXPECT_EQ(Scene::Record().saveFlags, flags);
  EXPECT_EQ(Scene::LoadProgress::GetRecord().nesting, 0);
}

// A Save As that fails, or whose name a level location refuses, leaves the
// level where it was: later saves go to the old files. A file is reported
// saved only once it is stored.
TEST_F(SceneManager, AFailedOrRefusedSaveAsKeepsTheLevelWhereItWas) {
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  const Scene::eLevelLocation loaded = editor.Level();
  SceneTests::eEventLog events({1033, 1034, 1035, 1036});
  // The mission objects' writer fails in the file being saved.
  int32_t failing = 0;
  Scene::SceneFileCalls().writeHelpers.Bind([&](eSDLWriter&, int32_t mode) {
    if (mode == failing) ERROR_RAISE(eFormat("disk full"));
  });
  struct eCase {
    const char* what;
    bool map;
    const char* name;
    int32_t failing;
    const char* message;
    std::vector<int> events;
  };
  const eCase cases[] = {
      {"a map written out of the map tree", true, "../x", 0, "Invalid level name \"../x\"", {}},
      {"a mission written out of the map tree", false, "../x", 0, "Invalid level name \"../x\"", {}},
      {"a mission in a folder above", false, "a/../../x", 0, "Invalid level name", {}},
      {"a map that fails", true, "new", Scene::kModeMap, "disk full", {1033}},
      {"a mission that fails", false, "m2", Scene::kModeMission, "disk full", {1035}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    failing = c.failing;
    events.entries.clear();
    const std::string message =
        CoreTests::RaisedMessage([&] { c.map ? editor.SaveMap(c.name) : editor.SaveMission(c.name); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(events.Ids(), c.events);
    EXPECT_EQ(editor.Level(), loaded);
  }
  EXPECT_FALSE(Exists("map/x/map"));
  EXPECT_FALSE(Exists("map/x.mi"));
  EXPECT_FALSE(Exists("x.mi"));
  EXPECT_FALSE(Exists("map/new/map"));
  EXPECT_FALSE(Exists("map/test/m2.mi"));
  // The next save goes where the level was (the hand-typed files are
  // written anew).
  failing = 0;
  const std::string map = MapText();
  const std::string mission = MissionText();
  editor.SaveMap("");
  editor.SaveMission("");
  EXPECT_NE(MapText(), map);
  EXPECT_NE(MissionText(), mission);
  EXPECT_EQ(editor.Level(), loaded);
}

// A map stored whose grass could not be stored beside it is no whole save:
// the save fails and says so, the level keeps its old name, and the new
// folder gets no map file without its grass.
TEST_F(SceneManager, AMapWhoseGrassIsNotStoredFailsItsSave) {
  Write("entity/service/land/land.def", R"({land {Extender "grass" {Grass "/map/test/map.grs"}}})");
  Write("entity/tuft.def", R"({game_entity {Skeleton {Bone "blade"}}})");
  Write("set/grass.set", R"({grass {"meadow" {models {"tuft"}}}})");
  SceneTests::eGrsBytes grass;
  grass.Text("GRAS").Rect(0, 0, 1, 1, 20.0f);
  grass.U32(SceneTests::kGrass | 0x00400000);
  Write("map/test/map.grs", grass.Bytes());
  // Where the new map's grass would go stands a folder.
  Write("map/new/map.grs/keep", "");
  Mount();
  Scene::Grass::LoadPatterns();
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test"));
  const uint32_t flags = Scene::Record().saveFlags;
  const std::string message = CoreTests::RaisedMessage([&] { editor.SaveMap("new"); });
  EXPECT_NE(message.find("saved without its grass \"/map/new/map.grs\""), std::string::npos) << message;
  EXPECT_FALSE(Exists("map/new/map"));
  EXPECT_EQ(editor.Level().mapName, "test");
  EXPECT_EQ(Scene::Record().saveFlags, flags);
}

// A saved game is stored whole or not at all: a save that fails part way
// (here in the game file, after the status, the map and the mission)
// leaves the slot
// with every file of its previous save, and the manager with its folder; a
// save that succeeds replaces the slot, files of the old save included.
TEST_F(SceneManager, ASaveThatFailsLeavesTheSlotWithItsPreviousSaveWhole) {
  Scene::eManager& manager = *Scene::CreateManager("default", true);
  Scene::eScreenShotView::SetPathSource(nullptr);
  manager.LoadLevel(Location("test:m1"));
  const auto runQuanta = [](int count) {
    for (int i = 0; i < count; ++i) Core::GetQuantControl().SingleStep();
  };
  runQuanta(5);
  manager.SaveGame("/save/slot/");
  const char* const kFiles[] = {"status", "map.scn", "mission.scn", "game.scn"};
  std::map<std::string, std::string> first;
  for (const char* name : kFiles) first[name] = Read(std::string("save/slot/") + name);
  const int32_t savedTime = Core::GetTime();
  runQuanta(5);

  Scene::SceneFileCalls().writeThreads.Bind([](eSDLWriter&) { ERROR_RAISE(eFormat("disk full")); });
  for (const char* folder : {"/save/slot/", "/save/other/"}) {
    SCOPED_TRACE(folder);
    const std::string message = CoreTests::RaisedMessage([&] { manager.SaveGame(folder); });
    EXPECT_NE(message.find("disk full"), std::string::npos) << message;
    for (const char* name : kFiles) EXPECT_EQ(Read(std::string("save/slot/") + name), first[name]) << name;
    EXPECT_FALSE(Exists("save/other"));
    EXPECT_FALSE(Exists("save/slot.saving"));
    EXPECT_FALSE(Exists("save/other.saving"));
    EXPECT_EQ(manager.GetSaveFolder(), "/save/slot/");
  }
  Scene::SceneFileCalls().writeThreads.Unbind();
  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(Core::GetTime(), savedTime);

  Write("save/slot/stale", "of no save");
  runQuanta(5);
  manager.SaveGame("/save/slot/");
  EXPECT_NE(Read("save/slot/mission.scn"), first["mission.scn"]);
  EXPECT_FALSE(Exists("save/slot/stale"));
  EXPECT_FALSE(Exists("save/slot.saving"));
  manager.LoadGame();
  EXPECT_EQ(Core::GetTime(), savedTime + 5 * Core::GetQuantControl().GetQuantStep());
}

// The land's grass goes with its map: a map saved under a new name takes
// its grass file along, a map saved in place keeps the file it has, and a
// saved game writes nothing into the level's folder.
TEST_F(SceneManager, AMapsGrassGoesWithItAndStaysAsItIsInPlace) {
  Write("entity/service/land/land.def", R"({land {Extender "grass" {Grass "map.grs"}}})");
  Write("entity/tuft.def", R"({game_entity {Skeleton {Bone "blade"}}})");
  Write("set/grass.set", R"({grass {"meadow" {models {"tuft"}}}})");
  // An older grass file (no pattern table): what the manager writes differs.
  SceneTests::eGrsBytes old;
  old.Text("GRAS").Rect(-1, 0, 2, 1, 20.0f);
  const uint32_t cells[3] = {SceneTests::kGrass | 0x00400000, 0, SceneTests::kGrass | 0x00FF0000};
  for (const uint32_t cell : cells) old.U32(cell);
  Write("map/test/map.grs", old.Bytes());
  Mount();
  Scene::Grass::LoadPatterns();

  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test"));
  ASSERT_NE(Scene::Grass::GetLandManager(), nullptr);
  editor.SaveMap("");
  EXPECT_EQ(Read("map/test/map.grs"), old.Bytes());

  Remove("map/test/map.grs");
  IO::Repository::Remove(eResourceName("/map/test/map.grs"));
  // A save here carries no picture for the screenshot view to show.
  Scene::eScreenShotView::SetPathSource(nullptr);
  editor.SaveGame("/save/first/");
  EXPECT_TRUE(Exists("save/first/map.scn"));
  EXPECT_FALSE(Exists("map/test/map.grs"));
  // The folder without a grass file gets the map's.
  editor.SaveMap("");
  EXPECT_TRUE(Exists("map/test/map.grs"));

  editor.SaveMap("new");
  ASSERT_TRUE(Exists("map/new/map.grs"));
  editor.Unload();
  // The level saved under its new name reads the grass it wrote.
  Remove("map/test/map.grs");
  IO::Repository::Remove(eResourceName("/map/test/map.grs"));
  Editor().LoadLevel(Location("new"));
  const Scene::Grass::eManager* grass = Scene::Grass::GetLandManager();
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(grass->GetGrid().x0, -1);
  EXPECT_EQ(grass->GetGrid().x1, 2);
  EXPECT_EQ(grass->GetGrid().y1, 1);
  for (int32_t x = -1; x < 2; ++x) EXPECT_EQ(grass->GetCell(x, 0), cells[x + 1]) << x;
}

// The level fixture (tests/fixtures/scene/): the descriptions, a map and a
// mission made by the writers with the land's files beside them, and the
// same level typed by hand (comments, blank lines, other capitals, decimal
// identifiers, a link through two places). The land description names the
// test level's heightmap and mesh, which both levels show.
//
// To change the level, edit the hand-typed copy (map/hand/) and write the
// fixture again from it:
//   build/src/scene/scene_tests --gtest_also_run_disabled_tests
//     --gtest_filter=LevelFixture.DISABLED_WriteTheFixtureAgain (one line)
// then read the diff of tests/fixtures/scene/map/test/.
class LevelFixture : public SceneManager {
 protected:
  void SetUp() override {
    SceneManager::SetUp();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FixtureRoot())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), FixtureRoot()).generic_string();
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      fixture_[name] = content.str();
      Write(name, content.str());
    }
    Mount();
  }
  static std::filesystem::path FixtureRoot() { return std::filesystem::path(KESTRAND_FIXTURES) / "scene"; }
  // Loads the level and saves its map and mission in place.
  void LoadAndSave(const char* level) {
    Scene::eEditorManager& editor = Editor();
    editor.LoadLevel(Location(level));
    editor.SaveMap("");
    editor.SaveMission("");
    editor.Unload();
  }
  std::map<std::string, std::string> fixture_;
};

// The land of the fixture: a hill on 80 x 80 units, as an 8 x 8 heightmap of
// 10-unit cells and as a map mesh of 4 x 4 squares of 20 units.
float FixtureHill(float x, float y) { return std::round(30.0f - 0.01f * ((x - 40) * (x - 40) + (y - 40) * (y - 40))); }

void WriteFixtureLand() {
  tRef<eHeightmap> heightmap(new eHeightmap, kAdoptRef);
  SceneTests::ReadNet(*heightmap, SceneTests::NetFile(8, 8, [](int x, int y) {
    return SceneTests::eNetCell{static_cast<int>(FixtureHill(x * 10.0f + 5, y * 10.0f + 5)), 1, 1};
  }));
  heightmap->Save("/map/test/map.net");
  const std::unique_ptr<IO::eStream> mesh =
      IO::Repository::Open(eResourceName("/map/test/map.ply"), IO::eStream::ModeWrite | IO::eStream::ModeCreate);
  mesh->SetFlags(IO::eStream::Strict);
  ViewTests::Terrain(4, 4, 20.0f, FixtureHill)->WriteBody(*mesh);
  ASSERT_TRUE(mesh->Flush());
}

TEST_F(LevelFixture, DISABLED_WriteTheFixtureAgain) {
  WriteFixtureLand();
  Mount();
  // The hand-typed level saved under the test level's name.
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("hand:m1"));
  editor.SaveMap("test");
  editor.SaveMission("");
  editor.Unload();
  for (const char* name : {"map", "m1.mi", "map.net", "map.ply"}) {
    const std::string file = std::string("map/test/") + name;
    std::ofstream(FixtureRoot() / file, std::ios::binary) << Read(file);
  }
}

// The map's land block brings the level's own ground: its heightmap is the
// territory's and its mesh hangs on the land entity; so the land is not the
// default one Init makes, and the mission's environment stays.
TEST_F(LevelFixture, TheLevelSavesAsItWasWritten) {
  ASSERT_NE(fixture_["map/test/map"].find("{Land "), std::string::npos);
  ASSERT_NE(fixture_["map/test/m1.mi"].find("{Environment \"clear\"}"), std::string::npos);
  Scene::eEditorManager& editor = Editor();
  editor.LoadLevel(Location("test:m1"));
  eGameEntity* land = Scene::Land();
  ASSERT_NE(land, nullptr);
  ASSERT_NE(Entity::eLandHeightmapExtender::Find(land), nullptr);
  // The hill stands on flat ground.
  EXPECT_GT(Scene::GetTerrainHeight(Vec3(45, 45, 0)), 20.0f);
  EXPECT_LT(Scene::GetTerrainHeight(Vec3(5, 5, 0)), 15.0f);
  ASSERT_EQ(land->GetSkeleton()->GetChildren().size(), 1u);
  const std::vector<ViewEntry>& views = land->GetSkeleton()->GetChildren()[0]->GetViews();
  ASSERT_EQ(views.size(), 1u);
  const auto* mesh = dynamic_cast<const eBigPolyView*>(views[0].view.Get());
  ASSERT_TRUE(mesh && mesh->GetBigMesh());
  EXPECT_EQ(mesh->GetBigMesh()->GetFaceCount(), 32u);
  EXPECT_EQ(Scene::Environment::GetCurrentPresetName().GetText(), "clear");
  editor.Unload();

  LoadAndSave("test:m1");
  EXPECT_EQ(Read("map/test/map"), fixture_["map/test/map"]);
  EXPECT_EQ(Read("map/test/m1.mi"), fixture_["map/test/m1.mi"]);
}

// Entities the level places by x and y alone stand on its ground, on the
// hill and beyond its foot.
TEST_F(LevelFixture, EntitiesPlacedByXAndYStandOnTheLevelsGround) {
  Editor().LoadLevel(Location("test:m1"));
  for (const uint16_t id : {0x10, 0x11, 0x12, 0x18, 0x19, 0x1a, 0x8001}) {
    const eGameEntity* entity = Scene::FindEntity(id);
    ASSERT_NE(entity, nullptr) << id;
    const Vec3 at = entity->GetPosition();
    EXPECT_EQ(at.z, Scene::GetTerrainHeight(at)) << id;
    EXPECT_GT(at.z, 5.0f) << id;
  }
}

TEST_F(LevelFixture, TheHandTypedLevelSavesAsTheWritersWriteIt) {
  LoadAndSave("hand:m1");
  EXPECT_EQ(Read("map/hand/map"), fixture_["map/test/map"]);
  EXPECT_EQ(Read("map/hand/m1.mi"), fixture_["map/test/m1.mi"]);
}

// A saved game read back and saved again gives the same three files: the
// play-only blocks of the mission and the game file's camera, timer,
// progress, music and live effect particles among them.
class SavedGame : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    // Music over the sound library's deterministic output.
    Write("sound/sound.set", R"({sound {loudness "default" 2 30}})");
    Write("music/theme.wav", DeviceTests::MakeSineWav(44100, 22050));
    Write("music/calm.wav", DeviceTests::MakeSineWav(44100, 22050));
    // An effect the particle manager knows: a sprite on a bone.
    Write("set/fxmanager.set", R"({fxmanager {Group {FX "dust"}}})");
    Write("fx/dust.tga", RenderTests::MakeTga(2, 8, 4, 32, 0x28, std::string(8 * 4 * 4, '\x40')));
    Write("entity/fx/dust.def", R"({game_entity {Skeleton {Bone "puff" {SpriteView {Sprite "/fx/dust.tga"}}}}})");
    Mount();
    Platform::Sound::UseDeterministicOutput();
    Core::FindVariable("snd_disable")->SetInt(0);
    Core::FindVariable("s_mediaDisabled")->SetInt(0);
    Device::Sound::Manager().Init();
    Device::Media::Manager().Init();
  }
  void TearDown() override {
    LevelFixture::TearDown();
    Device::Media::Manager().Shutdown();
    Device::Sound::Manager().Shutdown();
  }
  CoreTests::eSavedVariable soundDisable_{*Core::FindVariable("snd_disable")};
  CoreTests::eSavedVariable mediaDisable_{*Core::FindVariable("s_mediaDisabled")};
};

TEST_F(SavedGame, ASavedGameSavesAgainAsItWas) {
  Scene::CreateManager("default", true);
  Scene::eManager& manager = *Scene::GetManager();
  // Saves here carry no picture for the screenshot view to show.
  Scene::eScreenShotView::SetPathSource(nullptr);
  manager.LoadLevel(Location("test:m1"));
  Scene::Clippers().SetForAll(eTag("north"));
  Scene::MissionTimer::Set(90000, "hold");
  Scene::GameProgress::SetGameStatus(2);
  // The theme fades in (a loaded stream comes back from silence, so one
  // that fades in from silence reads back as it was), a quarter second in.
  ASSERT_EQ(Device::Media::Play("/music/theme", 0, 2.0f, true), 0);
  (void)Platform::Sound::DeterministicRender(5512);
  ASSERT_NE(eParticleManager::Current(), nullptr);
  Mat34 turned = Mat34::Identity;
  turned.R0 = Vec3(0.0f, 1.0f, 0.0f);
  turned.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  turned.T = Vec3(4.0f, 5.0f, 6.0f);
  Mat34 placed = Mat34::Identity;
  placed.T = Vec3(1.5f, 2.0f, 3.0f);
  eParticleManager::Current()->Add(nullptr, "dust", placed, false, true);
  eParticleManager::Current()->Add(nullptr, "dust", turned, false, false);
  // Three messages shown so far.
  Scene::eMessageHistory& history = Scene::MessageHistory();
  for (const char* text : {"first", "second", "third"}) history.Add(text, nullptr);
  history[1].author = "<c(green)>Miller";
  manager.SaveGame("/save/first/");
  const std::string map = Read("save/first/map.scn");
  const std::string mission = Read("save/first/mission.scn");
  const std::string game = Read("save/first/game.scn");
  EXPECT_NE(mission.find("{Quant"), std::string::npos) << mission;
  EXPECT_NE(mission.find("{ClipForAll \"north\"}"), std::string::npos) << mission;
  for (const char* block : {"{Camera", "{Timer", "{GameProgress", "{Music", "{ParticleManager"}) {
    EXPECT_NE(game.find(block), std::string::npos) << block << "\n" << game;
  }
  EXPECT_NE(game.find("{Music {\"/music/theme.wav\" 1 0 0 0.0005 "), std::string::npos) << game;
  EXPECT_EQ(game.find("0.0005 0}"), std::string::npos) << "the stream has played a while";
  EXPECT_NE(game.find("{Invisible}"), std::string::npos) << game;

  EXPECT_NE(game.find("{MessageHistory"), std::string::npos) << game;
  history.clear();
  history.Add("a message of the session the game is loaded into", nullptr);

  manager.LoadGame();
  manager.StartPlay();
  EXPECT_EQ(eParticleManager::Current()->GetLiveCount(), 2);
  ASSERT_EQ(history.size(), 3u) << "the saved history replaces the session's";
  EXPECT_EQ(history[0].text, "first");
  EXPECT_EQ(history[1].author, "<c(green)>Miller");
  EXPECT_EQ(history[2].text, "third");
  // The theme plays again once the scene is ready.
  const auto& streams = Device::Media::Manager().Streams();
  EXPECT_TRUE(std::any_of(streams.begin(), streams.end(), [](const Device::Media::eStream& stream) {
    return stream.name == "/music/theme.wav" && stream.playing;
  }));
  manager.SaveGame("/save/second/");
  EXPECT_EQ(Read("save/second/map.scn"), map);
  EXPECT_EQ(Read("save/second/mission.scn"), mission);
  EXPECT_EQ(Read("save/second/game.scn"), game);
  history.clear();
}

// A saved game holds the game's generator, and a load puts it back wherever
// the generator of the process that loads it stands; a save written before
// the generator was kept loads all the same, its draws going on from the
// process's own generator.
TEST_F(SavedGame, ALoadedGameDrawsOnFromTheGeneratorItWasSavedWith) {
  const eRandom before = Core::g_GameRandom;
  Scene::CreateManager("default", true);
  Scene::eManager& manager = *Scene::GetManager();
  Scene::eScreenShotView::SetPathSource(nullptr);
  manager.LoadLevel(Location("test:m1"));
  // A seed with its top bit set, which the file writes as its bits.
  Core::g_GameRandom = eRandom(0xC0FFEE01u, 4321u);
  manager.SaveGame("/save/first/");
  const std::string game = Read("save/first/game.scn");
  EXPECT_NE(game.find("{Random 0xc0ffee01 4321}"), std::string::npos) << game;

  for (const eRandom elsewhere : {eRandom(), eRandom(7u, 0xFFFFFFF0u)}) {
    Core::g_GameRandom = elsewhere;
    manager.LoadGame();
    EXPECT_EQ(Core::g_GameRandom.GetSeed(), 0xC0FFEE01u);
    EXPECT_EQ(Core::g_GameRandom.GetCount(), 4321u);
  }

  const size_t block = game.find("\t{Random ");
  ASSERT_NE(block, std::string::npos);
  Write("save/first/game.scn", game.substr(0, block) + game.substr(game.find('\n', block) + 1));
  Core::g_GameRandom = eRandom(7u, 100u);
  manager.LoadGame();
  ASSERT_NE(Scene::GetCurrent(), nullptr);
  EXPECT_GE(Core::g_GameRandom.GetCount(), 100u);
  Core::g_GameRandom = before;
}

// Loading a game leaves the media slots the save holds, whatever the
// session had open: a stream paused by the teardown is neither kept nor
// opened a second time, even without a game running to close idle slots.
TEST_F(SavedGame, ALoadedGameHasTheMediaSlotsOfItsSaveOnly) {
  Scene::CreateManager("default", true);
  Scene::eManager& manager = *Scene::GetManager();
  Scene::eScreenShotView::SetPathSource(nullptr);
  manager.LoadLevel(Location("test:m1"));
  ASSERT_EQ(Device::Media::Play("/music/theme", 0, 2.0f, true), 0);
  ASSERT_EQ(Device::Media::Play("/music/calm", 1, 0.0f, false), 1);
  Device::Media::Stop("/music/calm", 0.0f);
  manager.SaveGame("/save/first/");

  manager.LoadGame();
  manager.StartPlay();
  std::vector<std::string> named;
  for (const Device::Media::eStream& stream : Device::Media::Manager().Streams()) {
    if (!stream.name.empty()) named.push_back(stream.name);
  }
  EXPECT_EQ(named, std::vector<std::string>{"/music/theme.wav"});
  EXPECT_TRUE(Device::Media::Manager().Streams()[0].playing);

  // Read over a session whose stream of the same file still plays, the
  // saved record replaces that stream.
  {
    IoTests::eTextReader reader(R"({"/music/theme.wav" 1 0 0 0.0005 100})");
    Device::Media::Manager().Load(*reader);
    reader->Close();
  }
  named.clear();
  for (const Device::Media::eStream& stream : Device::Media::Manager().Streams()) {
    if (!stream.name.empty()) named.push_back(stream.name);
  }
  EXPECT_EQ(named, std::vector<std::string>{"/music/theme.wav"});
}

}  // namespace
