// The bone rotator's watcher drawn through the frame core on the OpenGL back
// end (SDL's offscreen driver) with the sample game folder's shaders: under
// v_watcher, a yellow cross on the target it watches. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "entity/bone_rotator.h"
#include "entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

class BoneRotatorGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(10, -20, 25), Vec3(10, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    CloseGlDevice();
  }

  // Draws the entity into a cleared frame.
  void DrawFrame(eGameEntity& entity) {
    Render::eContext context;
    context.Init(true);
    entity.Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
  }

  // Whether a pixel next to where the world point lands (one-pixel lines
  // fall on either side of a projected point) has the colour.
  bool ColourNear(const Vec3& world, uint32_t argb) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
    const int y = static_cast<int>((1.0f - clip.y) * 0.5f * kSize);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx;
        const int py = y + dy;
        if (px < 0 || py < 0 || px >= static_cast<int>(kSize) || py >= static_cast<int>(kSize)) continue;
        if ((D3D9Tests::BackBufferPixel(*device_, px, py) | 0xFF000000u) == argb) return true;
      }
    }
    return false;
  }

  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;
  static constexpr uint32_t kYellow = 0xFFFFFF00;
  const CoreTests::eSavedVariable watcher_{*Core::FindVariable("v_watcher")};
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(BoneRotatorGl, UnderVWatcherTheWatchedTargetIsMarkedWithAYellowCross) {
  if (!Opened()) return;
  const tRef<eGameEntity> prototype = ParseGameEntity(
      R"({game_entity {Skeleton {Bone revolute "light"}} {Extender "bone_rotator" {watchBone "light"}}})");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->Spawn();
  auto& rotator = *dynamic_cast<Entity::eBoneRotatorExtender*>(entity->FindExtender(eTag("bone_rotator")));
  // Half a metre: the first target lies 10 units along x.
  rotator.Watch(Entity::eBoneRotatorExtender::WatchRadius, 0.5f, "");
  ASSERT_TRUE(rotator.GetWatcher().active);
  const Vec3 target = rotator.GetWatcher().target;
  EXPECT_FLOAT_EQ(target.x, 10.0f);

  // The arms away from the lines that run from the bone to the target.
  const Vec3 arms[] = {Vec3(target.x + 6, target.y, target.z), Vec3(target.x, target.y + 6, target.z),
                       Vec3(target.x, target.y - 6, target.z)};
  const Vec3 beside(target.x + 5, target.y + 5, target.z);
  Core::FindVariable("v_watcher")->SetBool(true);
  DrawFrame(*entity);
  for (const Vec3& arm : arms) EXPECT_TRUE(ColourNear(arm, kYellow)) << arm.x << " " << arm.y;
  EXPECT_FALSE(ColourNear(beside, kYellow));
  EXPECT_EQ(PixelOf(beside, kSize) | 0xFF000000u, kBackground);

  Core::FindVariable("v_watcher")->SetBool(false);
  DrawFrame(*entity);
  for (const Vec3& arm : arms) EXPECT_FALSE(ColourNear(arm, kYellow));
}

}  // namespace
