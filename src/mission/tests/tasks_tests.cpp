// Tasks: the activation stamp and event of Notify, the current objective
// kept, clamped and handed to the scene files, the "tasks" block, and the
// position of the current objective's entities.
#include <gtest/gtest.h>

#include <string>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/tasks.h"
#include "scene/files/scene_file.h"
#include "scene/scene_object.h"
#include "scene/tests/scene_test_support.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eTask;

class Tasks : public testing::Test {
 protected:
  // The task list and the clock are global. The world-gone event empties the list and resets the
  // current index, and the time returns to 0, so no test sees what an earlier one left.
  void TearDown() override {
    eEvent gone;
    gone.id = Helper::kEventWorldGone;
    Helper::Tasks().HandleEvent(gone);
    Core::GetQuantControl().SetTime(0);
  }

  // A name already in the list returns the existing task, so a test that needs a fixed number of
  // tasks must use distinct names.
  static eTask& Make(const char* name) { return *static_cast<eTask*>(Helper::Tasks().FindOrCreate(name, nullptr)); }
  static std::string SaveMission() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
};

TEST_F(Tasks, NotifyStampsTheTimeOfActivationAndTellsEveryListener) {
  eTask& task = Make("bridge");
  // The log has to exist before the first Notify, or that event would be missed.
  SceneTests::eEventLog log({eTask::kEventTaskChanged});
  Core::GetQuantControl().SetTime(4000);
  task.Notify();
  EXPECT_EQ(task.status, 4000);

  Core::GetQuantControl().SetTime(9000);
  task.state = eTask::StateCompleted;
  task.Notify();
  // The second call comes at 9000, yet the stamp of 4000 stays: a task that already has its
  // activation time keeps it.
  EXPECT_EQ(task.status, 4000);

  // The event goes out on both calls, even though the second changes no stamp. Its parameter is
  // the task's address as an integer, which a listener casts back.
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].param, reinterpret_cast<intptr_t>(&task));
}

TEST_F(Tasks, TheCurrentIndexIsClampedToTheTasksAndGoesWithTheScene) {
  Helper::eTasks& tasks = Helper::Tasks();
  struct eCase {
    int32_t count;
    int32_t index;
    int32_t clamped;
  };
  // With three tasks the last index is 2, so 5 becomes 2. With no tasks, or with a negative index,
  // the result is -1, meaning no current task.
  for (const eCase c : {eCase{3, 5, 2}, eCase{3, 1, 1}, eCase{0, 5, -1}, eCase{3, -4, -1}}) {
    tasks.Clear();
    for (int32_t i = 0; i < c.count; ++i) Make(("t" + std::to_string(i)).c_str());
    tasks.SetCurrent(c.index);
    EXPECT_EQ(tasks.GetCurrent(), c.clamped) << c.count << " " << c.index;
  }

  // The scene files read and write the index through the tasks.
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  // The last case left t0, t1 and t2 in the list with none current, so index 1 selects "t1".
  calls.setObjective(1);
  EXPECT_EQ(calls.getObjective(), 1);
  EXPECT_EQ(tasks.CurrentTask()->GetName(), "t1");

  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  tasks.HandleEvent(gone);
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(calls.getObjective(), -1);
}

TEST_F(Tasks, TheBlockWritesWhatDiffersFromANewTaskAndReadsItBack) {
  eTask& full = Make("Bridge");
  full.desc = "tasks/bridge";
  full.primary = true;
  full.state = eTask::StateFailed;
  full.point = "hq radio";
  full.team = "alpha";
  // The stamp is kept in milliseconds but written in seconds, so 2500 appears as 2.5 and must come
  // back as 2500.
  full.status = 2500;
  Make("plain");
  const std::string saved = SaveMission();
  EXPECT_EQ(saved,
            "{tasks\r\n\t{bridge\r\n\t\t{desc \"tasks/bridge\"}\r\n\t\t{primary}\r\n\t\t{state failed}\r\n"
            "\t\t{point \"hq radio\"}\r\n\t\t{team alpha}\r\n\t\t{status 2.5}\r\n\t}\r\n\t{plain}\r\n}\r\n");

  Helper::Tasks().Clear();
  // Load stops at a closing brace that belongs to an enclosing block. The added "}" supplies it,
  // and the Next call below consumes it.
  IoTests::eTextReader reader(saved + "}");
  Helper::Load(*reader);
  reader->Next(eSDLToken::BlockEnd);
  reader->Close();
  ASSERT_EQ(Helper::Tasks().size(), 2u);
  const eTask& read = *Helper::Tasks().Find("bridge");
  EXPECT_EQ(read.state, eTask::StateFailed);
  EXPECT_EQ(read.status, 2500);
  EXPECT_TRUE(read.primary);
  // Writing the loaded tasks again must give the same text, which also covers the fields not
  // checked one by one.
  EXPECT_EQ(SaveMission(), saved);
}

TEST_F(Tasks, TheObjectivePositionIsTheMeanOfTheLiveEntitiesCarryingItsTags) {
  // kAdoptRef takes over the reference a new object starts with, so the count is not raised a
  // second time.
  auto scene = tRef<eScene>(new eScene(), kAdoptRef);
  Scene::SetCurrent(scene.Get());
  // The first three calls below drop the returned reference, and those entities live on through
  // the scene. The fourth uses it to mark its entity as removed.
  const auto place = [&](const char* tags, const Vec3& at) {
    auto entity = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    eTags list;
    list.FromString(tags, ' ');
    entity->SetTags(list);
    entity->WorldMatrix().T = at;
    scene->AddEntity(entity.Get());
    return entity;
  };
  place("hq", Vec3(10, 0, 0));
  place("radio other", Vec3(30, 20, 4));
  place("other", Vec3(500, 500, 0));
  place("hq", Vec3(900, 900, 0))->SetState(eEntity::StateRemoved, true);

  Vec3 position(-1, -1, -1);
  EXPECT_FALSE(Scene::GetObjectivePosition(position));  // no current task
  eTask& task = Make("take");
  Helper::Tasks().SetCurrent(0);
  EXPECT_FALSE(Scene::GetObjectivePosition(position));  // no tags
  // One matching tag is enough, and case does not matter. The entities at (10, 0, 0) and (30, 20,
  // 4) match, giving the mean (20, 10, 2). The removed "hq" at 900 and the entity tagged only
  // "other" would pull the result far off if they were counted.
  task.point = "HQ radio";
  ASSERT_TRUE(Scene::GetObjectivePosition(position));
  EXPECT_FLOAT_EQ(position.x, 20.0f);
  EXPECT_FLOAT_EQ(position.y, 10.0f);
  EXPECT_FLOAT_EQ(position.z, 2.0f);
  task.point = "nobody";
  EXPECT_FALSE(Scene::GetObjectivePosition(position));
  // The current scene is global, so it is unset before the local reference goes out of scope.
  Scene::SetCurrent(nullptr);
}

}  // namespace
