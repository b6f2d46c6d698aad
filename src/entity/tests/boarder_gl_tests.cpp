// The boarding graph's debug view drawn through the frame core on the
// OpenGL back end (SDL's offscreen driver) with the sample game folder's
// shaders and fonts: the edge is a cyan line between the two bones, each
// vertex a circle in its kind's colour. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <algorithm>

#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/text/text_labels.h"

namespace {

class BoarderGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::InitText();
    AimCamera(kSize, Vec3(0, -1, 40), Vec3(0, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::ShutdownText();
    CloseGlDevice();
  }

  void Present(Entity::eBoarder& boarder) {
    Render::eContext context;
    context.Init(true);
    boarder.DrawGraph(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
  }
  // How many pixels within `reach` of the point's show the colour (RGB).
  uint32_t CountNear(const Vec3& world, uint32_t rgb, int reach = 2) {
    return CountIn(world, rgb, -reach, reach, -reach, reach);
  }
  // How many pixels of the rows and columns around the point's show it.
  uint32_t CountIn(const Vec3& world, uint32_t rgb, int top, int bottom, int left, int right) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int cx = static_cast<int>((clip.x + 1.0f) * 0.5f * static_cast<float>(kSize));
    const int cy = static_cast<int>((1.0f - clip.y) * 0.5f * static_cast<float>(kSize));
    uint32_t count = 0;
    for (int y = std::max(cy + top, 0); y <= std::min(cy + bottom, static_cast<int>(kSize) - 1); ++y) {
      for (int x = std::max(cx + left, 0); x <= std::min(cx + right, static_cast<int>(kSize) - 1); ++x) {
        const uint32_t pixel =
            D3D9Tests::BackBufferPixel(*device_, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFF;
        count += pixel == rgb;
      }
    }
    return count;
  }

  static constexpr uint32_t kSize = 128;
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(BoarderGl, TheGraphShowsItsEdgeBetweenTheBonesAndItsVerticesInTheirKindsColours) {
  if (!Opened()) return;
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "step" {Position -10 0 0}} {Bone "door" {Position 10 0 0}}}
          {Boarder {Node "step"} {Door "door"} {Link "step" "door"}}})");
  const tRef<eGameEntity> bus = EntityTests::GameCopyOf(*prototype);
  bus->SetConstraint(eEntity::ConstrainNone);
  bus->NotifyTransform();
  Entity::eBoarder& boarder = bus->GetBoarder();
  boarder.AddPlaceNodes();
  ASSERT_EQ(boarder.GetGraph().size(), 2u);
  Present(boarder);
  // The edge, both ways the same line.
  EXPECT_GT(CountNear(Vec3(0, 0, 0), 0x00FFFF), 0u);
  EXPECT_GT(CountNear(Vec3(-4, 0, 0), 0x00FFFF), 0u);
  EXPECT_EQ(CountNear(Vec3(0, 6, 0), 0x00FFFF), 0u);
  // The node's circle is yellow, the door's green, five units round (an
  // outline of a few segments: its sides lie a little inside).
  EXPECT_GT(CountNear(Vec3(-15, 0, 0), 0xFFFF00, 4), 0u);
  EXPECT_GT(CountNear(Vec3(-10, -5, 0), 0xFFFF00, 4), 0u);
  EXPECT_GT(CountNear(Vec3(15, 0, 0), 0x00FF00, 4), 0u);
  EXPECT_GT(CountNear(Vec3(10, -5, 0), 0x00FF00, 4), 0u);
  EXPECT_EQ(CountNear(Vec3(15, 0, 0), 0xFFFF00, 4), 0u);
  EXPECT_EQ(CountNear(Vec3(10, 0, 0), 0x00FF00, 2), 0u);
}

}  // namespace
