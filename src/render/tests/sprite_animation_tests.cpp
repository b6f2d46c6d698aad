/*
 * Checks sprite timers and animators: how a time in milliseconds becomes a phase, how a phase
 * becomes channel values, a colour and an optional matrix, and which words the text loader takes.
 * Objects are filled by hand or parsed from brace text by the Load helpers, then evaluated by the
 * other helpers. The animation time is global, so the helpers set it just before evaluating.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render/sprite/sprite_animation.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Sprite::eFXAnimator;
using Sprite::eTimer;
using Sprite::eTimerState;

// The phase starts at -1, outside the 0 to 1 a timer gives, so a call that leaves it unwritten
// fails the comparison.
float PhaseAt(const eTimer& timer, int32_t ms, bool* going = nullptr) {
  Sprite::SetAnimationTime(ms);
  float phase = -1.0f;
  const bool result = timer.Evaluate(eTimerState{}, phase);
  if (going) *going = result;
  return phase;
}

TEST(SpriteTimer, LoopingPingPongAndReverseTimersGiveTheirPhases) {
  struct eCase {
    uint8_t mode;
    int32_t ms;
    float phase;
    bool going;
  };
  // With a duration of 1000 the end itself still belongs to the run: a loop gives 1 at 1000 and
  // starts again at exactly 0 at 1001, not 0.001. Ping-pong comes back over a second duration, so
  // 1500 gives 1 - 500/1000 = 0.5. A finished timer gives 1 in whichever mode it ran, reverse
  // included.
  const eCase cases[] = {
      {eTimer::Loop, 0, 0.0f, true},
      {eTimer::Loop, 500, 0.5f, true},
      {eTimer::Loop, 1000, 1.0f, true},
      {eTimer::Loop, 1001, 0.0f, true},
      {eTimer::PingPong | eTimer::Loop, 250, 0.25f, true},
      {eTimer::PingPong | eTimer::Loop, 1000, 1.0f, true},
      {eTimer::PingPong | eTimer::Loop, 1500, 0.5f, true},
      {eTimer::PingPong | eTimer::Loop, 2000, 0.0f, true},
      {eTimer::PingPong, 2000, 0.0f, true},
      {eTimer::PingPong, 2001, 1.0f, false},
      {eTimer::PingPong, 5000, 1.0f, false},
      {eTimer::Reverse, 0, 1.0f, true},
      {eTimer::Reverse, 750, 0.25f, true},
      {eTimer::Reverse, 1001, 1.0f, false},
      {0, 1001, 1.0f, false},
  };
  for (const eCase& c : cases) {
    eTimer timer;
    timer.duration = 1000;
    timer.mode = c.mode;
    bool going = false;
    EXPECT_FLOAT_EQ(PhaseAt(timer, c.ms, &going), c.phase) << int(c.mode) << " at " << c.ms;
    EXPECT_EQ(going, c.going) << int(c.mode) << " at " << c.ms;
  }
}

TEST(SpriteTimer, ANegativeRandomisedDurationCountsAsFinished) {
  eTimer timer;
  timer.duration = 10;
  timer.spread = 1000000;
  eRandom scratch;
  // The global generator points at a local for the length of the test and must be put back before
  // that local dies. The checks in the loop are EXPECTs, which don't leave the test early, so the
  // restore is always reached.
  eRandom* saved = Core::g_CurrentRandom;
  Core::g_CurrentRandom = &scratch;
  int finished = 0;
  for (int i = 0; i < 50; ++i) {
    float phase = 0.0f;
    Sprite::SetAnimationTime(0);
    if (!timer.Evaluate(eTimerState{}, phase)) {
      ++finished;
      EXPECT_EQ(phase, 1.0f);
    }
  }
  Core::g_CurrentRandom = saved;
  EXPECT_GT(finished, 0);
}

TEST(SpriteTimer, PauseAndPlayResumeThePhaseWherePaused) {
  eTimerState state;
  state.Control(eTimerState::Restart | eTimerState::Play, false);
  EXPECT_TRUE(state.IsRunning());
  state.start = 0;
  state.stamp = 0;
  state.flags |= eTimerState::Running;
  // Paused at 100 and played at 400 (faked through the stamp): start moves by 300.
  state.stamp = 100;
  state.flags &= ~eTimerState::Running;
  const int32_t now = Sprite::GetTime(false);
  state.Control(eTimerState::Play, false);
  // Start was 0 and the stamp 100, so playing at now moves start by now - 100. The paused time
  // drops out and the phase goes on from 100 ms.
  EXPECT_EQ(state.start, now - 100);
}

// The reader dies on return, so a loaded timer must not refer to it.
eTimer LoadTimer(const std::string& text) {
  IoTests::eTextReader reader(text);
  eTimer timer;
  timer.Load(*reader);
  return timer;
}

TEST(SpriteTimer, ATimerDescriptionReadsModesAndDurations) {
  const eTimer timer = LoadTimer("{mode loop pingpong reverse play} {duration 2 0.5}");
  // The word play is accepted but adds no mode bit.
  EXPECT_EQ(timer.mode, eTimer::Loop | eTimer::PingPong | eTimer::Reverse);
  // The text gives seconds and the timer keeps milliseconds: 2 becomes 2000 and the spread 0.5
  // becomes 500.
  EXPECT_EQ(timer.duration, 2000);
  EXPECT_EQ(timer.spread, 500);
  EXPECT_EQ(CoreTests::FatalMessage([] { LoadTimer("{mode bounce}"); }), "Unknown timer mode");
  EXPECT_EQ(CoreTests::FatalMessage([] { LoadTimer("{speed 2}"); }), "unexpected token");
}

tRef<eFXAnimator> LoadAnimator(const std::string& text) {
  IoTests::eTextReader reader(text);
  tRef<eFXAnimator> animator(new eFXAnimator(), kAdoptRef);
  animator->Load(*reader);
  return animator;
}

uint32_t ColourOf(const eFXAnimator& animator, std::optional<Mat34>* matrix = nullptr) {
  std::optional<Mat34> transform;
  uint32_t colour = 0;
  Sprite::SetAnimationTime(0);
  (void)animator.Evaluate(transform, colour, eTimerState{}, animator.timer);
  // Stays empty unless a channel of the animator moves, turns or scales the sprite.
  if (matrix) *matrix = transform;
  return colour;
}

TEST(SpriteAnimator, ColourChannelsWriteTruncatedLowBytes) {
  // 0.5 x 255 = 127.5 becomes 127.
  EXPECT_EQ(ColourOf(*LoadAnimator("{visibility 0.5}")) >> 24, 127u);
  // A light of 2 on 200 is 400, of which the low byte 144 stays.
  const tRef<eFXAnimator> light = LoadAnimator("{highlight 0xFFC80000} {light 2}");
  // Red is 0xC8, or 200; doubled it is 0x190, and the cut to 0x90 shows that the product wraps
  // instead of stopping at 255.
  EXPECT_EQ((ColourOf(*light) >> 16) & 0xFF, 144u);
  EXPECT_EQ(ColourOf(*LoadAnimator("{redlight 0.2}")) & 0x00FF0000u, 51u << 16);
}

TEST(SpriteAnimator, ScaleWinsOverScaleXAndTurnsAreDegrees) {
  std::optional<Mat34> matrix;
  (void)ColourOf(*LoadAnimator("{scale 2} {scalex 5} {turn 90} {shiftx 3}"), &matrix);
  ASSERT_TRUE(matrix.has_value());
  Vec3 corner(1.0f, 0.0f, 0.0f);
  TransformPoint(corner, corner, *matrix);
  EXPECT_NEAR(corner.x, 3.0f, 1e-5f);  // scaled to 2, turned onto y, shifted by 3 in x
  // Had scalex won, y would be 5.
  EXPECT_NEAR(corner.y, 2.0f, 1e-5f);
  EXPECT_FALSE(LoadAnimator("{visibility 1}")->channels.empty());
  (void)ColourOf(*LoadAnimator("{visibility 1}"), &matrix);
  // The optional still held the matrix of the call before, so this also shows that it is
  // overwritten with nothing.
  EXPECT_FALSE(matrix.has_value());
}

TEST(SpriteAnimator, DuplicatesKeepTheFirstAndUnknownWordsAreFatal) {
  CoreTests::eWarnings warnings;
  const tRef<eFXAnimator> animator = LoadAnimator("{visibility 0.5} {visibility 1}");
  ASSERT_EQ(animator->channels.size(), 1u);
  // The channel keeps 0.5 x 255 unrounded; the cut to a whole byte comes only at evaluation.
  EXPECT_FLOAT_EQ(animator->channels[0].min.value, 127.5f);
  EXPECT_EQ(warnings.Count("FX_channel already exist"), 1u);
  EXPECT_EQ(CoreTests::FatalMessage([] { LoadAnimator("{wobble 1}"); }), "unexpected token");
  EXPECT_EQ(CoreTests::FatalMessage([] { LoadAnimator("{turn {spin {min 0}}}"); }), "Unknown functional - spin");
  EXPECT_EQ(CoreTests::FatalMessage([] { LoadAnimator("{turn {linear {speed 0}}}"); }), "unexpected token");
}

TEST(SpriteAnimator, FunctionalsFollowTheirKinds) {
  const tRef<eFXAnimator> animator =
      LoadAnimator("{timer {duration 1}} {scalex {peak {min 0} {max 1}}} {scaley {npower {min 0} {max 1} {pow 2}}}");
  EXPECT_FALSE(animator->IsAllConstant());
  Sprite::eChannelValues values{};
  const uint32_t mask = animator->EvaluateChannels(0.5f, values);
  // The mask has one bit for each channel that was written.
  EXPECT_EQ(mask, (1u << Sprite::ChannelScaleX) | (1u << Sprite::ChannelScaleY));
  // A peak reaches its maximum halfway and is back at its minimum at phase 1; the power of 2 gives
  // 0.5 x 0.5 = 0.25.
  EXPECT_FLOAT_EQ(values[Sprite::ChannelScaleX], 1.0f);
  EXPECT_FLOAT_EQ(values[Sprite::ChannelScaleY], 0.25f);
  animator->EvaluateChannels(1.0f, values);
  EXPECT_FLOAT_EQ(values[Sprite::ChannelScaleX], 0.0f);
}

}  // namespace
