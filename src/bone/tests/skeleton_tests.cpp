/*
 * Loads skeletons from short model texts or builds them from bare views, then checks how they keep
 * their bounds, shadow box, shadow and decal switches, saved poses and scale bone. A skeleton
 * reports its place to the view pyramid through bound service calls, so the fixture binds counters
 * there and a test can tell an insert from a move. The owner supplies the position and the quant
 * clock the time, and UpdateVolumes brings the boxes up to date from them. The service bindings
 * and the light slot outlive a test, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bone/services.h"
#include "bone/skeleton.h"
#include "bone/tests/bone_test_support.h"
#include "core/quant_control.h"
#include "render/lights.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using BoneTests::eOwner;
using BoneTests::eRecordingView;
using BoneTests::MakeView;

// The text is the skeleton's own content, so a bone at its top level becomes a direct child of the
// skeleton, which acts as the root bone.
tRef<eSkeleton> ReadSkeleton(const std::string& body) {
  IoTests::eTextReader reader(body);
  tRef<eSkeleton> skeleton(new eSkeleton(), kAdoptRef);
  skeleton->Load(*reader);
  reader->Close();
  return skeleton;
}

// A poly view with a box of the given half size around the bone.
tRef<eRecordingView> BoxView(float half) {
  tRef<eRecordingView> view = MakeView(eView::KindPoly, "box");
  view->bounds = Box3(Vec3(-half, -half, -half), Vec3(half, half, half));
  view->boundsKind = eView::BoundsLocal;
  return view;
}

// Counts the skeletons' calls into the view pyramid.
class eViewPyramidDouble {
 public:
  // The handlers capture this, so they must be unbound before the counters go away, and a copy
  // would leave them counting into the first object.
  eViewPyramidDouble() {
    Bone::eViewPyramidCalls& calls = Bone::ViewPyramidCalls();
    calls.insert.Bind([this](eSkeleton*, const Vec3&) { ++inserts; });
    calls.move.Bind([this](eSkeleton*, const Vec3&, const Vec3&) { ++moves; });
    calls.remove.Bind([this](eSkeleton*, const Vec3&) { ++removes; });
    calls.addMoved.Bind([this](eSkeleton*) { ++movingOn; });
    calls.removeMoved.Bind([this](eSkeleton*) { ++movingOff; });
  }
  ~eViewPyramidDouble() {
    Bone::eViewPyramidCalls& calls = Bone::ViewPyramidCalls();
    // The calls take different arguments, so the loop reaches them through their common base.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &calls.insert, &calls.move, &calls.remove, &calls.addMoved, &calls.removeMoved}) {
      call->Unbind();
    }
  }
  eViewPyramidDouble(const eViewPyramidDouble&) = delete;
  eViewPyramidDouble& operator=(const eViewPyramidDouble&) = delete;

  int inserts = 0;
  int moves = 0;
  int removes = 0;
  int movingOn = 0;
  int movingOff = 0;
};

// Members are destroyed after the locals of a test body, so the owner and the bound counters
// outlive the skeletons that the tests hold there.
class Skeleton : public testing::Test {
 protected:
  const CoreTests::eQuantControlState time_;
  eViewPyramidDouble pyramid_;
  eOwner owner_;
};

TEST_F(Skeleton, AnExplicitViewVolumeStandsAroundTheOwner) {
  tRef<eSkeleton> skeleton = ReadSkeleton("{ViewVolume {Center 0 0 1} {Extent 2 2 1}}");
  owner_.position = Vec3(100, 50, 0);
  skeleton->SetOwner(&owner_);
  EXPECT_TRUE(skeleton->UpdateVolumes(true));
  const Box3& box = skeleton->GetBounds();
  // Extent is a half size around the owner's position plus Center: x runs from 100 - 2 to 100 + 2,
  // and z from 0 + 1 - 1 to 0 + 1 + 1.
  EXPECT_EQ(box.min.x, 98.0f);
  EXPECT_EQ(box.min.y, 48.0f);
  EXPECT_EQ(box.min.z, 0.0f);
  EXPECT_EQ(box.max.x, 102.0f);
  EXPECT_EQ(box.max.y, 52.0f);
  EXPECT_EQ(box.max.z, 2.0f);
  EXPECT_TRUE(skeleton->GetSkeletonFlags() & eSkeleton::LargeBounds);
  EXPECT_TRUE(skeleton->GetSkeletonFlags() & eSkeleton::Inserted);
  EXPECT_EQ(pyramid_.inserts, 1);
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)ReadSkeleton("{ViewVolume {Size 1 1 1}}"); }), "unexpected token");
}

TEST_F(Skeleton, OnlyBoundsLongerThanOneUnitKeepAShadowBoxReachingTheGround) {
  D3D9::eLight& sun = Render::GetLightSlot(2);
  const D3D9::eLight savedSun = sun;
  // The light moves 0.6 along y for every 0.8 it falls, which is 0.75 sideways per unit of height.
  sun.direction = {0.0f, 0.6f, -0.8f};
  Bone::SceneCalls().traceTerrain.Bind([](const Vec3& from, const Vec3& to, Vec3& hit) {
    // Flat ground at z = -10.
    const float t = (from.z + 10.0f) / (from.z - to.z);
    // The two points only give a direction: t may exceed 1, so the hit lies on the ground even
    // when the ray given ends above it.
    hit = Vec3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, -10.0f);
    return true;
  });
  // The half sizes give boxes 1 and 2 units long. The first is exactly one unit, which is not
  // longer than one, so it gets no shadow box.
  for (const float half : {0.5f, 1.0f}) {
    tRef<eSkeleton> skeleton(new eSkeleton(), kAdoptRef);
    skeleton->AttachView(BoxView(half).Get(), 0, true);
    skeleton->SetOwner(&owner_);
    skeleton->UpdateVolumes(true);
    EXPECT_EQ(skeleton->HasShadowBox(), half > 0.5f) << half;
    if (skeleton->HasShadowBox()) {
      const Box3& shadow = skeleton->GetShadowBox();
      EXPECT_EQ(shadow.min.z, -10.0f);
      // The top corners at z = 1 fall 11 units to the ground and drift 11 * 0.75 = 8.25 along y,
      // so the edge at y = 1 ends at 9.25.
      EXPECT_NEAR(shadow.max.y, 1.0f + 11.0f * 0.75f, 1e-4f);  // the top corners followed the light
    }
  }
  Bone::SceneCalls().traceTerrain.Unbind();
  sun = savedSun;
}

TEST_F(Skeleton, ShadowSwitchHidesShadowSpritesAndSetsTheMeshesCastingAndReceiving) {
  for (const bool noCast : {false, true}) {
    tRef<eSkeleton> skeleton(new eSkeleton(), kAdoptRef);
    tRef<eRecordingView> shadow = MakeView(eView::KindSprite, "shadow");
    tRef<eRecordingView> mesh = MakeView(eView::KindPoly, "mesh");
    skeleton->AttachView(shadow.Get(), 0, true);
    skeleton->AttachView(mesh.Get(), 0, true);
    // Set before the switch is thrown. With it the switch still reads as on and the mesh still
    // receives shadows, but the sprite is hidden and the mesh casts none.
    skeleton->SetSkeletonFlag(eSkeleton::NoCastShadows, noCast);
    skeleton->SetShadow(true);
    EXPECT_TRUE(skeleton->IsShadowOn());
    EXPECT_EQ(shadow->HasFlag(eView::FlagHidden), noCast);
    EXPECT_EQ(mesh->HasFlag(eView::FlagCastShadows), !noCast);
    EXPECT_TRUE(mesh->HasFlag(eView::FlagGetShadows));
  }
  // Nothing to cast with: the switch stays off; nothing to stamp with: so
  // does decal stamping.
  tRef<eSkeleton> bare(new eSkeleton(), kAdoptRef);
  // A sprite alone is not enough: this one is not named as a shadow, so it counts neither for
  // casting nor for stamping.
  bare->AttachView(MakeView(eView::KindSprite, "glow").Get(), 0, true);
  bare->SetShadow(true);
  EXPECT_FALSE(bare->IsShadowOn());
  EXPECT_FALSE(bare->SetDecal(true));
  EXPECT_FALSE(bare->IsDecalOn());
}

// Bones that keep changing are measured again at most every 0.4 s of game
// time; in between the boxes follow the owner; unchanged bones are left.
TEST_F(Skeleton, BoxesAreRecomputedAtMostEveryFourTenthsOfASecond) {
  tRef<eSkeleton> skeleton(new eSkeleton(), kAdoptRef);
  skeleton->AttachView(BoxView(2.0f).Get(), 0, true);
  skeleton->SetOwner(&owner_);
  Core::GetQuantControl().SetTime(1000);
  int recomputed = 0;
  for (int quant = 0; quant < 20; ++quant) {
    // The clock runs from 1000 to 2900 in steps of 100. Measuring at 1000, 1400, 1800, 2200 and
    // 2600 makes five times, and the check below leaves room for one more.
    Core::GetQuantControl().SetTime(1000 + quant * 100);
    // The entity moves its model with it: a change of the bones.
    owner_.position.x += 10.0f;
    Mat34 placed = Mat34::Identity;
    placed.T = owner_.position;
    skeleton->SetLocalMatrix(placed);
    // Read after the matrix is set but before the update, so the shift of 10 checked below must
    // come from UpdateVolumes itself.
    const float before = skeleton->GetBounds().min.x;
    if (skeleton->UpdateVolumes(false)) {
      ++recomputed;
      EXPECT_EQ(skeleton->GetBounds().min.x, owner_.position.x - 2.0f);
    } else {
      EXPECT_EQ(skeleton->GetBounds().min.x, before + 10.0f);  // followed the owner
    }
  }
  EXPECT_GE(recomputed, 5);
  EXPECT_LE(recomputed, 6);
  EXPECT_EQ(pyramid_.inserts, 1);
  // The first of the twenty updates inserts the skeleton, and each of the other nineteen moves it,
  // whether the box was measured again or just shifted.
  EXPECT_EQ(pyramid_.moves, 19);
  EXPECT_EQ(pyramid_.movingOn, 1);  // put on the moving list by the first change only

  // Unchanged bones: nothing is touched, whatever the owner does.
  ASSERT_TRUE(skeleton->UpdateVolumes(true));
  // This has to be a copy: GetBounds can be bound as a reference, and a reference would compare
  // the box with itself below.
  const Box3 settled = skeleton->GetBounds();
  owner_.position.x += 100.0f;
  // True does not always mean measured again: it is also the answer when no bone changed and the
  // boxes were left as they are.
  EXPECT_TRUE(skeleton->UpdateVolumes(false));
  EXPECT_EQ(skeleton->GetBounds().min.x, settled.min.x);

  // A prototype's skeleton keeps its boxes.
  owner_.state = Bone::eSkeletonOwner::StatePrototype;
  EXPECT_TRUE(skeleton->UpdateVolumes(true));
  EXPECT_EQ(skeleton->GetBounds().min.x, settled.min.x);
}

TEST_F(Skeleton, WritingSavesEveryBoneBelowTheTopBoneAndTheRunningParticleViews) {
  const std::string model = R"({Bone "hull" {Bone "turret"}} {Bone "wheel"})";
  // Write compares against this untouched copy, so a bone's orientation or visibility is written
  // only where it differs from the model.
  tRef<eSkeleton> definition = ReadSkeleton(model);
  tRef<eSkeleton> skeleton = ReadSkeleton(model);
  eBone* turret = skeleton->FindBone(eTag("turret"));
  Mat34 turned = turret->GetLocalMatrix();
  Mat3::RotationZ(turned, 0.5f);
  turret->SetLocalMatrix(turned);
  skeleton->FindBone(eTag("wheel"))->SetFlag(eBone::FlagVisible, false);

  std::string text = IoTests::Written([&](eSDLWriter& writer) { skeleton->Write(writer, definition.Get()); });
  // Captures text by reference, so after the second write the same lambda searches the new output.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Hull, turret and wheel each get an entry, changed or not; the skeleton itself gets none.
  EXPECT_EQ(count("{BoneSave"), 3u) << text;
  EXPECT_EQ(count("\"hull turret\""), 1u) << text;
  EXPECT_EQ(count("{Orientation"), 1u) << text;
  EXPECT_EQ(count("{Visible 0}"), 1u) << text;
  EXPECT_EQ(count("WorkingViews"), 0u) << text;

  // Saved states read back put the pose on a fresh copy of the model.
  tRef<eSkeleton> loaded = ReadSkeleton(model + text);
  // Loading only collects the saved states. The pose changes when ApplySavedStates runs, which
  // also empties the list.
  ASSERT_EQ(loaded->GetSavedStates().size(), 3u);
  loaded->ApplySavedStates(false);
  EXPECT_NEAR(loaded->FindBone(eTag("turret"))->GetLocalMatrix().R0.y, turned.R0.y, 0.001f);
  EXPECT_FALSE(loaded->FindBone(eTag("wheel"))->HasFlag(eBone::FlagVisible));
  EXPECT_TRUE(loaded->GetSavedStates().empty());

  // Below a scale bone the paths start under it (the bones beside it are
  // not the model's); running particle views are named.
  skeleton->GetScaleBone(true);
  // The scale bone now stands above the hull and counts as the top bone. Only hull and turret lie
  // below it, so the wheel drops out and two entries remain.
  tRef<eRecordingView> sparks = MakeView(eView::KindParticle, "sparks");
  sparks->SetFlag(eView::FlagActive, true);
  skeleton->FindBone(eTag("hull"))->AttachView(sparks.Get(), 0, true);
  text = IoTests::Written([&](eSDLWriter& writer) { skeleton->Write(writer, definition.Get()); });
  EXPECT_EQ(count("{BoneSave"), 2u) << text;
  EXPECT_EQ(count("\"hull turret\""), 1u) << text;
  EXPECT_EQ(count("{WorkingViews \"sparks\"}"), 1u) << text;
}

TEST_F(Skeleton, TheScaleBoneComesBetweenTheSkeletonAndItsFirstChildOnly) {
  tRef<eSkeleton> skeleton = ReadSkeleton(R"({Bone "body" {Bone "head"}} {Bone "shadow"})");
  // With false the call only looks the bone up; with true it creates a missing one, and a second
  // such call returns the same bone.
  EXPECT_EQ(skeleton->GetScaleBone(false), nullptr);
  eBone* scale = skeleton->GetScaleBone(true);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(skeleton->GetChildren()[0].Get(), scale);
  EXPECT_EQ(scale->GetTag().GetText(), "##scalebone##");
  ASSERT_EQ(scale->GetChildren().size(), 1u);
  EXPECT_EQ(scale->GetChildren()[0]->GetTag().GetText(), "body");
  EXPECT_EQ(skeleton->GetChildren()[1]->GetTag().GetText(), "shadow");
  EXPECT_EQ(skeleton->GetScaleBone(true), scale);
  // The top bone is now the scale bone, so work that starts below the top bone begins at the body
  // and passes over the shadow bone beside it.
  EXPECT_EQ(skeleton->GetTopBone(), scale);
}

}  // namespace
