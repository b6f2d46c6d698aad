// A running mission's helper block as a saved game keeps it: event states,
// pending settings, variable values and tasks come back after the scene is
// torn down and the block read again, and write the same text.
#include <gtest/gtest.h>

#include <string>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/events.h"
#include "mission/objects/tasks.h"
#include "mission/objects/vars.h"
#include "mission/tests/helper_block_text.h"
#include "scene/play_flag.h"
#include "scene/scene_record.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eEventId;

// Each test runs as if a game were being played, because the probe reports so. On the way out the
// scene is torn down while the probe still answers, and then the probe and the game time are put
// back.
class SavedMission : public testing::Test {
 protected:
  void SetUp() override {
    Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
      facts.playing = true;
      return true;
    });
  }
  void TearDown() override {
    TearDownScene();
    Scene::SetManagerProbe(nullptr);
    Core::GetQuantControl().SetTime(0);
  }

  static void Send(eEventable& target, int id) {
    eEvent event;
    event.id = id;
    target.HandleEvent(event);
  }
  // Tells the events, variables and tasks that the world is gone. They are shared by the whole
  // program, so otherwise one test's state would reach the next.
  static void TearDownScene() {
    for (eEventable* collection :
         {static_cast<eEventable*>(&Helper::Events()), static_cast<eEventable*>(&Helper::Vars()),
          static_cast<eEventable*>(&Helper::Tasks())}) {
      Send(*collection, Helper::kEventWorldGone);
    }
  }
  static std::string SaveMission() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
  // The loading flag is up only while the block is read.
  static void LoadGame(const std::string& text) {
    Scene::Record().loadingGame = true;
    MissionTests::LoadHelperBlock(text);
    Scene::Record().loadingGame = false;
  }
};

TEST_F(SavedMission, ASavedGameResumesEventStatesPendingSettingsValuesAndTasks) {
  Core::GetQuantControl().SetTime(10000);
  Send(Helper::Events(), Helper::kEventNewWorld);
  Helper::eEvents& events = Helper::Events();
  events.Declare(eEventId("alarm"));
  events.Declare(eEventId("door"));
  events.Set(eEventId("alarm"), 1, 0.0f);
  // Set at 10000 with a delay of 3 seconds, so it is still pending when the mission is saved.
  events.Set(eEventId("door"), 1, 3.0f);
  static_cast<Helper::eVarInt*>(Helper::Vars().FindOrCreate("kills", nullptr))->SetValue(-12);
  auto* task = static_cast<Helper::eTask*>(Helper::Tasks().FindOrCreate("hold", nullptr));
  task->Notify();
  const std::string saved = SaveMission();

  TearDownScene();
  // The clock restarts far below the time of the save, so a due time kept as an absolute number
  // would be 13000 and not come round at 3500.
  Core::GetQuantControl().SetTime(500);
  Send(Helper::Events(), Helper::kEventNewWorld);
  LoadGame(saved);
  EXPECT_EQ(*events.Find(eEventId("alarm")), 1);
  EXPECT_EQ(Helper::Vars().FindVar("kills")->GetValue(), -12);
  // The status is still the time of the Notify before the save; the load at 500 does not stamp it
  // anew.
  EXPECT_EQ(Helper::Tasks().Find("hold")->status, 10000);
  // No game time has passed since the load, so the pending setting still has its 3 seconds and the
  // text is the same.
  EXPECT_EQ(SaveMission(), saved);

  // The pending setting falls due three seconds after the load.
  Core::GetQuantControl().SetTime(3500);
  Send(Helper::Events(), Helper::kEventQuant);
  EXPECT_EQ(*events.Find(eEventId("door")), 1);
}

}  // namespace
