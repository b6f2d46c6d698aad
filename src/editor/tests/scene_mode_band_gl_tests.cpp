// The scene modes' shared band fill and the rubber band of a mode that fills
// it, drawn on the OpenGL back end (SDL's offscreen driver) over a grey
// background: the grey outline a pixel right and down, the white outline,
// and inside a black fill at alpha 0x20. The band is dragged with the mouse
// over a ground whose pick is the camera's own ray, so the band's corners
// land on the pixels the mouse was at. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "gui/device_state.h"
#include "render/camera.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"

namespace SceneModeBandGlTests {

// A mode whose band is filled, as game control's is.
class eFillingMode : public eSceneControl {
 public:
  bool FillsDragRect() override { return true; }
};

TEST(SceneModeRegistry, InitAllMakesTheFillSpriteOnceAndShutdownAllReleasesIt) {
  eSceneControl::ShutdownAll();
  EXPECT_EQ(eSceneControl::GetFillSprite(), nullptr);
  eSceneControl::InitAll();
  const tRef<eSprite> first(eSceneControl::GetFillSprite());
  ASSERT_NE(first.Get(), nullptr);
  EXPECT_EQ(first->RefCount(), 2) << "the registry's and the test's";
  eSceneControl::InitAll();
  EXPECT_EQ(eSceneControl::GetFillSprite(), first.Get()) << "a second call makes none";
  eSceneControl::ShutdownAll();
  EXPECT_EQ(eSceneControl::GetFillSprite(), nullptr);
  EXPECT_EQ(first->RefCount(), 1) << "released by the registry";
}

class SceneModeBandGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 256;
  static constexpr uint32_t kGrey = 0xFF808080;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::CreateCommonSpriteMesh();
    AimCamera(kSize, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
    // The screen's own camera, as the GUI sets it up: the band is drawn in
    // screen pixels.
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
    reads_.mousePosition = [this] { return mouse_; };
    GUI::SetDeviceReadsForTests(&reads_);
    // The ground under a pixel is where the view ray through its middle
    // meets height 0, so the band's corners project back onto the pixels.
    Scene::SetPickForTests([](const tPoint2<int>& pixel, Vec3& out) {
      const float x = (static_cast<float>(pixel.x) + 0.5f) * 2.0f / kSize - 1.0f;
      const float y = 1.0f - (static_cast<float>(pixel.y) + 0.5f) * 2.0f / kSize;
      out = eCamera::Perspective().Unproject(Vec2(x, y), 0.0f);
      return true;
    });
    eSceneControl::InitAll();
  }
  void TearDown() override {
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    eSceneControl::ShutdownAll();
    if (!direct3d_) return;
    Render::ReleaseCommonSpriteMesh();
    eCamera::Parallel().Assign(savedParallel_);
    CloseGlDevice();
  }

  // Pressed at the first point, moved through the others.
  void Drag(eFillingMode& mode, const std::vector<tPoint2<int>>& points) {
    mouse_ = points.front();
    mode.OnPress();
    for (size_t i = 1; i < points.size(); ++i) {
      mouse_ = points[i];
      mode.OnMouseMove(points[i]);
    }
  }
  // The mode's frame alone over the grey background.
  void Present(eFillingMode& mode) {
    Render::eContext context;
    context.Init(true);
    mode.OnFrame(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kGrey, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
    context.Destroy();
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  uint32_t At(int x, int y) const { return frame_[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] | 0xFF000000u; }
  // Every channel within one of the value.
  static bool Level(uint32_t pixel, int value) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - value) > 1) return false;
    }
    return true;
  }
  // Whether anything but the background was drawn.
  bool DrewAnything() const {
    for (uint32_t pixel : frame_) {
      if ((pixel | 0xFF000000u) != kGrey) return true;
    }
    return false;
  }

  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{0, 0};
  std::vector<uint32_t> frame_;
  eCamera savedParallel_;
};

TEST_F(SceneModeBandGl, AFilledBandIsTwoOutlinesAroundADarkenedInside) {
  if (!Opened()) return;
  eFillingMode mode;
  Drag(mode, {{100, 100}, {130, 120}, {160, 140}});
  ASSERT_EQ(mode.GetDragState(), 2);
  ASSERT_EQ(mode.GetDragRect(), Rect(100, 100, 160, 140));
  Present(mode);
  EXPECT_TRUE(Level(At(130, 120), 128 * 223 / 255)) << "the inside darkened by 0x20 of black " << std::hex
                                                     << At(130, 120);
  EXPECT_EQ(At(100, 120), 0xFFFFFFFFu) << "the white outline's left side";
  EXPECT_EQ(At(159, 120), 0xFFFFFFFFu) << "its right side";
  EXPECT_EQ(At(160, 120), 0xFF7F7F7Fu) << "the grey outline a pixel to the right";
  EXPECT_EQ(At(130, 140), 0xFF7F7F7Fu) << "and a pixel down";
  EXPECT_EQ(At(180, 120), kGrey) << "nothing beside the band";
  EXPECT_EQ(At(130, 160), kGrey) << "nothing below it";
}

// Drags of the mouse from (100, 100): the state they leave and whether the
// frame shows the band.
TEST_F(SceneModeBandGl, TheBandIsDrawnOnlyOnceTheDragPassesTwentyPixelsAndHasArea) {
  if (!Opened()) return;
  struct eCase {
    const char* name;
    std::vector<tPoint2<int>> moves;
    int state;
    bool drawn;
  };
  const eCase cases[] = {
      {"exactly 20 pixels in both axes", {{120, 120}}, 1, false},
      {"21 pixels in x", {{121, 120}}, 2, true},
      {"21 pixels in y", {{120, 121}}, 2, true},
      {"past the threshold, then back to zero width", {{130, 130}, {100, 140}}, 2, false},
      {"past the threshold, then back to zero height", {{130, 130}, {140, 100}}, 2, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    eFillingMode mode;
    std::vector<tPoint2<int>> points{{100, 100}};
    points.insert(points.end(), c.moves.begin(), c.moves.end());
    Drag(mode, points);
    EXPECT_EQ(mode.GetDragState(), c.state);
    Present(mode);
    EXPECT_EQ(DrewAnything(), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(At(100, 110), 0xFFFFFFFFu) << "the white outline's left side";
    }
    mode.OnRelease();
  }
}

}  // namespace SceneModeBandGlTests
