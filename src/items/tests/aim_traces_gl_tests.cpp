// The frame's aim traces on the OpenGL back end (SDL's offscreen driver):
// with "v_aimTraces" on, an actor's current weapon's recorded aim path is
// drawn segment by segment in purple and teal; at 2 only while the weapon
// aims; off, nothing. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/console.h"
#include "items/tests/weapons_test_support.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/actor_services.h"
#include "scene/draw/debug_draw.h"
#include "testsupport/core/state_guards.h"

namespace {

constexpr uint32_t kSize = 64;
constexpr uint32_t kPurple = 0xFF7F007F;
constexpr uint32_t kTeal = 0xFF007F7F;
constexpr uint32_t kBlack = 0xFF000000;

// The GL device of the pixel tests, opened inside a weapons test.
class eGlFrame : public RenderTests::eGlRenderTest {
 public:
  void TestBody() override {}
  bool Open() {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return false;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(100, -150, 150), Vec3(100, 0, 10));
    return true;
  }
  void Close() {
    if (direct3d_) CloseGlDevice();
  }
  // The actor's debug drawing alone, on black.
  void Draw(eGameEntity& entity, eActor* actor) {
    Render::eContext context;
    context.Init(true);
    Scene::DebugDrawActor(context, entity, actor);
    context.BeginScene(true);
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBlack, 1.0f, 0);
    context.Draw(true);
  }
  // Whether the colour is drawn within a pixel of where the point lands.
  bool Shows(const Vec3& world, uint32_t argb) {
    return NearWorldPoint(D3D9Tests::BackBufferPixels(*device_, kSize, kSize), kSize, world,
                          [argb](uint32_t pixel) { return pixel == argb; });
  }
};

class AimTracesGl : public ItemsTests::WeaponsTest {
 protected:
  void TearDown() override {
    frame_.Close();
    Scene::ActorCalls().toEntity.Unbind();
    WeaponsTest::TearDown();
  }
  eGlFrame frame_;
};

TEST_F(AimTracesGl, TheCurrentWeaponsAimPathIsDrawnInAlternatingColoursWhenAsked) {
  struct eCase {
    int value;  // v_aimTraces
    bool aiming;
    bool drawn;
  };
  const eCase cases[] = {
      {0, true, false},
      {1, false, true},
      {2, false, false},
      {2, true, true},
  };
  tRef<eGameEntity> entity = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  auto* actor = reinterpret_cast<eActor*>(entity.Get());
  Scene::ActorCalls().toEntity.Bind([&entity](eActor*) -> eEntity* { return entity.Get(); });
  Actor::eWeapon& gun = *WeaponryOf(*entity).GetCurrentWeapon();
  gun.GetAimPath() = {Vec3(5, 0, 10), Vec3(100, 0, 10), Vec3(100, 80, 10)};
  if (!frame_.Open()) return;
  Core::eConsoleVariable& traces = *Core::FindVariable("v_aimTraces");
  const CoreTests::eSavedVariable saved(traces);
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "v_aimTraces " << c.value << (c.aiming ? ", aiming" : ""));
    traces.SetInt(c.value);
    if (c.aiming) {
      gun.Aim(PointAt(Vec3(1000, 0, 10)));
    } else {
      gun.Stop(true);
    }
    frame_.Draw(*entity, actor);
    EXPECT_EQ(frame_.Shows(Vec3(50, 0, 10), kPurple), c.drawn);
    EXPECT_EQ(frame_.Shows(Vec3(100, 40, 10), kTeal), c.drawn);
    EXPECT_TRUE(frame_.Shows(Vec3(50, 60, 10), kBlack));
  }
  gun.Stop(true);
}

}  // namespace
