// The visibility grid's diagnostic view drawn through the frame core on the
// OpenGL back end (SDL's offscreen driver) with the sample game folder's
// shaders: raised cells in the colours of their height above the ground,
// and nothing for a camera 8,000 units away. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "perception/occluder.h"
#include "perception/visibility_heightmap.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace {

class GridDrawGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 128;
  static constexpr uint32_t kBackground = 0xFF000000;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    Scene::InitBuiltInTerrainTypes();
    // The ridge fixture: flat ground at 0, the ridge and the lake at -30
    // (base -30, top 290: 0.8 levels a unit).
    Scene::CreateTerritory();
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(), SceneTests::RidgeFile());
    Visibility::GetHeightmap().Build();
  }
  void TearDown() override {
    if (!direct3d_) return;
    for (Visibility::eOccluder& stamp : stamps_) stamp.Remove();
    Visibility::GetHeightmap().Free();  // its line meshes belong to this device
    Scene::ReleaseTerritory();
    Scene::ClearTerrainTypes();
    CloseGlDevice();
  }

  // Cells [i0, i0 + 3] x [j0, j0 + 3] raised `above` units over the flat
  // ground.
  void Raise(int i0, int j0, int above) {
    std::vector<Visibility::ePatchCell> cells;
    for (int j = j0; j < j0 + 4; ++j) {
      for (int i = i0; i < i0 + 4; ++i) {
        Visibility::ePatchCell cell;
        cell.x = i;
        cell.y = j;
        cell.level = static_cast<uint8_t>((above + 30) * 8 / 10);
        cells.push_back(cell);
      }
    }
    stamps_.emplace_back();
    stamps_.back().SetCells(std::move(cells));
    stamps_.back().Apply();
  }

  std::vector<uint32_t> Draw() {
    Render::eContext context;
    context.Init(true);
    Visibility::GetHeightmap().DrawDebug(context);
    context.BeginScene(true);
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
    return D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }

  // Whether a pixel next to the middle of the line from cell (i, j) along x
  // at `above` over the ground has the colour.
  static bool ColourNear(const std::vector<uint32_t>& frame, int i, int j, float above, uint32_t colour) {
    const Vec3 middle(7.0f * static_cast<float>(i) + 3.5f, 7.0f * static_cast<float>(j), above + 2.5f);
    return NearWorldPoint(frame, kSize, middle, [colour](uint32_t argb) {
      for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(static_cast<int>((argb >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 40) {
          return false;
        }
      }
      return true;
    });
  }

  std::vector<Visibility::eOccluder> stamps_;
};

TEST_F(GridDrawGl, RaisedCellsAreDrawnInTheColourOfTheirHeightAboveTheGround) {
  if (!Opened()) return;
  stamps_.reserve(4);
  Raise(8, 10, 20);
  Raise(14, 10, 35);
  Raise(20, 10, 50);
  Raise(8, 18, 70);
  AimCamera(kSize, Vec3(110, -150, 300), Vec3(110, 90, 0));
  const std::vector<uint32_t> frame = Draw();
  EXPECT_TRUE(ColourNear(frame, 4, 12, 0.0f, 0xff0000ffu));     // the open ground
  EXPECT_TRUE(ColourNear(frame, 9, 11, 20.0f, 0xffff00ffu));    // 20 over it
  EXPECT_TRUE(ColourNear(frame, 15, 11, 35.0f, 0xffffff00u));   // 35
  EXPECT_TRUE(ColourNear(frame, 21, 11, 50.0f, 0xff7fff7fu));   // 50
  EXPECT_TRUE(ColourNear(frame, 9, 19, 70.0f, 0xffff0000u));    // 70
  // The open ground is not drawn in a raised cell's colour.
  EXPECT_FALSE(ColourNear(frame, 4, 12, 0.0f, 0xffff0000u));
}

TEST_F(GridDrawGl, BlocksFartherThanEightThousandUnitsAreNotDrawn) {
  if (!Opened()) return;
  const auto drawn = [](const std::vector<uint32_t>& frame) {
    size_t count = 0;
    for (const uint32_t argb : frame) count += (argb | 0xFF000000u) != kBackground;
    return count;
  };
  // The far plane reaches past both eyes, so only the distance rule
  // decides.
  const auto aim = [](float height) {
    AimCamera(kSize, Vec3(200, 150, height), Vec3(200, 200, 0));
    eCamera& camera = eCamera::Perspective();
    camera.SetClipOverrides(2.0f, 20000.0f);
    camera.SetLookAt(Vec3(200, 150, height), Vec3(200, 200, 0), 0, true);
  };
  aim(7000.0f);
  EXPECT_GT(drawn(Draw()), 0u);
  aim(8100.0f);
  EXPECT_EQ(drawn(Draw()), 0u);
  eCamera::Perspective().SetClipOverrides(0.0f, 0.0f);
}

}  // namespace
