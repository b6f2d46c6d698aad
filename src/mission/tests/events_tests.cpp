// Mission events: settings at once and after a delay of game time, one
// delayed record per name, what the world's set-up and tear-down do, and the
// "event" blocks of an editor's save and a running game's.
#include <gtest/gtest.h>

#include <string>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/events.h"
#include "mission/tests/helper_block_text.h"
#include "scene/play_flag.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eEventId;

class Events : public testing::Test {
 protected:
  void SetUp() override {
    Core::GetQuantControl().SetTime(1000);
    Send(Helper::kEventNewWorld);
  }
  void TearDown() override {
    Send(Helper::kEventWorldGone);
    Scene::SetManagerProbe(nullptr);
    Core::GetQuantControl().SetTime(0);
  }

  static void Send(int id) {
    eEvent event;
    event.id = id;
    Helper::Events().HandleEvent(event);
  }
  // Game time moves on to `ms` and one quant passes.
  static void QuantAt(int32_t ms) {
    Core::GetQuantControl().SetTime(ms);
    Send(Helper::kEventQuant);
  }
  static int State(const char* name) {
    const Helper::Event::eState* state = Helper::Events().Find(eEventId(name));
    return state ? *state : -1;
  }
  static void Play(bool on) {
    g_playing = on;
    Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
      facts.playing = g_playing;
      return true;
    });
  }
  static std::string SaveMission() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
  static void LoadBlock(const std::string& text) { MissionTests::LoadHelperBlock(text); }

  static inline bool g_playing = false;
};

TEST_F(Events, ADelayedSettingTakesEffectWhenItsGameTimeHasCome) {
  Helper::eEvents& events = Helper::Events();
  events.Declare(eEventId("a"));
  events.Set(eEventId("a"), 1, 2.0f);
  QuantAt(2999);
  EXPECT_EQ(State("a"), 0);
  QuantAt(3000);
  EXPECT_EQ(State("a"), 1);
  EXPECT_TRUE(events.GetDelayed().empty());

  // A delay below 0.00001 s is none.
  events.Set(eEventId("a"), 0, 0.000005f);
  EXPECT_EQ(State("a"), 0);
  EXPECT_TRUE(events.GetDelayed().empty());
}

TEST_F(Events, SchedulingTwiceKeepsOneRecordWithTheSecondValueAndTime) {
  Helper::eEvents& events = Helper::Events();
  events.Declare(eEventId("a"));
  events.Set(eEventId("a"), 1, 5.0f);
  events.Set(eEventId("a"), 0, 1.0f);
  ASSERT_EQ(events.GetDelayed().size(), 1u);
  EXPECT_EQ(events.GetDelayed()[0].value, 0);
  EXPECT_EQ(events.GetDelayed()[0].due, 2000);
  *events.Find(eEventId("a")) = 1;
  QuantAt(2000);
  EXPECT_EQ(State("a"), 0);
}

TEST_F(Events, SettingsOfUndeclaredEventsWriteNoStateAndTheWorldResetsStates) {
  Helper::eEvents& events = Helper::Events();
  events.Set(eEventId("ghost"), 1, 0.0f);
  events.Set(eEventId("ghost"), 1, 1.0f);
  QuantAt(2000);
  EXPECT_EQ(State("ghost"), -1);
  EXPECT_TRUE(events.GetDelayed().empty());

  // Removing a declaration keeps its pending setting, which then falls away.
  events.Declare(eEventId("b"));
  events.Set(eEventId("b"), 1, 1.0f);
  events.Remove(eEventId("b"));
  EXPECT_EQ(events.GetDelayed().size(), 1u);
  QuantAt(3000);
  EXPECT_EQ(State("b"), -1);

  events.Declare(eEventId("c"));
  events.Set(eEventId("c"), 1, 0.0f);
  Send(Helper::kEventNewWorld);
  EXPECT_EQ(State("c"), 0);
  Send(Helper::kEventWorldGone);
  EXPECT_TRUE(events.GetEvents().empty());
}

TEST_F(Events, TheEditorSavesDeclarationsAndARunningGameItsStatesAndPendingSettings) {
  Helper::eEvents& events = Helper::Events();
  for (const char* name : {"b", "A", "ab"}) events.Declare(eEventId(name));
  events.Set(eEventId("a"), 1, 0.0f);
  events.Set(eEventId("b"), 1, 1.5f);

  Play(false);
  EXPECT_EQ(SaveMission(), "\r\n{event \"a\"}\r\n{event \"ab\"}\r\n{event \"b\"}\r\n");
  Play(true);
  const std::string running = SaveMission();
  EXPECT_EQ(running, "\r\n{event \"a\" 1}\r\n{event \"ab\" 0}\r\n{event \"b\" 0}\r\n{event delayed \"b\" 1 1.5}\r\n");

  // Read back at another time, the setting falls due 1.5 s after the load.
  Send(Helper::kEventWorldGone);
  Core::GetQuantControl().SetTime(5000);
  LoadBlock(running);
  EXPECT_EQ(State("a"), 1);
  EXPECT_EQ(SaveMission(), running);
  QuantAt(6500);
  EXPECT_EQ(State("b"), 1);
}

TEST_F(Events, DelayedBlocksReadTheirValueAndSecondsAndRefuseOtherWords) {
  Helper::eEvents& events = Helper::Events();
  LoadBlock("{event \"a\"}{event delayed \"a\" 2.5}{event \"x\"}{EVENT Delayed \"x\" 0 -1}");
  ASSERT_EQ(events.GetDelayed().size(), 2u);
  EXPECT_EQ(events.GetDelayed()[0].value, 1);
  EXPECT_EQ(events.GetDelayed()[0].due, 3500);
  // No due time: gone at the next quant without effect.
  EXPECT_EQ(events.GetDelayed()[1].due, 0);
  *events.Find(eEventId("x")) = 1;
  QuantAt(1010);
  EXPECT_EQ(events.GetDelayed().size(), 1u);
  EXPECT_EQ(State("x"), 1);

  EXPECT_EQ(CoreTests::FatalMessage([] { LoadBlock("{event later \"a\" 1 2}"); }), "unexpected token");
  // An integer where the seconds belong is taken as the value; the seconds
  // are then missing.
  EXPECT_EQ(CoreTests::FatalMessage([] { LoadBlock("{event delayed \"a\" 2}"); }), "Number expected!");
}

}  // namespace
