// The obstacle overlay ("v_gridArea") over the path networks, drawn through
// the frame's world diagnostics on the OpenGL back end (SDL's offscreen
// driver) with the sample game folder's shaders: each obstacle's grown
// outline on the ground, red when it blocks (even while ignored), green when
// it is ignored, blue otherwise. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "geometry/bounding_area.h"
#include "io/key_tree.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/profiles.h"
#include "pather/tests/pather_fixtures.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/text/text_labels.h"
#include "scene/draw/debug_draw.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

class NetworkOverlayGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::InitText();
    // Straight down on the 256-unit map from above its middle.
    AimCamera(kSize, Vec3(128, 127, 330), Vec3(128, 128, 0));
    Scene::InitBuiltInTerrainTypes();
    IoTests::eTextReader reader(R"({pathers {Profile "walker" {Network} {Radius 0.05}}})");
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    eRegistry::eNode root;
    PatherTests::ReadKeyTree(root, R"({registry {obstacles {wall {walker "100000"}} {bush {walker "50"}}}})");
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
    Core::g_CurrentRandom->SetSeed(3);
    Pather::Network::eWorld world;
    world.area = Box2(Vec2(0, 0), Vec2(256, 256));
    Pather::Network::BuildAll(world);
  }
  void TearDown() override {
    if (!direct3d_) return;
    Pather::Network::DestroyAll();
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    Scene::ClearTerrainTypes();
    Pather::Network::g_pnetGridSize.SetFloat(640.0f);
    Render::ShutdownText();
    CloseGlDevice();
  }

  void Present() {
    Render::eContext context;
    context.Init(true);
    Scene::DebugDrawWorld(context);
    context.BeginScene(true);
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
  }
  // How many pixels within two of the point's show the colour (RGB).
  uint32_t CountNear(const Vec3& world, uint32_t rgb) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int cx = static_cast<int>((clip.x + 1.0f) * 0.5f * static_cast<float>(kSize));
    const int cy = static_cast<int>((1.0f - clip.y) * 0.5f * static_cast<float>(kSize));
    uint32_t count = 0;
    for (int y = std::max(cy - 2, 0); y <= std::min(cy + 2, static_cast<int>(kSize) - 1); ++y) {
      for (int x = std::max(cx - 2, 0); x <= std::min(cx + 2, static_cast<int>(kSize) - 1); ++x) {
        const uint32_t pixel =
            D3D9Tests::BackBufferPixel(*device_, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFF;
        count += pixel == rgb;
      }
    }
    return count;
  }

  static constexpr uint32_t kSize = 128;
  const CoreTests::eSavedVariable overlay_{RenderTests::Variable("v_gridArea")};
};

TEST_F(NetworkOverlayGl, ABlockingBoxIsOutlinedRedAnIgnoredOneGreenAnotherBlue) {
  if (!Opened()) return;
  constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000F0;
  const struct {
    const char* what;
    Vec2 centre;
    const char* kind;
    bool ignored;
    uint32_t colour;
  } cases[] = {
      {"a wall", Vec2(64, 64), "wall", false, kRed},
      {"an ignored wall: red wins", Vec2(192, 64), "wall", true, kRed},
      {"an ignored bush", Vec2(64, 192), "bush", true, kGreen},
      {"a bush", Vec2(192, 192), "bush", false, kBlue},
  };
  std::vector<eBoundingBox2> boxes;
  boxes.reserve(std::size(cases));
  for (const auto& c : cases) {
    boxes.emplace_back(Vec2(c.centre.x - 20, c.centre.y - 20), Vec2(c.centre.x + 20, c.centre.y + 20));
    const int32_t handle = Pather::Network::AddObstacleAll(boxes.back(), nullptr, Pather::FindObstacleKind(c.kind));
    ASSERT_GE(handle, 0) << c.what;
    if (c.ignored) Pather::Network::SetObstacleIgnoredAll(handle, true);
  }
  RenderTests::Variable("v_gridArea").SetBool(false);
  Present();
  for (const auto& c : cases) {
    EXPECT_EQ(CountNear(Vec3(c.centre.x, c.centre.y - 21.1f, 0), c.colour), 0u) << c.what << ": the overlay is off";
  }
  RenderTests::Variable("v_gridArea").SetBool(true);
  Present();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The middles of the outline's sides, grown by 1.1 (the half width of
    // 0.05 m and 0.1), away from the red mark on its last corner.
    const float g = 21.1f;
    const Vec2 sides[] = {Vec2(0, -g), Vec2(g, 0), Vec2(0, g), Vec2(-g, 0)};
    for (const Vec2& side : sides) {
      const Vec3 at(c.centre.x + side.x, c.centre.y + side.y, 0);
      EXPECT_GT(CountNear(at, c.colour), 0u) << side.x << ", " << side.y;
      for (const uint32_t other : {kRed, kGreen, kBlue}) {
        if (other != c.colour) {
          EXPECT_EQ(CountNear(at, other), 0u) << std::hex << other;
        }
      }
    }
    // Nothing inside the box.
    EXPECT_EQ(CountNear(Vec3(c.centre.x, c.centre.y, 0), c.colour), 0u);
  }
}

}  // namespace
