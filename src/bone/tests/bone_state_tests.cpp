#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bone/bone_state.h"
#include "bone/parametric_bone.h"
#include "bone/tests/animation_test_support.h"
#include "io/sdl_writer.h"
#include "math/rotation.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

using BoneTests::eAnmWriter;
using BoneTests::eMeshRuns;

std::string WriteState(const eBoneState& state) {
  return IoTests::Written([&](eSDLWriter& writer) { state.Write(writer); });
}

eBoneState ReadState(const std::string& text) {
  IoTests::eTextReader reader(text);
  eBoneState state;
  state.Read(*reader);
  reader->Close();
  return state;
}

class BoneState : public BoneTests::eAnimationTest {
 protected:
  void SetUp() override {
    BoneTests::eAnimationTest::SetUp();
    PutAnimation("slide", BoneTests::SlidingBone(30));
  }
  // The definition, with a looping and a running sequence on the hull.
  static constexpr const char* kModel =
      R"({Bone "hull" {Animation {sequence "roll" {file "/anim/slide.anm"}} {sequence "idle" {file "/anim/slide.anm"}}})"
      R"( {Bone socket "turret" {Limits 180} {Bone revolute "gun"}} {Bone "hatch"}})";
};

// A turn of 0.0005 in one element is not kept, 0.002 is; the blocks come
// in their fixed order.
TEST_F(BoneState, OnlyDifferencesAreKeptInTheirOrder) {
  const tRef<eSkeleton> definition = ReadSkeleton(kModel);
  const tRef<eResource> instance = definition->Instance(eResource::CopyFlag);
  eSkeleton& model = *static_cast<eSkeleton*>(instance.Get());
  eBone& hull = *model.FindBone(eTag("hull"));
  for (const float delta : {0.0005f, 0.002f}) {
    Mat34 local = Mat34::Identity;
    local.R1.x = delta;
    hull.SetLocalMatrix(local);
    eBoneState state;
    state.SetPath(hull, &model);
    hull.StoreState(state, definition.Get());
    EXPECT_EQ((state.present & eBoneState::PresentOrientation) != 0, delta > 0.001f) << delta;
  }
  Mat34 moved = hull.GetLocalMatrix();
  moved.T = Vec3(1, 2, 3);
  hull.SetLocalMatrix(moved);
  hull.SetFlag(eBone::FlagEnabled, false);
  hull.SetFlag(eBone::FlagVisible, false);
  hull.GetAnimationSystem().Animate(eTag("roll"), Bone::ANM_START | Bone::ANM_LOOP, 2.0f, 7);
  eBoneState state;
  state.SetPath(hull, &model);
  hull.StoreState(state, definition.Get());
  state.lastMeshAnimator = eTag("Open");
  EXPECT_EQ(WriteState(state),
            "\"hull\" {Orientation\r\n\t1 0 0\r\n\t0.002 1 0\r\n\t0 0 1\r\n}{Position 1 2 3}{Visible 0}{Enabled 0}"
            "{LastMeshAnimator \"open\"}{Animations {\"roll\" 2 2 1 7}}");
  // A joint's value comes between the position and the switches.
  state.value = 0.5f;
  state.present |= eBoneState::PresentValue;
  const std::string text = WriteState(state);
  EXPECT_LT(text.find("{Position"), text.find("{Value 0.5}"));
  EXPECT_LT(text.find("{Value 0.5}"), text.find("{Visible"));
  // What is written reads back to itself.
  EXPECT_EQ(WriteState(ReadState(text)), text);
}

// Saved, read back into a fresh copy and applied: the pose, the joints
// (a socket pointing down too) and the running animations come back.
TEST_F(BoneState, ARoundTripRestoresPoseJointsAndAnimations) {
  const tRef<eSkeleton> definition = ReadSkeleton(kModel);
  const tRef<eResource> instance = definition->Instance(eResource::CopyFlag);
  eSkeleton& model = *static_cast<eSkeleton*>(instance.Get());
  auto& turret = static_cast<eSocketBone&>(*model.FindBone(eTag("turret")));
  auto& gun = static_cast<eRevoluteBone&>(*model.FindBone(eTag("gun")));
  Vec3 down(0.3f, -0.4f, -0.866f);
  down.ScaleToLength(1.0f);
  turret.SetValue(down);
  gun.SetValue(0.75f);
  model.FindBone(eTag("hatch"))->SetEnabled(false);
  Bone::eAnimationSystem& player = model.FindBone(eTag("hull"))->GetAnimationSystem();
  player.Animate(eTag("roll"), Bone::ANM_START | Bone::ANM_LOOP, 0.5f, 3);
  player.Animate(eTag("idle"), Bone::ANM_START, 1.0f, 0);
  for (int quant = 0; quant < 4; ++quant) RunQuant();
  const std::string text = IoTests::Written([&](eSDLWriter& writer) { model.Write(writer, definition.Get()); });
  EXPECT_NE(text.find("{Value 0.3"), std::string::npos) << text;
  EXPECT_NE(text.find(" -1}"), std::string::npos) << text;

  const tRef<eResource> again = definition->Instance(eResource::CopyFlag);
  eSkeleton& loaded = *static_cast<eSkeleton*>(again.Get());
  loaded.SetOwner(&owner_);
  IoTests::eTextReader reader(text);
  loaded.Load(*reader);
  reader->Close();
  loaded.ApplySavedStates(true);
  const auto& restoredTurret = static_cast<eSocketBone&>(*loaded.FindBone(eTag("turret")));
  EXPECT_NEAR(restoredTurret.GetValue().z, down.z, 1e-5f);
  EXPECT_NEAR(restoredTurret.GetValue().x, down.x, 1e-5f);
  EXPECT_EQ(restoredTurret.GetRemainingTime(), 0);  // stopped there
  EXPECT_NEAR(static_cast<eRevoluteBone&>(*loaded.FindBone(eTag("gun"))).GetValue(), 0.75f, 1e-6f);
  EXPECT_FALSE(loaded.FindBone(eTag("hatch"))->HasFlag(eBone::FlagEnabled));
  // Enabled 0 leaves the visible flag as it was.
  EXPECT_TRUE(loaded.FindBone(eTag("hatch"))->HasFlag(eBone::FlagVisible));
  const Bone::eAnimationSystem& restored = loaded.FindBone(eTag("hull"))->GetAnimationSystem();
  const Bone::eAnimator* roll = restored.FindAnimator(eTag("roll"));
  ASSERT_NE(roll, nullptr);
  EXPECT_FLOAT_EQ(roll->GetPosition(), 2.5f);
  EXPECT_EQ(roll->GetSpeed(), 0.5f);
  EXPECT_TRUE(roll->IsLooping());
  EXPECT_EQ(roll->GetCode(), 3);
  ASSERT_NE(restored.FindAnimator(eTag("idle")), nullptr);
  EXPECT_FALSE(restored.FindAnimator(eTag("idle"))->IsLooping());

  // Older files give no third number: the direction comes back mirrored up.
  const eBoneState old = ReadState(R"("turret" {Value 0.3 -0.4})");
  eSocketBone socket;
  socket.RestoreState(old, false);
  EXPECT_NEAR(socket.GetValue().z, std::sqrt(0.75f), 1e-6f);
  // A scalar joint at 0 keeps no value, so a restore does not stop it.
  eRevoluteBone still;
  eBoneState none;
  still.StoreState(none, nullptr);
  EXPECT_EQ(none.present & eBoneState::PresentValue, 0);
}

// A socket aimed along the ground has x² + y² of 1 (or a rounding above):
// it comes back aimed there, not at the rest direction.
TEST_F(BoneState, ASocketAimedAtTheHorizonKeepsItsDirection) {
  const tRef<eSkeleton> definition = ReadSkeleton(kModel);
  for (const float degrees : {0.0f, 90.0f, 180.0f, -90.0f, 36.87f, 45.0f, 123.4f, -17.0f}) {
    const float radians = degrees * 0.017453292f;
    const Vec3 aim(std::cos(radians), std::sin(radians), 0.0f);
    const tRef<eResource> instance = definition->Instance(eResource::CopyFlag);
    eSkeleton& model = *static_cast<eSkeleton*>(instance.Get());
    static_cast<eSocketBone&>(*model.FindBone(eTag("turret"))).SetValue(aim);
    const std::string text = IoTests::Written([&](eSDLWriter& writer) { model.Write(writer, definition.Get()); });

    const tRef<eResource> again = definition->Instance(eResource::CopyFlag);
    eSkeleton& loaded = *static_cast<eSkeleton*>(again.Get());
    IoTests::eTextReader reader(text);
    loaded.Load(*reader);
    reader->Close();
    loaded.ApplySavedStates(false);
    const Vec3 restored = static_cast<eSocketBone&>(*loaded.FindBone(eTag("turret"))).GetValue();
    EXPECT_NEAR(restored.x, aim.x, 1e-3f) << degrees << " " << text;
    EXPECT_NEAR(restored.y, aim.y, 1e-3f) << degrees;
    // Rounding may leave x² + y² just below 1: z is then a hair above 0.
    EXPECT_NEAR(restored.z, 0.0f, 1e-3f) << degrees;
    EXPECT_NEAR(restored.Length(), 1.0f, 1e-6f) << degrees;
  }
  // Past the rim the direction is brought back onto it; numbers that aim
  // nowhere leave the joint as it was.
  struct eCase {
    float x;
    float y;
    float sign;
    Vec3 expected;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  for (const eCase& c : {eCase{3, 4, 1, Vec3(0.6f, 0.8f, 0)}, eCase{1, 0, -1, Vec3(1, 0, 0)},
                         eCase{-1e30f, 1e30f, 1, Vec3(-0.70710678f, 0.70710678f, 0)},
                         eCase{infinity, 0, 1, Vec3::UnitZ}, eCase{std::nanf(""), 0, 1, Vec3::UnitZ}}) {
    eBoneState state;
    state.value = c.x;
    state.value2 = c.y;
    state.valueSign = c.sign;
    state.present = eBoneState::PresentValue | eBoneState::PresentValue2;
    eSocketBone socket;
    socket.RestoreState(state, false);
    EXPECT_NEAR(socket.GetValue().x, c.expected.x, 1e-6f) << c.x << " " << c.y;
    EXPECT_NEAR(socket.GetValue().y, c.expected.y, 1e-6f) << c.x << " " << c.y;
    EXPECT_NEAR(socket.GetValue().z, c.expected.z, 1e-6f) << c.x << " " << c.y;
  }
}

// A bone's name may hold blanks: its path still finds it, and only where a
// tree spells the same path two ways is the record not applied.
TEST_F(BoneState, NamesWithBlanksKeepTheirPose) {
  const char* const kArms = R"({Bone "Left Arm" {Bone "hand"}} {Bone "leg" {Bone "left  foot"}})";
  const tRef<eSkeleton> definition = ReadSkeleton(kArms);
  const tRef<eResource> instance = definition->Instance(eResource::CopyFlag);
  eSkeleton& model = *static_cast<eSkeleton*>(instance.Get());
  eBone& arm = *model.FindBone(eTag("left arm"));
  eBone& hand = *model.FindBone(eTag("hand"));
  eBone& foot = *model.FindBone(eTag("left  foot"));
  arm.SetFlag(eBone::FlagVisible, false);
  Mat34 moved = Mat34::Identity;
  moved.T = Vec3(1, 2, 3);
  hand.SetLocalMatrix(moved);
  foot.SetEnabled(false);
  eBoneState state;
  state.SetPath(hand, &model);
  EXPECT_EQ(state.path, "left arm hand");
  EXPECT_EQ(state.FindBone(model), &hand);
  state.SetPath(foot, &model);
  EXPECT_EQ(state.FindBone(model), &foot);

  const std::string text = IoTests::Written([&](eSDLWriter& writer) { model.Write(writer, definition.Get()); });
  EXPECT_NE(text.find(R"("left arm" {Visible 0})"), std::string::npos) << text;
  const tRef<eResource> again = definition->Instance(eResource::CopyFlag);
  eSkeleton& loaded = *static_cast<eSkeleton*>(again.Get());
  const CoreTests::eWarnings warnings;
  IoTests::eTextReader reader(text);
  loaded.Load(*reader);
  reader->Close();
  loaded.ApplySavedStates(false);
  EXPECT_EQ(warnings.Count("Bone state"), 0u);
  EXPECT_FALSE(loaded.FindBone(eTag("left arm"))->HasFlag(eBone::FlagVisible));
  EXPECT_EQ(loaded.FindBone(eTag("hand"))->GetLocalMatrix().T.y, 2.0f);
  EXPECT_FALSE(loaded.FindBone(eTag("left  foot"))->HasFlag(eBone::FlagEnabled));

  // "left arm" below the root is both the bone of that name and the "arm"
  // below "left"; below it, only one of them has a "hand".
  const tRef<eSkeleton> twice =
      ReadSkeleton(R"({Bone "left" {Bone "arm"}} {Bone "left arm" {Bone "hand"}} {Bone "right arm"})");
  struct eCase {
    const char* path;
    eBoneState::eLookup lookup;
    const char* bone;
  };
  for (const eCase& c : {eCase{"left arm", eBoneState::Ambiguous, ""}, eCase{"left arm hand", eBoneState::Found, "hand"},
                         eCase{"right arm", eBoneState::Found, "right arm"}, eCase{"left", eBoneState::Found, "left"},
                         eCase{"right", eBoneState::Missing, ""}, eCase{"left arm hand ", eBoneState::Missing, ""},
                         eCase{"right arm hand", eBoneState::Missing, ""}}) {
    eBoneState lookup;
    lookup.path = c.path;
    const eBone* found = nullptr;
    EXPECT_EQ(lookup.Locate(*twice, found), c.lookup) << c.path;
    EXPECT_EQ(found ? found->GetTag().GetText() : std::string(), c.bone) << c.path;
  }
}

// A path through an unnamed bone, or through a name two siblings share,
// names no bone for sure: the record is not applied, and the log says why.
TEST_F(BoneState, RecordsThatNameNoBoneForSureAreNotApplied) {
  tRef<eSkeleton> model = ReadSkeleton(R"({Bone "hull" {Bone "wheel"} {Bone "wheel"}} {Bone {Bone "flag"}})");
  eBoneState unnamed;
  unnamed.SetPath(*model->FindBone(eTag("flag")), model.Get());
  EXPECT_EQ(unnamed.path, " flag");
  const std::string text = R"({BoneSave "hull wheel" {Visible 0}} {BoneSave " flag" {Visible 0}})"
                           R"( {BoneSave "hull" {Visible 0}} {BoneSave "hull  wheel" {Visible 0}})";
  CoreTests::eWarnings warnings;
  IoTests::eTextReader reader(text);
  model->Load(*reader);
  reader->Close();
  model->ApplySavedStates(false);
  EXPECT_EQ(warnings.Count("Bone state \"hull wheel\" ambiguous in owner"), 1u);
  EXPECT_EQ(warnings.Count("Bone state \" flag\" not found in owner"), 1u);
  EXPECT_EQ(warnings.Count("Bone state \"hull  wheel\" not found in owner"), 1u);
  EXPECT_FALSE(model->FindBone(eTag("hull"))->HasFlag(eBone::FlagVisible));
  EXPECT_TRUE(model->FindBone(eTag("wheel"))->HasFlag(eBone::FlagVisible));
  EXPECT_TRUE(model->FindBone(eTag("flag"))->HasFlag(eBone::FlagVisible));
}

// A bone whose mesh is shared between models keeps the mesh animation it
// last showed, and gets its data again on restore.
class BoneStateMesh : public BoneTests::tAnimationTest<RenderTests::eRenderTest> {};

TEST_F(BoneStateMesh, ACommonMeshShowsItsLastMeshAnimationAgain) {
  eAnmWriter file;
  file.Header(2, {"door"});
  const std::string runs = eMeshRuns().Run(1, 1, 0).Position(Vec3(7, 0, 0)).F32(0).F32(0).F32(1).End().Bytes();
  file.Compact(0, 0).Compact(1, 1).Record(0, 0x20).CompactMesh(runs);
  PutAnimation("door", file.Bytes());
  const tRef<eSkeleton> model = ReadSkeleton(R"({Bone "door" {Parameters "commonmesh"}})"
                                             R"({Animation {sequence "open" {file "/anim/door.anm"}}})");
  eBone& door = *model->FindBone(eTag("door"));
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(ViewTests::LoadPolyMesh(ViewTests::TrianglePair().Bytes()).Get()));
  door.AttachView(view.Get(), 0, true);
  view->SetLastMeshAnimation(eTag("open"));
  eBoneState state;
  state.SetPath(door, model.Get());
  door.StoreState(state, model.Get());
  EXPECT_EQ(state.lastMeshAnimator.GetText(), "open");

  view->SetLastMeshAnimation(eTag());
  door.RestoreState(state, false);
  EXPECT_EQ(ViewTests::FloatAt(ViewTests::VertexBytes(*view->GetMesh()), 24), 7.0f);
  EXPECT_EQ(view->GetLastMeshAnimation().GetText(), "open");
}

}  // namespace
