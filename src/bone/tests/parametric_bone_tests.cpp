#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bone/parametric_bone.h"
#include "bone/tests/bone_test_support.h"
#include "core/console.h"
#include "core/quant_control.h"
#include "geometry/physics_calls.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using BoneTests::ReadModel;
using CoreTests::FatalMessage;

constexpr float kPi = 3.14159265358979f;
float Degrees(float value) { return value * kPi / 180.0f; }

template <class Joint>
Joint& JointOf(eBone& model, const char* name) {
  return *dynamic_cast<Joint*>(model.FindBone(eTag(name)));
}

class Joints : public testing::Test {
 protected:
  void SetUp() override { Core::GetQuantControl().SetQuantStep(20); }
  const CoreTests::eQuantControlState quantState_;
};

TEST_F(Joints, KeysSetSpeedsAndLimitsInDataUnits) {
  const tRef<eBone> model = ReadModel(R"({Bone prizmatic "slide" {Speed2 0.5} {Limits 2 1}})"
                                      R"({Bone revolute "turn" {Speed 1} {Limits -30 30}})"
                                      R"({Bone socket "head" {Speed2 90} {Limits 45} {Limits}})");
  const auto& slide = JointOf<ePrizmaticBone>(*model, "slide");
  EXPECT_FLOAT_EQ(slide.GetRawSpeed(), 0.01f);
  EXPECT_FLOAT_EQ(slide.GetSpeed(), 0.5f);
  EXPECT_FLOAT_EQ(slide.GetLimits().lower, 1.0f);
  EXPECT_FLOAT_EQ(slide.GetLimits().upper, 2.0f);
  EXPECT_TRUE(slide.HasFlag(eBone::FlagLimited | eBone::FlagSpeedGiven | eBone::FlagLimitsGiven));
  // "Speed" is 1/50 s units, whatever the kind.
  const auto& turn = JointOf<eRevoluteBone>(*model, "turn");
  EXPECT_FLOAT_EQ(turn.GetRawSpeed(), 0.05f);
  EXPECT_FLOAT_EQ(turn.GetLimits().lower, -30.0f);
  const auto& head = JointOf<eSocketBone>(*model, "head");
  EXPECT_FLOAT_EQ(head.GetSpeed(), 90.0f);
  EXPECT_FLOAT_EQ(head.GetLimits(), 45.0f);
  EXPECT_FALSE(head.HasFlag(eBone::FlagLimited));
  EXPECT_TRUE(head.HasFlag(eBone::FlagLimitsGiven));
  // The defaults: 0.25 m/s and 30 degrees a second.
  EXPECT_FLOAT_EQ(ePrizmaticBone().GetSpeed(), 0.25f);
  EXPECT_NEAR(eRevoluteBone().GetSpeed(), 30.0f, 1e-3f);

  for (const char* speed : {"{Speed 0}", "{Speed2 0}", "{Speed 0.0001}"}) {
    EXPECT_EQ(FatalMessage([&] { (void)ReadModel(std::string(R"({Bone revolute "Arm" )") + speed + "}"); }),
              "Zero speed in ik-bone \"arm\"")
        << speed;
  }
}

// Where a wanted value lands within the limits: the nearer limit the short
// way round, or without limits the turn nearest to where the joint stands.
TEST_F(Joints, RevoluteLimitsAndTurnsPickTheNearestAngle) {
  struct eCase {
    bool limited;
    float current;
    float wanted;
    float clamped;
  };
  const eCase cases[] = {
      {true, 0, 170, 30},      {true, 0, -170, -30},     {true, 0, 20, 20},    {true, 0, 180, -30},
      {false, 170, -170, 190}, {false, -170, 170, -190}, {false, 10, 370, 10},
  };
  for (const eCase& c : cases) {
    eRevoluteBone joint;
    if (c.limited) joint.SetLimits(eRangeLimits{-30, 30});
    joint.SetValue(Degrees(c.current));
    float value = Degrees(c.wanted);
    joint.Clamp(value);
    EXPECT_NEAR(value, Degrees(c.clamped), 1e-5f) << c.limited << " " << c.current << " " << c.wanted;
  }
  // From 170 to -170 the joint turns through 180, each value kept within
  // -180..180.
  eRevoluteBone joint;
  joint.SetSpeed(300.0f);  // 6 degrees a quant
  joint.SetValue(Degrees(170));
  std::vector<int> steps;
  for (int quant = 0; quant < 4; ++quant) {
    joint.MoveTowards(Degrees(-170));
    steps.push_back(static_cast<int>(std::lround(joint.GetValue() * 180.0f / kPi)));
  }
  EXPECT_EQ(steps, (std::vector<int>{176, -178, -172, -170}));
}

// An angle within the half turn is normalised already: Normalize leaves it
// to the bit, so a value taken, a clamp and a step give what they give after
// normalising first, for random angles, the half turn and its neighbours,
// whole turns, signed zeros, tiny, huge, infinite and NaN values.
TEST_F(Joints, ARevoluteJointNormalisesOnlyAnglesBeyondTheHalfTurn) {
  auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
  };
  std::vector<float> values = {0.0f, -0.0f, 1e-40f, -1e-40f, kPi,      -kPi,      2.0f * kPi,
                               -2.0f * kPi, 1e30f, -1e30f, INFINITY, -INFINITY, NAN};
  for (float edge : {kPi, -kPi, 2.0f * kPi}) {
    values.push_back(std::nextafter(edge, INFINITY));
    values.push_back(std::nextafter(edge, -INFINITY));
  }
  std::mt19937 random(31);
  std::uniform_real_distribution<float> angle(-8.0f, 8.0f);
  for (int i = 0; i < 2000; ++i) values.push_back(angle(random));
  for (bool limited : {false, true}) {
    for (float v : values) {
      eRevoluteBone joint;
      if (limited) joint.SetLimits(eRangeLimits{-30, 45});
      joint.SetValue(0.5f);
      float normalized = v;
      joint.Normalize(normalized);
      if (std::fabs(v) <= kPi) {
        EXPECT_EQ(bits(normalized), bits(v)) << v;
      }
      float clamped = v;
      joint.Clamp(clamped);
      float clampedAfter = normalized;
      joint.Clamp(clampedAfter);
      EXPECT_EQ(bits(clamped), bits(clampedAfter)) << v << " limited " << limited;
      joint.SetValueAndInvalidate(v);
      EXPECT_EQ(bits(joint.GetValue()), bits(normalized)) << v;
      // A step all the way onto the clamped target (a target that is no
      // number is never reached).
      if (!std::isfinite(v)) continue;
      joint.SetValue(0.5f);
      joint.SetSpeed(1e9f);
      joint.MoveTowards(v);
      float reached = joint.GetTarget();
      joint.Normalize(reached);
      EXPECT_EQ(bits(joint.GetValue()), bits(reached)) << v << " limited " << limited;
    }
  }
}

// The revolute joint turns the x and y rows by its angle as the row-by-row
// form does, to the bit: c x + s y and c y - s x per column, for random
// rows with signed zeros, tiny, huge, infinite and NaN entries (a NaN
// matches any NaN), the z row and translation untouched.
TEST_F(Joints, ARevoluteJointTurnsItsRowsAsTheRowByRowFormDoes) {
  const float odd[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN, 1.0f, -1.0f};
  std::mt19937 random(8080);
  std::uniform_real_distribution<float> ordinary(-50.0f, 50.0f);
  std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
  std::uniform_int_distribution<int> pick(0, 3 * static_cast<int>(std::size(odd)));
  auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0; };
  tRef<eRevoluteBone> joint(new eRevoluteBone(), kAdoptRef);
  for (int round = 0; round < 5000; ++round) {
    float value = angle(random);
    if (value == 0.0f) value = 1.0f;
    joint->SetValue(value);
    // The cosine and sine the joint works with, from the unit rows.
    Mat34 unit = Mat34::Identity;
    joint->ApplyOwnTransform(unit);
    const float c = unit.R0.x, s = unit.R0.y;
    Mat34 m;
    float* f = &m.R0.x;
    for (int i = 0; i < 12; ++i) {
      const int k = pick(random);
      f[i] = k < static_cast<int>(std::size(odd)) ? odd[k] : ordinary(random);
    }
    const Vec3 x = m.R0, y = m.R1;
    Mat34 want = m;
    want.R0 = Vec3(c * x.x + s * y.x, c * x.y + s * y.y, c * x.z + s * y.z);
    want.R1 = Vec3(c * y.x - s * x.x, c * y.y - s * x.y, c * y.z - s * x.z);
    joint->ApplyOwnTransform(m);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(same(f[i], (&want.R0.x)[i])) << "round " << round << " float " << i;
  }
}

TEST_F(Joints, SocketsStayInTheirCone) {
  struct eCase {
    float limit;  // degrees; negative: none read
    Vec3 wanted;
    Vec3 clamped;
  };
  const float s = std::sqrt(0.5f);
  const eCase cases[] = {
      {-1, Vec3(1, 0, 0), Vec3(0, 0, 1)},   {45, Vec3(1, 0, 0), Vec3(s, 0, s)},
      {45, Vec3(0, -2, 0), Vec3(0, -s, s)}, {45, Vec3(0.1f, 0, 1), Vec3(0.0995037f, 0, 0.995037f)},
      {45, Vec3(0, 0, -1), Vec3(s, 0, s)},  // straight against the axis: the x side
      {45, Vec3(0, 0, 0), Vec3(0, 0, 1)},
  };
  for (const eCase& c : cases) {
    eSocketBone joint;
    if (c.limit >= 0) joint.SetLimits(c.limit);
    Vec3 value = c.wanted;
    joint.Clamp(value);
    EXPECT_NEAR(value.x, c.clamped.x, 1e-5f) << c.limit;
    EXPECT_NEAR(value.y, c.clamped.y, 1e-5f) << c.limit;
    EXPECT_NEAR(value.z, c.clamped.z, 1e-5f) << c.limit;
  }
  // A step turns toward the target in their plane; a target closer than a
  // step is reached exactly.
  eSocketBone joint;
  joint.SetLimits(90.0f);
  joint.SetSpeed(250.0f);
  joint.MoveTowards(Vec3(1, 0, 0));
  EXPECT_NEAR(joint.GetValue().x, std::sin(Degrees(5)), 1e-5f);
  EXPECT_NEAR(joint.GetValue().z, std::cos(Degrees(5)), 1e-5f);
  const Vec3 near(std::sin(Degrees(7)), 0, std::cos(Degrees(7)));
  joint.MoveTowards(near);
  EXPECT_EQ(joint.GetValue().x, near.x);
  EXPECT_EQ(joint.GetRemainingTime(), 0);
}

TEST_F(Joints, SaveRestoreAndTheTimesToGo) {
  eRevoluteBone joint;
  joint.SetSpeed(18.0f);  // 0.018 degrees a millisecond: 1 degree in 55 ms
  joint.SetValue(Degrees(10));
  joint.Save();
  joint.SetValue(Degrees(4));
  joint.Save();  // kept once until restored
  EXPECT_EQ(joint.GetReturnTime(), 333);
  joint.MoveTowards(Degrees(-2));
  EXPECT_NEAR(joint.GetRemainingTime(), 333 - 20, 1);
  joint.Restore();
  EXPECT_NEAR(joint.GetValue(), Degrees(10), 1e-6f);
  EXPECT_EQ(joint.GetReturnTime(), 0);
  joint.SetIkMode(2);
  EXPECT_EQ(joint.GetIkMode(), 2);
  EXPECT_EQ(joint.GetRemainingTime(), 0);  // stopped where it is
  joint.ReturnToRest(true);
  EXPECT_EQ(joint.GetValue(), 0.0f);
}

TEST_F(Joints, ClaimsGoToTheStrongestPriorityAndEqualsTakeOver) {
  const tRef<eBone> model = ReadModel(R"({Bone revolute "hip" {Bone revolute "knee" {Bone "foot"}} {Terminator}})");
  eBone& foot = *model->FindBone(eTag("foot"));
  auto& knee = JointOf<eRevoluteBone>(*model, "knee");
  auto& hip = JointOf<eRevoluteBone>(*model, "hip");
  int a = 0;
  int b = 0;
  int c = 0;
  foot.IK_ClaimChain(&a, 5);
  EXPECT_EQ(knee.GetClaimOwner(), &a);
  foot.IK_ClaimChain(&c, 6);
  EXPECT_EQ(hip.GetClaimOwner(), &a);
  foot.IK_ClaimChain(&b, 5);
  EXPECT_EQ(hip.GetClaimOwner(), &b);
  EXPECT_EQ(knee.GetClaimOwner(), &b);
  foot.IK_ReleaseChain(&a);
  EXPECT_EQ(knee.GetClaimOwner(), &b);
  // A solve for another owner leaves the claimed joints alone.
  const Bone::eIkTarget target{Vec3(0, 1, 0), Bone::eIkTarget::Direction};
  EXPECT_TRUE(foot.IK_SolveChain(target, &c, 0));
  EXPECT_FALSE(knee.HasFlag(eBone::FlagSolved));
  EXPECT_FALSE(foot.IK_SolveChain(target, &b, 0));
  EXPECT_TRUE(knee.HasFlag(eBone::FlagSolved));
  // Detached, a subtree is free again.
  const tRef<eBone> knees = model->FindBone(eTag("hip"))->GetChildren()[0]->Detach();
  EXPECT_EQ(knee.GetClaimOwner(), nullptr);
  EXPECT_EQ(knee.GetClaimPriority(), eParametricBone::kUnclaimed);
  EXPECT_EQ(hip.GetClaimOwner(), &b);
}

// Mode 2 applies from the top joint down and waits at the first one that
// still needs time; other modes than 0..2 are refused.
TEST_F(Joints, ChainApplyModes) {
  const tRef<eBone> model =
      ReadModel(R"({Bone revolute "hip" {Terminator} {Bone revolute "knee" {Position 10 0 0} {Bone "foot")"
                R"( {Position 10 0 0}}}})");
  eBone& foot = *model->FindBone(eTag("foot"));
  auto& knee = JointOf<eRevoluteBone>(*model, "knee");
  auto& hip = JointOf<eRevoluteBone>(*model, "hip");
  const Bone::eIkTarget target{Vec3(0, 20, 0), Bone::eIkTarget::Point};
  foot.IK_SaveChain();
  foot.IK_SolveChain(target, nullptr, 0);
  foot.IK_RestoreChain();
  EXPECT_EQ(hip.GetValue(), 0.0f);
  EXPECT_TRUE(hip.HasFlag(eBone::FlagSolved));
  foot.IK_ChainApply(2);
  EXPECT_NE(hip.GetValue(), 0.0f);
  EXPECT_TRUE(knee.HasFlag(eBone::FlagSolved));  // waits for the hip
  EXPECT_GT(foot.IK_RemainingTime(), 0);
  foot.IK_ChainApply(0);
  EXPECT_FALSE(knee.HasFlag(eBone::FlagSolved));
  EXPECT_EQ(FatalMessage([&] { foot.IK_ChainApply(3); }), "<eBone::IK_ChainApply> unknown mode");
  EXPECT_EQ(foot.IK_ChainTop(), &hip);
  EXPECT_EQ(model->IK_ChainTop(), model.Get());
}

// An effector in mode 0 is solved itself; in mode 1 it stays fixed at level
// 0 and the joint above turns it.
TEST_F(Joints, TheLevelChoosesTheJointsThatMove) {
  const tRef<eBone> model = ReadModel(R"({Bone revolute "base" {Terminator} {Bone revolute "tip" {Position 10 0 0}}})");
  auto& tip = JointOf<eRevoluteBone>(*model, "tip");
  auto& base = JointOf<eRevoluteBone>(*model, "base");
  const Bone::eIkTarget target{Vec3(0, 1, 0), Bone::eIkTarget::Direction};
  tip.IK_SolveChain(target, nullptr, 0);
  EXPECT_NEAR(tip.GetValue(), kPi / 2, 1e-5f);
  EXPECT_EQ(base.GetValue(), 0.0f);
  tip.SetValue(0.0f);
  tip.SetIkMode(1);
  tip.IK_SolveChain(target, nullptr, 0);
  EXPECT_EQ(tip.GetValue(), 0.0f);
  EXPECT_NEAR(base.GetValue(), kPi / 2, 1e-5f);
  EXPECT_NEAR(tip.IK_AimError(target), 0.0f, 1e-3f);
}

// A base frame that cannot be inverted leaves the joint where it is.
TEST_F(Joints, ASingularBaseFrameIsNotSolved) {
  const tRef<eBone> model = ReadModel(R"({Bone revolute "arm" {Orientation 1 0 0 0 0 0 0 0 1}})");
  auto& arm = JointOf<eRevoluteBone>(*model, "arm");
  arm.SetValue(0.25f);
  EXPECT_FALSE(arm.Solve(Mat34::Identity, Bone::eIkTarget{Vec3(0, 1, 0), Bone::eIkTarget::Direction}));
  EXPECT_EQ(arm.GetValue(), 0.25f);
  EXPECT_FALSE(arm.HasFlag(eBone::FlagSolved));
}

TEST_F(Joints, DiagnosticsShowModeLimitsAndValue) {
  CoreTests::eSavedVariable saved(*Core::FindVariable("v_bonesIk"));
  const tRef<eBone> model = ReadModel(R"({Bone revolute "turn" {Limits -30.5 30.5}} {Bone prizmatic "slide"})"
                                      R"({Bone socket "head" {Limits 45.5}})");
  JointOf<eRevoluteBone>(*model, "turn").SetValue(Degrees(12.5f));
  JointOf<eSocketBone>(*model, "head").SetIkMode(3);
  JointOf<eSocketBone>(*model, "head").SetValue(Vec3(0.8f, 0, 0.6f));
  JointOf<ePrizmaticBone>(*model, "slide").SetLimits(eRangeLimits{-0.5f, 2.0f});
  JointOf<ePrizmaticBone>(*model, "slide").SetValue(-3.0f);
  EXPECT_EQ(model->FindBone(eTag("turn"))->GetName(), "turn");
  Core::FindVariable("v_bonesIk")->SetInt(1);
  EXPECT_EQ(model->FindBone(eTag("turn"))->GetName(), "turn +{-30 30 - 12}");
  EXPECT_EQ(model->FindBone(eTag("slide"))->GetName(), "slide +{-50 200 - -15}");
  EXPECT_EQ(model->FindBone(eTag("head"))->GetName(), "head x{45 - 53}");
  EXPECT_EQ(ReadModel(R"({Bone prizmatic "free"})")->FindBone(eTag("free"))->GetName(),
            "free +{-2147483647 2147483647 - 0}");
}

// The physics' part search: the first view of that name (and kind) below
// the bone, depth first, and its flag word.
TEST_F(Joints, ThePartSearchHandsOutAViewsFlags) {
  const tRef<eBone> model = ReadModel(R"({Bone "hull" {VolumeView "shadow_1.tview"} {Bone "gun"}})"
                                      R"({Bone "top" {VolumeView "shadow_5.tview"}})");
  Physics::ePartSearch search;
  search.name = eTag("shadow");
  ASSERT_TRUE(Physics::BoneCalls().findPart(model.Get(), search, 5));
  *search.foundFlags |= eView::FlagHidden;
  EXPECT_TRUE(model->FindBone(eTag("top"))->GetViews()[0].view->HasFlag(eView::FlagHidden));
  ASSERT_TRUE(Physics::BoneCalls().findPart(model.Get(), search, -1));
  EXPECT_EQ(search.foundFlags, model->FindBone(eTag("hull"))->GetViews()[0].view->GetFlagWord());
  search.name = eTag("tracks");
  EXPECT_FALSE(Physics::BoneCalls().findPart(model.Get(), search, -1));
}

}  // namespace
