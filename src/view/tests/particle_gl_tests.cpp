// Effect particles drawn through their batches on the OpenGL back end
// (SDL's offscreen driver) with the real shaders of the sample game folder:
// an additive particle far out in the haze fades to black, so that light
// effects sink into the haze instead of glowing through it. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/camera.h"
#include "render/context.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/sprite/sprite.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "view/particle/particle_manager.h"
#include "view/services.h"
#include "view/tests/particle_effect_fixture.h"

namespace {

using ViewTests::eBoundService;
using ViewTests::eEffectWorld;

class ParticleGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(kSize, kSize));
    camera.SetFieldOfView(0.8f);
    camera.SetLookAt(Vec3(0, -40, 0), Vec3(0, 0, 0), 0, false);
  }
  void TearDown() override {
    if (!direct3d_) return;
    manager_.Reset();
    CloseGlDevice();
  }

  static constexpr uint32_t kSize = 64;
  const CoreTests::eRandomState randomState_;
  eEffectWorld world_;
  tRef<eParticleManager> manager_;
};

TEST_F(ParticleGl, AnAdditiveParticleInTheHazeFadesToBlackWithDistance) {
  if (!Opened()) return;
  tRef<eSprite> glow(new eSprite(), kAdoptRef);
  glow->CreateTexture({8, 8}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
  glow->Fill(0xFFFFFFFF);
  glow->GetMaterial()->SetBlend(Render::eMaterial::BlendAdd);
  world_.Describe("fx/glow", glow);
  // The haze: clear up to 20 units from the eye, gone at 60.
  const eBoundService<decltype(View::SceneCalls().getHazeFactor)> haze(
      View::SceneCalls().getHazeFactor, [](const Vec3& point) {
        const Vec3& eye = eCamera::Perspective().GetEye();
        const float distance = Vec3(point.x - eye.x, point.y - eye.y, point.z - eye.z).Length();
        return std::clamp((60.0f - distance) / 40.0f, 0.0f, 1.0f);
      });
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/glow\"}}");
  EXPECT_EQ(manager_->GetEffectTypes()[0].layer, 13);  // additive: alpha-sorted
  // The whole texture (the world's modifiers mark each variant's frame).
  manager_->GetEffectTypes()[0].variants[0].second->SetFrameRect(Rect(0, 0, 8, 8));
  const Vec3 places[] = {Vec3(-8, -20, 0), Vec3(-4, 0, 0), Vec3(4, 20, 0)};
  for (const Vec3& place : places) {
    Mat34 transform = Mat34::Identity;
    transform.T = place;
    manager_->Add(nullptr, "fx/glow", transform, false, true);
  }

  Render::eContext context;
  context.Init(true);
  manager_->Draw(context);
  context.BeginScene(true);
  Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  context.Draw(true);

  // Each quad's middle: its corner at the particle, four texels along the
  // camera's screen axes.
  const Mat34& axes = eCamera::Perspective().GetScreenAxes();
  uint32_t seen[3];
  for (int i = 0; i < 3; ++i) {
    Vec3 middle = places[i];
    middle.SetAddScaled(middle, axes.R0, 4.0f);
    middle.SetAddScaled(middle, axes.R1, 4.0f);
    // The near quad is large: its middle may lie past the screen's edge,
    // which the quad still covers.
    seen[i] = PixelOf(middle, kSize, true) & 0xFFFFFF;
  }
  // Near: white; half way into the haze: grey; past it: black.
  EXPECT_GT(seen[0] & 0xFF, 0xF0u) << std::hex << seen[0];
  EXPECT_GT(seen[1] & 0xFF, 0x40u) << std::hex << seen[1];
  EXPECT_LT(seen[1] & 0xFF, 0xC0u) << std::hex << seen[1];
  EXPECT_EQ(seen[2], 0u) << std::hex << seen[2];
}

}  // namespace
