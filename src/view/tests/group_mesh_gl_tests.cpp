// Mesh groups drawn on the OpenGL back end: two grouped cubes come out of
// one pool, each where its instance puts it, lit through the normals the
// pool was filled with.
#include <gtest/gtest.h>

#include "mesh_test_support.h"
#include "platform/d3d9/enumerations.h"
#include "ply_fixtures.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/pass_state.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/poly_mesh.h"

namespace {

class GroupMeshGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // A white sun from +x, a dim ambient.
    LightScene(0xFFFFFFFF, 0xFF202020, Vec3(-1, 0, 0));
    AimCamera(kSize, Vec3(7, 2, 7), Vec3(0, 2, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    meshes_.clear();
    eGroupMesh::DestroyAll();
    Render::InitLights();
    CloseGlDevice();
  }

  static constexpr uint32_t kSize = 64;
  std::vector<tRef<ePolyMesh>> meshes_;
};

int GroupBrightness(uint32_t colour) {
  return static_cast<int>(((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF));
}

TEST_F(GroupMeshGl, TwoGroupedCubesDrawFromOnePoolWhereTheirInstancesPutThem) {
  const tRef<Render::eMaterial> material(new RenderTests::eUntexturedMaterial(), kAdoptRef);
  material->SetBlend(Render::eMaterial::BlendNone);
  for (const float y : {0.0f, 4.0f}) {
    meshes_.push_back(ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes()));
    for (eMultiMesh::eSubMesh& sub : meshes_.back()->subMeshes) sub.material = material;
    eGroupMesh::eInstance instance;
    instance.world.T = Vec3(0, y, 0);
    meshes_.back()->UpdateGroups(eGroupMesh::ModeAdd, instance);
  }
  ASSERT_EQ(eGroupMesh::GetGroupCount(), 1u);
  for (const tRef<ePolyMesh>& mesh : meshes_) mesh->DrawGroups(Render::PASS_NORMAL, 0);

  Render::eContext context;
  context.Init(true);
  eGroupMesh::DrawAll(context);
  context.BeginScene(true);
  Render::eDevice& device = *Render::GetDevice();
  device.SetRenderState(D3D9::RS_ZENABLE, 1);
  device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
  device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  context.Draw(true);

  for (const float y : {0.0f, 4.0f}) {
    // Each cube covers its centre, and the frame is black between them.
    const uint32_t sunlit = PixelOf(Vec3(1, y, 0), kSize);
    const uint32_t shaded = PixelOf(Vec3(0, y, 1), kSize);  // the top, which the sun grazes
    EXPECT_GT(GroupBrightness(sunlit), GroupBrightness(shaded) + 150)
        << y << std::hex << " " << sunlit << " " << shaded;
    EXPECT_NE(shaded & 0xFFFFFF, 0u) << y;  // the ambient
  }
  EXPECT_EQ(PixelOf(Vec3(0, 2, 0), kSize), 0xFF000000u);
}

}  // namespace
