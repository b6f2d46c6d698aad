// The camera path drawing as a list of lines: which lines a path of none, one
// or three keys makes, in which colours and order, the chosen key's crosses,
// and a full buffer ending the sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "editor/mission/camera_manager.h"
#include "mission/objects/camera_paths.h"

namespace EditorTests {
namespace {

using Helper::Camera::eKeyFrame;
using Helper::Camera::eTrajectory;
using SceneEditor::eCameraManager;

struct eLine {
  Vec3 from;
  Vec3 to;
  uint32_t argb;
  bool direct;
};

class CameraPathLines : public testing::Test {
 protected:
  void TearDown() override { path_.Clear(); }

  void AddKey(int32_t time, float x) {
    eKeyFrame key;
    key.time = time;
    key.position = Vec3(x, 80.0f, 0.0f);
    key.lookAt = Vec3(x, -80.0f, 0.0f);
    (void)path_.AddKey(key);
  }
  // The lines drawn; at most `room` of them are taken.
  std::vector<eLine> Draw(int32_t chosen, size_t room = 100000) {
    path_.ComputeTangents();
    std::vector<eLine> lines;
    SceneEditor::DrawCameraPath(path_, chosen, [&](const Vec3& from, const Vec3& to, uint32_t argb, bool direct) {
      if (lines.size() >= room) return false;
      lines.push_back({from, to, argb, direct});
      return true;
    });
    return lines;
  }

  eTrajectory path_;
};

TEST_F(CameraPathLines, NoKeysNothingOneKeyItsGreenLine) {
  EXPECT_TRUE(Draw(-1).empty());
  AddKey(0, 10.0f);
  const std::vector<eLine> lines = Draw(-1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].argb, eCameraManager::kKeyColour);
  EXPECT_FALSE(lines[0].direct);
  EXPECT_FLOAT_EQ(lines[0].from.y, 80.0f);
  EXPECT_FLOAT_EQ(lines[0].to.y, -80.0f);
}

TEST_F(CameraPathLines, ThreeKeysKeyLinesThenAlternatingSamplesAcrossSpans) {
  AddKey(0, -150.0f);
  AddKey(1000, 0.0f);
  AddKey(2000, 150.0f);
  const std::vector<eLine> lines = Draw(-1);
  // Per span: its key's direct line, then 21 samples of two lines each
  // (0, 50, ..., 1000 ms); then the last key's line.
  ASSERT_EQ(lines.size(), 2u * (1u + 21u * 2u) + 1u);
  size_t at = 0;
  int sample = 0;
  for (int span = 0; span < 2; ++span) {
    SCOPED_TRACE(span);
    EXPECT_EQ(lines[at].argb, eCameraManager::kKeyColour);
    EXPECT_TRUE(lines[at].direct);
    ++at;
    Vec3 eye = path_[static_cast<size_t>(span)]->position;
    for (int s = 0; s < 21; ++s, ++sample, at += 2) {
      EXPECT_EQ(lines[at].argb, eCameraManager::kEyeColours[sample % 2]);
      EXPECT_EQ(lines[at + 1].argb, eCameraManager::kLookAtColours[sample % 2]);
      EXPECT_FALSE(lines[at].direct);
      // Each line starts where the one before ended.
      EXPECT_FLOAT_EQ(lines[at].from.x, eye.x);
      eye = lines[at].to;
      EXPECT_NEAR(lines[at].to.y, 80.0f, 1e-3f);
      EXPECT_NEAR(lines[at + 1].to.y, -80.0f, 1e-3f);
    }
    // The span ends on the next key.
    EXPECT_NEAR(eye.x, path_[static_cast<size_t>(span) + 1]->position.x, 1e-3f);
  }
  EXPECT_EQ(lines[at].argb, eCameraManager::kKeyColour);
  EXPECT_FALSE(lines[at].direct);
}

TEST_F(CameraPathLines, TheChosenKeyGetsWhiteCrossesOnItsEyeAndLookAtPoint) {
  AddKey(0, -150.0f);
  AddKey(1000, 0.0f);
  const size_t plain = Draw(-1).size();
  const std::vector<eLine> lines = Draw(1);
  ASSERT_EQ(lines.size(), plain + 16u);
  for (size_t i = plain; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const eLine& line = lines[i];
    EXPECT_EQ(line.argb, eCameraManager::kChosenColour);
    const float centreY = i < plain + 8 ? 80.0f : -80.0f;
    // A space diagonal through the point: every offset 10 and mirrored.
    EXPECT_NEAR(std::fabs(line.from.x - 0.0f), 10.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(line.from.y - centreY), 10.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(line.from.z), 10.0f, 1e-3f);
    EXPECT_NEAR(line.from.x + line.to.x, 0.0f, 1e-3f);
    EXPECT_NEAR(line.from.y + line.to.y, 2.0f * centreY, 1e-3f);
    EXPECT_NEAR(line.from.z + line.to.z, 0.0f, 1e-3f);
  }
  // A chosen index past the path draws no crosses.
  EXPECT_EQ(Draw(2).size(), plain);
}

TEST_F(CameraPathLines, AFullBufferEndsTheSamplingOfALongPath) {
  AddKey(0, 0.0f);
  AddKey(2000000000, 100.0f);
  const std::vector<eLine> lines = Draw(-1, 100);
  EXPECT_EQ(lines.size(), 100u);
}

}  // namespace
}  // namespace EditorTests
