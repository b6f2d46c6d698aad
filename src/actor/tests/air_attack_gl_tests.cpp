// The air attack's debug path drawn on the OpenGL back end (SDL's offscreen
// driver) and read back: a started approach asked for its path draws the
// aircraft's way to the turn point, on to the approach point and to the
// target into the scene's debug line mesh, each in its colour along its own
// segment. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/air_attack_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "render/context.h"
#include "render/haze.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "testsupport/io/text_data.h"
#include "view/line_mesh.h"

namespace AirAttackGlTests {

namespace {

constexpr uint32_t kSize = 128;

class AirAttackPathGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    // From high above the middle of the path, a little to the south (within
  // the camera's far plane).
    AimCamera(kSize, Vec3(300.0f, -1250.0f, 3500.0f), Vec3(300.0f, -1200.0f, 0.0f));
    Scene::CreateDebugLineMeshes();
    // The lines stand far below the camera: no haze a level loaded before
    // left on.
    hazeWasOn_ = Render::GetHaze().enabled;
    Render::GetHaze().enabled = false;
    world_.emplace();
    // Every leg is the straight way through the open air.
    Actor::PathfindingCalls().isBlocked.Bind([](const Actor::ePatherUnit&, const Vec2&) { return false; });
    Actor::PathfindingCalls().findPath.Bind(
        [](const Actor::ePatherUnit& unit, const Actor::ePathTask& task, const Vec3& start, Actor::eRoute& out) {
          out.Clear();
          out.unit = unit;
          out.points = {Vec3(task.point.x, task.point.y, start.z), start};
          out.found = true;
          out.cost = out.Length();
          return true;
        });
  }
  void TearDown() override {
    aircraft_.Reset();
    world_.reset();
    if (!direct3d_) return;
    Render::GetHaze().enabled = hazeWasOn_;
    Scene::ReleaseDebugLineMeshes();
    CloseGlDevice();
  }

  // The scene's debug lines alone, on black.
  std::vector<uint32_t> Present() {
    Render::eContext context;
    context.Init(true);
    (void)Scene::GetDebugLineMesh(0)->Flush(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    return D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }

  std::optional<ActorTests::eFakeWorld> world_;
  tRef<eActor> aircraft_;
  bool hazeWasOn_ = false;
};

TEST_F(AirAttackPathGl, TheApproachDrawsItsThreeLegsEachInItsColour) {
  if (!Opened()) return;
  // A loaded approach at T = (0, 0, 0) along D = (0, 1, 0): B 50 m short
  // (0, -1000), P 90 m short (0, -1800); the aircraft at (600, -2400) puts
  // the turn point K halfway towards it, at (300, -1800).
  aircraft_ = world_->NewActor(false);
  tRef<ActorTests::eScriptedChassis> chassis = world_->GiveChassis(*aircraft_);
  chassis->position = Vec3(600.0f, -2400.0f, 0.0f);
  chassis->moveAnswers = {2};
  IoTests::eTextReader reader(
      "{selector 2 1} 0 0 0 1 0 0 0 0 0 1 0 0 -4000 0 0 4000 0 20 1 7 0 -1 50 90 12 20 \"\"");
  tRef<Order::eAirAttack> order(new Order::eAirAttack(), kAdoptRef);
  order->Load(*reader);
  reader->Close();
  order->SetOwner(aircraft_.Get());
  ASSERT_EQ(order->Update(), Order::eOrder::Running);
  ASSERT_EQ(order->GetState(), Order::eAirAttack::StateApproach);

  Order::eOrderQuery query;
  query.kind = Order::eAirAttack::kQueryDrawPath;
  ASSERT_TRUE(order->Query(query));
  EXPECT_EQ(Scene::GetDebugLineMesh(0)->GetLineCount(), 3);
  const std::vector<uint32_t> frame = Present();

  struct eSegment {
    Vec3 from;
    Vec3 to;
    uint32_t argb;
  };
  const eSegment segments[] = {
      {Vec3(600.0f, -2400.0f, 0.0f), Vec3(300.0f, -1800.0f, 0.0f), 0xff00ff00u},
      {Vec3(300.0f, -1800.0f, 0.0f), Vec3(0.0f, -1000.0f, 0.0f), 0xff7f7f00u},
      {Vec3(0.0f, -1000.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), 0xff7f0000u},
  };
  for (const eSegment& segment : segments) {
    for (const float t : {0.25f, 0.5f, 0.75f}) {
      const Vec3 at(segment.from.x + (segment.to.x - segment.from.x) * t,
                    segment.from.y + (segment.to.y - segment.from.y) * t, 0.0f);
      EXPECT_TRUE(NearWorldPoint(frame, kSize, at, [&](uint32_t pixel) { return pixel == segment.argb; }))
          << std::hex << segment.argb << " at " << std::dec << t;
    }
  }
  // Off the path the target stays black.
  EXPECT_TRUE(NearWorldPoint(frame, kSize, Vec3(600.0f, 0.0f, 0.0f), [](uint32_t pixel) {
    return pixel == 0xFF000000u;
  }));
  order->Stop();
}

}  // namespace

}  // namespace AirAttackGlTests
