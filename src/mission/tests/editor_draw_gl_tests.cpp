// The editor's zone outlines through the frame core on the OpenGL back end
// (SDL's offscreen driver), seen from straight above: a circle's outline
// lies on its radius and nowhere inside or outside it, and a polygon's edges
// are dotted, a short dash every 40 units (the corners' small squares are
// counted on the recording device). Skipped where no OpenGL context can be
// made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/objects/zones.h"
#include "mission/tests/helper_block_text.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/terrain/territory.h"
#include "testsupport/io/text_data.h"
#include "view/line_mesh.h"

namespace {

using Helper::eRemapableId;

class ZoneOutlineGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
    Scene::CreateTerritory();
  }
  void TearDown() override {
    if (!direct3d_) return;
    Helper::eZones::Instance().Clear();
    Scene::ReleaseTerritory();
    eLineMesh::ReleaseDebug();
    Render::InitLights();
    CloseGlDevice();
  }

  static Helper::eZone& Zone(const std::string& text) {
    MissionTests::LoadHelperBlock(text);
    return *Helper::eZones::Instance().GetZones().begin()->second;
  }
  // The outline alone, on black.
  void Present(const Helper::eZone& zone) {
    Render::eContext context;
    context.Init(true);
    zone.DrawOutline(eLineMesh::GetDebug(), kColour);
    eLineMesh::GetDebug().Flush(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // Whether the outline's colour is drawn within a pixel of where the
  // point (3 units above the ground, as the outline) lands.
  bool Shows(float x, float y) {
    return NearWorldPoint(frame_, kSize, Vec3(x, y, 3.0f), [](uint32_t pixel) { return pixel == kColour; });
  }

  static constexpr uint32_t kSize = 128;
  static constexpr uint32_t kColour = 0xFF00FF00;
  std::vector<uint32_t> frame_;
};

TEST_F(ZoneOutlineGl, ACircleIsDrawnOnItsRadiusOnly) {
  if (!Opened()) return;
  Present(Zone(R"({zone "circle" {Name "camp"} {position 20 10 0} {Radius 150}})"));
  for (int degrees = 0; degrees < 360; degrees += 30) {
    const float angle = static_cast<float>(degrees) * 3.14159265f / 180.0f;
    EXPECT_TRUE(Shows(20.0f + 150.0f * std::cos(angle), 10.0f + 150.0f * std::sin(angle))) << degrees;
    EXPECT_FALSE(Shows(20.0f + 100.0f * std::cos(angle), 10.0f + 100.0f * std::sin(angle))) << degrees;
    EXPECT_FALSE(Shows(20.0f + 200.0f * std::cos(angle), 10.0f + 200.0f * std::sin(angle))) << degrees;
  }
  EXPECT_FALSE(Shows(20.0f, 10.0f));
}

TEST_F(ZoneOutlineGl, APolygonsEdgesAreDottedEvery40Units) {
  if (!Opened()) return;
  Present(Zone(
      R"({zone "poly" {Name "ridge"} {position -100 -100 0} {Point 0 0} {Point 0 200} {Point 200 200} {Point 200 0}})"));
  // The left edge runs from (-100, -100) up to (-100, 100): a dash at every
  // 40 units from its start, nothing half way between two dashes.
  for (int dash = 1; dash < 5; ++dash) {
    const float y = -100.0f + 40.0f * static_cast<float>(dash);
    EXPECT_TRUE(Shows(-100.0f, y + 4.0f)) << dash;
    EXPECT_FALSE(Shows(-100.0f, y + 24.0f)) << dash;
  }
  // The top edge runs from (-100, 100) to the right: its last dash lies at
  // 60 to 68, then a gap up to the corner.
  EXPECT_TRUE(Shows(64.0f, 100.0f));
  EXPECT_FALSE(Shows(84.0f, 100.0f));
  EXPECT_FALSE(Shows(0.0f, 0.0f));
}

}  // namespace
