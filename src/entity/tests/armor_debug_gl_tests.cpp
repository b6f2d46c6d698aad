// The armour's debug drawing through the frame core on the OpenGL back end
// (SDL's offscreen driver): with "ui_showArmorBar" on, a damage mark shows as
// a sphere outline of its material's damage radius round the hit, in its
// fraction's colour, and a hole as a red line 20 units along the hit
// direction; with it off nothing is drawn. Skipped where no OpenGL context
// can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/rgba_color.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "view/line_mesh.h"

namespace {

class ArmourDebugGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    // From above and in front of the hit point, which stands at the origin.
    AimCamera(kSize, Vec3(8, -18, 30), Vec3(8, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    eLineMesh::ReleaseDebug();
    Entity::ClearMaterials();
    Render::InitLights();
    CloseGlDevice();
  }

  // The armour's debug drawing alone, on black.
  void Present(const eGameEntityArmor& armour) {
    Render::eContext context;
    context.Init(true);
    armour.DebugDraw(context);
    eLineMesh::GetDebug().Flush(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }

  // Where the camera puts a world point, in pixels.
  static void Screen(const Vec3& world, float& x, float& y) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    x = (clip.x + 1.0f) * 0.5f * kSize;
    y = (1.0f - clip.y) * 0.5f * kSize;
  }
  // The last frame's pixel; black off the screen.
  uint32_t Pixel(int x, int y) {
    const int size = static_cast<int>(kSize);
    if (x < 0 || y < 0 || x >= size || y >= size) return 0xFF000000u;
    return frame_[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)];
  }
  // Whether the colour is drawn within a pixel of where the point lands.
  bool Shows(const Vec3& world, uint32_t argb) {
    float fx = 0, fy = 0;
    Screen(world, fx, fy);
    const int x = static_cast<int>(fx);
    const int y = static_cast<int>(fy);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (Pixel(x + dx, y + dy) == argb) return true;
      }
    }
    return false;
  }
  // The smallest and largest distance in pixels from the point's pixel of
  // the pixels drawn in the colour; both 0 when none is.
  void Spread(const Vec3& centre, uint32_t argb, float& nearest, float& farthest, int& count) {
    float cx = 0, cy = 0;
    Screen(centre, cx, cy);
    nearest = farthest = 0.0f;
    count = 0;
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      for (int x = 0; x < static_cast<int>(kSize); ++x) {
        if (Pixel(x, y) != argb) continue;
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        nearest = count == 0 ? d : std::min(nearest, d);
        farthest = std::max(farthest, d);
        ++count;
      }
    }
  }

  static constexpr uint32_t kSize = 128;
  std::vector<uint32_t> frame_;  // the last presented frame, row by row
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(ArmourDebugGl, AMarkIsASphereOfTheDamageRadiusInItsFractionsColourAndAHoleARedLineAlongTheHit) {
  if (!Opened()) return;
  const CoreTests::eSavedVariable saved(Entity::ui_showArmorBar);
  // A damage radius of 0.25 m: 5 units.
  IoTests::PutMemoryFile("resource/set/material.set",
                         R"({materials {steel {Damage {Radius 0.25}} {Wound {Range 5 9} {Scale 2} {Stage}}}})");
  Entity::LoadMaterials();
  // The hull's volume lies away from the hit, so a drawing placed at the
  // volume instead of the mark shows elsewhere.
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "body"}} {Volume "hull" {Bone "body"} {Box 4 4 4} {Position -12 10 0})"
      R"( {Thickness 10} {Material "steel"}} {Armor {setting "all"}}})");
  const tRef<eGameEntity> tank = EntityTests::GameCopyOf(*prototype);
  tank->SetState(eEntity::StatePrototype, false);
  tank->NotifyTransform();

  // A shot that came from +x: the hole's line runs from the origin to (20, 0, 0).
  eArmorHit hit;
  hit.point = Vec3(0, 0, 0);
  hit.direction = Vec3(1, 0, 0);
  hit.volume = tank->GetVolumeSet().Find(eTag("hull"));
  ASSERT_NE(hit.volume, nullptr);
  eGameEntityArmor& armour = tank->GetArmour();
  armour.GetWounds().AddDamage(hit, 0.2f, 7.0f, false);
  ASSERT_EQ(armour.GetWounds().Damages().size(), 1u);
  ASSERT_EQ(armour.GetWounds().Wounds().size(), 1u);
  const uint32_t markColour = Core::DamageColor(0.2f).GetValue();
  constexpr uint32_t kRed = 0xFFFF0000u;
  ASSERT_NE(markColour, kRed);

  Entity::ui_showArmorBar.SetBool(true);
  Present(armour);
  for (const float x : {7.0f, 11.0f, 15.0f, 19.0f}) EXPECT_TRUE(Shows(Vec3(x, 0, 0), kRed)) << x;
  for (const Vec3& p : {Vec3(24, 0, 0), Vec3(-8, 0, 0), Vec3(10, 4, 0), Vec3(10, 0, 4)}) {
    EXPECT_FALSE(Shows(p, kRed)) << p.x << " " << p.y << " " << p.z;
  }
  // The sphere: its wire reaches out to the radius round the hit and no
  // further (a pixel's slack for the perspective of the outline).
  float radiusPixels = 0.0f;
  for (const Vec3& edge : {Vec3(5, 0, 0), Vec3(-5, 0, 0), Vec3(0, 5, 0), Vec3(0, -5, 0), Vec3(0, 0, 5)}) {
    float cx = 0, cy = 0, ex = 0, ey = 0;
    Screen(Vec3(0, 0, 0), cx, cy);
    Screen(edge, ex, ey);
    radiusPixels = std::max(radiusPixels, std::hypot(ex - cx, ey - cy));
  }
  float nearest = 0, farthest = 0;
  int count = 0;
  Spread(Vec3(0, 0, 0), markColour, nearest, farthest, count);
  EXPECT_GT(count, 20);
  EXPECT_LT(nearest, radiusPixels * 0.5f);
  EXPECT_GT(farthest, radiusPixels * 0.8f);
  EXPECT_LT(farthest, radiusPixels + 2.0f);

  // Off: nothing of either.
  Entity::ui_showArmorBar.SetBool(false);
  Present(armour);
  Spread(Vec3(0, 0, 0), markColour, nearest, farthest, count);
  EXPECT_EQ(count, 0);
  for (const float x : {7.0f, 11.0f, 15.0f, 19.0f}) EXPECT_FALSE(Shows(Vec3(x, 0, 0), kRed)) << x;
}

}  // namespace
