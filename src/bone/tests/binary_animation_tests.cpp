/*
 * Builds animation files in memory with the writer, loads them through one helper and compares
 * what comes out. A good file is checked by its bone map, stored frames, events and keys; a bad
 * one by the message of the fatal error it raises. The map ties the rest together: a bone's entry
 * holds the key slot, and with a frame's index that finds the key. The last test compares the
 * fixtures on disk with the ones the writer makes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bone/binary_animation.h"
#include "bone/tests/anm_fixtures.h"
#include "bone/tests/anm_writer.h"
#include "math/rotation.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using BoneTests::eAnmWriter;
using CoreTests::FatalMessage;

// The path only names the animation, the content comes from the bytes. It turns up again in the
// loader's truncation message, so the text expected in the refusal test has to change along with
// it.
tRef<eBinaryAnimation> Load(const std::string& bytes) {
  tRef<eBinaryAnimation> animation(new eBinaryAnimation("/anim/test.anm"), kAdoptRef);
  animation->LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return animation;
}

Mat34 Turn(const Vec3& axis, float angle, const Vec3& position) {
  Mat34 m;
  MakeAxisAngleRotation(m, axis, angle);
  m.T = position;
  return m;
}

// Walks both matrices as twelve floats in a row from R0.x on, so it relies on Mat34 holding its
// rows and T without gaps and with R0 first. The element number in a failure is the offset from
// R0.x.
void ExpectMatrixNear(const Mat34& a, const Mat34& b, float tolerance) {
  const float* x = &a.R0.x;
  const float* y = &b.R0.x;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "element " << i;
}

// Gives "b0" up to "b" and count - 1, all different and without a level suffix.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("b" + std::to_string(i));
  return names;
}

// Every refusal of the loader, each on a file that is good up to its fault.
TEST(BinaryAnimation, BadFilesAreRefusedWithTheirMessage) {
  // Truncation is the one refusal here whose message carries the path, the one that Load gives.
  const std::string truncated = "Truncated animation chunk - /anim/test.anm";
  const Mat34 pose = Mat34::Identity;
  struct eCase {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // Each limit is missed by as little as possible: 256 bones against 255, version 0x2FFFF against
  // 0x30000, frame 3 in a file of three, whose frames run from 0 to 2. In "transform after the
  // first frame" bone 1 exists but had no matrix in frame 0, so it owns no key that frame 1 could
  // change. The truncated cases either announce more than follows, such as 64 mesh bytes with four
  // there, or stop inside a field.
  const eCase cases[] = {
      {"256 bones", eAnmWriter().Header(1, Names(256)).Bytes(), "Animated bones count is limited to 255!"},
      {"wrong magic", eAnmWriter().Tag("EANX").Int(0x30000).Bytes(), "Expected chunk header - EANM"},
      {"wrong frame tag", eAnmWriter().Tag("EANM").Int(0x30000).Tag("FRMZ").Bytes(), "Expected chunk header - FRMS"},
      {"old version", eAnmWriter().Header(1, {"a"}, 0x2FFFF).Bytes(), "Unsupported animation version"},
      {"no frame count", eAnmWriter().Header(0, {"a"}).Bytes(), "At least one frame required"},
      {"no frames", eAnmWriter().Header(3, {"a"}).Bytes(), "Empty animation frames"},
      {"frame N", eAnmWriter().Header(3, {"a"}).Full(3).Bytes(), "Invalid frame #"},
      {"frame -1", eAnmWriter().Header(3, {"a"}).Compact(0, 0).Full(-1).Bytes(), "Invalid frame #"},
      {"frames not rising", eAnmWriter().Header(3, {"a"}).Full(1).Compact(1, 0).Bytes(), "Invalid frame #"},
      {"bone index", eAnmWriter().Header(1, {"a"}).Full(0).Bone(1).Bytes(), "Invalid bone index"},
      {"compact bone index", eAnmWriter().Header(1, {"a"}).Compact(0, 1).Record(1, 0).Bytes(), "Invalid bone index"},
      {"transform after the first frame",
       eAnmWriter().Header(2, {"a", "b"}).Full(0).Bone(0).Matrix(pose).Full(1).Bone(1).Matrix(pose).Bytes(),
       "Invalid bone index"},
      {"unknown chunk", eAnmWriter().Header(1, {"a"}).Tag("JUNK").Bytes(), "unknown chunk in animation"},
      {"negative name length",
       eAnmWriter().Tag("EANM").Int(0x30000).Tag("FRMS").Int(1).Tag("BMAP").Int(1).Int(-1).Bytes(), truncated},
      {"name past the end", eAnmWriter().Tag("EANM").Int(0x30000).Tag("FRMS").Int(1).Tag("BMAP").Int(1).Int(9).Bytes(),
       truncated},
      {"bone count cut", eAnmWriter().Tag("EANM").Int(0x30000).Tag("FRMS").Int(1).Tag("BMAP").U16(1).Bytes(),
       truncated},
      {"negative mesh size", eAnmWriter().Header(1, {"a"}).Full(0).Bone(0).Tag("MESH").Int(-4).Bytes(), truncated},
      {"mesh past the end", eAnmWriter().Header(1, {"a"}).Full(0).Bone(0).Tag("MESH").Int(64).Int(0).Bytes(),
       truncated},
      {"compact mesh past the end", eAnmWriter().Header(1, {"a"}).Compact(0, 1).Record(0, 0x20).Int(1000).Bytes(),
       truncated},
      {"more compact records than bytes", eAnmWriter().Header(1, {"a"}).Compact(0, 3).Record(0, 0x1).Bytes(),
       truncated},
      {"matrix cut", eAnmWriter().Header(1, {"a"}).Full(0).Bone(0).Tag("MATR").F32(1).F32(0).Bytes(), truncated},
      {"frame cut", eAnmWriter().Header(1, {"a"}).Full(0).Raw("FR").Bytes(), truncated},
  };
  for (const eCase& c : cases) {
    // The whole message is compared, so a file refused for some other reason than its own fault
    // fails too.
    EXPECT_EQ(FatalMessage([&] { (void)Load(c.bytes); }), c.message) << c.what;
  }
}

TEST(BinaryAnimation, BoneMapNamesCarryTheirLevelOfDetail) {
  // 253 plain names and the two below make 255, the most a file may have; the suffixed bones get
  // the last indices, 253 and 254.
  std::vector<std::string> names = Names(253);
  names.push_back("Gun_LOD2");
  names.push_back("hatch_lod0x1A");
  eAnmWriter file;
  // In the record flags 0x10 says that a visibility is given and 0x8 is its value: 0x18 shows the
  // gun, 0x10 hides the hatch.
  file.Header(1, names).Compact(0, 2).Record(253, 0x18).Record(254, 0x10);
  const tRef<eBinaryAnimation> animation = Load(file.Bytes());
  ASSERT_EQ(animation->GetBoneMap().size(), 255u);
  // The suffix is cut from the name, the rest is lowered in case, and the number goes to the
  // bone's events. It may be decimal or hexadecimal: "_LOD2" gives 2, "_lod0x1A" gives 26.
  EXPECT_EQ(animation->GetBoneMap()[253].name.GetText(), "gun");
  EXPECT_EQ(animation->GetBoneMap()[254].name.GetText(), "hatch");
  ASSERT_EQ(animation->GetEvents().size(), 2u);
  EXPECT_EQ(animation->GetEvents()[0].lod, 2);
  EXPECT_EQ(animation->GetEvents()[0].visibility, eBinaryAnimation::eEvent::Show);
  EXPECT_EQ(animation->GetEvents()[1].lod, 0x1A);
  EXPECT_EQ(animation->GetEvents()[1].visibility, eBinaryAnimation::eEvent::Hide);
  EXPECT_EQ(animation->GetLastFrame(), 0);
  // The check for a second load comes before any reading: an empty buffer would otherwise be
  // reported as a bad file.
  EXPECT_EQ(FatalMessage([&] { animation->LoadBytes(nullptr, 0); }), "Animation already loaded");
}

// Keys carry over: a record that gives only a position keeps the rotation, a
// bone a frame leaves out keeps its whole key, a record with only a
// visibility makes an event and no key.
TEST(BinaryAnimation, KeysCarryOverFromFrameToFrame) {
  const Quat turned = Quat::FromAxisAngle(0.5f, Vec3(0, 0, 1), true);
  eAnmWriter file;
  file.Header(6, {"arm", "leg", "flag", "placement"});
  // Flag 0x1 announces a position and 0x2 a rotation; with both set, as in 0x3, the position is
  // written first.
  file.Compact(0, 4).Record(0, 0x3).Position(Vec3(1, 2, 3)).Rotation(turned);
  file.Record(1, 0x1).Position(Vec3(0, 0, 7));
  file.Record(2, 0x10);
  file.Record(3, 0x2).Rotation(turned);
  file.Compact(4, 1).Record(1, 0x1).Position(Vec3(0, 0, 8));
  file.Compact(5, 2).Record(0, 0x1).Position(Vec3(4, 5, 6)).Record(2, 0x18);
  const tRef<eBinaryAnimation> animation = Load(file.Bytes());
  const auto& map = animation->GetBoneMap();
  // Only the frames written are stored, here 0, 4 and 5 of the six. GetKey and GetFrames take the
  // index in that list, so index 2 below means frame 5.
  ASSERT_EQ(animation->GetFrames().size(), 3u);
  // Arm, leg and placement take slots 0, 1 and 2. The flag has nothing but a visibility, so it
  // gets no slot and its entry says -1.
  EXPECT_EQ(animation->GetSlotsPerFrame(), 3);
  EXPECT_EQ(map[2].keySlot, -1);
  EXPECT_EQ(animation->GetPlacement().name.GetText(), "placement");
  EXPECT_EQ(animation->GetPlacement().keySlot, 2);

  // Frame 5: the arm moved and kept its turn; the leg kept frame 4's key.
  const eBinaryAnimation::eKey& arm = animation->GetKey(2, map[0]);
  EXPECT_EQ(arm.position.x, 4.0f);
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1; its
  // absolute value accepts both.
  EXPECT_NEAR(std::fabs(Quat::Dot(arm.rotation, turned)), 1.0f, 1e-6f);
  EXPECT_EQ(animation->GetKey(2, map[1]).position.z, 8.0f);
  // The leg was never turned: the identity from its first frame.
  EXPECT_EQ(animation->GetKey(2, map[1]).rotation.w, 1.0f);
  // The flag's visibility is an event of frames 0 and 5.
  EXPECT_EQ(animation->GetFrames()[0].eventCount, 1);
  EXPECT_EQ(animation->GetFrames()[1].eventCount, 0);
  ASSERT_EQ(animation->GetFrames()[2].eventCount, 1);
  // Frame 4 added no event, so the second event in the file's list is already the one of frame 5.
  EXPECT_EQ(animation->GetEvents()[1].visibility, eBinaryAnimation::eEvent::Show);
  // Between two stored frames the earlier one is found: 4.5 lies between 4 and 5, and frame 4 has
  // index 1.
  EXPECT_EQ(animation->FindFrame(4.5f), 1u);
}

// A matrix whose z row is -(x cross y) is a mirrored bone: the key holds the
// rotation of the corrected matrix and the sampled matrix negates z again;
// the full form's keys, visibility and mesh data.
TEST(BinaryAnimation, FullFramesReadMatricesMirrorsAndMeshData) {
  // A slanted axis fills all nine rotation elements, so swapped rows or a wrong sign can't hide
  // behind zeros. It is brought to length 1 before the matrix is made.
  Vec3 axis(1, 2, 3);
  axis.ScaleToLength(1.0f);
  const Mat34 hinge = Turn(axis, 0.8f, Vec3(5, -6, 7));
  Mat34 mirrored = hinge;
  // Turning only the z row round makes the matrix left-handed, which no rotation, and so no
  // quaternion, can express.
  mirrored.R2 = Opposite(mirrored.R2);
  eAnmWriter file;
  file.Header(3, {"hinge", "door"});
  file.Full(0).Bone(0).Matrix(hinge).Bone(1).Matrix(mirrored).Visible(0).Mesh("abc");
  // Frame 2 gives the door no matrix, only a visibility; any number but 0 is meant to show it,
  // hence 7.
  file.Full(2).Bone(1).Visible(7);
  const tRef<eBinaryAnimation> animation = Load(file.Bytes());
  const auto& map = animation->GetBoneMap();
  EXPECT_EQ(map[0].mirrored, 0);
  EXPECT_EQ(map[1].mirrored, 1);
  Mat34 sampled;
  // KeyToMatrix fills the matrix passed in and returns it, so one variable serves both checks. The
  // last argument asks for the mirroring, since the key holds a plain rotation.
  ExpectMatrixNear(eBinaryAnimation::KeyToMatrix(sampled, animation->GetKey(0, map[0]), false), hinge, 1e-5f);
  ExpectMatrixNear(eBinaryAnimation::KeyToMatrix(sampled, animation->GetKey(1, map[1]), true), mirrored, 1e-5f);
  EXPECT_TRUE(animation->HasMeshData());
  // Visibility and mesh data of one bone in one frame share an event: the door has one for frame 0
  // and one for frame 2.
  ASSERT_EQ(animation->GetEvents().size(), 2u);
  ASSERT_NE(animation->GetEvents()[0].meshData, nullptr);
  EXPECT_EQ(std::string(animation->GetEvents()[0].meshData->begin(), animation->GetEvents()[0].meshData->end()), "abc");
  EXPECT_EQ(animation->GetEvents()[0].visibility, eBinaryAnimation::eEvent::Hide);
  EXPECT_EQ(animation->GetEvents()[1].visibility, eBinaryAnimation::eEvent::Show);

  // A matrix that is no rotation is taken as it is, with one warning a file.
  CoreTests::eWarnings warnings;
  Mat34 skewed = Mat34::Identity;
  // The rows are still at right angles, but z has length 2 where x cross y gives length 1, so it
  // fits neither a rotation nor a mirrored one.
  skewed.R2 = Vec3(0, 0, 2);
  eAnmWriter skewedFile;
  skewedFile.Header(2, {"a"}).Full(0).Bone(0).Matrix(skewed).Full(1).Bone(0).Matrix(skewed);
  (void)Load(skewedFile.Bytes());
  // Both frames hold the skewed matrix, yet the warning comes once.
  EXPECT_EQ(warnings.Count("non-orthogonal matrix in animation"), 1u);
}

TEST(BinaryAnimation, RotatedKeysTurnEveryFrameOfTheBone) {
  eAnmWriter file;
  file.Header(2, {"gun", "hull"});
  file.Compact(0, 2).Record(0, 0x1).Position(Vec3(1, 0, 0)).Record(1, 0x1).Position(Vec3(2, 0, 0));
  file.Compact(1, 1).Record(0, 0x2).Rotation(Quat::FromAxisAngle(0.3f, Vec3(1, 0, 0), true));
  const tRef<eBinaryAnimation> animation = Load(file.Bytes());
  // The axis has length 2, while the expected turn uses the unit axis with the same angle: the
  // length must not change the turn. A name that no bone has, as in the next call, leaves the keys
  // alone.
  animation->RotateBoneKeys(eTag("gun"), Vec3(0, 0, 2), 1.0f);
  animation->RotateBoneKeys(eTag("missing"), Vec3(0, 0, 1), 1.0f);
  const auto& map = animation->GetBoneMap();
  const Quat turn = Quat::FromAxisAngle(1.0f, Vec3(0, 0, 1), true);
  // The added turn stands on the left of the key's own rotation. Frame 0 had the identity, which
  // leaves the turn alone; in frame 1 the axes differ, so the other order would give another
  // result.
  const Quat expected[2] = {turn, Quat::Multiply(turn, Quat::FromAxisAngle(0.3f, Vec3(1, 0, 0), true))};
  for (size_t frame = 0; frame < 2; ++frame) {
    EXPECT_NEAR(std::fabs(Quat::Dot(animation->GetKey(frame, map[0]).rotation, expected[frame])), 1.0f, 1e-6f);
    EXPECT_EQ(animation->GetKey(frame, map[1]).rotation.w, 1.0f);
  }
}

// The fuzz target's seeds: the fixtures that load, load; the others are
// refused; the files on disk are the writer's.
TEST(BinaryAnimation, TheSeedFilesAreTheWritersFixtures) {
  const bool rewrite = std::getenv("KESTRAND_WRITE_FIXTURES") != nullptr;
  for (const BoneTests::eAnmFixture& fixture : BoneTests::AnmFixtures()) {
    const std::string path = std::string(KESTRAND_TEST_DATA) + "/anm/" + fixture.name;
    // With the variable set, the files are written before they are compared. The stream is a
    // temporary, closed at the end of this statement, so the read below sees the complete file.
    if (rewrite) std::ofstream(path, std::ios::binary) << fixture.bytes;
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    // A file that can't be opened reads as empty and fails here under its fixture's name.
    EXPECT_EQ(content.str(), fixture.bytes) << fixture.name;
    // A new fixture that loads has to be named here, or the test expects its refusal.
    const bool loads = std::string(fixture.name) == "walk.anm" || std::string(fixture.name) == "one_frame.anm";
    if (loads) {
      EXPECT_EQ(Load(fixture.bytes)->GetFrames().empty(), false) << fixture.name;
    } else {
      EXPECT_NE(FatalMessage([&] { (void)Load(fixture.bytes); }), "") << fixture.name;
    }
  }
}

}  // namespace
