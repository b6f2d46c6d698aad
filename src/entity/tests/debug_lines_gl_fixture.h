// A 64 x 64 frame on the OpenGL back end, lit and looking down at the ground
// near the origin, for tests of an entity's debug lines: draws an entity into
// a cleared frame and finds a colour where a world point lands.
#pragma once

#include <cstdint>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"

namespace EntityTests {

class eDebugLinesGlTest : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(10, -20, 25), Vec3(10, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    CloseGlDevice();
  }

  // Draws the entity into a cleared frame.
  void DrawFrame(eGameEntity& entity) {
    Render::eContext context;
    context.Init(true);
    entity.Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
  }

  // Whether a pixel next to where the world point lands (one-pixel lines
  // fall on either side of a projected point) has the colour.
  bool ColourNear(const Vec3& world, uint32_t argb) {
    return NearWorldPoint(D3D9Tests::BackBufferPixels(*device_, kSize, kSize), kSize, world,
                          [argb](uint32_t pixel) { return pixel == argb; });
  }

  eSceneDouble scene_;
  eGameServices services_;
};

}  // namespace EntityTests
