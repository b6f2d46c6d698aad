// The waypoint mode's frame through the frame core on the OpenGL back end
// (SDL's offscreen driver), seen from straight above: three linked
// waypoints, the first selected, and a previewed route leg. The selected
// waypoint's rings lie on its marker size and its radius, the links' arrows
// run between the waypoints, and the route's dashes alternate between the
// blue-to-red gradient and green every 10 units. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "editor/mission/waypoint_manager.h"
#include "editor/mission/waypoint_route.h"
#include "mission/waypoints/waypoints.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "view/line_mesh.h"

namespace {

class WaypointDrawGl : public RenderTests::eGlRenderTest {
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
    mode_.Selection().Clear();
    Helper::eWaypoints::Instance().Clear();
    eLineMesh::ReleaseDebug();
    Render::InitLights();
    CloseGlDevice();
  }

  static Helper::eWaypoint* At(float x, float y) {
    Helper::eWaypoint* waypoint = Helper::eWaypoints::Instance().Create();
    waypoint->SetPositionRaw(Vec3(x, y, 0.0f));
    return waypoint;
  }
  static void LinkTo(Helper::eWaypoint* from, const Helper::eWaypoint* to) {
    Helper::eWaypointLink link;
    link.target = to->GetWaypointName();
    from->AddLink(link);
  }
  // The mode's frame and the legs, on black.
  void Present(const std::vector<SceneEditor::ePreviewLeg>& legs) {
    Render::eContext context;
    context.Init(true);
    mode_.OnFrame(context);
    eLineMesh& lines = eLineMesh::GetDebug();
    SceneEditor::DrawLegs(legs, [&](const Vec3& from, const Vec3& to, uint32_t colour) {
      lines.AddLine(from, to, colour);
    });
    lines.Flush(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // Whether a pixel within one of where the world point lands passes the
  // test.
  template <class Test>
  bool Near(float x, float y, float z, Test&& test) const {
    return NearWorldPoint(frame_, kSize, Vec3(x, y, z), std::forward<Test>(test));
  }
  bool Shows(float x, float y, float z, uint32_t argb) const {
    return Near(x, y, z, [argb](uint32_t pixel) { return pixel == argb; });
  }
  bool Black(float x, float y, float z) const {
    return !Near(x, y, z, [](uint32_t pixel) { return pixel != 0xFF000000u; });
  }

  static constexpr uint32_t kSize = 256;
  SceneEditor::eWaypointManager mode_;
  std::vector<uint32_t> frame_;
};

TEST_F(WaypointDrawGl, RingsArrowsAndTheDashedRoute) {
  if (!Opened()) return;
  Helper::eWaypoint* a = At(-120.0f, -120.0f);
  Helper::eWaypoint* b = At(120.0f, -120.0f);
  Helper::eWaypoint* c = At(120.0f, 120.0f);
  a->radius = 60.0f;
  LinkTo(a, b);
  LinkTo(b, c);
  mode_.Selection().Add(a);
  SceneEditor::ePreviewLeg leg;
  leg.segments.push_back({Vec3(-160.0f, 60.0f, 0.0f), Vec3(40.0f, 60.0f, 0.0f), 0});
  Present({leg});

  // The rings, 5 above the ground: the marker's (30) in white, the radius
  // in dark cyan; nothing between them or inside.
  for (const float angle : {0.0f, 1.5707963f, 3.1415926f}) {
    SCOPED_TRACE(angle);
    EXPECT_TRUE(Shows(-120.0f + 60.0f * std::cos(angle), -120.0f + 60.0f * std::sin(angle), 5.0f, 0xFF007F7F));
    EXPECT_TRUE(Shows(-120.0f + 30.0f * std::cos(angle), -120.0f + 30.0f * std::sin(angle), 5.0f, 0xFFFFFFFF));
    // (The arrow to b leaves towards angle 0.)
    if (angle > 0.0f) {
      EXPECT_TRUE(Black(-120.0f + 45.0f * std::cos(angle), -120.0f + 45.0f * std::sin(angle), 5.0f));
    }
  }
  // The arrows between the waypoints, white; nothing off them.
  EXPECT_TRUE(Shows(0.0f, -120.0f, 0.0f, 0xFFFFFFFF));
  EXPECT_TRUE(Shows(120.0f, 0.0f, 0.0f, 0xFFFFFFFF));
  EXPECT_TRUE(Black(0.0f, 0.0f, 0.0f));
  // The route: 10-unit dashes from x = -160, gradient (no green, some blue)
  // then green, in turn.
  for (int dash = 2; dash < 16; ++dash) {
    SCOPED_TRACE(dash);
    const float x = -160.0f + 10.0f * static_cast<float>(dash) + 5.0f;
    if (dash % 2 == 0) {
      EXPECT_TRUE(Near(x, 60.0f, 0.0f, [](uint32_t p) { return (p & 0x0000FF00u) == 0 && (p & 0x00FF00FFu) != 0; }));
      EXPECT_FALSE(Shows(x, 60.0f, 0.0f, 0xFF00FF00));
    } else {
      EXPECT_TRUE(Shows(x, 60.0f, 0.0f, 0xFF00FF00));
    }
  }
  EXPECT_TRUE(Black(-100.0f, 90.0f, 0.0f));
}

}  // namespace
