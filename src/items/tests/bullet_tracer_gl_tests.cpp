// A tracer drawn on the OpenGL back end (SDL's offscreen driver) with the
// sample game folder's shaders: a red 4 x 4 sprite stretched along the
// round's path, facing the camera, and nothing beside it; once the round has
// ended its trace shrinks from behind, frame by frame. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <string>

#include "core/quant_control.h"
#include "geometry/spatial_storage.h"
#include "io/repository.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/stuff.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_weapon.h"
#include "render/sprite/sprite_mesh.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr uint32_t kTracerScreen = 64;
constexpr uint32_t kTracerRed = 0xFF0000u;

class BulletTracerGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kTracerScreen, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    std::string pixels;
    for (int i = 0; i < 16; ++i) RenderTests::PutLong(pixels, 0xFFFF0000u);
    IoTests::PutMemoryFile("resource/texture/test/tracer.tga", RenderTests::MakeTga(2, 4, 4, 32, 0x28, pixels));
    IoTests::PutMemoryFile("resource/set/stuff/dummy_checker", "{item}");
    IoTests::PutMemoryFile("resource/set/stuff/lit",
                           R"({bullet {Tag "lit"} {Trace {Length 1} {View "/texture/test/tracer"}}})");
    IoTests::PutMemoryFile("resource/set/stuff/gun", R"({weapon_bullet {Tag "gun"} {Range 50 100} {Gravity 0}})");
    Stuff::Init();
    const Box3 map(Vec3(-1000, -1000, -1000), Vec3(1000, 1000, 1000));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::Clippers().Common().world = Box2(Vec2(-1000, -1000), Vec2(1000, 1000));
    Core::GetQuantControl().SetQuantStep(100);
    Render::CreateCommonSpriteMesh();
    Render::InitMainContext();
    AimCamera(kTracerScreen, Vec3(0, -40, 0), Vec3(0, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Actor::Bullets::Clear();
    Scene::Clippers().Reset();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    Stuff::Deinit();
    Render::GetMainContext().Destroy();
    Render::ReleaseCommonSpriteMesh();
    CloseGlDevice();
  }

  // One frame of the bullets' traces over black.
  void DrawFrame() {
    Actor::Bullets::DrawTraces(Render::GetMainContext());
    Render::DrawFrame();
  }
  // The quad rises from the path on the camera's side; 1 unit up lies on it.
  uint32_t At(float x, float z) { return PixelOf(Vec3(x, 0, z + 1.0f), kTracerScreen) & 0xFFFFFF; }

  const CoreTests::eQuantControlState quantControl_;
};

TEST_F(BulletTracerGl, ATracerIsAQuadAlongItsPathThatShrinksOnceTheRoundHasEnded) {
  if (!Opened()) return;
  const eStuffBullet* lit = Stuff::AsBullet(Stuff::Get(std::string("lit")));
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(lit->GetTracer(), nullptr);
  Actor::eBullet* bullet = Actor::Bullets::New(nullptr, lit);
  bullet->SetWeapon(Stuff::AsWeaponBullet(Stuff::Get(std::string("gun"))));
  bullet->Launch(Vec3(-15, 0, 0), Vec3(0.1f, 0, 0), 0.0f);
  ASSERT_TRUE(bullet->Has(Actor::eBullet::kTracer));
  bullet->SetRangeLimit(25.0f);
  for (int i = 0; i < 2; ++i) Actor::Bullets::Update();
  ASSERT_EQ(Actor::Bullets::Active().size(), 1u);

  // In flight, 20 units flown: the trace runs back from its front.
  Vec3 front, back;
  ASSERT_TRUE(bullet->TraceEnds(-1.0f, front, back));
  DrawFrame();
  const float middle = (front.x + back.x) * 0.5f;
  EXPECT_EQ(At(middle, 0.0f), kTracerRed);
  EXPECT_EQ(At(middle, 8.0f), 0u) << "nothing above the path";
  EXPECT_EQ(At(middle, -5.0f), 0u) << "nothing below it";
  EXPECT_EQ(At(front.x + 6.0f, 0.0f), 0u) << "nothing ahead of the front";

  // Past its range limit the round ends; its trace fades by 10 a quant.
  Actor::Bullets::Update();
  ASSERT_TRUE(Actor::Bullets::Active().empty());
  ASSERT_EQ(Actor::Bullets::Fading().size(), 1u);
  const float full = Actor::Bullets::Fading()[0].remaining;
  ASSERT_TRUE(bullet->TraceEnds(full, front, back));
  DrawFrame();
  const float nearBack = back.x + 2.0f;
  EXPECT_EQ(At(nearBack, 0.0f), kTracerRed);
  Actor::Bullets::Update();
  ASSERT_EQ(Actor::Bullets::Fading().size(), 1u);
  EXPECT_FLOAT_EQ(Actor::Bullets::Fading()[0].remaining, full - 10.0f);
  DrawFrame();
  EXPECT_EQ(At(nearBack, 0.0f), 0u) << "the shorter trace no longer reaches back there";
  EXPECT_EQ(At(front.x - 2.0f, 0.0f), kTracerRed) << "its front stays";
}

}  // namespace
