/*
 * Checks a tree of bones by building small hierarchies and comparing what they answer with an
 * independent result: products computed in double, a twin tree changed by another route, or a list
 * written out by hand. The helpers make tagged bones and random transforms and multiply matrices
 * without the float code under test. Random cases use fixed seeds, so a failing round number can
 * be run again. The drawing test reads the static draw list of the recording views, which has to
 * be cleared before each draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "bone/tests/bone_test_support.h"
#include "math/mat3.h"
#include "math/rotation.h"
#include "render/context.h"
#include "testsupport/core/raised_errors.h"

namespace {

using BoneTests::eRecordingView;
using BoneTests::MakeView;

// The handle returned holds the bone's first reference. Attaching adds the parent's own, so a bone
// outlives its handle as long as its parent does.
tRef<eBone> NamedBone(const char* name) {
  tRef<eBone> bone(new eBone(), kAdoptRef);
  bone->SetTag(eTag(name));
  return bone;
}

// The product a x b in double, row-vector convention.
struct eDoubleMatrix {
  // Rows 0 to 2 are the axes and row 3 is the translation. The fourth column, 0 0 0 1, is implied
  // and not stored.
  double r[4][3];
};

eDoubleMatrix ToDouble(const Mat34& m) {
  const Vec3* rows[4] = {&m.R0, &m.R1, &m.R2, &m.T};
  eDoubleMatrix out{};
  for (int i = 0; i < 4; ++i) {
    out.r[i][0] = rows[i]->x;
    out.r[i][1] = rows[i]->y;
    out.r[i][2] = rows[i]->z;
  }
  return out;
}

// Applies a first, then b. With a moving by (1, 0, 0) and b doubling and then moving by (5, 0, 0),
// the x of the last row is 5 + 1 * 2 = 7.
eDoubleMatrix Multiply(const eDoubleMatrix& a, const eDoubleMatrix& b) {
  eDoubleMatrix out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The implied last column of a is 1 in the translation row and 0 in the axis rows, so b's
      // translation enters row 3 alone.
      double sum = i == 3 ? b.r[3][j] : 0.0;
      for (int k = 0; k < 3; ++k) sum += a.r[i][k] * b.r[k][j];
      out.r[i][j] = sum;
    }
  }
  return out;
}

// Each axis row gets its own scale after the rotation, so unequal scales stretch the frame along
// its own axes. Limits of 1 and 1 leave a rigid transform.
Mat34 RandomTransform(std::mt19937& random, float scaleLow, float scaleHigh) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> scale(scaleLow, scaleHigh);
  Vec3 axis(unit(random), unit(random), unit(random));
  // A vector shorter than 0.1 has too little length to give a reliable direction, so the z axis
  // stands in for it.
  if (axis.LengthSquared() < 0.01f) axis = Vec3::UnitZ;
  axis.ScaleToLength(1.0f);
  Mat34 m;
  MakeAxisAngleRotation(m, axis, unit(random) * 3.0f);
  m.R0.Scale(scale(random));
  m.R1.Scale(scale(random));
  m.R2.Scale(scale(random));
  m.T = Vec3(unit(random) * 10.0f, unit(random) * 10.0f, unit(random) * 10.0f);
  return m;
}

// Walks twelve floats in a row from R0.x, so it relies on the matrix holding its rows one after
// another without padding. A tolerance of 0 asks for equal values.
void ExpectNear(const Mat34& a, const Mat34& b, float tolerance) {
  const float* x = &a.R0.x;
  const float* y = &b.R0.x;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "element " << i;
}

// A chain root -> joint -> leaf whose world transforms are checked against
// products in double: plain, prismatic, revolute and socket joints, parents
// with skew and uneven scale.
TEST(BoneTree, WorldTransformsAreTheProductsOfTheJointMotionAndTheParents) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    tRef<eBone> root = NamedBone("root");
    tRef<eBone> joint;
    // The joint's own motion as the test expects it. It stays the identity for a plain bone, and
    // the socket's is filled in further down.
    Mat34 motion = Mat34::Identity;
    switch (round % 4) {
      case 0:
        joint = NamedBone("plain");
        break;
      case 1: {
        tRef<ePrizmaticBone> prizmatic(new ePrizmaticBone(), kAdoptRef);
        prizmatic->SetValue(3.5f);
        motion.T = Vec3(0, 0, 3.5f);
        joint = prizmatic;
        break;
      }
      case 2: {
        tRef<eRevoluteBone> revolute(new eRevoluteBone(), kAdoptRef);
        revolute->SetValue(0.7f);
        Mat3::RotationZ(motion, 0.7f);
        joint = revolute;
        break;
      }
      default: {
        tRef<eSocketBone> socket(new eSocketBone(), kAdoptRef);
        Vec3 direction(0.3f, -0.4f, 0.8f);
        direction.ScaleToLength(1.0f);
        socket->SetValue(direction);
        joint = socket;
        break;
      }
    }
    tRef<eBone> leaf = NamedBone("leaf");
    joint->AttachTo(root.Get());
    leaf->AttachTo(joint.Get());
    // Only the root is scaled unevenly. The turned joint and leaf below it then get world axes
    // that are no longer perpendicular, which is where the skew comes from.
    root->SetLocalMatrix(RandomTransform(random, 0.5f, 2.0f));
    joint->SetLocalMatrix(RandomTransform(random, 1.0f, 1.0f));
    leaf->SetLocalMatrix(RandomTransform(random, 1.0f, 1.0f));
    // The test has no formula of its own for a socket, so it takes the motion from the joint and
    // checks its properties before using it in the product.
    if (round % 4 == 3) {
      // The socket's motion is a rotation that carries z onto its direction.
      joint->ApplyOwnTransform(motion);
      const Vec3 direction = static_cast<eSocketBone*>(joint.Get())->GetValue();
      EXPECT_NEAR(motion.R2.x, direction.x, 1e-5f);
      EXPECT_NEAR(motion.R2.y, direction.y, 1e-5f);
      EXPECT_NEAR(motion.R2.z, direction.z, 1e-5f);
      EXPECT_NEAR(DotProduct(motion.R0, motion.R1), 0.0f, 1e-5f);
      // Tells a rotation from a mirrored frame: the direction's z is about 0.848 once normalised,
      // and a left-handed set of rows would give -0.848 here.
      EXPECT_NEAR(CrossProduct(motion.R0, motion.R1).z, motion.R2.z, 1e-5f);
    }
    const eDoubleMatrix rootWorld = ToDouble(root->GetLocalMatrix());
    // With row vectors the leftmost factor acts first: the joint's motion, then its local
    // transform, then the parent's world. Swapping the first two would move the joint along its
    // parent's axes instead of its own.
    const eDoubleMatrix jointWorld = Multiply(Multiply(ToDouble(motion), ToDouble(joint->GetLocalMatrix())), rootWorld);
    const eDoubleMatrix leafWorld = Multiply(ToDouble(leaf->GetLocalMatrix()), jointWorld);
    const Mat34& got = leaf->GetWorldMatrix();
    const Vec3* rows[4] = {&got.R0, &got.R1, &got.R2, &got.T};
    for (int i = 0; i < 4; ++i) {
      // Translations add up to tens of units, where neighbouring floats lie a few millionths
      // apart, so 1e-3 leaves room for the rounding of several products.
      EXPECT_NEAR(rows[i]->x, leafWorld.r[i][0], 1e-3) << round;
      EXPECT_NEAR(rows[i]->y, leafWorld.r[i][1], 1e-3) << round;
      EXPECT_NEAR(rows[i]->z, leafWorld.r[i][2], 1e-3) << round;
    }

    // Setting a world transform gives it back, joints included.
    const Mat34 wanted = RandomTransform(random, 1.0f, 1.0f);
    // The root's scales are at least 0.5, so its determinant is at least about 0.125 and the
    // inverse needed here exists.
    ASSERT_TRUE(joint->SetWorldMatrix(wanted));
    ExpectNear(joint->GetWorldMatrix(), wanted, 1e-5f);
  }
}

TEST(BoneTree, UnderASingularParentSetWorldMatrixKeepsTheLocalTransform) {
  tRef<eBone> root = NamedBone("root");
  tRef<eBone> child = NamedBone("child");
  child->AttachTo(root.Get());
  Mat34 flat = Mat34::Identity;
  // Squashes the z axis to a millionth, which makes the determinant 1e-6. The matrix is not
  // exactly singular, yet it must be refused as if it were.
  flat.R2 = Vec3(0, 0, 0.000001f);
  root->SetLocalMatrix(flat);
  Mat34 local = Mat34::Identity;
  local.T = Vec3(1, 2, 3);
  child->SetLocalMatrix(local);
  Mat34 wanted = Mat34::Identity;
  wanted.T = Vec3(9, 9, 9);
  EXPECT_FALSE(child->SetWorldMatrix(wanted));
  // Zero tolerance: a refused call must not leave even a partly computed local transform behind.
  ExpectNear(child->GetLocalMatrix(), local, 0.0f);
}

TEST(BoneTree, InvalidateCountsEveryCallAndReachesTheSubtreeEvenWhenStale) {
  tRef<eBone> root = NamedBone("root");
  tRef<eBone> child = NamedBone("child");
  tRef<eBone> grandchild = NamedBone("grandchild");
  child->AttachTo(root.Get());
  grandchild->AttachTo(child.Get());
  (void)grandchild->GetWorldMatrix();
  // Reading the grandchild's world transform has refreshed its ancestors too. Without this the
  // first call below would not start from a fresh tree.
  ASSERT_FALSE(root->HasFlag(eBone::FlagStale));
  const uint16_t rootBefore = root->GetChangeCounter();
  const uint16_t leafBefore = grandchild->GetChangeCounter();
  root->Invalidate();
  ASSERT_TRUE(root->HasFlag(eBone::FlagStale));
  root->Invalidate();  // stale already
  // Two calls, two counts. Stopping at a bone that is already stale would give only one, and
  // whoever compares counters would miss the second change.
  EXPECT_EQ(root->GetChangeCounter(), rootBefore + 2);
  EXPECT_EQ(grandchild->GetChangeCounter(), leafBefore + 2);
  EXPECT_TRUE(grandchild->HasFlag(eBone::FlagStale));
}

// A joint's step marks its subtree as Invalidate does (the step walks
// children without a subtree of their own in place): on random trees under
// a skeleton, with random bones fresh or stale and the skeleton told or not
// before, a joint stepped and its twin invalidated and given the same value
// leave every bone with the same flags and change count, and the skeletons
// told alike.
TEST(BoneTree, AJointsStepMarksItsSubtreeAsInvalidateDoes) {
  std::mt19937 random(3131);
  for (int i = 0; i < 500; ++i) {
    struct eTree {
      tRef<eSkeleton> skeleton;
      std::vector<eBone*> bones;
    };
    const unsigned seed = 40000u + static_cast<unsigned>(i);
    // The same seed yields the same shape and the same order of bones, so an index names matching
    // bones in both trees. Index 0 is the skeleton itself.
    auto build = [seed](eTree& tree) {
      std::mt19937 shape(seed);
      tree.skeleton = tRef<eSkeleton>(new eSkeleton(), kAdoptRef);
      tree.bones.push_back(tree.skeleton.Get());
      const int count = 1 + static_cast<int>(shape() % 7);
      for (int k = 0; k < count; ++k) {
        tRef<eBone> bone = shape() % 2 == 0 ? tRef<eBone>(new eRevoluteBone(), kAdoptRef) : NamedBone("plain");
        // The parent is drawn from the bones already in the tree, so the result is connected and
        // has no loops. The parent's reference keeps the bone alive after the local handle goes,
        // which the raw pointers in the list depend on.
        bone->AttachTo(tree.bones[shape() % tree.bones.size()]);
        tree.bones.push_back(bone.Get());
      }
    };
    eTree stepped, invalidated;
    build(stepped);
    build(invalidated);
    std::vector<size_t> joints;
    for (size_t k = 0; k < stepped.bones.size(); ++k) {
      if (dynamic_cast<eRevoluteBone*>(stepped.bones[k])) joints.push_back(k);
    }
    if (joints.empty()) continue;
    const size_t which = joints[random() % joints.size()];
    // Some bones read (fresh), the skeleton told or not.
    for (size_t k = 0; k < stepped.bones.size(); ++k) {
      // One draw decides for both twins, so they enter the step with the same bones fresh.
      if (random() % 2 == 0) {
        (void)stepped.bones[k]->GetWorldMatrix();
        (void)invalidated.bones[k]->GetWorldMatrix();
      }
    }
    const bool told = random() % 2 == 0;
    stepped.skeleton->SetBonesChanged(told);
    invalidated.skeleton->SetBonesChanged(told);
    auto* joint = static_cast<eRevoluteBone*>(stepped.bones[which]);
    auto* twin = static_cast<eRevoluteBone*>(invalidated.bones[which]);
    joint->MoveTowards(std::uniform_real_distribution<float>(-3.0f, 3.0f)(random));
    // The twin gets the value the joint arrived at, not the one it was sent towards, so the
    // comparison holds even if the step stops short.
    twin->SetValue(joint->GetValue());
    for (size_t k = 0; k < stepped.bones.size(); ++k) {
      EXPECT_EQ(stepped.bones[k]->GetFlags(), invalidated.bones[k]->GetFlags()) << i << " bone " << k;
      EXPECT_EQ(stepped.bones[k]->GetChangeCounter(), invalidated.bones[k]->GetChangeCounter()) << i << " bone " << k;
    }
    EXPECT_EQ(stepped.skeleton->GetSkeletonFlags(), invalidated.skeleton->GetSkeletonFlags()) << i;
  }
}

TEST(BoneTree, FindBoneLooksAtTheBoneFirstThenDepthFirst) {
  tRef<eBone> root = NamedBone("a");
  tRef<eBone> first = NamedBone("b");
  tRef<eBone> deep = NamedBone("c");
  // Shares its tag with the deeper bone. A breadth-first search would meet this one first, so the
  // lookups below tell the two orders apart.
  tRef<eBone> second = NamedBone("c");
  first->AttachTo(root.Get());
  deep->AttachTo(first.Get());
  second->AttachTo(root.Get());
  EXPECT_EQ(root->FindBone(eTag("a")), root.Get());
  // The capital letter also shows that tags match without regard to case.
  EXPECT_EQ(root->FindBone(eTag("C")), deep.Get());  // met before the second child
  EXPECT_EQ(second->FindBone(eTag("c")), second.Get());
  EXPECT_EQ(root->FindBone(eTag("x")), nullptr);
  EXPECT_EQ(root->FindByPrefix("B"), first.Get());
  std::vector<eBone*> found;
  root->CollectByPrefix("c", found);
  EXPECT_EQ(found, (std::vector<eBone*>{deep.Get(), second.Get()}));
}

TEST(BoneTree, ABoneBelongsToOneParentAndDetachingHandsItsReferenceBack) {
  tRef<eBone> root = NamedBone("root");
  tRef<eBone> other = NamedBone("other");
  tRef<eBone> child = NamedBone("child");
  child->AttachTo(root.Get());
  EXPECT_EQ(child->RefCount(), 2);
  // A bone that has a parent must be detached before it is attached elsewhere. The refused call
  // must leave the old link whole, since the detaching below still expects the child under the
  // root.
  EXPECT_FALSE(CoreTests::FatalMessage([&] { child->AttachTo(other.Get()); }).empty());
  // The root has no parent, so this is refused for another reason: it would close a loop from the
  // root through its child back to itself.
  EXPECT_FALSE(CoreTests::FatalMessage([&] { root->AttachTo(child.Get()); }).empty());
  const tRef<eBone> held = child->Detach();
  EXPECT_EQ(held.Get(), child.Get());
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_TRUE(root->GetChildren().empty());
  EXPECT_EQ(child->RefCount(), 2);  // ours and the one handed back
}

TEST(BoneTree, CopiesHaveChildrenOfTheirOwnAndTheViewsUnlessAskedNot) {
  tRef<eBone> root = NamedBone("root");
  tRef<eBone> child = NamedBone("child");
  child->AttachTo(root.Get());
  // Set on the source so that the copies can show they do not inherit it.
  child->SetFlag(eBone::FlagSceneListed, true);
  root->AttachView(MakeView(eView::KindPoly, "").Get(), 1, false);
  for (const uint32_t flags : {0u, 2u, 6u}) {
    tRef<eResource> copy = root->Instance(flags | eResource::CopyFlag);
    auto* bone = static_cast<eBone*>(copy.Get());
    ASSERT_EQ(bone->GetChildren().size(), 1u);
    EXPECT_NE(bone->GetChildren()[0].Get(), child.Get());
    EXPECT_EQ(bone->GetChildren()[0]->GetParent(), bone);
    EXPECT_FALSE(bone->GetChildren()[0]->HasFlag(eBone::FlagSceneListed));
    // Of the three values only 6 has bit 0x4, which leaves the views out; 0 and 2 both copy them.
    if (flags & 0x4) {
      EXPECT_TRUE(bone->GetViews().empty());
    } else {
      ASSERT_EQ(bone->GetViews().size(), 1u);
      EXPECT_NE(bone->GetViews()[0].view.Get(), root->GetViews()[0].view.Get());
      EXPECT_EQ(bone->GetViews()[0].view->GetOwner(), bone);
      EXPECT_EQ(bone->GetViews()[0].lodLevel, 1);
      EXPECT_EQ(bone->GetViews()[0].andCoarser, 0);
      EXPECT_EQ(bone->GetViews()[0].view->GetName(), eTag("root"));  // an unnamed poly view takes the bone's
    }
  }
}

// What draws: a view of kind 5 at its own level, above it when it shows
// beyond, every other kind always; a bone's own views need it visible and
// enabled, its children only enabled.
TEST(BoneTree, DrawingFollowsTheLevelAndTheVisibleAndEnabledFlags) {
  tRef<eBone> root = NamedBone("root");
  tRef<eBone> child = NamedBone("child");
  child->AttachTo(root.Get());
  tRef<eRecordingView> level0 = MakeView(eView::KindPoly, "l0");
  tRef<eRecordingView> level1 = MakeView(eView::KindPoly, "l1");
  tRef<eRecordingView> sprite = MakeView(eView::KindSprite, "sprite");
  tRef<eRecordingView> hidden = MakeView(eView::KindSprite, "hidden");
  tRef<eRecordingView> childView = MakeView(eView::KindLight, "child");
  // Hidden by its flag alone: its kind and its level would let it draw at every level tried here.
  hidden->SetFlag(eView::FlagHidden, true);
  root->AttachView(level0.Get(), 0, false);
  root->AttachView(level1.Get(), 1, true);
  root->AttachView(sprite.Get(), 0, false);
  root->AttachView(hidden.Get(), 0, true);
  child->AttachView(childView.Get(), 0, true);

  // Returns the names in drawing order, so the comparisons check the order as well as the choice.
  // The draw level outlives the call and is set back to 0 for whatever runs next.
  auto drawn = [&](int level) {
    eRecordingView::Draws().clear();
    Bone::SetDrawLevel(level);
    Render::eContext context;
    root->Draw(context);
    Bone::SetDrawLevel(0);
    std::string names;
    for (const eRecordingView* view : eRecordingView::Draws()) names += view->GetName().GetText() + " ";
    return names;
  };
  EXPECT_EQ(drawn(0), "l0 sprite child ");
  // At level 1 the first poly view drops out, being attached for level 0 only. The sprite was
  // attached the same way and stays, because levels do not bind its kind.
  EXPECT_EQ(drawn(1), "l1 sprite child ");
  EXPECT_EQ(drawn(5), "l1 sprite child ");

  root->SetFlag(eBone::FlagVisible, false);
  EXPECT_EQ(drawn(0), "child ");
  // Made visible again first, so that the empty result below comes from the enabled flag alone.
  root->SetFlag(eBone::FlagVisible, true);
  root->SetFlag(eBone::FlagEnabled, false);
  EXPECT_EQ(drawn(0), "");
}

}  // namespace
