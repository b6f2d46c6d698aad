#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bone/services.h"
#include "bone/state_animation.h"
#include "bone/tests/animation_test_support.h"
#include "io/sdl_reader.h"
#include "math/rotation.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Bone::ANM_FINAL_POSE;
using Bone::ANM_LOOP;
using Bone::ANM_NO_MOVEMENT;
using Bone::ANM_NO_POSE;
using Bone::ANM_REVERSE;
using Bone::ANM_START;
using BoneTests::eAnmWriter;
using BoneTests::eOwner;
using BoneTests::SlidingBone;
using CoreTests::FatalMessage;

class StateAnimation : public BoneTests::eAnimationTest {
 protected:
  void SetUp() override {
    BoneTests::eAnimationTest::SetUp();
    PutAnimation("slide", SlidingBone(20));
  }

  // A model with one sequence "s" of the keys given (the file "slide" unless
  // the keys name another).
  tRef<eSkeleton> Model(const std::string& keys, const std::string& bones = R"({Bone "arm"})") {
    return ReadSkeleton(bones + R"({Animation {sequence "s" {file "/anim/slide.anm"} )" + keys + "}}");
  }

  static eBone& Bone(eSkeleton& model, const char* name) { return *model.FindBone(eTag(name)); }
  static Bone::eAnimator* Start(eSkeleton& model, uint32_t flags, float value, int32_t code = 0) {
    return model.GetAnimationSystem().Control(eTag("s"), flags, value, code);
  }
};

// The frames a start and one quant reach, by the keys that set the speed:
// 1.0 is 50 frames a second, one frame a 20 ms quant.
TEST_F(StateAnimation, SpeedAndDurationSetTheFramesAQuant) {
  struct eCase {
    const char* keys;
    float framesPerQuant;
  };
  const eCase cases[] = {
      {"", 1.0f},
      {"{speed 2}", 2.0f},
      {"{duration percent 50}", 0.5f},
      {"{duration frames 10}", 2.0f},
      {"{speed 3} {duration percent 100}", 1.0f},
      {"{duration frames 40} {speed 1}", 1.0f},
  };
  for (const eCase& c : cases) {
    const tRef<eSkeleton> model = Model(c.keys);
    Bone::eAnimator* animator = Start(*model, ANM_START, 1.0f);
    ASSERT_NE(animator, nullptr);
    // The start's own quant shows frame 0 and moves on.
    EXPECT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, 0.0f) << c.keys;
    EXPECT_FLOAT_EQ(animator->GetPosition(), c.framesPerQuant) << c.keys;
    RunQuant();
    EXPECT_FLOAT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, c.framesPerQuant) << c.keys;
    EXPECT_FLOAT_EQ(animator->GetPosition(), 2.0f * c.framesPerQuant) << c.keys;
  }
  const tRef<eSkeleton> model = Model("");
  const Bone::eAnimation* animation = model->GetAnimationSystem().FindAnimation(eTag("s"));
  EXPECT_FLOAT_EQ(animation->GetDuration(1.0f), 400.0f);
  EXPECT_FLOAT_EQ(animation->GetDuration(2.0f), 200.0f);
  std::string text;
  Bone::eAnimator* animator = Start(*model, ANM_START | ANM_LOOP, 2.0f);
  animator->Describe(text);
  EXPECT_EQ(text, "* frame 2 inc 0.1 = speed 2 * scale 0.05 [loop]");
}

TEST_F(StateAnimation, BadSequenceBlocksAreRefused) {
  struct eCase {
    const char* keys;
    const char* message;
  };
  const eCase cases[] = {
      {"{duration frames 0}", "Invalid duration parameter (must be non-zero)"},
      {"{duration seconds 2}", "unexpected token"},
      {"{dynamicspeed {10 20 2} {5 8 1}}", "Bad dynamic speed sequence for animation s"},
      {"{dynamicspeed {10 10 2}}", "Bad dynamic speed sequence for animation s"},
      {"{loop}", "unexpected token"},
      {"{file \"/anim/none.anm\"}", "Resource not found - resource/anim/none.anm"},
  };
  for (const eCase& c : cases) {
    const std::string message = FatalMessage([&] { (void)Model(c.keys); });
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.keys;
  }
  EXPECT_EQ(FatalMessage([&] { (void)ReadSkeleton(R"({Animation {sequence {speed 1}}})"); }), "Invalid animation file");
}

TEST_F(StateAnimation, ADynamicSpeedTablePlaysItsRangesAtTheirRates) {
  const tRef<eSkeleton> model = Model("{dynamicspeed {10 20 2}}");
  Start(*model, ANM_START, 1.0f);
  // Until the animator goes, in the quant after the last frame.
  std::vector<float> positions;
  while (const Bone::eAnimator* animator = model->GetAnimationSystem().FindAnimator(eTag("s"))) {
    positions.push_back(animator->GetPosition());
    if (positions.size() > 40) break;
    RunQuant();
  }
  const std::vector<float> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20};
  EXPECT_EQ(positions, expected);
}

// Played backwards a key's visibility switch is inverted, except at the
// first and the last frame.
TEST_F(StateAnimation, BackwardsFromTheLastFrameWithVisibilityInverted) {
  eAnmWriter file;
  file.Header(5, {"arm", "flag"});
  for (uint32_t frame = 0; frame < 5; ++frame) {
    const bool hides = frame % 2 == 0;
    file.Compact(frame, hides ? 2 : 1).Record(0, 0x1).Position(Vec3(static_cast<float>(frame), 0, 0));
    if (hides) file.Record(1, 0x10);
  }
  PutAnimation("flags", file.Bytes());
  const tRef<eSkeleton> model = Model(R"({file "/anim/flags.anm"})", R"({Bone "arm"} {Bone "flag"})");
  Start(*model, ANM_START, -1.0f, 3);
  std::string trace;
  for (int quant = 0; quant < 6; ++quant) {
    trace += std::to_string(static_cast<int>(Bone(*model, "arm").GetLocalMatrix().T.x));
    trace += Bone(*model, "flag").HasFlag(eBone::FlagVisible) ? "v " : "h ";
    RunQuant();
  }
  EXPECT_EQ(trace, "4h 3h 2v 1v 0h 0h ");
  EXPECT_EQ(owner_.endings, (std::vector<eOwner::eEnding>{{3, "s"}}));
}

// Keys at frames 0, 10 and 20 (the flag hidden at 0, shown at 10 and 20;
// backwards 10 hides it): a jump
// against the way of play shows the frame jumped to, and the keys passed
// again carry out their actions again; a jump ahead passes its keys too.
TEST_F(StateAnimation, AJumpBackShowsItsFrameAndPassesItsKeysAgain) {
  eAnmWriter file;
  file.Header(21, {"arm", "flag"});
  file.Compact(0, 2).Record(0, 0x1).Position(Vec3(0, 0, 0)).Record(1, 0x10);
  file.Compact(10, 2).Record(0, 0x1).Position(Vec3(10, 0, 0)).Record(1, 0x18);
  file.Compact(20, 2).Record(0, 0x1).Position(Vec3(20, 0, 0)).Record(1, 0x18);
  PutAnimation("keys", file.Bytes());
  const tRef<eSkeleton> model = Model(R"({file "/anim/keys.anm"})", R"({Bone "arm"} {Bone "flag"})");
  const auto pose = [&] {
    return std::to_string(static_cast<int>(std::lround(Bone(*model, "arm").GetLocalMatrix().T.x))) +
           (Bone(*model, "flag").HasFlag(eBone::FlagVisible) ? "v" : "h");
  };
  const auto jump = [&](float frame) { model->GetAnimationSystem().Control(eTag("s"), Bone::ANM_SET_POSITION, frame, 0); };

  Start(*model, ANM_START, 1.0f);
  for (int quant = 0; quant < 14; ++quant) RunQuant();
  EXPECT_EQ(pose(), "14v");
  jump(5.0f);
  std::string trace;
  for (int quant = 0; quant < 7; ++quant) {
    RunQuant();
    trace += pose() + " ";
  }
  EXPECT_EQ(trace, "5h 6h 7h 8h 9h 10v 11v ");
  // Ahead the way of play: the keys between are passed as in a playing.
  jump(2.0f);
  RunQuant();
  jump(17.0f);
  RunQuant();
  EXPECT_EQ(pose(), "17v");

  // Played backwards, a jump up the frames is the jump back.
  Start(*model, ANM_START, -1.0f);
  for (int quant = 0; quant < 12; ++quant) RunQuant();
  EXPECT_EQ(pose(), "8h");
  jump(15.0f);
  trace.clear();
  for (int quant = 0; quant < 7; ++quant) {
    RunQuant();
    trace += pose() + " ";
  }
  EXPECT_EQ(trace, "15v 14v 13v 12v 11v 10h 9h ");
}

TEST_F(StateAnimation, TheFinalPoseOfAFileWithoutMeshDataIsShownAtOnce) {
  const tRef<eSkeleton> model = Model("");
  Bone::eAnimationSystem& player = model->GetAnimationSystem();
  const Bone::eAnimator* animator = player.SetFinalPose(eTag("s"), 0);
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, 19.0f);
  EXPECT_FALSE(animator->IsActive());
  EXPECT_EQ(player.GetIndex(), eQuantable<Bone::eAnimationSystem>::kOff);
  player.SetFinalPose(eTag("s"), ANM_REVERSE);
  EXPECT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, 0.0f);
}

TEST_F(StateAnimation, ZeroSpeedIsRefusedWithAnEnd) {
  const tRef<eSkeleton> model = Model("");
  CoreTests::eWarnings warnings;
  EXPECT_EQ(Start(*model, ANM_START, 0.0f, 4)->IsActive(), false);
  EXPECT_EQ(warnings.Count("Zero animation speed is invalid!"), 1u);
  EXPECT_EQ(owner_.endings, (std::vector<eOwner::eEnding>{{4, "s"}}));
}

// Smoothing 0.5 on 41 frames blends in over 21: the pose starts from where
// the bone stood and reaches the file's own at frame 20.
TEST_F(StateAnimation, SmoothingBlendsInFromTheCurrentPose) {
  PutAnimation("long", SlidingBone(41));
  const tRef<eSkeleton> model = Model(R"({file "/anim/long.anm"} {smooth 0.5})");
  Mat34 away = Mat34::Identity;
  away.T.x = 100.0f;
  Bone(*model, "arm").SetLocalMatrix(away);
  Start(*model, ANM_START, 1.0f);
  auto expected = [](float frame) { return 100.0f + (frame - 100.0f) * std::min(1.0f, (frame + 1.0f) / 21.0f); };
  EXPECT_FLOAT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, expected(0));
  for (int frame = 1; frame <= 21; ++frame) {
    RunQuant();
    EXPECT_NEAR(Bone(*model, "arm").GetLocalMatrix().T.x, expected(static_cast<float>(frame)), 1e-4f) << frame;
  }
  EXPECT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, 21.0f);
  // Without smoothing the file's pose from the first frame on.
  Bone(*model, "arm").SetLocalMatrix(away);
  Start(*model, ANM_START | Bone::ANM_NO_SMOOTH, 1.0f);
  EXPECT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, 0.0f);
}

TEST_F(StateAnimation, NoPoseOnlyKeepsTime) {
  const tRef<eSkeleton> model = Model("");
  Bone::eAnimator* animator = Start(*model, ANM_START | ANM_NO_POSE, 1.0f);
  RunQuant();
  RunQuant();
  EXPECT_EQ(animator->GetPosition(), 3.0f);
  EXPECT_EQ(Bone(*model, "arm").GetLocalMatrix().T.x, 0.0f);
}

TEST_F(StateAnimation, ARotationFixTurnsASharedFileOnce) {
  eAnmWriter file;
  file.Header(1, {"gun"}).Compact(0, 1).Record(0, 0x1).Position(Vec3(1, 0, 0));
  PutAnimation("gun", file.Bytes());
  const tRef<eSkeleton> model =
      ReadSkeleton(R"({Bone "gun"} {Animation {sequence "a" {file "/anim/gun.anm"} {rotate "gun" 0 0 1 90}})"
                   R"( {sequence "b" {file "/anim/gun.anm"} {rotate "gun" 0 0 1 90}}})");
  model->GetAnimationSystem().Animate(eTag("a"), ANM_START, 1.0f, 0);
  const Mat34& gun = model->FindBone(eTag("gun"))->GetLocalMatrix();
  // Turned by 90 degrees about z, not by 180.
  EXPECT_NEAR(gun.R0.x, 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(gun.R0.y), 1.0f, 1e-6f);
}

// A sequence named by its leading string plays "<name>.anm" beside the
// model file.
TEST_F(StateAnimation, TheLeadingNameFindsTheFileBesideTheModel) {
  IoTests::PutMemoryFile("resource/anim/model.bone", R"({bone {Bone "arm"} {Animation {sequence "Slide"}}})");
  eSDLReader reader(eResourceName("/anim/model.bone"), "bone");
  tRef<eSkeleton> model(new eSkeleton(), kAdoptRef);
  model->Load(reader);
  reader.Close();
  const Bone::eAnimation* animation = model->GetAnimationSystem().FindAnimation(eTag("slide"));
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(static_cast<const Bone::eStateAnimation*>(animation)->GetFrames().GetLastFrame(), 19);
}

class StateAnimationMovement : public StateAnimation {
 protected:
  void SetUp() override {
    StateAnimation::SetUp();
    // The placement bone walks along x; the arm stands still beside it.
    eAnmWriter file;
    file.Header(5, {"placement", "arm"});
    file.Compact(0, 2).Record(0, 0x1).Position(Vec3(0, 0, 0)).Record(1, 0x1).Position(Vec3(0, 5, 1));
    for (uint32_t frame = 1; frame < 5; ++frame) {
      file.Compact(frame, 1).Record(0, 0x1).Position(Vec3(static_cast<float>(frame), 0, 0));
    }
    PutAnimation("walk", file.Bytes());
    Bone::GameControlCalls().isFollowing.Bind([](const Bone::eSkeletonOwner*) { return true; });
    Bone::GameControlCalls().follow.Bind([this](const Bone::eSkeletonOwner* entity) { follows_.push_back(entity); });
  }
  void TearDown() override {
    Bone::GameControlCalls().isFollowing.Unbind();
    Bone::GameControlCalls().follow.Unbind();
    StateAnimation::TearDown();
  }
  tRef<eSkeleton> Walker(const std::string& keys) {
    tRef<eSkeleton> model =
        Model(R"({file "/anim/walk.anm"} {movement} )" + keys, R"({Bone "top" {Bone "placement"} {Bone "arm"}})");
    owner_.skeleton = model.Get();
    return model;
  }

  std::vector<const Bone::eSkeletonOwner*> follows_;
};

// The entity follows the placement bone; the bones below stay where the
// animation puts them while it moves under them; the camera lets go around
// each move.
TEST_F(StateAnimationMovement, ThePlacementBoneCarriesTheEntity) {
  const tRef<eSkeleton> model = Walker("");
  // Where the model would stand at the end: the last key's placement.
  Mat34 end;
  ASSERT_TRUE(model->GetAnimationSystem().FindAnimation(eTag("s"))->GetEndPlacement(end, model.Get()));
  EXPECT_NEAR(end.T.x, 4.0f, 1e-5f);
  EXPECT_FALSE(Model("")->GetAnimationSystem().FindAnimation(eTag("s"))->GetEndPlacement(end, model.Get()));
  Start(*model, ANM_START, 1.0f);
  for (int quant = 0; quant < 4; ++quant) RunQuant();
  ASSERT_EQ(owner_.moves.size(), 5u);
  for (size_t move = 0; move < owner_.moves.size(); ++move) {
    EXPECT_NEAR(owner_.moves[move].T.x, static_cast<float>(move), 1e-5f) << move;
  }
  const Vec3& arm = Bone(*model, "arm").GetWorldMatrix().T;
  EXPECT_NEAR(arm.x, 0.0f, 1e-5f);
  EXPECT_NEAR(arm.y, 5.0f, 1e-5f);
  EXPECT_NEAR(Bone(*model, "placement").GetWorldMatrix().T.x, 4.0f, 1e-5f);
  ASSERT_EQ(follows_.size(), 10u);
  EXPECT_EQ(follows_[0], nullptr);
  EXPECT_EQ(follows_[1], &owner_);
}

// Backwards, the entity starts where it stands and walks back to where a
// forward playing would have begun.
TEST_F(StateAnimationMovement, BackwardsTheEntityEndsWhereAForwardPlayingBegins) {
  const tRef<eSkeleton> model = Walker("");
  Mat34 standing = Mat34::Identity;
  standing.T = Vec3(10, 3, 0);
  model->SetLocalMatrix(standing);
  Start(*model, ANM_START, -1.0f);
  for (int quant = 0; quant < 4; ++quant) RunQuant();
  ASSERT_EQ(owner_.moves.size(), 5u);
  EXPECT_NEAR(owner_.moves.front().T.x, 10.0f, 1e-5f);
  EXPECT_NEAR(owner_.moves.back().T.x, 6.0f, 1e-5f);
  EXPECT_NEAR(owner_.moves.back().T.y, 3.0f, 1e-5f);
}

TEST_F(StateAnimationMovement, WithoutMovementTheAnimationPlaysInPlace) {
  const tRef<eSkeleton> model = Walker("");
  Mat34 standing = Mat34::Identity;
  standing.T = Vec3(10, 3, 0);
  model->SetLocalMatrix(standing);
  Start(*model, ANM_START | ANM_NO_MOVEMENT, 1.0f);
  RunQuant();
  RunQuant();
  EXPECT_TRUE(owner_.moves.empty());
  for (const char* name : {"placement", "arm"}) {
    const Vec3& at = Bone(*model, name).GetWorldMatrix().T;
    EXPECT_NEAR(at.x, 10.0f, 1e-5f) << name;
    EXPECT_NEAR(at.y, 3.0f, 1e-5f) << name;
  }
  EXPECT_NEAR(Bone(*model, "arm").GetWorldMatrix().T.z, 1.0f, 1e-5f);
}

// Pinned to its placement bone, the model keeps that bone where the model
// has it and shifts the others with it.
TEST_F(StateAnimationMovement, PinbackKeepsThePlacementBoneInPlace) {
  eAnmWriter file;
  file.Header(2, {"placement", "arm"});
  file.Compact(0, 2).Record(0, 0x1).Position(Vec3(3, 0, 0)).Record(1, 0x1).Position(Vec3(3, 5, 0));
  file.Compact(1, 1).Record(0, 0x1).Position(Vec3(4, 0, 0));
  PutAnimation("pinned", file.Bytes());
  const tRef<eSkeleton> model =
      Model(R"({file "/anim/pinned.anm"} {pinback})", R"({Bone "top" {Bone "placement"} {Bone "arm"}})");
  Start(*model, ANM_START, 1.0f);
  EXPECT_NEAR(Bone(*model, "placement").GetLocalMatrix().T.x, 0.0f, 1e-5f);
  EXPECT_NEAR(Bone(*model, "arm").GetLocalMatrix().T.x, 0.0f, 1e-5f);
  EXPECT_NEAR(Bone(*model, "arm").GetLocalMatrix().T.y, 5.0f, 1e-5f);
  RunQuant();
  EXPECT_NEAR(Bone(*model, "placement").GetLocalMatrix().T.x, 1.0f, 1e-5f);
  EXPECT_TRUE(owner_.moves.empty());
}

}  // namespace
