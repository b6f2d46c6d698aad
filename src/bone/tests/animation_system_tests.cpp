/*
 * Drives a skeleton's animation player by hand, one quant at a time, and checks its lookups, the
 * ends it sends to the owner, and its place on the per-quant list. A test builds a model from
 * text, starts or stops animations by name, and calls RunQuant to advance them. Ends arrive at the
 * shared owner_ as pairs of code and name, so their order can be checked as well as their count.
 * The sequence files slide one bone by a unit a frame, which makes both the pose and the position
 * readable as frame numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "bone/state_animation.h"
#include "bone/tests/animation_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Bone::ANM_LOOP;
using Bone::ANM_RESUME;
using Bone::ANM_START;
using Bone::ANM_STOP;
using BoneTests::eOwner;
using BoneTests::SlidingBone;

class AnimationSystem : public BoneTests::eAnimationTest {
 protected:
  void SetUp() override {
    BoneTests::eAnimationTest::SetUp();
    // The lengths fix the timing of the tests. A start already shows frame 0 and leaves the
    // position at 1, so a file of N frames ends or wraps in the Nth quant: 1 for "once", 3 for
    // "short", 20 for "slide".
    PutAnimation("slide", SlidingBone(20));
    PutAnimation("short", SlidingBone(3));
    PutAnimation("once", SlidingBone(1));
  }

  // Nothing here autostarts, so a new model is idle. "walk" plays the same file as "slide" and
  // differs only by {resume}, which lets a test compare the two kinds of stop directly.
  tRef<eSkeleton> Model() {
    return ReadSkeleton(R"({Bone "arm"})"
                        R"({Animation {sequence "slide" {file "/anim/slide.anm"}})"
                        R"( {sequence "short" {file "/anim/short.anm"}})"
                        R"( {sequence "once" {file "/anim/once.anm"}})"
                        R"( {sequence "walk" {file "/anim/slide.anm"} {resume}}})");
  }

  // The x of the arm equals the number of the frame last posed, as the files put frame n at x = n.
  static float ArmX(eSkeleton& model) { return model.FindBone(eTag("arm"))->GetLocalMatrix().T.x; }
};

TEST_F(AnimationSystem, CommandsOnAnimationsTheSetLacksAnswerAtOnce) {
  const tRef<eSkeleton> model = Model();
  Bone::eAnimationSystem& player = model->GetAnimationSystem();
  // Started: the end comes at once, with the caller's code.
  EXPECT_EQ(player.Control(eTag("missing"), ANM_START, 1.0f, 7), nullptr);
  ASSERT_EQ(owner_.endings.size(), 1u);
  EXPECT_EQ(owner_.endings[0], (eOwner::eEnding{7, "missing"}));
  // Stopping what does not run says nothing, unless it also starts.
  EXPECT_EQ(player.Control(eTag("slide"), ANM_STOP, 1.0f, 3), nullptr);
  EXPECT_EQ(owner_.endings.size(), 1u);
  // With both flags the stop wins: no animator is made although the set has "slide". The start
  // half still owes the caller an end, which comes with code 3.
  EXPECT_EQ(player.Control(eTag("slide"), ANM_STOP | ANM_START, 1.0f, 3), nullptr);
  ASSERT_EQ(owner_.endings.size(), 2u);
  EXPECT_EQ(owner_.endings[1], (eOwner::eEnding{3, "slide"}));
  EXPECT_TRUE(player.GetAnimators().empty());
  // None of these calls put the player on the per-quant list.
  EXPECT_EQ(player.GetIndex(), eQuantable<Bone::eAnimationSystem>::kOff);
  // Code 0: nobody waits, nothing is sent.
  player.Control(eTag("missing"), ANM_START, 1.0f, 0);
  EXPECT_EQ(owner_.endings.size(), 2u);
}

TEST_F(AnimationSystem, EndsAreSentOncePerEndAndPerWrap) {
  const tRef<eSkeleton> model = Model();
  Bone::eAnimationSystem& player = model->GetAnimationSystem();
  player.Animate(eTag("short"), ANM_START | ANM_LOOP, 1.0f, 9);
  player.Animate(eTag("slide"), ANM_START, 1.0f, 4);
  // Three frames at one frame a quant: a wrap every third quant.
  for (int quant = 1; quant <= 9; ++quant) {
    RunQuant();
    EXPECT_EQ(owner_.endings.size(), static_cast<size_t>(quant / 3)) << quant;
  }
  // The 20 frames of "slide" end once, in the quant after its last frame.
  for (int quant = 10; quant <= 25; ++quant) RunQuant();
  // "short" wraps at quants 3, 6, 9 and so on to 24, which is eight ends; the single end of
  // "slide" makes nine.
  ASSERT_EQ(owner_.endings.size(), 9u);
  // Six wraps of "short" (quants 3 to 18) come before the end of "slide" in quant 20, so it has
  // index 6. The wraps of quants 21 and 24 follow as 7 and 8.
  EXPECT_EQ(owner_.endings[6], (eOwner::eEnding{4, "slide"}));
  EXPECT_EQ(owner_.endings[8], (eOwner::eEnding{9, "short"}));
  EXPECT_TRUE(player.FindAnimator(eTag("short"))->IsActive());
  EXPECT_EQ(player.FindAnimator(eTag("slide")), nullptr);
}

TEST_F(AnimationSystem, AResumableAnimationKeepsItsPositionAcrossAStop) {
  const tRef<eSkeleton> model = Model();
  Bone::eAnimationSystem& player = model->GetAnimationSystem();
  // "short" loops beside them and keeps the player running.
  player.Animate(eTag("short"), ANM_START | ANM_LOOP, 1.0f, 0);
  player.Animate(eTag("walk"), ANM_START, 1.0f, 0);
  player.Animate(eTag("slide"), ANM_START, 1.0f, 0);
  for (int quant = 0; quant < 9; ++quant) RunQuant();
  // The start leaves the position at 1 and nine quants add one each.
  EXPECT_EQ(player.FindAnimator(eTag("walk"))->GetPosition(), 10.0f);
  player.Stop(eTag("walk"));
  player.Stop(eTag("slide"));
  RunQuant();
  // A stopped resumable animator stays in the player to hold its position, while the other kind is
  // dropped.
  ASSERT_NE(player.FindAnimator(eTag("walk")), nullptr);
  EXPECT_EQ(player.FindAnimator(eTag("slide")), nullptr);
  // Resumed at frame 10; the next quant poses it there.
  player.Control(eTag("walk"), ANM_RESUME, 1.0f, 0);
  // "short" moves the same bone, so it has to stop before the pose of "walk" can be read from the
  // arm.
  player.Stop(eTag("short"));
  RunQuant();
  EXPECT_EQ(ArmX(*model), 10.0f);
  EXPECT_EQ(player.FindAnimator(eTag("walk"))->GetPosition(), 11.0f);
  // A later start of the non-resumable one begins at frame 0.
  player.Animate(eTag("slide"), ANM_START, 1.0f, 0);
  // The start itself poses frame 0 and steps on, hence 1 and not 0.
  EXPECT_EQ(player.FindAnimator(eTag("slide"))->GetPosition(), 1.0f);
}

TEST_F(AnimationSystem, TheLastStopLeavesThePerQuantListAtOnce) {
  const tRef<eSkeleton> model = Model();
  Bone::eAnimationSystem& player = model->GetAnimationSystem();
  player.Animate(eTag("slide"), ANM_START, 1.0f, 0);
  EXPECT_EQ(player.GetIndex(), eQuantable<Bone::eAnimationSystem>::kWaiting);
  // The player waits after a start and gets a real index, zero or more, only once the quant step
  // has taken it in.
  RunQuant();
  EXPECT_GE(player.GetIndex(), 0);
  player.Stop(eTag("slide"));
  EXPECT_EQ(player.GetIndex(), eQuantable<Bone::eAnimationSystem>::kOff);
  // A one-frame file: shown by the start, ended by the next quant, which
  // takes the player off the list.
  player.Animate(eTag("once"), ANM_START, 1.0f, 2);
  EXPECT_EQ(player.GetIndex(), eQuantable<Bone::eAnimationSystem>::kWaiting);
  RunQuant();
  EXPECT_EQ(player.GetIndex(), eQuantable<Bone::eAnimationSystem>::kOff);
  EXPECT_EQ(owner_.endings, (std::vector<eOwner::eEnding>{{2, "once"}}));
  EXPECT_TRUE(player.GetAnimators().empty());
}

// The entity may let its model go while it hears an end: the player, gone
// with it, is not touched again.
TEST_F(AnimationSystem, AnEndThatDestroysTheModelIsSafe) {
  tRef<eSkeleton> model = Model();
  // The callback holds the variable by reference, so it also drops the second model assigned to it
  // below.
  owner_.onEvent = [&model] { model.Reset(); };
  model->GetAnimationSystem().Animate(eTag("once"), ANM_START, 1.0f, 5);
  RunQuant();
  // A second quant would reach the destroyed player if its entry were still on the list.
  RunQuant();
  EXPECT_EQ(model.Get(), nullptr);
  EXPECT_EQ(owner_.endings.size(), 1u);

  // At speed 0 the end is sent from inside Control itself, so the player is destroyed while its
  // own method is still running. The call must still return null without using its members.
  model = Model();
  CoreTests::eWarnings warnings;
  EXPECT_EQ(model->GetAnimationSystem().Control(eTag("slide"), ANM_START, 0.0f, 6), nullptr);
  EXPECT_EQ(model.Get(), nullptr);
  EXPECT_EQ(owner_.endings.back(), (eOwner::eEnding{6, "slide"}));
}

TEST_F(AnimationSystem, CopiesStartTheirAutostartAnimationsWhichAreNotSaved) {
  const tRef<eSkeleton> definition =
      ReadSkeleton(R"({Bone "arm"} {Animation {sequence "idle" {file "/anim/slide.anm"} {autostart}})"
                   R"( {uv "water" {shiftu 0 1 0.02}} {sequence "slide" {file "/anim/slide.anm"}}})");
  // The definition only describes the animations; autostart takes effect in its copies.
  EXPECT_TRUE(definition->GetAnimationSystem().GetAnimators().empty());
  const tRef<eResource> instance = definition->Instance(eResource::CopyFlag);
  auto& copy = *static_cast<eSkeleton*>(instance.Get());
  Bone::eAnimationSystem& player = copy.GetAnimationSystem();
  ASSERT_NE(&player, &definition->GetAnimationSystem());
  // The copy has its own player but shares the definition's set of animations.
  EXPECT_EQ(player.GetAnimations(), definition->GetAnimationSystem().GetAnimations());
  for (const char* name : {"idle", "water"}) {
    const Bone::eAnimator* animator = player.FindAnimator(eTag(name));
    ASSERT_NE(animator, nullptr) << name;
    // Only "idle" is required to loop here. "water" has no {autostart} in its block and yet runs
    // in the copy.
    EXPECT_TRUE(animator->IsLooping() || name == std::string("water"));
    EXPECT_EQ(animator->GetSpeed(), 1.0f);
  }
  player.Animate(eTag("slide"), ANM_START, 2.0f, 8);
  std::vector<Bone::eAnimationState> states;
  player.StoreStates(states);
  // Three animators run but one state is stored, since a new copy starts "idle" and "water" by
  // itself.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].name.GetText(), "slide");
  EXPECT_EQ(states[0].speed, 2.0f);
  EXPECT_EQ(states[0].code, 8);
}

// The world's teardown takes every player off the per-quant list.
TEST_F(AnimationSystem, ReleasingTheAnimationSystemsStopsEveryPlayer) {
  const tRef<eSkeleton> a = Model();
  const tRef<eSkeleton> b = Model();
  a->GetAnimationSystem().Animate(eTag("slide"), ANM_START, 1.0f, 1);
  b->GetAnimationSystem().Animate(eTag("short"), ANM_START | ANM_LOOP, 1.0f, 1);
  RunQuant();
  // Started after the quant, so the release meets a player with one animator already stepped and
  // one just begun.
  b->GetAnimationSystem().Animate(eTag("slide"), ANM_START, 1.0f, 1);
  Bone::ReleaseAnimationSystems();
  for (const eSkeleton* model : {a.Get(), b.Get()}) {
    EXPECT_EQ(model->GetAnimationSystem().GetIndex(), eQuantable<Bone::eAnimationSystem>::kOff);
    EXPECT_TRUE(model->GetAnimationSystem().GetAnimators().empty());
  }
  const float x = ArmX(*a);
  for (int quant = 0; quant < 5; ++quant) RunQuant();
  EXPECT_EQ(ArmX(*a), x);
  // The release drops the animators silently: code 1 was given to each start, yet no end is sent.
  EXPECT_TRUE(owner_.endings.empty());
}

TEST_F(AnimationSystem, TheAnimationBlockReadsItsKinds) {
  CoreTests::eWarnings warnings;
  const tRef<eSkeleton> model =
      ReadSkeleton(R"({Animation {smooth -0.5} {sequence "a" {file "/anim/slide.anm"}})"
                   R"( {smooth 3} {sequence "b" {file "/anim/slide.anm"}} {texture "leaves" {frames 4}}})");
  const Bone::eAnimationSystem& player = model->GetAnimationSystem();
  // The texture entry is skipped with a warning, leaving the two sequences.
  ASSERT_EQ(player.GetAnimations()->size(), 2u);
  const auto* a = dynamic_cast<const Bone::eStateAnimation*>(player.FindAnimation(eTag("a")));
  const auto* b = dynamic_cast<const Bone::eStateAnimation*>(player.FindAnimation(eTag("b")));
  ASSERT_TRUE(a && b);
  // {smooth} applies to the sequences after it and is clamped to 0..1: -0.5 gives "a" 0, and 3
  // gives "b" 1.
  EXPECT_EQ(a->GetSmoothing(), 0.0f);
  EXPECT_EQ(b->GetSmoothing(), 1.0f);
  EXPECT_EQ(warnings.Count("Texture animation not supported - leaves"), 1u);
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)ReadSkeleton("{Animation {walk}}"); }).substr(0, 16),
            "unexpected token");
}

}  // namespace
