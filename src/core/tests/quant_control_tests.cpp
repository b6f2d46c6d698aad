/*
 * Drives a quant control through pauses, speed requests, game time, the state stack and the speed
 * table, and checks the events it sends on the way. Most tests use the fixture, whose probe
 * appends each event to a log, so one comparison of the log checks both which events came and in
 * what order. The command flush, the current random generator and the rounding mode outlive a
 * single control, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "core/eventable.h"
#include "core/game_time.h"
#include "core/player_commands.h"
#include "core/quant_control.h"
#include "core/tests/event_probe.h"

namespace {

using TestSupport::eEventProbe;
using Log = TestSupport::eEventLog;

// A fresh quant control and a receiver that logs its events ("q:1047=1": id
// and data).
class QuantControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only these ids reach the log: 1023 ends a quant, 1024 marks a single step, 1047 a pause
    // change, and 1070 the start or arrival of a speed ramp.
    for (int id : {1023, 1024, 1047, 1070}) probe.Subscribe(id);
    // The probe has already added its entry when onEvent runs, so this extends the last entry and
    // does not add another.
    probe.onEvent = [this](eEvent& event) { log.back() += "=" + std::to_string(event.data); };
  }

  Log log;
  eEventProbe probe{"q", &log};
  eQuantControl control;
  const eQuantControl::eId self = eQuantControl::IdOf(&control);
};

TEST_F(QuantControl, PausesSendTheirEventWhenTheFirstBeginsAndTheLastEnds) {
  const int dialog = 0, page = 0;
  // Both ints are 0, so it is their addresses, not their values, that tell the two pauses apart.
  const eQuantControl::eId first = eQuantControl::IdOf(&dialog), second = eQuantControl::IdOf(&page);
  struct Step {
    bool begin;
    eQuantControl::eId id;
    Log events;
    size_t count;
  };
  // Pauses are held by id and not counted: beginning first twice still takes one end, and ending
  // an unknown or finished id does nothing. Events come only when the count goes from 0 to 1 or
  // from 1 to 0, with data 1 and 0.
  const Step steps[] = {
      {true, first, {"q:1047=1"}, 1},
      {true, second, {}, 2},
      {true, first, {}, 2},
      {false, 12345, {}, 2},
      {false, first, {}, 1},
      {false, first, {}, 1},
      {false, second, {"q:1047=0"}, 0},
      {false, second, {}, 0},
  };
  for (const Step& step : steps) {
    log.clear();
    step.begin ? control.BeginPause(step.id) : control.EndPause(step.id);
    EXPECT_EQ(log, step.events) << (step.begin ? "begin " : "end ") << step.id;
    EXPECT_EQ(control.GetPauseCount(), step.count);
    EXPECT_EQ(control.IsPaused(), step.count > 0);
  }
}

TEST_F(QuantControl, ASpeedRequestRampsOverItsQuantaAndAnnouncesStartAndArrival) {
  EXPECT_FLOAT_EQ(control.GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(control.GetTargetSpeed(), 1.0f);
  // The step is the distance divided by the quanta, (2 - 1) / 4 = 0.25. The start is announced at
  // once, before any quant has changed the speed.
  control.SetRequest(self, 2.0f, 4.0f);
  EXPECT_EQ(log, (Log{"q:1070=0"}));
  EXPECT_FLOAT_EQ(control.GetTargetSpeed(), 2.0f);

  const float expected[] = {1.25f, 1.5f, 1.75f, 2.0f, 2.0f};
  // The arrival event comes before the quant's own event because the ramp moves first. The fifth
  // quant is already at the target and sends only 1023.
  const Log events[] = {{"q:1023=0"}, {"q:1023=0"}, {"q:1023=0"}, {"q:1070=0", "q:1023=0"}, {"q:1023=0"}};
  for (int quant = 0; quant < 5; ++quant) {
    log.clear();
    control.NextQuant();
    EXPECT_FLOAT_EQ(control.GetSpeed(), expected[quant]) << quant;
    EXPECT_EQ(log, events[quant]) << quant;
  }

  // While paused the speed stays.
  control.SetRequest(self, 1.0f, 2.0f);
  control.BeginPause(1);
  control.NextQuant();
  EXPECT_FLOAT_EQ(control.GetSpeed(), 2.0f);
  control.EndPause(1);
  // The step is (1 - 2) / 2 = -0.5. The paused quant did not apply it, so this one takes the speed
  // from 2 to 1.5.
  control.NextQuant();
  EXPECT_FLOAT_EQ(control.GetSpeed(), 1.5f);
}

TEST_F(QuantControl, OnlyTheLastRequestIsActiveAndRemovingItReactivatesTheOneBelow) {
  const eQuantControl::eId bar = 77;
  control.SetRequest(self, 2.0f, 4.0f);
  control.SetRequest(bar, 0.5f, 1.0f);  // step (0.5 - 1) / 1
  log.clear();
  control.SetRequest(self, 3.0f, 2.0f);  // not the last: stored, ramp unchanged, no event
  EXPECT_TRUE(log.empty());
  EXPECT_FLOAT_EQ(control.FindRequest(self)->target, 3.0f);
  // The speed is still 1 because no quant has run yet, so bar's single step of -0.5 reaches its
  // target.
  control.NextQuant();
  EXPECT_FLOAT_EQ(control.GetSpeed(), 0.5f);

  log.clear();
  control.RemoveRequest(bar);  // self is active again, its step recomputed from 0.5: (3 - 0.5) / 2
  EXPECT_EQ(log, (Log{"q:1070=0"}));
  EXPECT_FLOAT_EQ(control.FindRequest(self)->step, 1.25f);
  // Two steps of 1.25 take the speed from 0.5 to 3.
  control.NextQuant();
  control.NextQuant();
  EXPECT_FLOAT_EQ(control.GetSpeed(), 3.0f);

  log.clear();
  // This request sends the one event checked below. It now lies above self, so removing self does
  // not change which request is active.
  control.SetRequest(bar, 1.0f, 1.0f);
  control.RemoveRequest(self);  // from the middle: no event
  control.RemoveRequest(self);  // absent: nothing
  EXPECT_EQ(log, (Log{"q:1070=0"}));
  EXPECT_EQ(control.FindRequest(self), nullptr);

  // A ramp of no quanta reaches its target at the next quant instead of
  // corrupting the speed.
  control.SetRequest(bar, 0.3f, 0.0f);
  control.NextQuant();
  EXPECT_FLOAT_EQ(control.GetSpeed(), 0.3f);
  control.ResetSpeed();
  // A further quant leaves the speed at 1, which shows that bar's request for 0.3 no longer pulls
  // on it.
  control.NextQuant();
  EXPECT_FLOAT_EQ(control.GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(control.GetTargetSpeed(), 1.0f);
}

// What the registered command flush sees.
Log* g_CommandLog = nullptr;
eQuantControl* g_CommandControl = nullptr;
// A plain function captures nothing, so the test's log and control reach it through the two
// globals, which must be set before a quant runs it.
void RecordCommands() {
  g_CommandLog->push_back("commands t=" + std::to_string(g_CommandControl->GetTime()) +
                          " speed=" + std::to_string(g_CommandControl->GetSpeed()));
}

TEST_F(QuantControl, AQuantRunsCommandsThenTheRampThenTimeThenItsEvent) {
  g_CommandLog = &log;
  g_CommandControl = &control;
  Core::SetPlayerCommandFlush(&RecordCommands);
  control.SetQuantStep(20);
  control.SetRequest(self, 2.0f, 1.0f);
  // Replaces the handler from SetUp, so entries show the time and speed seen during the event in
  // place of its data.
  probe.onEvent = [this](eEvent&) {
    log.back() += " t=" + std::to_string(control.GetTime()) + " speed=" + std::to_string(control.GetSpeed());
  };
  log.clear();

  // The quant thread's order: 1024, then the quant.
  eEvent before{.id = eQuantControl::kEventSingleStep};
  // NextQuant does not send 1024 itself, so the test sends it by hand.
  eEvent::Send(before);
  control.NextQuant();
  // The commands still see time 0 and speed 1. The ramp of one quantum then arrives at 2 while the
  // time is still 0, and only the closing event sees time 20.
  EXPECT_EQ(log, (Log{"q:1024 t=0 speed=1.000000", "commands t=0 speed=1.000000", "q:1070 t=0 speed=2.000000",
                      "q:1023 t=20 speed=2.000000"}));

  // A single step outside the thread: state 1 around the quant, 1024 after it.
  log.clear();
  probe.onEvent = [this](eEvent&) { log.back() += " state=" + std::to_string(control.GetState()); };
  control.SingleStep();
  EXPECT_EQ(log, (Log{"commands t=20 speed=2.000000", "q:1023 state=1", "q:1024 state=1"}));
  EXPECT_EQ(control.GetState(), 0);

  // Without a registered stream there is nothing to drain.
  Core::SetPlayerCommandFlush(nullptr);
  log.clear();
  control.NextQuant();
  EXPECT_EQ(log, (Log{"q:1023 state=0"}));
  // Three quanta of 20 have run: the first, the single step and this one.
  EXPECT_EQ(control.GetTime(), 60);
}

TEST_F(QuantControl, TheStateStackSwitchesBetweenTheGameAndTheInterfaceGenerator) {
  // The steps below expect the interface generator at the bottom of the stack, so the test stops
  // here if another one is current.
  ASSERT_EQ(Core::g_CurrentRandom, &Core::g_InterfaceRandom);
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  // The save must come before the switch to upward rounding, or entering the game state would
  // bring back the wrong mode.
  eQuantControl::SaveFloatingPointControl();
  std::fesetround(FE_UPWARD);  // an interface routine left another mode behind

  struct Step {
    int push;  // -1: pop
    uint8_t top;
    eRandom* current;
  };
  // State 1 selects the game generator and 0 the interface one. After pushes of 1, 0 and 0 the
  // first pop uncovers the other 0, the second the 1, and the third the starting state; a fourth
  // finds nothing to remove and leaves 0.
  const Step steps[] = {{1, 1, &Core::g_GameRandom},      {0, 0, &Core::g_InterfaceRandom},
                        {0, 0, &Core::g_InterfaceRandom}, {-1, 0, &Core::g_InterfaceRandom},
                        {-1, 1, &Core::g_GameRandom},     {-1, 0, &Core::g_InterfaceRandom},
                        {-1, 0, &Core::g_InterfaceRandom}};
  for (const Step& step : steps) {
    step.push < 0 ? control.PopState() : control.PushState(static_cast<uint8_t>(step.push));
    EXPECT_EQ(control.GetState(), step.top);
    EXPECT_EQ(Core::g_CurrentRandom, step.current);
    if (step.current == &Core::g_GameRandom) {
      EXPECT_EQ(std::fegetround(), FE_TONEAREST);  // the saved mode
    }
  }
  std::fesetround(FE_TONEAREST);
}

TEST_F(QuantControl, StartsAtTimeZeroWithAOneMillisecondStepAndResetsRegisteredCounters) {
  EXPECT_EQ(control.GetQuantStep(), 1);
  control.AdvanceTime();
  EXPECT_EQ(control.GetTime(), 1);
  control.SetQuantStep(35);
  control.AdvanceTime();
  EXPECT_EQ(control.GetTime(), 36);

  // A reset value joins the list when constructed, with the number that ResetTime gives it back: 0
  // here, 100 for the counter in the block below.
  eQuantControl::eResetValue bullets("bullet_id", 0);
  {
    eQuantControl::eResetValue effects("damage_effect", 100);
    bullets.Value() = 17;
    effects.Value() = 120;
    control.ResetTime();
    EXPECT_EQ(control.GetTime(), 0);
    EXPECT_EQ(bullets.Value(), 0);
    EXPECT_EQ(effects.Value(), 100);
  }
  bullets.Value() = 5;
  control.ResetTime();  // the destroyed counter has left the list
  EXPECT_EQ(bullets.Value(), 0);
}

TEST(SpeedSteps, LevelsAreSteppedFoundAndBracketed) {
  // Indexed by level, slowest first. A larger factor means a slower game, so 3.6 is VerySlow and
  // 0.3 is VeryFast.
  const float factors[] = {3.6f, 1.8f, 1.0f, 0.5f, 0.3f};
  for (int level = 0; level < 5; ++level) {
    const Core::eGameSpeedLevel* step = eQuantControl::GetSpeedStep(level);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->level, level);
    EXPECT_EQ(step->factor, factors[level]);
    EXPECT_EQ(eQuantControl::FindSpeedStep(factors[level]), step);
    EXPECT_EQ(eQuantControl::GetSpeedFactor(static_cast<eQuantSpeedInfo::eId>(level)), factors[level]);
  }
  EXPECT_EQ(eQuantControl::GetSpeedStep(5), nullptr);
  EXPECT_EQ(eQuantControl::GetSpeedStep(-1), nullptr);
  EXPECT_EQ(eQuantControl::FindSpeedStep(0.9f), nullptr);
  EXPECT_EQ(eQuantControl::GetSpeedFactor(eQuantSpeedInfo::VerySlow), 3.6f);
  EXPECT_EQ(eQuantControl::GetSpeedFactor(eQuantSpeedInfo::VeryFast), 0.3f);
  // A level outside the table falls back to factor 1.
  EXPECT_EQ(eQuantControl::GetSpeedFactor(static_cast<eQuantSpeedInfo::eId>(7)), 1.0f);

  struct Case {
    float factor;
    int slower, faster;  // levels, -1 for none
  };
  // A factor equal to a level gives that level on both sides, and one in between gives its
  // neighbours: 2.7 lies between 3.6 (level 0) and 1.8 (level 1). Beyond either end of the table,
  // slower is level 0 and faster is null.
  const Case cases[] = {{1.8f, 1, 1}, {2.7f, 0, 1},   {1.2f, 1, 2}, {0.4f, 3, 4},
                        {0.3f, 4, 4}, {10.0f, 0, -1}, {0.1f, 0, -1}};
  for (const Case& c : cases) {
    const eQuantControl::eSpeedBracket bracket = eQuantControl::BracketSpeed(c.factor);
    ASSERT_NE(bracket.slower, nullptr) << c.factor;
    EXPECT_EQ(bracket.slower->level, c.slower) << c.factor;
    EXPECT_EQ(bracket.faster ? bracket.faster->level : -1, c.faster) << c.factor;
  }
}

TEST(QuantControlPauses, ResetPausesRunsTheGameAgainWithOneEvent) {
  TestSupport::eEventLog log;
  TestSupport::eEventProbe probe("q", &log);
  probe.Subscribe(eQuantControl::kEventPauseChanged);
  probe.onEvent = [&](eEvent& event) { log.back() += "=" + std::to_string(event.data); };
  eQuantControl control;

  control.ResetPauses();  // nothing to reset
  EXPECT_TRUE(log.empty());

  control.BeginPause(1);
  control.BeginPause(2);
  // Drops the event logged by the first BeginPause, so that only the one from the reset remains.
  log.clear();
  control.ResetPauses();
  EXPECT_FALSE(control.IsPaused());
  EXPECT_EQ(log, (TestSupport::eEventLog{"q:1047=0"}));
  control.EndPause(1);  // already gone
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
