// The mission timer, the game progress and the load progress: the timer's
// end as an absolute game time, its event and expiry, and its block; the
// game progress block left out when there is nothing to keep; nested load
// progress pairs seen as one, and the estimate of a scene file.
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "scene/files/load_progress.h"
#include "scene/play/game_progress.h"
#include "scene/play/mission_timer.h"
#include "scene/tests/scene_test_support.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

namespace Timer = Scene::MissionTimer;
namespace Progress = Scene::LoadProgress;

TEST(MissionTimer, EndsAtAnAbsoluteTimeThatTheQuantClearsAndASaveKeeps) {
  const CoreTests::eQuantControlState savedTime;
  eQuantControl& quant = Core::GetQuantControl();
  SceneTests::eEventLog events({Timer::kEventTimerChanged});
  quant.SetTime(20000);
  Timer::Set(5000, "Hold the bridge");
  EXPECT_EQ(Timer::GetEndTime(), 25000);
  ASSERT_EQ(events.entries.size(), 1u);
  EXPECT_EQ(events.entries[0].param, 0);

  // Written at 21000 it keeps the end, not the time left.
  quant.SetTime(21000);
  const std::string written = IoTests::Written([](eSDLWriter& writer) { Timer::Save(writer); });
  quant.SetTime(24999);
  Timer::Expire();
  EXPECT_TRUE(Timer::IsRunning());
  quant.SetTime(25000);
  Timer::Expire();
  EXPECT_FALSE(Timer::IsRunning());
  EXPECT_EQ(Timer::GetTitle(), "");
  EXPECT_EQ(events.entries.size(), 1u) << "clearing sends nothing";
  EXPECT_EQ(IoTests::Written([](eSDLWriter& writer) { Timer::Save(writer); }), "") << "no timer, no block body";

  IoTests::eTextReader reader(written);
  Timer::Load(*reader);
  EXPECT_EQ(Timer::GetEndTime(), 25000);
  EXPECT_EQ(Timer::GetTitle(), "Hold the bridge");
  Timer::Clear();
}

TEST(GameProgress, IsWrittenOnlyWhenEitherValueIsSet) {
  Scene::GameProgress::Reset();
  EXPECT_EQ(IoTests::Written([](eSDLWriter& writer) { Scene::GameProgress::Save(writer); }), "");
  Scene::GameProgress::SetGameOver(2);
  Scene::GameProgress::SetGameStatus(-7);
  const std::string written = IoTests::Written([](eSDLWriter& writer) { Scene::GameProgress::Save(writer); });
  Scene::GameProgress::Reset();
  IoTests::eTextReader reader(written);
  Scene::GameProgress::Load(*reader);
  EXPECT_EQ(Scene::GameProgress::GetGameOver(), 2);
  EXPECT_EQ(Scene::GameProgress::GetGameStatus(), -7);
  Scene::GameProgress::Reset();
}

TEST(LoadProgress, NestedPairsBeginAndEndOnce) {
  SceneTests::eEventLog events({Progress::kEventAdvanced, Progress::kEventBegins, Progress::kEventEnds}, true);
  Progress::Advance("loading/entities", 1.0f);
  EXPECT_TRUE(events.entries.empty()) << "outside a pair nothing counts";

  const int32_t stepsBefore = Progress::GetStepCount();
  EXPECT_EQ(Progress::BeginLoad(), 1);
  EXPECT_EQ(Progress::BeginSave(), 2);
  EXPECT_EQ(Progress::GetRecord().kind, Progress::Loading) << "the outer pair names the work";
  Progress::Advance("loading/spawning", 1.5f);
  EXPECT_EQ(Progress::GetRecord().fraction, 0.0f) << "nothing expected: no fraction";
  Progress::End();
  EXPECT_EQ(Progress::GetRecord().nesting, 1);
  Progress::Advance("loading/textures", 0.5f);
  EXPECT_EQ(Progress::GetRecord().done, 2.0f);
  Progress::End();
  Progress::End();  // unbalanced: stays idle

  EXPECT_EQ(events.Ids(), (std::vector<int>{1044, 1043, 1043, 1045}));
  EXPECT_EQ(events.entries[1].text, "loading/spawning");
  EXPECT_EQ(Progress::GetStepCount(), stepsBefore + 2);
  EXPECT_EQ(Progress::GetRecord().kind, Progress::Idle);
  EXPECT_EQ(Progress::GetRecord().nesting, 0);

  // The unbalanced End cost the next load nothing: it begins as any does.
  Progress::BeginSave();
  Progress::End();
  EXPECT_EQ(events.Ids(), (std::vector<int>{1044, 1043, 1043, 1045, 1044, 1045}));
}

TEST(LoadProgress, TheEstimateCountsEntityAndHumanBlocks) {
  // Ten entities and two humans among other blocks, with nested blocks and
  // names in any case.
  std::string text = "{map\n{Version 3}\n{Players {Player 1}}\n";
  for (int i = 0; i < 10; ++i) text += "{Entity \"crate\" {Id 5} {Position 1 2 3}}\n";
  text += "{HUMAN \"soldier\" {Skin {x}}}\n{human}\n{Humans 1}\n{\"entity\"}\n}\n";
  Progress::BeginLoad();
  IoTests::eTextReader reader(text);
  Progress::Estimate(*reader);
  EXPECT_NEAR(Progress::GetRecord().total, 27.6f, 1e-5f);
  Progress::Advance("loading/entities", 2.3f);
  EXPECT_NEAR(Progress::GetRecord().fraction, 1.0f / 12.0f, 1e-6f);
  Progress::End();

  // A file cut short is the reader's error.
  IoTests::eTextReader cut("{map {Entity \"crate\"");
  EXPECT_NE(CoreTests::FatalMessage([&] { Progress::Estimate(*cut); }), "");
}

}  // namespace
