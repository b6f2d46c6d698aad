// The zone mode's frame through the frame core on the OpenGL back end
// (SDL's offscreen driver), seen from straight above: the current polygon's
// outline (the zones' own dotted edges and corner squares) in the selection
// colour, another zone in the plain one, nothing inside; then the centre's
// white square while the mouse is over it and the selected point's cyan
// one. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/mission/zone_manager.h"
#include "mission/objects/zones.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace {

using SceneEditor::eZoneManager;

class ZoneManagerGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
    Scene::CreateTerritory();
    Scene::SetPickForTests([this](const tPoint2<int>&, Vec3& out) {
      out = ground_;
      return true;
    });
  }
  void TearDown() override {
    if (!direct3d_) return;
    Scene::SetPickForTests(nullptr);
    mode_.reset();
    Helper::eZones::Instance().Clear();
    Scene::ReleaseTerritory();
    eLineMesh::ReleaseDebug();
    Render::InitLights();
    CloseGlDevice();
  }

  // A polygon of the mode: the square of the side about the point.
  Helper::eZonePolygonal& Square(const char* name, float x, float y, float side) {
    EXPECT_TRUE(mode_->CreateZone(Helper::eRemapableId(name), Helper::eZone::KindPolygon));
    auto& polygon = *mode_->GetPolygon();
    polygon.SetPositionRaw(Vec3(x, y, 0.0f));
    const float h = side * 0.5f;
    polygon.points = {Vec2(-h, -h), Vec2(-h, h), Vec2(h, h), Vec2(h, -h)};
    return polygon;
  }
  // The mode's frame, on black.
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
  // Whether a pixel within one of where the point (3 units above the
  // ground, as the zones' lines) lands passes the test.
  template <class Test>
  bool Near(float x, float y, Test&& test) const {
    return NearWorldPoint(frame_, kSize, Vec3(x, y, 3.0f), test);
  }
  bool Shows(float x, float y, uint32_t argb) const {
    return Near(x, y, [argb](uint32_t pixel) { return pixel == argb; });
  }
  bool Black(float x, float y) const {
    return !Near(x, y, [](uint32_t pixel) { return pixel != 0xFF000000u; });
  }

  static constexpr uint32_t kSize = 256;
  // The zones' palette: the selected zone's and the plain one's.
  static constexpr uint32_t kSelected = 0xFF00FFFFu;
  static constexpr uint32_t kPlain = 0xFF20A0FFu;
  std::unique_ptr<eZoneManager> mode_ = std::make_unique<eZoneManager>();
  Vec3 ground_ = Vec3::Zero;
  std::vector<uint32_t> frame_;
};

TEST_F(ZoneManagerGl, TheCurrentPolygonIsDrawnInTheSelectionColourAndNothingInside) {
  if (!Opened()) return;
  Square("other", 200.0f, 120.0f, 80.0f);
  Helper::eZonePolygonal& current = Square("current", -60.0f, -40.0f, 200.0f);
  ASSERT_EQ(mode_->GetCurrentZone(), &current);
  Present();
  // The left edge runs up from (-160, -140): a dash every 40 units, none
  // half way between two.
  for (int dash = 1; dash < 5; ++dash) {
    SCOPED_TRACE(dash);
    const float y = -140.0f + 40.0f * static_cast<float>(dash);
    EXPECT_TRUE(Shows(-160.0f, y + 4.0f, kSelected));
    EXPECT_TRUE(Black(-160.0f, y + 24.0f));
  }
  // The corners' squares.
  EXPECT_TRUE(Shows(40.0f, 60.0f, kSelected));
  EXPECT_TRUE(Shows(-160.0f, 60.0f, kSelected));
  // Inside: nothing, neither at the centre (no mark while the mouse is
  // elsewhere) nor between it and the edges.
  for (const auto& [x, y] : std::vector<std::pair<float, float>>{
           {-60.0f, -40.0f}, {-90.0f, -40.0f}, {-30.0f, -80.0f}, {-110.0f, -100.0f}, {0.0f, 0.0f}, {-120.0f, 20.0f}}) {
    EXPECT_TRUE(Black(x, y)) << x << ", " << y;
  }
  // The other zone keeps the plain colour.
  EXPECT_TRUE(Shows(160.0f, 80.0f, kPlain));
  EXPECT_FALSE(Shows(160.0f, 80.0f, kSelected));

  // The mouse over the centre: its white 60-unit square; the selected
  // point's cyan 30-unit one around (-160, -140).
  ground_ = Vec3(-60.0f, -40.0f, 0.0f);
  mode_->OnMouseMove(tPoint2<int>(0, 0));
  ASSERT_EQ(mode_->GetZoneState(), eZoneManager::StateOverCentre);
  mode_->SetSelectedPoint(0);
  Present();
  EXPECT_TRUE(Shows(-90.0f, -40.0f, eZoneManager::kMarkWhite));
  EXPECT_TRUE(Shows(-60.0f, -10.0f, eZoneManager::kMarkWhite));
  EXPECT_TRUE(Black(-75.0f, -40.0f)) << "the square is hollow";
  EXPECT_TRUE(Shows(-175.0f, -140.0f, eZoneManager::kMarkCyan));
  EXPECT_TRUE(Shows(-160.0f, -125.0f, eZoneManager::kMarkCyan));
  EXPECT_TRUE(Black(-120.0f, -40.0f));
}

}  // namespace
