#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/blend_animation.h"
#include "bone/tests/animation_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Bone::ANM_FINAL_POSE;
using Bone::ANM_START;
using BoneTests::eAnmWriter;
using BoneTests::eOwner;
using CoreTests::FatalMessage;

class BlendAnimation : public BoneTests::eAnimationTest {
 protected:
  void SetUp() override {
    BoneTests::eAnimationTest::SetUp();
    // The arm at x = 300 in the first frame, turned a quarter in the last.
    eAnmWriter file;
    file.Header(2, {"arm"});
    file.Compact(0, 1).Record(0, 0x1).Position(Vec3(300, 0, 0));
    file.Compact(1, 1).Record(0, 0x2).Rotation(Quat::FromAxisAngle(1.5707964f, Vec3(0, 0, 1), true));
    PutAnimation("reach", file.Bytes());
  }

  tRef<eSkeleton> Model(const char* end = "begin") {
    return ReadSkeleton(std::string(R"({Bone "arm"} {Animation {blend "Rest" {pose "/anim/reach" )") + end + "}}}");
  }
  static const Mat34& Arm(eSkeleton& model) { return model.FindBone(eTag("arm"))->GetLocalMatrix(); }
  Bone::eAnimator* Blend(eSkeleton& model, uint32_t flags, float value) {
    return model.GetAnimationSystem().Control(eTag("rest"), flags, value, 6);
  }
};

// 300 ms over 20 ms quanta: a fifteenth of the way in the start's own
// quant, there at the fifteenth quant counting that one, and ended there.
TEST_F(BlendAnimation, ABlendMovesTheModelIntoThePoseOverItsDuration) {
  const tRef<eSkeleton> model = Model();
  Bone::eAnimator* animator = Blend(*model, ANM_START, 300.0f);
  ASSERT_NE(animator, nullptr);
  EXPECT_FLOAT_EQ(Arm(*model).T.x, 20.0f);
  std::string text;
  animator->Describe(text);
  EXPECT_EQ(text, "* frame 20 / 300");
  for (int tick = 2; tick <= 14; ++tick) RunQuant();
  EXPECT_FLOAT_EQ(Arm(*model).T.x, 280.0f);
  EXPECT_TRUE(owner_.endings.empty());
  RunQuant();
  EXPECT_FLOAT_EQ(Arm(*model).T.x, 300.0f);
  EXPECT_EQ(owner_.endings, (std::vector<eOwner::eEnding>{{6, "rest"}}));
  EXPECT_EQ(model->GetAnimationSystem().GetIndex(), eQuantable<Bone::eAnimationSystem>::kOff);
}

// A blend of one millisecond, or one that finds the model there already,
// ends in the start's own quant: the start fails and the end comes at once.
TEST_F(BlendAnimation, ABlendThatHasNothingToDoEndsWithinItsStart) {
  for (const bool there : {false, true}) {
    owner_.endings.clear();
    const tRef<eSkeleton> model = Model();
    if (there) {
      Mat34 close = Mat34::Identity;
      close.T.x = 299.7f;
      model->FindBone(eTag("arm"))->SetLocalMatrix(close);
    }
    const Bone::eAnimator* animator = Blend(*model, ANM_START, there ? 300.0f : 1.0f);
    EXPECT_FALSE(animator->IsActive()) << there;
    EXPECT_EQ(Arm(*model).T.x, 300.0f) << there;
    EXPECT_EQ(owner_.endings, (std::vector<eOwner::eEnding>{{6, "rest"}})) << there;
  }
  const tRef<eSkeleton> model = Model();
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(Blend(*model, ANM_START, 0.9f)->IsActive());
  EXPECT_EQ(warnings.Count("Blend duration is invalid!"), 1u);
}

TEST_F(BlendAnimation, TheFinalPoseIsTakenAtOnceFromTheKeyAsked) {
  const tRef<eSkeleton> model = Model("end");
  const Bone::eAnimator* animator = Blend(*model, ANM_FINAL_POSE, 1.0f);
  EXPECT_FALSE(animator->IsActive());
  // The last key: turned a quarter about z, still at x = 300.
  EXPECT_NEAR(Arm(*model).R0.y, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(Arm(*model).T.x, 300.0f);
}

TEST_F(BlendAnimation, BadBlendBlocksAreRefused) {
  struct eCase {
    const char* block;
    const char* message;
  };
  const eCase cases[] = {
      {R"({blend "b"})", "Invalid animation file"},
      {R"({blend "b" {pose "/anim/reach" middle}})", "unexpected token"},
      {R"({blend "b" {file "/anim/reach"}})", "unexpected token"},
  };
  for (const eCase& c : cases) {
    const std::string message = FatalMessage([&] { (void)ReadSkeleton(std::string("{Animation ") + c.block + "}"); });
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.block;
  }
}

}  // namespace
