// A poly view drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the real "simple" shaders of the sample game folder:
// the frame read back shows the mesh where the camera puts it, lit by the
// sun. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "io/repository.h"
#include "mesh_test_support.h"
#include "ply_fixtures.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"
#include "view/poly_view.h"

namespace {

class PolyViewGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // A white sun from +x, a dim ambient.
    LightScene(0xFFFFFFFF, 0xFF202020, Vec3(-1, 0, 0));
    AimCamera(kSize, Vec3(6, 5, 4), Vec3(0, 0, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::InitLights();
    CloseGlDevice();
  }

  static constexpr uint32_t kSize = 64;
};

int Brightness(uint32_t colour) {
  return static_cast<int>(((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF));
}

TEST_F(PolyViewGl, ALitCubeShowsItsSilhouetteWithTheSunlitFaceBrighter) {
  tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  mesh->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
  mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));

  Render::eContext context;
  context.Init(true);
  view->Draw(context, Mat34::Identity);
  context.BeginScene(true);
  Render::eDevice& device = *Render::GetDevice();
  device.SetRenderState(D3D9::RS_ZENABLE, 1);
  device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
  device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  context.Draw(true);

  // The silhouette: the cube covers its centre, and the frame is black
  // beside it and at its corners.
  const eCamera& camera = eCamera::Perspective();
  EXPECT_NE(PixelOf(Vec3(0, 0, 0), kSize) & 0xFFFFFF, 0u);
  const Vec3 origin(0, 0, 0);
  for (const Vec3* axis : {&camera.GetRight(), &camera.GetUp()}) {
    for (const float distance : {2.5f, -2.5f}) {
      Vec3 aside;
      aside.SetAddScaled(origin, *axis, distance);
      EXPECT_EQ(PixelOf(aside, kSize), 0xFF000000u) << aside.x << " " << aside.y << " " << aside.z;
    }
  }
  for (const uint32_t corner : {0u, kSize - 1}) {
    EXPECT_EQ(D3D9Tests::BackBufferPixel(*device_, corner, corner), 0xFF000000u);
  }

  // The face towards the sun against the one turned from it (lit by the
  // ambient alone).
  const uint32_t sunlit = PixelOf(Vec3(1, 0, 0), kSize);
  const uint32_t shaded = PixelOf(Vec3(0, 1, 0), kSize);
  EXPECT_GT(Brightness(sunlit), Brightness(shaded) + 150) << std::hex << sunlit << " " << shaded;
  EXPECT_NE(shaded & 0xFFFFFF, 0u) << std::hex << shaded;  // the ambient
}

}  // namespace
