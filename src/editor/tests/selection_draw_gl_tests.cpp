// The marks of an editing mode's frame on the OpenGL back end (SDL's
// offscreen driver), seen from straight above: the selection's circles and
// facing lines (white for an actor of the current player, cyan of at least
// 20 units for anything else) and the rubber band's rectangle. Skipped where
// no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_editor.h"
#include "editor/selection_entity.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/actor_services.h"

namespace SelectionDrawGlTests {

using namespace SceneEditor;

// An actor of the current player, 30 units round.
class eOwnActor : public eGameEntity {
 public:
  eOwnActor() { SetKind(KindGameEntity | KindActor); }
  float GetRadius() const override { return 30.0f; }
};

class eMarkingMode : public eSceneEditor {
 public:
  eSelectionAbstract& GetSelection() override { return selection; }
  // The band drawn between two ground points.
  void Band(const Vec3& from, const Vec3& to) {
    pressGround_ = from;
    currentGround_ = to;
    dragState_ = 2;
  }
  eSelectionEntity selection;
};

class SelectionDrawGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
    // The screen's own camera, as the GUI sets it up: the band is drawn in
    // screen pixels.
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
    Scene::ActorCalls().fromEntity.Bind([](eEntity* entity) -> eActor* {
      return dynamic_cast<eOwnActor*>(entity) ? reinterpret_cast<eActor*>(entity) : nullptr;
    });
    Services::Actors().hasPlayerBit.Bind([](const eActor*, uint8_t) { return true; });
  }
  void TearDown() override {
    Scene::ActorCalls().fromEntity.Unbind();
    Services::Actors().hasPlayerBit.Unbind();
    if (!direct3d_) return;
    eCamera::Parallel().Assign(savedParallel_);
    CloseGlDevice();
  }

  template <class T>
  T* Place(const Vec3& at, float facing) {
    auto* entity = new T();
    entities_.emplace_back(entity, kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetLayer(1);
    Mat34& world = entity->WorldMatrix();
    world.R0 = Vec3(std::cos(facing), std::sin(facing), 0.0f);
    world.R1 = Vec3(-std::sin(facing), std::cos(facing), 0.0f);
    world.T = at;
    return entity;
  }

  // The mode's frame alone, on black.
  void Present(eMarkingMode& mode) {
    Render::eContext context;
    context.Init(true);
    mode.OnFrame(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // Whether the colour is drawn within a pixel of the screen point.
  bool ShowsAtPixel(int px, int py, uint32_t argb) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = px + dx;
        const int y = py + dy;
        if (x < 0 || y < 0 || x >= static_cast<int>(kSize) || y >= static_cast<int>(kSize)) continue;
        if ((frame_[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] | 0xFF000000u) == argb) return true;
      }
    }
    return false;
  }
  // The same where a world point (5 units above the ground, as the marks)
  // lands.
  bool Shows(float x, float y, uint32_t argb) const {
    Vec3 clip;
    ProjectPoint(clip, Vec3(x, y, 5.0f), eCamera::Perspective().GetViewProjection());
    return ShowsAtPixel(static_cast<int>((clip.x + 1.0f) * 0.5f * kSize),
                        static_cast<int>((1.0f - clip.y) * 0.5f * kSize), argb);
  }
  bool Dark(float x, float y) const {
    Vec3 clip;
    ProjectPoint(clip, Vec3(x, y, 5.0f), eCamera::Perspective().GetViewProjection());
    const int px = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
    const int py = static_cast<int>((1.0f - clip.y) * 0.5f * kSize);
    return (frame_[static_cast<size_t>(py) * kSize + static_cast<size_t>(px)] & 0x00FFFFFFu) == 0;
  }

  static constexpr uint32_t kSize = 256;
  static constexpr uint32_t kWhite = 0xFFFFFFFF;
  static constexpr uint32_t kCyan = 0xFF00FFFF;
  std::vector<tRef<eGameEntity>> entities_;
  std::vector<uint32_t> frame_;
  eCamera savedParallel_;
};

TEST_F(SelectionDrawGl, CirclesAndFacingLinesOfTheSelectionAndTheBandsRectangle) {
  if (!Opened()) return;
  eMarkingMode mode;
  // The actor faces +x, the crate (10 units round) +y.
  eOwnActor* actor = Place<eOwnActor>(Vec3(-100.0f, 0.0f, 0.0f), 0.0f);
  eGameEntity* crate = Place<eGameEntity>(Vec3(100.0f, 0.0f, 0.0f), 1.5707963f);
  mode.selection.Select(static_cast<eResource*>(actor), true);
  mode.selection.Select(static_cast<eResource*>(crate), true);
  mode.Band(Vec3(-60.0f, -160.0f, 0.0f), Vec3(60.0f, -80.0f, 0.0f));
  Present(mode);

  // The actor: a white circle of its radius, the line twice as long ahead.
  for (int degrees = 0; degrees < 360; degrees += 45) {
    const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
    EXPECT_TRUE(Shows(-100.0f + 30.0f * std::cos(a), 30.0f * std::sin(a), kWhite)) << degrees;
  }
  EXPECT_TRUE(Shows(-100.0f + 45.0f, 0.0f, kWhite)) << "the facing line";
  EXPECT_TRUE(Dark(-100.0f, -15.0f)) << "inside, off the line";
  EXPECT_TRUE(Dark(-100.0f - 45.0f, 0.0f)) << "behind, outside";

  // The crate: cyan, its radius of 10 raised to 20; its line runs up.
  for (int degrees = 0; degrees < 360; degrees += 45) {
    const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
    EXPECT_TRUE(Shows(100.0f + 20.0f * std::cos(a), 20.0f * std::sin(a), kCyan)) << degrees;
  }
  EXPECT_TRUE(Shows(100.0f, 32.0f, kCyan)) << "the facing line";
  EXPECT_TRUE(Dark(110.0f, 0.0f)) << "no circle of the bare radius 10";

  // The band: the screen rectangle between its two ground points.
  const Rect rect = mode.GetDragRect();
  ASSERT_LT(rect.left + 10, rect.right);
  ASSERT_LT(rect.top + 10, rect.bottom);
  const int midX = (rect.left + rect.right) / 2;
  const int midY = (rect.top + rect.bottom) / 2;
  EXPECT_TRUE(ShowsAtPixel(rect.left, midY, kWhite));
  EXPECT_TRUE(ShowsAtPixel(rect.right, midY, kWhite));
  EXPECT_TRUE(ShowsAtPixel(midX, rect.top, kWhite));
  EXPECT_TRUE(ShowsAtPixel(midX, rect.bottom, kWhite));
  EXPECT_FALSE(ShowsAtPixel(midX, midY, kWhite)) << "a frame, not filled";
}

}  // namespace SelectionDrawGlTests
