#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/eventable.h"
#include "editor/missions_info.h"
#include "io/sdl_writer.h"
#include "render/camera.h"
#include "scene/files/scene_manager.h"
#include "scene/players.h"
#include "testsupport/io/text_data.h"

namespace MissionsInfoTests {

using namespace SceneEditor::State;

// The editor's scene manager without a level: the test names the level it
// "enters" and sends 1042 as the manager does around a load.
class MissionsInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = Scene::CreateManager("editor", true);
    Scene::SetCurrentPlayer(Scene::ePlayerId());
  }
  void TearDown() override {
    Scene::SetManager(nullptr);
    Scene::SetCurrentPlayer(Scene::ePlayerId());
    // Play switched the camera's clipping on.
    if (Core::eConsoleVariable* clip = Core::FindVariable("cam_clip")) clip->SetInt(0);
    eCamera::Perspective().Assign(savedCamera_);
  }

  void Enter(const std::string& map, const std::string& mission) {
    Scene::eLevelLocation& level = manager_->Level();
    level.mapName = map;
    level.missionName = mission;
    Send(1);
  }
  static void Leave() { Send(0); }
  static void Send(int argument) {
    eEvent event;
    event.id = kEventLevelCamera;
    event.param = argument;
    eEvent::Send(event);
  }
  // The camera looks at (x, 0, 0); the current player is `player`
  // (zero-based, 255 none).
  static void Look(float x, uint8_t player) {
    eCamera& camera = eCamera::Perspective();
    camera.SetPosition(Vec3(x, 0.0f, 0.0f));
    camera.Update("test");
    Scene::SetCurrentPlayer(Scene::ePlayerId(player));
  }
  static float LookingAt() { return eCamera::Perspective().GetTarget().x; }
  // The entries live as long as the program: each test's run names a map
  // of its own, without an entry yet.
  static std::string NewMap(const std::string& name) {
    static int made = 0;
    return name + "_" + std::to_string(++made);
  }
  static uint8_t Player() { return Scene::GetCurrentPlayer().Get(); }
  static std::string Entry(const std::string& key) {
    eMissionInfo* entry = MissionsNode().FindEntry(key);
    if (!entry) return "<none>";
    return IoTests::Written([entry](eSDLWriter& writer) { DDA::Pack(*entry, writer); });
  }

  Scene::eManager* manager_ = nullptr;
  const eCamera savedCamera_ = eCamera::Perspective();
};

TEST_F(MissionsInfo, LeavingAMissionStoresTheViewAndPlayerAndEnteringItBringsThemBack) {
  const std::string key = NewMap("hill");
  Look(10.0f, 1);
  Enter(key, "m");
  ASSERT_NE(MissionsNode().FindEntry(key + ":m"), nullptr) << "a new entry takes the view of that moment";
  EXPECT_EQ(LookingAt(), 10.0f);
  Look(20.0f, 3);
  Leave();
  EXPECT_NE(Entry(key + ":m").find("{user 4}"), std::string::npos) << "one-based: " << Entry(key + ":m");

  Look(30.0f, 0);
  Enter(key, "m");
  EXPECT_EQ(LookingAt(), 20.0f);
  EXPECT_EQ(Player(), 3);

  // The map without a mission has its own entry; leaving it stores there.
  Leave();
  Enter(key, "");
  ASSERT_NE(MissionsNode().FindEntry(key), nullptr);
  EXPECT_EQ(MissionsNode().GetMissionKey(), "");
  Look(40.0f, 3);
  Leave();
  Look(50.0f, 0);
  Enter(key, "m");
  EXPECT_EQ(LookingAt(), 20.0f) << "the map's view went into the map's entry";
  Leave();
  Enter(key, "");
  EXPECT_EQ(LookingAt(), 40.0f);
  EXPECT_EQ(Entry(key).find("user"), std::string::npos) << "map entries keep no player";
}

TEST_F(MissionsInfo, WhileSimulatingEnteringChangesNothingButNewEntriesAreMade) {
  const std::string key = NewMap("ridge");
  Look(10.0f, 2);
  Enter(key, "m");
  Look(20.0f, 2);
  Leave();
  manager_->StartPlay();
  Look(30.0f, 5);
  Enter(key, "m");
  EXPECT_EQ(LookingAt(), 30.0f);
  EXPECT_EQ(Player(), 5);
  Enter(key, "other");
  EXPECT_NE(MissionsNode().FindEntry(key + ":other"), nullptr);
}

}  // namespace MissionsInfoTests
