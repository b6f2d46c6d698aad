// The cover mode's frame through the frame core on the OpenGL back end
// (SDL's offscreen driver), seen from straight above, with the cover
// database's stand-in painter: each cover is a 30 x 30 ellipse outline at
// its place, yellow while on and grey while off, and nothing inside it; a
// selected cover also has the white 20 x 20 square 5 units up.
// Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "editor/mission/cover_manager.h"
#include "editor/services.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"

namespace {

class CoverDrawGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
    SceneEditor::Services::Covers().storeEditorList({});
    mode_ = std::make_unique<SceneEditor::eCoverManager>();
  }
  void TearDown() override {
    if (!direct3d_) return;
    mode_.reset();
    SceneEditor::CoverList().clear();
    Render::InitLights();
    CloseGlDevice();
  }

  static void Put(float x, float y, bool off) {
    Cover::eRecord record;
    record.x = x;
    record.y = y;
    record.SetOff(off);
    SceneEditor::CoverList().push_back(record);
  }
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
  // Whether a pixel within one of where the world point lands passes.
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
  std::unique_ptr<SceneEditor::eCoverManager> mode_;
  std::vector<uint32_t> frame_;
};

TEST_F(CoverDrawGl, EachCoverIsAThirtyUnitEllipseAtItsPlaceAndTheSelectedOneHasItsSquare) {
  if (!Opened()) return;
  Put(60.0f, -40.0f, false);
  Put(-80.0f, 70.0f, true);
  mode_->Selection().Add(0);
  Present();
  EXPECT_TRUE(Shows(50.0f, -40.0f, 5.0f, 0xFFFFFFFF));
  EXPECT_TRUE(Shows(60.0f, -50.0f, 5.0f, 0xFFFFFFFF));
  EXPECT_TRUE(Black(-80.0f - 10.0f, 70.0f, 5.0f));
  for (const float angle : {0.0f, 1.5707963f, 3.1415926f, 4.712389f}) {
    SCOPED_TRACE(angle);
    EXPECT_TRUE(Shows(60.0f + 15.0f * std::cos(angle), -40.0f + 15.0f * std::sin(angle), 3.0f, 0xFFFFFF00));
    EXPECT_TRUE(Shows(-80.0f + 15.0f * std::cos(angle), 70.0f + 15.0f * std::sin(angle), 3.0f, 0xFF808080));
    // Inside the ellipse and well outside it nothing draws.
    EXPECT_TRUE(Black(-80.0f + 7.0f * std::cos(angle), 70.0f + 7.0f * std::sin(angle), 3.0f));
    EXPECT_TRUE(Black(60.0f + 3.0f * std::cos(angle), -40.0f + 3.0f * std::sin(angle), 3.0f));
    EXPECT_TRUE(Black(60.0f + 30.0f * std::cos(angle), -40.0f + 30.0f * std::sin(angle), 3.0f));
  }
}

}  // namespace
