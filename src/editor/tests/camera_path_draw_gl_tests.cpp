// The camera path mode's frame through the frame core on the OpenGL back end
// (SDL's offscreen driver), seen from straight above: a path of three keys
// whose eyes run along y = 80 and whose look-at points run along y = -80.
// Each key's green line crosses between them; the eye's course alternates
// blue and cyan and the look-at point's course yellow and olive, one colour
// per 50 ms sample. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/mission/camera_manager.h"
#include "mission/objects/camera_paths.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/play_flag.h"
#include "view/line_mesh.h"

namespace {

using Helper::Camera::eKeyFrame;
using Helper::Camera::eTrajectory;
using SceneEditor::eCameraManager;

Vec3 Middle(const Vec3& a, const Vec3& b) { return Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f); }

class CameraPathDrawGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    if (!direct3d_) return;
    mode_.reset();
    Helper::Camera::Trajectories().Clear();
    Render::InitLights();
    CloseGlDevice();
  }

  eTrajectory& MakePath() {
    auto* path = static_cast<eTrajectory*>(Helper::Camera::Trajectories().FindOrCreate("flight", nullptr));
    for (int i = 0; i < 3; ++i) {
      eKeyFrame key;
      key.time = 1000 * i;
      key.position = Vec3(-150.0f + 150.0f * static_cast<float>(i), kEyeY, 0.0f);
      key.lookAt = Vec3(-150.0f + 150.0f * static_cast<float>(i), kLookY, 0.0f);
      (void)path->AddKey(key);
    }
    path->ComputeTangents();
    return *path;
  }
  void Present() {
    Render::eContext context;
    context.Init(true);
    mode_->OnFrame(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // The colour drawn where the world point lands: the first pixel not black
  // of the one it lands on and its two neighbours across the line (above and
  // below for a line along x, else left and right), since a line may fall
  // on either pixel its point straddles; black when all three are.
  uint32_t At(const Vec3& world, bool alongX = true) const {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
    const int y = static_cast<int>((1.0f - clip.y) * 0.5f * kSize);
    for (const int d : {0, -1, 1}) {
      const int sx = alongX ? x : x + d;
      const int sy = alongX ? y + d : y;
      if (sx < 0 || sy < 0 || sx >= static_cast<int>(kSize) || sy >= static_cast<int>(kSize)) continue;
      const uint32_t pixel = frame_[static_cast<size_t>(sy) * kSize + static_cast<size_t>(sx)] | 0xFF000000u;
      if (pixel != 0xFF000000u) return pixel;
    }
    return 0xFF000000u;
  }

  static constexpr uint32_t kSize = 256;
  static constexpr float kEyeY = 80.0f;
  static constexpr float kLookY = -80.0f;
  std::vector<uint32_t> frame_;
  std::unique_ptr<eCameraManager> mode_ = std::make_unique<eCameraManager>();
};

TEST_F(CameraPathDrawGl, KeyLinesAndTheAlternatingCourses) {
  if (!Opened()) return;
  eTrajectory& path = MakePath();
  mode_->SetCurrentPathName(path.GetTag());
  Present();

  // The keys' lines, green, halfway between eye and look-at point; nothing
  // beside them.
  for (const float x : {-150.0f, 0.0f, 150.0f}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(At(Vec3(x, 0.0f, 0.0f), false), eCameraManager::kKeyColour);
    EXPECT_EQ(At(Vec3(x + 40.0f, 0.0f, 0.0f), false), 0xFF000000u);
  }
  // The courses: the middle of each sample's segment shows the colour of its
  // sample, from the first key on (sample 0 is the first key itself). The
  // samples near a key are left out: there the neighbouring segments are
  // shorter than a pixel or the key's line crosses.
  int checked = 0;
  int sample = 0;
  for (size_t span = 0; span < 2; ++span) {
    eKeyFrame previous;
    (void)Helper::Camera::ePlayback::Evaluate(path, path[span]->time, previous);
    for (int32_t time = path[span]->time; time <= path[span + 1]->time; time += eCameraManager::kSampleMs, ++sample) {
      eKeyFrame state;
      (void)Helper::Camera::ePlayback::Evaluate(path, time, state);
      const int32_t fromKey = time - path[span]->time;
      if (fromKey >= 200 && fromKey <= 800) {
        SCOPED_TRACE(time);
        EXPECT_EQ(At(Middle(previous.position, state.position)), eCameraManager::kEyeColours[sample % 2]);
        EXPECT_EQ(At(Middle(previous.lookAt, state.lookAt)), eCameraManager::kLookAtColours[sample % 2]);
        ++checked;
      }
      previous = state;
    }
  }
  EXPECT_EQ(sample, 42);
  EXPECT_GT(checked, 20);
  // Off the courses: black.
  EXPECT_EQ(At(Vec3(-75.0f, kEyeY + 20.0f, 0.0f)), 0xFF000000u);
  EXPECT_EQ(At(Vec3(75.0f, kLookY - 20.0f, 0.0f)), 0xFF000000u);
}

TEST_F(CameraPathDrawGl, NothingWhileSimulatingOrWithoutAPath) {
  if (!Opened()) return;
  eTrajectory& path = MakePath();
  Present();
  EXPECT_EQ(At(Vec3(0.0f, 0.0f, 0.0f)), 0xFF000000u);
  mode_->SetCurrentPathName(path.GetTag());
  Scene::SetPlayRunning(true);
  Present();
  Scene::SetPlayRunning(false);
  EXPECT_EQ(At(Vec3(0.0f, 0.0f, 0.0f)), 0xFF000000u);
}

}  // namespace
