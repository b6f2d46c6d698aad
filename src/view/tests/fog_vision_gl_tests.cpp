// A vision disc drawn into the fog of war through the real shaders of the
// sample game folder on the OpenGL back end (SDL's offscreen driver): the
// ground it lies on keeps its colour, the ground beyond it darkens. Skipped
// where no OpenGL context exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "render/camera.h"
#include "render/context.h"
#include "render/fog_material.h"
#include "render/fog_overlay.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/operation.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/screen_surfaces.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "view/fog/fog_vision_mesh.h"

namespace {

// The ground: the whole frame white, at the depth the camera sees the
// plane z = 0 at (it looks straight down, so the depth is the same
// everywhere).
class eVisionGround final : public Render::eOperation {
 public:
  explicit eVisionGround(float depth) : depth_(depth) { layer = Render::LAYER_ENTITY_OPAQUE; }
  void Execute(Render::eContext&) override {
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFFFFFFFF, depth_, 0);
  }

 private:
  float depth_;
};

class FogVisionGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::Fog::CreateOverlay();
    Render::Fog::eFogMaterial::DeviceNotify(true);
    Render::Services::Scene().getSceneMode.Bind([] { return 1; });
    Render::Services::Scene().isFogOfWarOn.Bind([] { return true; });
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(kSize, kSize));
    camera.SetFieldOfView(0.8f);
    camera.SetLookAt(Vec3(0, -0.01f, 400), Vec3(0, 0, 0), 0, false);
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::Fog::ClearMeshCache();
    Render::Services::Scene().getSceneMode.Unbind();
    Render::Services::Scene().isFogOfWarOn.Unbind();
    Render::Fog::eFogMaterial::DeviceNotify(false);
    Render::Fog::ReleaseOverlay();
    CloseGlDevice();
  }

  // The green of the back buffer where a ground point lands.
  int GreenOf(float x, float y) {
    Vec3 clip;
    ProjectPoint(clip, Vec3(x, y, 0), eCamera::Perspective().GetViewProjection());
    const auto px = static_cast<uint32_t>((clip.x + 1.0f) * 0.5f * kSize);
    const auto py = static_cast<uint32_t>((1.0f - clip.y) * 0.5f * kSize);
    const uint32_t colour = D3D9Tests::BackBufferPixel(*device_, std::min(px, kSize - 1), std::min(py, kSize - 1));
    return static_cast<int>((colour >> 8) & 0xFF);
  }

  static constexpr uint32_t kSize = 64;
  const CoreTests::eSavedVariable amount_{RenderTests::Variable("r_fogAmount")};
};

TEST_F(FogVisionGl, TheGroundUnderAVisionDiscKeepsItsColourAndTheRestDarkens) {
  RenderTests::Variable("r_fogAmount").SetFloat(0.4f);
  Vec3 ground;
  ProjectPoint(ground, Vec3(0, 0, 0), eCamera::Perspective().GetViewProjection());

  // A disc of radius 60 about (-50, 0); the scene's ground is flat at 0, so
  // the disc lies 10 above it.
  const int sector = 0;
  const uint16_t version = 1;
  Mat34 placement = Mat34::Identity;
  placement.T = Vec3(-50, 0, 0);
  const tRef<ePolyMesh> disc =
      Render::Fog::GetSectorMesh(1, &sector, &version, placement, 60.0f, 2.0f * std::numbers::pi_v<float>, 1.0f);

  Render::eContext context;
  context.Init(true);
  context.clearColour = 0xFF808080;
  context.BeginScene(true);
  context.Clear();
  (new eVisionGround(ground.z))->Submit(context);
  disc->Submit(context, placement, false, Render::LAYER_FOGOFWAR, 0);
  context.Draw(true);
  context.Destroy();

  EXPECT_NEAR(GreenOf(-50, 0), 0xFF, 2) << "the disc's centre is seen";
  EXPECT_NEAR(GreenOf(-50, 45), 0xFF, 2) << "inside its outer ring";
  EXPECT_NEAR(GreenOf(50, 0), 0x99, 2) << "beyond it the ground is fogged";
  EXPECT_NEAR(GreenOf(-50, 100), 0x99, 2);
}

}  // namespace
