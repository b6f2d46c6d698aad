// A big-mesh terrain patch drawn through a pool item on the OpenGL back end
// (SDL's offscreen driver) with the sample game folder's shaders. The patch
// uses more vertices than 16-bit indices reach, so its item draws with
// 32-bit indices; the frame read back shows ground over the visible cell and
// sky over the one left out. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bply_fixtures.h"
#include "io/repository.h"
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
#include "view/big_mesh/big_mesh_pool_item.h"

namespace {

// Squares of `step` units, `columns` x `rows` of them from the origin, each
// of two faces with vertices of their own (nothing shared), white, facing up.
tRef<eBigMesh> UnsharedPatch(int columns, int rows, float step) {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = static_cast<int32_t>(ViewTests::kBigStride);
  mesh->fvf = ViewTests::kBigFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = ViewTests::kBigFormat;
  sub.info->flags = eMultiMesh::SubRead;
  sub.material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
  sub.material->SetBlend(Render::eMaterial::BlendNone);
  mesh->AddSubMesh(sub);
  mesh->AddVertices(6 * columns * rows);
  uint32_t v = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const float x0 = static_cast<float>(x) * step;
      const float y0 = static_cast<float>(y) * step;
      const float corners[6][2] = {{x0, y0},        {x0 + step, y0}, {x0, y0 + step},
                                   {x0, y0 + step}, {x0 + step, y0}, {x0 + step, y0 + step}};
      for (const auto& corner : corners) {
        const float vertex[7] = {corner[0], corner[1], 0, 0, 0, 1, 0};
        std::memcpy(mesh->vertexCopy.data() + v * ViewTests::kBigStride, vertex, 24);
        const uint32_t white = 0xFFFFFFFF;
        std::memcpy(mesh->vertexCopy.data() + v * ViewTests::kBigStride + 24, &white, 4);
        mesh->indexList.push_back(v++);
      }
    }
  }
  mesh->indexCount = static_cast<int32_t>(mesh->indexList.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  mesh->BuildGrid();
  return mesh;
}

class BigMeshPoolGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(0, 0, -1));
    // Above the middle of the patch, looking down.
    AimCamera(kSize, Vec3(255, 119, 700), Vec3(255, 120, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::InitLights();
    CloseGlDevice();
  }

  static constexpr uint32_t kSize = 64;
};

TEST_F(BigMeshPoolGl, A32BitItemDrawsItsVisibleCellAndLeavesTheOtherAsSky) {
  // 170 x 80 squares of 3 units (510 x 240): cells (0, 0) and (1, 0), 81600
  // vertices; the faces from row 65 on use vertices past 65535.
  const tRef<eBigMesh> mesh = UnsharedPatch(170, 80, 3);
  ASSERT_EQ(mesh->grid.GetWidth(), 2);
  ASSERT_EQ(mesh->grid.GetHeight(), 1);
  tRef<eBigMeshPoolItem> item(new eBigMeshPoolItem(*mesh, 0), kAdoptRef);
  item->CopyGeometry(static_cast<int32_t>(mesh->GetFaceCount()));
  ASSERT_GT(item->vertexCount, 65535);
  ASSERT_EQ(item->GetIndexSize(), 4);
  // Only cell (1, 0) is visible.
  eBigMesh::eCellRange visible;
  visible.mesh = mesh.Get();
  visible.cells.push_back(tPoint2<int>(1, 0));
  item->BuildIndices(visible, Mat34::Identity);

  Render::eContext context;
  context.Init(true);
  item->Submit(context, Mat34::Identity, true, -1, 0);
  context.BeginScene(true);
  Render::eDevice& device = *Render::GetDevice();
  device.SetRenderState(D3D9::RS_ZENABLE, 1);
  device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
  device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  context.Draw(true);

  EXPECT_NE(PixelOf(Vec3(384, 100, 0), kSize) & 0xFFFFFF, 0u);  // ground in the visible cell
  EXPECT_NE(PixelOf(Vec3(400, 225, 0), kSize) & 0xFFFFFF, 0u);  // its far corner, past 16-bit indices
  EXPECT_EQ(PixelOf(Vec3(128, 100, 0), kSize) & 0xFFFFFF, 0u);  // the culled cell: sky
  EXPECT_EQ(D3D9Tests::BackBufferPixel(*device_, 0, 0), 0xFF000000u);
  context.Destroy();
}

}  // namespace
