// The joints' solvers against forward kinematics: a target is made by
// posing the joint at a random value and reading where the effector then
// aims or stands; from another value, one solve must bring it there again.
// Random frames above and below the joint (turned, moved, unevenly scaled),
// values near the half turn and effectors on the joint's axis are among the
// cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bone/parametric_bone.h"
#include "math/rotation.h"

namespace {

// Equal to the bit: -0 is not 0, and a NaN equals its own bits.
template <typename tA, typename tB>
bool BitEqual(const tA& a, const tB& b) {
  static_assert(sizeof(tA) == sizeof(tB));
  return std::memcmp(&a, &b, sizeof(tA)) == 0;
}

constexpr float kSolverPi = 3.14159265358979f;

Mat34 RandomFrame(std::mt19937& random, bool scaled) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Vec3 axis(unit(random), unit(random), unit(random));
  if (axis.LengthSquared() < 0.01f) axis = Vec3::UnitX;
  axis.ScaleToLength(1.0f);
  Mat34 m;
  MakeAxisAngleRotation(m, axis, unit(random) * kSolverPi);
  if (scaled) {
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    m.R0.Scale(scale(random));
    m.R1.Scale(scale(random));
    m.R2.Scale(scale(random));
  }
  m.T = Vec3(unit(random) * 10.0f, unit(random) * 10.0f, unit(random) * 10.0f);
  return m;
}

// root -> joint -> effector, the effector's frame rigid below the joint.
struct eChain {
  tRef<eBone> root;
  eParametricBone* joint;
  eBone* effector;
};

// A socket aims along its own z axis: its effector looks and stands along
// it.
eChain MakeChain(std::mt19937& random, tRef<eBone> joint, bool onAxis, bool alongZ) {
  eChain chain;
  chain.root = tRef<eBone>(new eBone(), kAdoptRef);
  chain.root->SetLocalMatrix(RandomFrame(random, true));
  joint->SetLocalMatrix(RandomFrame(random, false));
  joint->SetFlag(eBone::FlagTerminator, true);
  joint->AttachTo(chain.root.Get());
  tRef<eBone> effector(new eBone(), kAdoptRef);
  Mat34 below = RandomFrame(random, false);
  if (onAxis) below.T = Vec3(0, 0, below.T.z);
  if (alongZ) {
    below.R0 = Vec3::UnitZ;
    below.R1 = Vec3::UnitY;
    below.R2 = Vec3::NegUnitX;
    below.T = Vec3(0, 0, 2.0f + std::fabs(below.T.z));
  }
  effector->SetLocalMatrix(below);
  effector->AttachTo(joint.Get());
  chain.joint = static_cast<eParametricBone*>(joint.Get());
  chain.effector = effector.Get();
  return chain;
}

Bone::eIkTarget TargetOf(eBone& effector, int32_t kind, float along) {
  const Mat34& world = effector.GetWorldMatrix();
  switch (kind) {
    case Bone::eIkTarget::Direction:
      return {world.R0, kind};
    case Bone::eIkTarget::Point:
      return {world.T, kind};
    default: {
      Vec3 point;
      point.SetAddScaled(world.T, world.R0, along);
      return {point, kind};
    }
  }
}

// How far off the effector is: the distance to a point, the angle of its
// aim otherwise (the aiming line through a point: the point's distance
// from the line).
float Miss(eBone& effector, const Bone::eIkTarget& target) {
  if (target.kind != Bone::eIkTarget::AimPoint) return effector.IK_AimError(target);
  const Mat34& world = effector.GetWorldMatrix();
  Vec3 x = world.R0;
  x.ScaleToLength(1.0f);
  const Vec3 to = Difference(target.vector, world.T);
  return CrossProduct(to, x).Length();
}

template <class Joint, class Value>
void CheckSolver(const char* kind, int32_t targetKind, Value (*draw)(std::mt19937&), int seed) {
  std::mt19937 random(static_cast<unsigned>(seed));
  std::uniform_real_distribution<float> along(50.0f, 100.0f);
  for (int i = 0; i < 200; ++i) {
    const bool onAxis = i % 10 == 9 && targetKind == Bone::eIkTarget::Direction;
    tRef<Joint> joint(new Joint(), kAdoptRef);
    constexpr bool kSocket = std::is_base_of_v<eSocketBone, Joint>;
    // A socket's cone opened all the way.
    if constexpr (kSocket) joint->SetLimits(180.0f);
    eChain chain = MakeChain(random, tRef<eBone>(joint.Get()), onAxis, kSocket);
    joint->SetValue(draw(random));
    const Bone::eIkTarget target = TargetOf(*chain.effector, targetKind, along(random));
    joint->SetValue(draw(random));
    chain.effector->IK_SolveChain(target, nullptr, 0);
    chain.effector->IK_ChainApply(0);
    const float tolerance = targetKind == Bone::eIkTarget::Direction ? 2e-3f : 2e-2f;
    EXPECT_LT(Miss(*chain.effector, target), tolerance) << kind << " kind " << targetKind << " case " << i;
  }
}

float DrawAngle(std::mt19937& random) {
  std::uniform_real_distribution<float> angle(-kSolverPi, kSolverPi);
  // Every fifth case at the half turn.
  return random() % 5 == 0 ? kSolverPi - 1e-4f : angle(random);
}

float DrawSlide(std::mt19937& random) { return std::uniform_real_distribution<float>(-20.0f, 20.0f)(random); }

Vec3 DrawDirection(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Vec3 v(unit(random), unit(random), unit(random));
  v.ScaleToLength(1.0f);
  return v;
}

TEST(IkSolvers, OneSolveReachesATargetTheJointCanReach) {
  for (const int32_t kind : {Bone::eIkTarget::Direction, Bone::eIkTarget::Point, Bone::eIkTarget::AimPoint}) {
    CheckSolver<eRevoluteBone>("revolute", kind, &DrawAngle, 10 + kind);
  }
  CheckSolver<ePrizmaticBone>("prismatic", Bone::eIkTarget::Point, &DrawSlide, 20);
  for (const int32_t kind : {Bone::eIkTarget::Direction, Bone::eIkTarget::Point, Bone::eIkTarget::AimPoint}) {
    CheckSolver<eSocketBone>("socket", kind, &DrawDirection, 30 + kind);
  }
  for (const int32_t kind : {Bone::eIkTarget::Direction, Bone::eIkTarget::Point}) {
    CheckSolver<ePlanarSocketBone>("planar socket", kind, &DrawDirection, 40 + kind);
  }
}

// A joint keeps the inverse of its base frame between solves; a base that
// moves (its own frame or the frame above) is solved against anew, and the
// result is the one a joint solving for the first time finds, to the bit.
TEST(IkSolvers, AJointWhoseBaseMovedBetweenSolvesSolvesAgainstTheNewBase) {
  std::mt19937 random(77);
  for (int i = 0; i < 100; ++i) {
    tRef<eRevoluteBone> joint(new eRevoluteBone(), kAdoptRef);
    eChain chain = MakeChain(random, tRef<eBone>(joint.Get()), false, false);
    joint->SetValue(DrawAngle(random));
    const Bone::eIkTarget target = TargetOf(*chain.effector, Bone::eIkTarget::Direction, 0.0f);
    (void)chain.effector->IK_SolveChain(target, nullptr, 0);
    // Twice in the same place: the same solution.
    const float first = joint->GetSolution();
    (void)chain.effector->IK_SolveChain(target, nullptr, 0);
    EXPECT_EQ(joint->GetSolution(), first) << i;
    if (i % 2 == 0) {
      chain.root->SetLocalMatrix(RandomFrame(random, true));
    } else {
      joint->SetLocalMatrix(RandomFrame(random, false));
    }
    const float before = joint->GetValue();
    (void)chain.effector->IK_SolveChain(target, nullptr, 0);
    // A fresh joint on the same frames, at the same value.
    tRef<eRevoluteBone> fresh(new eRevoluteBone(), kAdoptRef);
    tRef<eBone> root(new eBone(), kAdoptRef);
    root->SetLocalMatrix(chain.root->GetLocalMatrix());
    fresh->SetLocalMatrix(joint->GetLocalMatrix());
    fresh->SetValue(before);
    fresh->SetFlag(eBone::FlagTerminator, true);
    fresh->AttachTo(root.Get());
    tRef<eBone> effector(new eBone(), kAdoptRef);
    effector->SetLocalMatrix(chain.effector->GetLocalMatrix());
    effector->AttachTo(fresh.Get());
    (void)effector->IK_SolveChain(target, nullptr, 0);
    EXPECT_EQ(joint->GetSolution(), fresh->GetSolution()) << i;
  }
}

}  // namespace

namespace {

// A joint that solved before keeps what it solved from; whatever changed
// since (its value, its effector's frame, the goal, its base) it must
// answer as a fresh joint on the same frames at the same value does, to the
// bit, and several passes at once as that many single passes.
TEST(IkSolvers, AJointSolvedAgainAnswersAsAFreshJointToTheBit) {
  std::mt19937 random(91);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const int32_t kind = static_cast<int32_t>(i % 3);
    tRef<eRevoluteBone> joint(new eRevoluteBone(), kAdoptRef);
    if (i % 4 == 1) joint->SetLimits(eRangeLimits{-30.0f, 45.0f});
    eChain chain = MakeChain(random, tRef<eBone>(joint.Get()), i % 10 == 9, false);
    joint->SetValue(DrawAngle(random));
    Bone::eIkTarget target = TargetOf(*chain.effector, kind, 60.0f);
    joint->SetValue(DrawAngle(random));
    for (int step = 0; step < 6; ++step) {
      switch (random() % 5) {
        case 0:  // the goal moved
          target.vector = Vec3(unit(random), unit(random), unit(random));
          // A negative zero is another goal for the bits.
          if (random() % 4 == 0) target.vector.x = -0.0f;
          break;
        case 1:  // the effector's frame below the joint
          chain.effector->SetLocalMatrix(RandomFrame(random, false));
          break;
        case 2:
          joint->SetValue(DrawAngle(random));
          break;
        case 3:
          chain.root->SetLocalMatrix(RandomFrame(random, true));
          break;
        default:  // nothing: the same inputs again
          break;
      }
      const int passes = 1 + static_cast<int>(random() % 2);
      const float before = joint->GetValue();
      const bool converged = chain.effector->IK_SolveChain(target, nullptr, 0, passes);
      tRef<eRevoluteBone> fresh(new eRevoluteBone(), kAdoptRef);
      if (i % 4 == 1) fresh->SetLimits(eRangeLimits{-30.0f, 45.0f});
      tRef<eBone> root(new eBone(), kAdoptRef);
      root->SetLocalMatrix(chain.root->GetLocalMatrix());
      fresh->SetLocalMatrix(joint->GetLocalMatrix());
      fresh->SetValue(before);
      fresh->SetFlag(eBone::FlagTerminator, true);
      fresh->AttachTo(root.Get());
      tRef<eBone> effector(new eBone(), kAdoptRef);
      effector->SetLocalMatrix(chain.effector->GetLocalMatrix());
      effector->AttachTo(fresh.Get());
      bool freshConverged = true;
      for (int pass = 0; pass < passes; ++pass) freshConverged = effector->IK_SolveChain(target, nullptr, 0);
      EXPECT_TRUE(BitEqual(joint->GetSolution(), fresh->GetSolution())) << i << " step " << step;
      EXPECT_TRUE(BitEqual(joint->GetValue(), fresh->GetValue())) << i << " step " << step;
      EXPECT_EQ(converged, freshConverged) << i << " step " << step;
    }
  }
}

}  // namespace

namespace {

// Twin chains of random joints of every kind (limited or not, some of them
// held by another owner, disabled or above the level): several passes at
// once must leave every joint as that many single solves do, to the bit,
// and answer the same, whether one joint solves or several.
TEST(IkSolvers, PassesAtOnceEqualAsManySingleSolvesForEveryKindOfChain) {
  const int owner = 0, other = 0;
  for (int i = 0; i < 1500; ++i) {
    const unsigned seed = 1000u + static_cast<unsigned>(i);
    struct eTwin {
      tRef<eBone> root;
      std::vector<eParametricBone*> joints;
      eBone* effector = nullptr;
    };
    // The same draws make the same chain.
    auto build = [&](eTwin& twin) {
      std::mt19937 random(seed);
      twin.root = tRef<eBone>(new eBone(), kAdoptRef);
      twin.root->SetLocalMatrix(RandomFrame(random, true));
      eBone* parent = twin.root.Get();
      const int count = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < count; ++k) {
        tRef<eBone> bone;
        switch (random() % 5) {
          case 0: bone = tRef<eBone>(new ePrizmaticBone(), kAdoptRef); break;
          case 1: bone = tRef<eBone>(new eSocketBone(), kAdoptRef); break;
          case 2: bone = tRef<eBone>(new ePlanarSocketBone(), kAdoptRef); break;
          default: bone = tRef<eBone>(new eRevoluteBone(), kAdoptRef); break;
        }
        bone->SetLocalMatrix(RandomFrame(random, false));
        if (k == 0) bone->SetFlag(eBone::FlagTerminator, true);
        bone->AttachTo(parent);
        auto* joint = static_cast<eParametricBone*>(bone.Get());
        if (auto* revolute = dynamic_cast<eRevoluteBone*>(joint)) {
          if (random() % 3 == 0) revolute->SetLimits(eRangeLimits{-30.0f, 45.0f});
          revolute->SetValue(DrawAngle(random));
        } else if (auto* prismatic = dynamic_cast<ePrizmaticBone*>(joint)) {
          prismatic->SetValue(DrawSlide(random));
        } else if (auto* socket = dynamic_cast<eSocketBone*>(joint)) {
          if (random() % 3 == 0) socket->SetLimits(40.0f);
          socket->SetValue(DrawDirection(random));
        }
        switch (random() % 8) {
          case 0: joint->SetClaim(&other, 1); break;
          case 1: joint->SetIkMode(2); break;
          case 2: joint->SetEnabled(false); break;
          default: break;
        }
        twin.joints.push_back(joint);
        parent = bone.Get();
      }
      tRef<eBone> effector(new eBone(), kAdoptRef);
      effector->SetLocalMatrix(RandomFrame(random, false));
      effector->AttachTo(parent);
      twin.effector = effector.Get();
      return random;
    };
    eTwin once, single;
    std::mt19937 random = build(once);
    (void)build(single);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Bone::eIkTarget target;
    target.kind = static_cast<int32_t>(random() % 3);
    target.vector = Vec3(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f);
    const int level = static_cast<int>(random() % 3);
    for (int round = 0; round < 3; ++round) {
      const int passes = 1 + static_cast<int>(random() % 3);
      const bool converged = once.effector->IK_SolveChain(target, &owner, level, passes);
      bool singleConverged = true;
      for (int pass = 0; pass < passes; ++pass) singleConverged = single.effector->IK_SolveChain(target, &owner, level, 1);
      EXPECT_EQ(converged, singleConverged) << i << " round " << round;
      for (size_t k = 0; k < once.joints.size(); ++k) {
        eParametricBone* a = once.joints[k];
        eParametricBone* b = single.joints[k];
        if (auto* revolute = dynamic_cast<eRevoluteBone*>(a)) {
          const auto* twin = static_cast<eRevoluteBone*>(b);
          ASSERT_TRUE(BitEqual(revolute->GetValue(), twin->GetValue())) << i << " round " << round << " joint " << k;
          ASSERT_TRUE(BitEqual(revolute->GetSolution(), twin->GetSolution())) << i << " round " << round;
        } else if (auto* prismatic = dynamic_cast<ePrizmaticBone*>(a)) {
          const auto* twin = static_cast<ePrizmaticBone*>(b);
          ASSERT_TRUE(BitEqual(prismatic->GetValue(), twin->GetValue())) << i << " round " << round << " joint " << k;
        } else {
          const auto* socket = static_cast<eSocketBone*>(a);
          const auto* twin = static_cast<eSocketBone*>(b);
          ASSERT_TRUE(BitEqual(socket->GetValue(), twin->GetValue())) << i << " round " << round << " joint " << k;
        }
        EXPECT_EQ(a->HasFlag(eBone::FlagSolved), b->HasFlag(eBone::FlagSolved)) << i << " round " << round;
      }
      ASSERT_TRUE(BitEqual(once.effector->GetWorldMatrix(), single.effector->GetWorldMatrix())) << i << " round " << round;
      // The goal moves on now and then.
      if (random() % 2 == 0) target.vector.x += unit(random);
    }
  }
}

}  // namespace

namespace {

// A chain stands at its marked pose again only when every joint has its
// marked value to the bit; there its effector's world transform is the one
// it had when marked.
TEST(IkSolvers, AChainIsAtItsMarkedPoseOnlyWithEveryJointsValueToTheBit) {
  std::mt19937 random(5);
  tRef<eRevoluteBone> joint(new eRevoluteBone(), kAdoptRef);
  eChain chain = MakeChain(random, tRef<eBone>(joint.Get()), false, false);
  joint->SetValue(0.5f);
  EXPECT_FALSE(chain.effector->IK_ChainAtMarkedPose()) << "nothing marked yet";
  const Mat34 marked = chain.effector->GetWorldMatrix();
  chain.effector->IK_MarkChainPose();
  chain.effector->IK_SaveChain();
  joint->SetValue(-1.0f);
  EXPECT_FALSE(chain.effector->IK_ChainAtMarkedPose());
  chain.effector->IK_RestoreChain();
  ASSERT_TRUE(chain.effector->IK_ChainAtMarkedPose());
  EXPECT_EQ(std::memcmp(&chain.effector->GetWorldMatrix(), &marked, sizeof(Mat34)), 0);
  joint->SetValue(std::nextafter(0.5f, 1.0f));
  EXPECT_FALSE(chain.effector->IK_ChainAtMarkedPose()) << "an ulp off";
  joint->SetValue(0.0f);
  chain.effector->IK_MarkChainPose();
  joint->SetValue(-0.0f);
  EXPECT_FALSE(chain.effector->IK_ChainAtMarkedPose()) << "a zero of the other sign";
}

}  // namespace

namespace {

// Twin chains of random bones (joints of every kind, limited or not, held
// by another owner, disabled or above the level, and plain bones between
// them; the effector itself sometimes a joint): solving aside and then
// stepping must leave every joint, the marked pose and the effector's world
// transforms as the round trip of save, solve, mark and restore does, to
// the bit. Chains in which several joints solve are refused and take the
// round trip on both sides.
TEST(IkSolvers, AChainSolvedAsideEndsAsTheRoundTripForEveryKindOfChain) {
  const int owner = 0, other = 0;
  int aside = 0;
  for (int i = 0; i < 2000; ++i) {
    const unsigned seed = 7000u + static_cast<unsigned>(i);
    struct eTwin {
      tRef<eBone> root;
      std::vector<eBone*> bones;
      eBone* effector = nullptr;
    };
    auto build = [&](eTwin& twin) {
      std::mt19937 random(seed);
      twin.root = tRef<eBone>(new eBone(), kAdoptRef);
      twin.root->SetLocalMatrix(RandomFrame(random, true));
      eBone* parent = twin.root.Get();
      const int count = 1 + static_cast<int>(random() % 5);
      const int terminator = random() % 4 == 0 ? static_cast<int>(random() % count) : 0;
      for (int k = 0; k < count; ++k) {
        tRef<eBone> bone;
        switch (random() % 6) {
          case 0: bone = tRef<eBone>(new ePrizmaticBone(), kAdoptRef); break;
          case 1: bone = tRef<eBone>(new eSocketBone(), kAdoptRef); break;
          case 2: bone = tRef<eBone>(new ePlanarSocketBone(), kAdoptRef); break;
          case 3: bone = tRef<eBone>(new eBone(), kAdoptRef); break;
          default: bone = tRef<eBone>(new eRevoluteBone(), kAdoptRef); break;
        }
        bone->SetLocalMatrix(RandomFrame(random, false));
        if (k == terminator) bone->SetFlag(eBone::FlagTerminator, true);
        bone->AttachTo(parent);
        if (auto* revolute = dynamic_cast<eRevoluteBone*>(bone.Get())) {
          if (random() % 3 == 0) revolute->SetLimits(eRangeLimits{-30.0f, 45.0f});
          revolute->SetValue(DrawAngle(random));
          // A value set beyond the half turn, which a restore normalises.
          if (random() % 6 == 0) revolute->SetValue(revolute->GetValue() + 2.0f * kSolverPi);
        } else if (auto* prismatic = dynamic_cast<ePrizmaticBone*>(bone.Get())) {
          if (random() % 3 == 0) prismatic->SetLimits(eRangeLimits{-0.5f, 0.25f});
          prismatic->SetValue(DrawSlide(random));
        } else if (auto* socket = dynamic_cast<eSocketBone*>(bone.Get())) {
          if (random() % 3 == 0) socket->SetLimits(40.0f);
          socket->SetValue(DrawDirection(random));
        }
        if (auto* joint = dynamic_cast<eParametricBone*>(bone.Get())) {
          switch (random() % 6) {
            case 0: joint->SetClaim(&other, 1); break;
            case 1: joint->SetIkMode(2); break;
            case 2: joint->SetEnabled(false); break;
            case 3: joint->SetClaim(&owner, 1); break;
            default: break;
          }
        }
        twin.bones.push_back(bone.Get());
        parent = bone.Get();
      }
      if (random() % 4 != 0) {
        tRef<eBone> effector(new eBone(), kAdoptRef);
        effector->SetLocalMatrix(RandomFrame(random, false));
        effector->AttachTo(parent);
        twin.effector = effector.Get();
      } else {
        twin.effector = parent;
      }
      return random;
    };
    eTwin trip, set;
    std::mt19937 random = build(trip);
    (void)build(set);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Bone::eIkTarget target;
    target.kind = static_cast<int32_t>(random() % 3);
    target.vector = Vec3(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f);
    const int level = static_cast<int>(random() % 3);
    // A chain saved before and moved since restores the older value.
    if (random() % 8 == 0) {
      trip.effector->IK_SaveChain();
      set.effector->IK_SaveChain();
      trip.effector->IK_ResetChain(true);
      set.effector->IK_ResetChain(true);
    }
    for (int round = 0; round < 3; ++round) {
      const int passes = 1 + static_cast<int>(random() % 3);
      const int mode = static_cast<int>(random() % 2);
      // The aimer reads where its effector stands before it solves.
      (void)trip.effector->GetWorldMatrix();
      (void)set.effector->GetWorldMatrix();
      const uint16_t tripStamp = trip.effector->GetChangeCounter();
      const uint16_t setStamp = set.effector->GetChangeCounter();
      trip.effector->IK_SaveChain();
      (void)trip.effector->IK_SolveChain(target, &owner, level, passes);
      const Mat34 tripSolved = trip.effector->GetWorldMatrix();
      trip.effector->IK_MarkChainPose();
      trip.effector->IK_RestoreChain();
      trip.effector->IK_ChainApply(mode);
      Mat34 setSolved;
      if (set.effector->IK_SolveChainAside(target, &owner, level, passes, setSolved)) {
        ++aside;
        ASSERT_TRUE(BitEqual(setSolved, tripSolved)) << i << " round " << round;
      } else {
        set.effector->IK_SaveChain();
        (void)set.effector->IK_SolveChain(target, &owner, level, passes);
        // Measured in the solved pose, as the round trip above (and the aimer).
        (void)set.effector->GetWorldMatrix();
        set.effector->IK_MarkChainPose();
        set.effector->IK_RestoreChain();
      }
      set.effector->IK_ChainApply(mode);
      for (size_t k = 0; k < trip.bones.size(); ++k) {
        eBone* a = trip.bones[k];
        eBone* b = set.bones[k];
        EXPECT_EQ(a->GetFlags(), b->GetFlags()) << i << " round " << round << " bone " << k;
        if (auto* revolute = dynamic_cast<eSingleParameterIkBone*>(a)) {
          const auto* twin = static_cast<eSingleParameterIkBone*>(b);
          ASSERT_TRUE(BitEqual(revolute->GetValue(), twin->GetValue())) << i << " round " << round << " bone " << k;
          ASSERT_TRUE(BitEqual(revolute->GetSolution(), twin->GetSolution())) << i << " round " << round;
          ASSERT_TRUE(BitEqual(revolute->GetTarget(), twin->GetTarget())) << i << " round " << round;
        } else if (auto* socket = dynamic_cast<eSocketBone*>(a)) {
          const auto* twin = static_cast<eSocketBone*>(b);
          ASSERT_TRUE(BitEqual(socket->GetValue(), twin->GetValue())) << i << " round " << round << " bone " << k;
          ASSERT_TRUE(BitEqual(socket->GetSolution(), twin->GetSolution())) << i << " round " << round;
          ASSERT_TRUE(BitEqual(socket->GetTarget(), twin->GetTarget())) << i << " round " << round;
        }
        if (auto* joint = dynamic_cast<eParametricBone*>(a)) {
          EXPECT_EQ(joint->GetReturnTime(), static_cast<eParametricBone*>(b)->GetReturnTime()) << i << " round " << round;
        }
      }
      EXPECT_EQ(trip.effector->IK_ChainAtMarkedPose(), set.effector->IK_ChainAtMarkedPose()) << i << " round " << round;
      // The stamps move in the same rounds, if not by as much.
      EXPECT_EQ(trip.effector->GetChangeCounter() != tripStamp, set.effector->GetChangeCounter() != setStamp)
          << i << " round " << round;
      ASSERT_TRUE(BitEqual(trip.effector->GetWorldMatrix(), set.effector->GetWorldMatrix())) << i << " round " << round;
      if (random() % 2 == 0) target.vector.x += unit(random);
      if (random() % 3 == 0) {
        const Mat34 frame = RandomFrame(random, true);
        trip.root->SetLocalMatrix(frame);
        set.root->SetLocalMatrix(frame);
      }
    }
  }
  // A good share of the rounds has a single joint of mode 0 that solves.
  EXPECT_GT(aside, 1500);
}

}  // namespace

namespace {

// The frame below the solving joint is the identity's product with the
// moved local transforms, to the bit, also when the effector's transform
// holds negative zeros, infinities or NaNs (which the identity's zeros
// change): a joint solved through the chain, in place or aside, takes the
// solution of a twin handed that product.
TEST(IkSolvers, TheFrameBelowTheJointIsTheIdentitysProductToTheBit) {
  const float odd[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-40f, -1.0f};
  std::mt19937 random(606);
  std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(odd)));
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 600; ++i) {
    Mat34 effectorLocal = RandomFrame(random, false);
    for (int k = 0; k < 12; ++k) {
      const int p = pick(random);
      if (p < static_cast<int>(std::size(odd)) && random() % 3 == 0) (&effectorLocal.R0.x)[k] = odd[p];
    }
    // An aim or a point straight back along -x, on the side of a zero's
    // sign: the joint's angle is a half turn one way or the other.
    if (i % 4 == 1) {
      effectorLocal.R0 = Vec3(-1.0f, -0.0f, 0.0f);
      effectorLocal.T = Vec3(-3.0f, -0.0f, 1.0f);
    }
    // The same point with nothing else odd: a negative zero among the last
    // entries alone.
    if (i % 4 == 3) {
      effectorLocal = RandomFrame(random, false);
      effectorLocal.T = Vec3(-3.0f, -0.0f, 1.0f);
    }
    const bool withMiddle = i % 4 == 0;
    const Mat34 rootLocal = RandomFrame(random, true);
    const Mat34 jointLocal = RandomFrame(random, false);
    const Mat34 middleLocal = RandomFrame(random, false);
    const float start = DrawAngle(random);
    Bone::eIkTarget target;
    target.kind = static_cast<int32_t>(random() % 3);
    target.vector = Vec3(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f);
    struct eTwin {
      tRef<eBone> root;
      eRevoluteBone* joint = nullptr;
      eBone* effector = nullptr;
    };
    auto build = [&](eTwin& twin) {
      twin.root = tRef<eBone>(new eBone(), kAdoptRef);
      twin.root->SetLocalMatrix(rootLocal);
      tRef<eRevoluteBone> joint(new eRevoluteBone(), kAdoptRef);
      joint->SetLocalMatrix(jointLocal);
      joint->SetFlag(eBone::FlagTerminator, true);
      joint->SetValue(start);
      joint->AttachTo(twin.root.Get());
      eBone* parent = joint.Get();
      if (withMiddle) {
        tRef<eBone> middle(new eBone(), kAdoptRef);
        middle->SetLocalMatrix(middleLocal);
        middle->AttachTo(parent);
        parent = middle.Get();
      }
      tRef<eBone> effector(new eBone(), kAdoptRef);
      effector->SetLocalMatrix(effectorLocal);
      effector->AttachTo(parent);
      twin.joint = joint.Get();
      twin.effector = effector.Get();
    };
    eTwin chained, aside, handed;
    build(chained);
    build(aside);
    build(handed);
    (void)chained.effector->IK_SolveChain(target, nullptr, 0);
    Mat34 solvedWorld;
    ASSERT_TRUE(aside.effector->IK_SolveChainAside(target, nullptr, 0, 1, solvedWorld));
    aside.effector->IK_ChainApply(0);
    Mat34 frame = Mat34::Identity;
    Mat34 moved;
    MultiplyMat34(moved, frame, effectorLocal);
    frame = moved;
    if (withMiddle) {
      MultiplyMat34(moved, frame, middleLocal);
      frame = moved;
    }
    (void)handed.joint->Solve(frame, target);
    ASSERT_TRUE(BitEqual(chained.joint->GetSolution(), handed.joint->GetSolution())) << i;
    ASSERT_TRUE(BitEqual(chained.joint->GetValue(), handed.joint->GetValue())) << i;
    ASSERT_TRUE(BitEqual(aside.joint->GetSolution(), handed.joint->GetSolution())) << i;
    ASSERT_TRUE(BitEqual(aside.joint->GetValue(), handed.joint->GetValue())) << i;
  }
}

}  // namespace

namespace {

// A joint whose parent only moved along keeps the inverse of its base's
// rotation and follows with the translations: every solve answers as a
// fresh joint's, to the bit, for every kind of joint and target, whether
// the parent moved along, turned, or flipped the sign of a zero in its
// rotation, and when the target's kind changes after direction targets
// (which leave the inverse's translation behind) under a moving parent.
TEST(IkSolvers, AJointWhoseParentMovedAlongAnswersAsAFreshJointToTheBit) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 300; ++i) {
    const int kind = i % 3;
    auto make = [kind]() -> tRef<eBone> {
      if (kind == 0) return tRef<eBone>(new eRevoluteBone(), kAdoptRef);
      if (kind == 1) return tRef<eBone>(new eSocketBone(), kAdoptRef);
      return tRef<eBone>(new ePrizmaticBone(), kAdoptRef);
    };
    tRef<eBone> joint = make();
    if (kind == 1) static_cast<eSocketBone*>(joint.Get())->SetLimits(180.0f);
    eChain chain = MakeChain(random, joint, false, kind == 1);
    Bone::eIkTarget target;
    target.kind = static_cast<int32_t>(random() % 3);
    Mat34 rootLocal = chain.root->GetLocalMatrix();
    for (int step = 0; step < 8; ++step) {
      const uint32_t draw = random() % 6;
      if (draw < 4) {
        rootLocal.T = Vec3(unit(random) * 50.0f, unit(random) * 50.0f, unit(random) * 50.0f);
      } else if (draw == 4) {
        rootLocal = RandomFrame(random, true);
      } else {
        rootLocal.R0.y = rootLocal.R0.y == 0.0f ? -rootLocal.R0.y : 0.0f;
      }
      chain.root->SetLocalMatrix(rootLocal);
      if (random() % 4 == 0) target.kind = static_cast<int32_t>(random() % 3);
      target.vector = Vec3(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f);
      tRef<eBone> root(new eBone(), kAdoptRef);
      root->SetLocalMatrix(rootLocal);
      tRef<eBone> fresh = make();
      if (kind == 1) static_cast<eSocketBone*>(fresh.Get())->SetLimits(180.0f);
      fresh->SetLocalMatrix(chain.joint->GetLocalMatrix());
      fresh->SetFlag(eBone::FlagTerminator, true);
      fresh->AttachTo(root.Get());
      tRef<eBone> effector(new eBone(), kAdoptRef);
      effector->SetLocalMatrix(chain.effector->GetLocalMatrix());
      effector->AttachTo(fresh.Get());
      if (kind == 0) {
        static_cast<eRevoluteBone*>(fresh.Get())->SetValue(static_cast<eRevoluteBone*>(chain.joint)->GetValue());
      } else if (kind == 1) {
        static_cast<eSocketBone*>(fresh.Get())->SetValue(static_cast<eSocketBone*>(chain.joint)->GetValue());
      } else {
        static_cast<ePrizmaticBone*>(fresh.Get())->SetValue(static_cast<ePrizmaticBone*>(chain.joint)->GetValue());
      }
      const bool converged = chain.effector->IK_SolveChain(target, nullptr, 0);
      const bool freshConverged = effector->IK_SolveChain(target, nullptr, 0);
      EXPECT_EQ(converged, freshConverged) << i << " step " << step;
      if (kind == 0) {
        ASSERT_TRUE(BitEqual(static_cast<eRevoluteBone*>(chain.joint)->GetSolution(),
                         static_cast<eRevoluteBone*>(fresh.Get())->GetSolution()))
            << i << " step " << step;
      } else if (kind == 1) {
        ASSERT_TRUE(BitEqual(static_cast<eSocketBone*>(chain.joint)->GetSolution(),
                         static_cast<eSocketBone*>(fresh.Get())->GetSolution()))
            << i << " step " << step;
      } else {
        ASSERT_TRUE(BitEqual(static_cast<ePrizmaticBone*>(chain.joint)->GetSolution(),
                         static_cast<ePrizmaticBone*>(fresh.Get())->GetSolution()))
            << i << " step " << step;
      }
    }
  }
}

}  // namespace

namespace {

// The world transform as the definition gives it: the local transform with
// the joint's motion, times the parent's world transform made the same way.
Mat34 Rebuilt(eBone& bone) {
  Mat34 own = bone.GetLocalMatrix();
  bone.ApplyOwnTransform(own);
  if (!bone.GetParent()) return own;
  Mat34 world;
  MultiplyMat34(world, own, Rebuilt(*bone.GetParent()));
  return world;
}

// Chains solved aside, stepped (all the way or part of it) and rebuilt
// under a root that mostly only moves along, now and then turns or gets a
// negative zero, while bones get new local transforms, values or copies:
// every bone's world transform is the definition's to the bit.
TEST(IkSolvers, AChainRebuiltAfterSolvingAsideHasTheDefinitionsWorldTransforms) {
  std::mt19937 random(4242);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int aside = 0;
  for (int i = 0; i < 400; ++i) {
    tRef<eBone> root(new eBone(), kAdoptRef);
    Mat34 rootLocal = RandomFrame(random, true);
    root->SetLocalMatrix(rootLocal);
    std::vector<eBone*> bones;
    eBone* parent = root.Get();
    const int count = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < count; ++k) {
      tRef<eBone> bone;
      switch (random() % 5) {
        case 0: bone = tRef<eBone>(new ePrizmaticBone(), kAdoptRef); break;
        case 1: bone = tRef<eBone>(new eSocketBone(), kAdoptRef); break;
        case 2: bone = tRef<eBone>(new eBone(), kAdoptRef); break;
        default: bone = tRef<eBone>(new eRevoluteBone(), kAdoptRef); break;
      }
      bone->SetLocalMatrix(RandomFrame(random, false));
      if (k == 0) bone->SetFlag(eBone::FlagTerminator, true);
      bone->AttachTo(parent);
      if (auto* joint = dynamic_cast<eParametricBone*>(bone.Get())) {
        // Now and then slow enough not to get there in one step.
        if (random() % 3 == 0) joint->SetSpeed(0.5f);
        if (random() % 6 == 0) joint->SetIkMode(2);
      }
      bones.push_back(bone.Get());
      parent = bone.Get();
    }
    tRef<eBone> effector(new eBone(), kAdoptRef);
    effector->SetLocalMatrix(RandomFrame(random, false));
    effector->AttachTo(parent);
    bones.push_back(effector.Get());
    Bone::eIkTarget target;
    target.kind = static_cast<int32_t>(random() % 3);
    target.vector = Vec3(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f);
    for (int round = 0; round < 8; ++round) {
      (void)effector->GetWorldMatrix();
      Mat34 solved;
      if (effector->IK_SolveChainAside(target, nullptr, 0, 1 + static_cast<int>(random() % 2), solved)) {
        ++aside;
      } else {
        effector->IK_SaveChain();
        (void)effector->IK_SolveChain(target, nullptr, 0);
        effector->IK_RestoreChain();
      }
      effector->IK_ChainApply(static_cast<int>(random() % 2));
      eBone* changed = bones[random() % bones.size()];
      switch (random() % 10) {
        case 0:
          rootLocal = RandomFrame(random, true);
          break;
        case 1:
          rootLocal.R1.z = rootLocal.R1.z == 0.0f ? -rootLocal.R1.z : 0.0f;
          break;
        case 2: {
          // The same rows elsewhere.
          Mat34 local = changed->GetLocalMatrix();
          local.T.x += 1.0f;
          changed->SetLocalMatrix(local);
          break;
        }
        case 3:
          if (auto* revolute = dynamic_cast<eRevoluteBone*>(changed)) {
            // Away and back again: the rows are those of the value.
            const float value = revolute->GetValue();
            revolute->SetValue(value + 0.5f);
            (void)effector->GetWorldMatrix();
            revolute->SetValue(value);
          } else if (auto* socket = dynamic_cast<eSocketBone*>(changed)) {
            socket->SetValue(Vec3::UnitZ);
          }
          break;
        case 4: {
          // A copy takes another local transform at the same value.
          tRef<eResource> other = changed->New();
          static_cast<eBone*>(other.Get())->SetLocalMatrix(RandomFrame(random, false));
          if (auto* revolute = dynamic_cast<eRevoluteBone*>(changed)) {
            static_cast<eRevoluteBone*>(other.Get())->SetValue(revolute->GetValue());
          }
          changed->CopyFrom(*other, 0x4);
          break;
        }
        default:
          break;
      }
      rootLocal.T = Vec3(unit(random) * 50.0f, unit(random) * 50.0f, unit(random) * 50.0f);
      root->SetLocalMatrix(rootLocal);
      if (random() % 2 == 0) target.vector.x += unit(random);
      for (size_t k = 0; k < bones.size(); ++k) {
        ASSERT_TRUE(BitEqual(bones[k]->GetWorldMatrix(), Rebuilt(*bones[k]))) << i << " round " << round << " bone " << k;
      }
    }
  }
  EXPECT_GT(aside, 1000);
}

}  // namespace

namespace {

// A joint that solved in an earlier quant and is then switched off, or
// whose base can no longer be inverted, is not solved in any pass: its
// passes aside end as the passes in place, its solution and marked pose
// untouched.
TEST(IkSolvers, AJointThatCannotSolveRepeatsNoEarlierSolutionAside) {
  std::mt19937 random(909);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const bool singular = i % 2 == 1;
    eChain trip = MakeChain(random, tRef<eBone>(new eRevoluteBone(), kAdoptRef), false, false);
    eChain set;
    set.root = tRef<eBone>(new eBone(), kAdoptRef);
    set.root->SetLocalMatrix(trip.root->GetLocalMatrix());
    tRef<eBone> joint(new eRevoluteBone(), kAdoptRef);
    joint->SetLocalMatrix(trip.joint->GetLocalMatrix());
    joint->SetFlag(eBone::FlagTerminator, true);
    joint->AttachTo(set.root.Get());
    tRef<eBone> effector(new eBone(), kAdoptRef);
    effector->SetLocalMatrix(trip.effector->GetLocalMatrix());
    effector->AttachTo(joint.Get());
    set.joint = static_cast<eParametricBone*>(joint.Get());
    set.effector = effector.Get();
    Bone::eIkTarget target{Vec3(unit(random), unit(random), unit(random)), Bone::eIkTarget::Direction};
    for (int round = 0; round < 3; ++round) {
      if (round == 2) {
        if (singular) {
          Mat34 flat = trip.root->GetLocalMatrix();
          flat.R2 = Vec3(0.0f, 0.0f, 0.0f);
          trip.root->SetLocalMatrix(flat);
          set.root->SetLocalMatrix(flat);
        } else {
          trip.joint->SetEnabled(false);
          set.joint->SetEnabled(false);
        }
      }
      trip.effector->IK_SaveChain();
      (void)trip.effector->IK_SolveChain(target, nullptr, 0, 2);
      trip.effector->IK_MarkChainPose();
      trip.effector->IK_RestoreChain();
      trip.effector->IK_ChainApply(1);
      Mat34 solved;
      ASSERT_TRUE(set.effector->IK_SolveChainAside(target, nullptr, 0, 2, solved));
      set.effector->IK_ChainApply(1);
      const auto* a = static_cast<eRevoluteBone*>(trip.joint);
      const auto* b = static_cast<eRevoluteBone*>(set.joint);
      ASSERT_TRUE(BitEqual(a->GetValue(), b->GetValue())) << i << " round " << round;
      ASSERT_TRUE(BitEqual(a->GetSolution(), b->GetSolution())) << i << " round " << round;
      EXPECT_EQ(trip.effector->IK_ChainAtMarkedPose(), set.effector->IK_ChainAtMarkedPose()) << i << " round " << round;
      target.vector.x += 0.3f;
    }
  }
}

}  // namespace

namespace {

// The error along a direction goal's unit vector, kept by the caller, is
// the error toward the goal to the bit, for odd entries too.
TEST(IkSolvers, TheCosineAlongAKeptUnitGoalIsTheCosineTowardTheGoal) {
  std::mt19937 random(4242);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float odd[] = {0.0f, -0.0f, 1e-30f, 3e25f, INFINITY, NAN};
  auto draw = [&]() { return random() % 6 == 0 ? odd[random() % 6] : unit(random) * 40.0f; };
  for (int i = 0; i < 5000; ++i) {
    Mat34 world = RandomFrame(random, true);
    if (random() % 3 == 0) world.R0 = Vec3(draw(), draw(), draw());
    Bone::eIkTarget goal;
    goal.kind = Bone::eIkTarget::Direction;
    goal.vector = Vec3(draw(), draw(), draw());
    // As the error was computed from the goal itself.
    Vec3 axis, wanted;
    ScaleToLength(axis, world.R0, 1.0f);
    ScaleToLength(wanted, goal.vector, 1.0f);
    const float expected = std::clamp(DotProduct(axis, wanted), -1.0f, 1.0f);
    const float along = eBone::IK_AimCosineAlong(world, eBone::IK_AimUnit(goal.vector));
    const float toward = eBone::IK_AimCosineAt(world, goal);
    ASSERT_EQ(std::memcmp(&along, &expected, sizeof(float)), 0) << i;
    ASSERT_EQ(std::memcmp(&toward, &expected, sizeof(float)), 0) << i;
  }
}

}  // namespace

namespace {

// A revolute joint solved aside keeps its turn at the solved value for a
// later world update there. Whatever happens between (stepped all the way, stepped part of it, moved
// elsewhere and back, marked at another value, marked again at the same
// value, updated twice), every world transform is the one a twin that
// never solved aside computes at the same value.
TEST(IkSolvers, AJointsKeptTurnIsTakenOnlyAtTheValueItWasKeptAt) {
  std::mt19937 random(5151);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int taken = 0;
  for (int i = 0; i < 600; ++i) {
    const unsigned seed = 9000u + static_cast<unsigned>(i);
    std::mt19937 twinRandom(seed);
    std::mt19937 chainRandom(seed);
    eChain chain = MakeChain(chainRandom, tRef<eBone>(new eRevoluteBone(), kAdoptRef), false, false);
    eChain twin = MakeChain(twinRandom, tRef<eBone>(new eRevoluteBone(), kAdoptRef), false, false);
    auto* joint = static_cast<eRevoluteBone*>(chain.joint);
    auto* twinJoint = static_cast<eRevoluteBone*>(twin.joint);
    if (i % 3 == 0) {
      joint->SetSpeed(1.0f);
      twinJoint->SetSpeed(1.0f);
    }
    const float start = DrawAngle(random);
    joint->SetValue(start);
    twinJoint->SetValue(start);
    Bone::eIkTarget target;
    target.kind = static_cast<int32_t>(random() % 2);
    target.vector = Vec3(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f);
    (void)chain.effector->GetWorldMatrix();
    Mat34 solved;
    ASSERT_TRUE(chain.effector->IK_SolveChainAside(target, nullptr, 0, 1, solved)) << i;
    const float marked = joint->GetSolution();
    auto pose = [&](float value) {
      joint->SetValue(value);
      twinJoint->SetValue(value);
    };
    switch (i % 6) {
      case 0:
      case 1:
        // Stepped: all the way when fast enough, else part of it.
        chain.effector->IK_ChainApply(1);
        twinJoint->SetValue(joint->GetValue());
        break;
      case 2:
        pose(marked + 0.25f);
        break;
      case 3:
        // Elsewhere and read there, then back.
        pose(marked + 0.25f);
        ASSERT_TRUE(BitEqual(chain.effector->GetWorldMatrix(), twin.effector->GetWorldMatrix())) << i;
        pose(marked);
        break;
      case 4:
        // Marked again at another value.
        pose(marked - 0.5f);
        joint->MarkPose();
        break;
      default:
        // Marked again where it was solved to.
        pose(marked);
        joint->MarkPose();
        break;
    }
    if (std::memcmp(&marked, &joint->GetValue(), sizeof(float)) == 0) ++taken;
    for (int update = 0; update < 2; ++update) {
      ASSERT_TRUE(BitEqual(chain.effector->GetWorldMatrix(), twin.effector->GetWorldMatrix())) << i << " " << update;
      ASSERT_TRUE(BitEqual(chain.joint->GetWorldMatrix(), twin.joint->GetWorldMatrix())) << i << " " << update;
      chain.root->Invalidate();
      twin.root->Invalidate();
    }
  }
  EXPECT_GT(taken, 100);
}

}  // namespace

namespace {

// The effector angle a revolute joint keeps starts as that of an x axis
// with +0 across the joint's axis: a fresh joint whose effector looks
// along that axis answers as one that solved for another effector first.
TEST(IkSolvers, AFreshRevoluteJointAnswersAsOneThatKeptAnotherEffectorAngle) {
  std::mt19937 random(6262);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const unsigned seed = 12000u + static_cast<unsigned>(i);
    std::mt19937 freshRandom(seed);
    std::mt19937 usedRandom(seed);
    eChain fresh = MakeChain(freshRandom, tRef<eBone>(new eRevoluteBone(), kAdoptRef), false, true);
    eChain used = MakeChain(usedRandom, tRef<eBone>(new eRevoluteBone(), kAdoptRef), false, true);
    const Mat34 along = used.effector->GetLocalMatrix();
    Bone::eIkTarget target{Vec3(unit(random), unit(random), unit(random)), Bone::eIkTarget::Direction};
    used.effector->SetLocalMatrix(RandomFrame(random, false));
    (void)used.effector->IK_SolveChain(target, nullptr, 0);
    used.effector->IK_ChainApply(0);
    used.effector->SetLocalMatrix(along);
    static_cast<eRevoluteBone*>(used.joint)->SetValue(0.0f);
    (void)fresh.effector->IK_SolveChain(target, nullptr, 0);
    (void)used.effector->IK_SolveChain(target, nullptr, 0);
    const auto* a = static_cast<eRevoluteBone*>(fresh.joint);
    const auto* b = static_cast<eRevoluteBone*>(used.joint);
    ASSERT_TRUE(BitEqual(a->GetSolution(), b->GetSolution())) << i;
  }
}

}  // namespace
