// The arrow toward the current objective, drawn by a 1024 x 768 scene view
// on the OpenGL back end (SDL's offscreen driver) with the sample folder's
// arrow: none while the objective lies in view; one at the view's right
// edge, at x = (0.8 cos a + 1) 512, for an objective to the right. A changed
// task shows it, and two seconds later (the view's timer 3) it is gone.
// Showing and drawing it from inside a quant leave the game's generator as
// it was. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "core/random.h"
#include "core/tags.h"
#include "core/timer_queue.h"
#include "editor/control/scene_view.h"
#include "entity/game_entity/game_entity.h"
#include "mission/objects/tasks.h"
#include "render/camera.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/scene_object.h"
#include "testsupport/fake_clock.h"

namespace SceneViewArrowGlTests {

class SceneViewArrowGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 1024;
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  static constexpr int64_t kTimerPeriod = 10'000'000;  // 10 ms of the fake clock

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::CreateCommonSpriteMesh();
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    // The screen the size of the view, as the GUI makes it: the frame is
    // drawn into the view's rectangle of the back buffer.
    parallel.SetViewport(Vec2(kWidth, kHeight));
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(kWidth, kHeight));
    camera.SetFieldOfView(0.8f);
    camera.SetLookAt(Vec3(0.0f, -800.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, false);
    eTimerQueue::Clear();
    eTimerQueue::Start();
    Scene::SetCurrent(scene_.Get());
    objective_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    eTags tags;
    tags.FromString("hq", ' ');
    objective_->SetTags(tags);
    scene_->AddEntity(objective_.Get());
    Helper::Tasks().Clear();
    auto* task = static_cast<Helper::eTask*>(Helper::Tasks().FindOrCreate("take", nullptr));
    task->point = "hq";
    Helper::Tasks().SetCurrent(0);
    view_ = std::make_unique<eSceneView>();
    view_->Create();
    view_->SetSize(kWidth, kHeight);
  }
  void TearDown() override {
    view_.reset();
    Helper::Tasks().Clear();
    Scene::SetCurrent(nullptr);
    eTimerQueue::Clear();
    if (!direct3d_) return;
    Render::ReleaseCommonSpriteMesh();
    eCamera::Parallel().Assign(savedParallel_);
    CloseGlDevice();
  }

  void Advance(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      clock_.AdvanceMs(10);
      eTimerQueue::Tick(clock_.Counter(), kTimerPeriod);
    }
  }
  // The view's arrow alone, on black.
  void Present() {
    Render::eContext context;
    context.Init(true);
    view_->DrawObjectiveArrow(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
    context.Destroy();
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // The arrow's yellow face within two pixels of the point.
  bool ArrowAt(int x, int y) const {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t pixel = frame_[static_cast<size_t>(y + dy) * kSize + static_cast<size_t>(x + dx)];
        if (((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0x90 && (pixel & 0xFF) < 0x60) return true;
      }
    }
    return false;
  }
  bool DrewAnything() const {
    for (uint32_t pixel : frame_) {
      if ((pixel & 0x00FFFFFFu) != 0) return true;
    }
    return false;
  }

  TestSupport::eFakeClock clock_;
  eCamera savedParallel_;
  tRef<eScene> scene_{new eScene(), kAdoptRef};
  tRef<eGameEntity> objective_;
  std::unique_ptr<eSceneView> view_;
  std::vector<uint32_t> frame_;
};

TEST_F(SceneViewArrowGl, PointsToAnObjectiveOutOfViewForTwoSecondsAfterTheTaskChanged) {
  if (!Opened()) return;
  ASSERT_NE(view_->GetObjectiveArrow(), nullptr) << "the sample folder's arrow";
  eEvent changed;
  changed.id = Helper::eTask::kEventTaskChanged;
  eEvent::Send(changed);
  Advance(300);  // the arrow's fade in

  // At the camera's target the objective is in view.
  objective_->WorldMatrix().T = Vec3(0.0f, 0.0f, 0.0f);
  Present();
  EXPECT_FALSE(DrewAnything()) << "no arrow for an objective in view";

  // Far to the right of the screen (looking north, the screen's right is -x):
  // the angle a is 0, so x = 1.8 x 512 and y = (768 - 200) / 2.
  objective_->WorldMatrix().T = Vec3(-5000.0f, 0.0f, 0.0f);
  Present();
  const float a = 0.0f;
  const int x = static_cast<int>((0.8f * std::cos(a) + 1.0f) * 512.0f);
  const int y = static_cast<int>((kHeight - 200) / 2.0f);
  EXPECT_TRUE(ArrowAt(x, y)) << "the arrow at " << x << ", " << y;
  // Turned toward the objective: its head, which points left in the
  // picture, points right.
  EXPECT_TRUE(ArrowAt(x + 12, y)) << "its head";
  EXPECT_FALSE(ArrowAt(x - 24, y)) << "nothing beyond its shaft";

  Advance(1600);
  Present();
  EXPECT_TRUE(DrewAnything()) << "shown for two seconds";
  Advance(200);
  Present();
  EXPECT_FALSE(DrewAnything()) << "hidden once they are over";
}

TEST_F(SceneViewArrowGl, ShownAndDrawnInsideAQuantTheArrowLeavesTheGamesGeneratorAsItWas) {
  if (!Opened()) return;
  objective_->WorldMatrix().T = Vec3(-5000.0f, 0.0f, 0.0f);
  const eRandom before = Core::g_GameRandom;
  {
    // As while a quant runs: the game's generator is the current one.
    const Core::eRandomScope quant(Core::g_GameRandom);
    eEvent changed;
    changed.id = Helper::eTask::kEventTaskChanged;
    eEvent::Send(changed);
  }
  Advance(300);
  Present();
  Present();
  EXPECT_TRUE(DrewAnything());
  EXPECT_EQ(Core::g_GameRandom.GetSeed(), before.GetSeed());
  EXPECT_EQ(Core::g_GameRandom.GetCount(), before.GetCount());
}

}  // namespace SceneViewArrowGlTests
