// A new land as the polygon tool lays it out, drawn on the OpenGL back end
// (SDL's offscreen driver) with the sample game folder's resources, seen
// from above: lit grey ground over the whole map, and with the polygon
// bar's wireframe switch (r_wireframe 2) white lines along the lattice of
// 2.2 m cells, which are gone again with the switch off. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/console.h"
#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/land/polygon_tool.h"
#include "entity/game_entity/game_entity.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "view/big_mesh/big_mesh_pool_item.h"

namespace LandTests {

namespace {

using SceneEditor::eLandEditor;

class PolygonToolGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;
  static constexpr float kCell = 44.0f;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFF606060, 0xFF202020, Vec3(0, 0, -1));
    // Over the map's middle: about 2 units a pixel, the lattice lines at
    // x = 44 k and y = -44 k about 20 pixels apart.
    AimCamera(kSize, Vec3(0, 0.1f, 160), Vec3(0, 0, 0));
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    land_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    mesh_ = tRef<eBigMesh>(new eBigMesh(), kAdoptRef);
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = land_.Get();
    context.bigMesh = mesh_.Get();
    // A new 200 x 200 m land of 2.2 m squares.
    SceneEditor::eLandCreateInfo info;
    editor_->GetTool(eLandEditor::kToolPolygon)->OnNewLand(info);
    ASSERT_GT(mesh_->GetFaceCount(), 0u);
    // The texture layers are the texture tool's: the ground here is the
    // plain lit material.
    for (eMultiMesh::eSubMesh& sub : mesh_->subMeshes) {
      sub.material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
      sub.material->SetBlend(Render::eMaterial::BlendNone);
      sub.info->flags |= eMultiMesh::SubRead;
    }
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    SceneEditor::LandContext().Clear();
    if (!direct3d_) return;
    mesh_ = tRef<eBigMesh>();
    Render::InitLights();
    CloseGlDevice();
  }

  void DrawFrame() {
    tRef<eBigMeshPoolItem> item(new eBigMeshPoolItem(*mesh_, 0), kAdoptRef);
    item->CopyGeometry(static_cast<int32_t>(mesh_->GetFaceCount()));
    eBigMesh::eCellRange all;
    all.mesh = mesh_.Get();
    for (int32_t y = mesh_->grid.y0; y < mesh_->grid.y1; ++y) {
      for (int32_t x = mesh_->grid.x0; x < mesh_->grid.x1; ++x) all.cells.push_back(tPoint2<int>(x, y));
    }
    item->BuildIndices(all, Mat34::Identity);
    Render::eContext context;
    context.Init(true);
    item->Submit(context, Mat34::Identity, true, -1, 0);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
    context.Destroy();
  }
  static uint32_t Brightness(uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); }
  // Pixels much brighter than the lit ground: the white wires.
  int WirePixels(uint32_t ground) {
    int white = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x)
        white += Brightness(D3D9Tests::BackBufferPixel(*device_, x, y)) > Brightness(ground) + 0x100;
    }
    return white;
  }

  eLandEditor* editor_ = nullptr;
  tRef<eGameEntity> land_;
  tRef<eBigMesh> mesh_;
};

TEST_F(PolygonToolGl, ANewLandIsLitGroundWithWiresOnlyWhileTheSwitchIsOn) {
  if (!Opened()) return;
  Core::eConsoleVariable* wireframe = Core::FindVariable("r_wireframe");
  ASSERT_NE(wireframe, nullptr);
  const CoreTests::eSavedVariable saved(*wireframe);
  wireframe->SetInt(0);
  DrawFrame();
  const uint32_t ground = PixelOf(Vec3(kCell / 2, -kCell / 2, 0), kSize);
  EXPECT_GT(Brightness(ground), 0x60u) << std::hex << ground;
  EXPECT_LT(Brightness(ground), 0x2A0u) << std::hex << ground;
  EXPECT_EQ(ground & 0xFF, (ground >> 16) & 0xFF) << std::hex << ground;
  EXPECT_EQ(WirePixels(ground), 0);

  wireframe->SetInt(2);
  DrawFrame();
  // Lines about 21 pixels apart each way and the diagonals: a few hundred.
  const int wires = WirePixels(ground);
  EXPECT_GT(wires, 150);
  EXPECT_LT(wires, 1400);
  // The middle of a cell's half stays ground.
  EXPECT_EQ(PixelOf(Vec3(kCell * 0.25f, -kCell * 0.7f, 0), kSize), ground);

  wireframe->SetInt(0);
  DrawFrame();
  EXPECT_EQ(WirePixels(ground), 0);
}

}  // namespace

}  // namespace LandTests
