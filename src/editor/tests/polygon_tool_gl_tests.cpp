// A new land as the polygon tool lays it out, drawn on the OpenGL back end
// (SDL's offscreen driver) with the sample game folder's resources, seen
// from above: lit grey ground over the whole map, and with the polygon
// bar's wireframe switch (r_wireframe 2) white lines along the lattice of
// 2.2 m cells, which are gone again with the switch off. Then the same new
// land with its texture layers: the blend of a painted band, a vertex colour
// tint and the wires over all of it. Skipped where no OpenGL context can be
// made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/console.h"
#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/land/polygon_tool.h"
#include "editor/land/texture_tool.h"
#include "editor/land/color_tool.h"
#include "entity/game_entity/game_entity.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "view/big_mesh/big_mesh_pool_item.h"

namespace LandTests {

namespace {

using SceneEditor::eLandEditor;

class PolygonToolGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;
  static constexpr float kCell = 44.0f;
  // Past the screen's edge seen from either camera height.
  static constexpr float kInView = 8 * kCell;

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
  }
  // A new 200 x 200 m land of 2.2 m squares, laid out as a new map's setup
  // does: the texture tool's ground layer of the bitmap, then the lattice.
  void NewLand(const std::string& bitmap) {
    SceneEditor::eLandCreateInfo info;
    info.bitmap = bitmap;
    ASSERT_EQ(info.mapSize, "200x200");
    if (!bitmap.empty()) editor_->GetTool(eLandEditor::kToolTexture)->OnNewLand(info);
    editor_->GetTool(eLandEditor::kToolPolygon)->OnNewLand(info);
    ASSERT_GT(mesh_->GetFaceCount(), 0u);
  }
  // The plain lit material on every face instead of the texture layers.
  void Untextured() {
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
    // The cells in view, as the land view would pass them: the wireframe's
    // line buffer holds a view's worth of faces, not a whole map's.
    const eBigMesh::eCellRange inView(*mesh_, Box2(Vec2(-kInView, -kInView), Vec2(kInView, kInView)));
    item->BuildIndices(inView, Mat34::Identity);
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
  // A 2 x 2 picture of one colour as "/texture/test/<name>"; channels of
  // 0x00, 0x88 and 0xCC survive the 16-bit texture formats exactly.
  static void Picture(const std::string& name, uint32_t argb) {
    std::string pixels;
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
    IoTests::PutMemoryFile("resource/texture/test/" + name + ".tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
  }
  static int Red(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
  static int Green(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
  static int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }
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
  NewLand(std::string());
  Untextured();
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

// The whole new-map look: a grey ground layer, a second layer (blue over
// green) painted as a band along x = 0 with the texture tool's right button,
// which pulls the vertex alpha on the stroke to 0 (all blue) while the
// band's rim vertices keep 255 (all green), a spot tinted red by the colour
// tool, and the wireframe switch on top.
TEST_F(PolygonToolGl, TexturedLandShowsTheBlendAcrossAPaintedBandTheTintAndWiresOnlyWithTheSwitch) {
  if (!Opened()) return;
  Picture("grey", 0xFF888888);
  Picture("blue", 0xFF0000CC);
  Picture("green", 0xFF00CC00);
  NewLand("/texture/test/grey");
  auto& texture = *static_cast<SceneEditor::eLE_TextureTool*>(editor_->GetTool(eLandEditor::kToolTexture));
  ASSERT_EQ(texture.layers.size(), 1u);
  texture.AppendLayer("/texture/test/blue", "/texture/test/green");
  ASSERT_EQ(texture.layers.size(), 2u);
  texture.opacity = 1.0f;
  texture.intensity = 1.0f;
  texture.radius = 30.0f;
  // Steps of a quarter cell: every lattice vertex on x = 0 is a step's
  // centre; those at x = +-44 lie outside every step.
  for (float y = -4 * kCell; y <= 4 * kCell; y += kCell / 4) texture.ApplyBrush(Vec3(0, y, 0), {-1, -1.0f});
  ASSERT_GE(texture.layers[1].material, 0);

  auto& colour = *static_cast<SceneEditor::eLE_ColorTool*>(editor_->GetTool(eLandEditor::kToolColor));
  colour.color = 0xFFFF0000;
  colour.intensity = 1.0f;
  colour.radius = 30.0f;
  // 3 a channel a step: red saturates, green and blue reach 0.
  for (int step = 0; step < 50; ++step) colour.ApplyBrush(Vec3(2 * kCell, -kCell, 0), {1, 1.0f});

  // Higher up than the plain test: the band (|x| < 44) and the ground on
  // both sides are in view.
  AimCamera(kSize, Vec3(0, 0.1f, 320), Vec3(0, 0, 0));
  Core::eConsoleVariable* wireframe = Core::FindVariable("r_wireframe");
  ASSERT_NE(wireframe, nullptr);
  const CoreTests::eSavedVariable saved(*wireframe);
  wireframe->SetInt(0);
  DrawFrame();

  // The grey ground beside the band: a neutral lit grey.
  const uint32_t ground = PixelOf(Vec3(-2.5f * kCell, 1.5f * kCell, 0), kSize);
  EXPECT_GT(Green(ground), 0x10) << std::hex << ground;
  EXPECT_NEAR(Red(ground), Green(ground), 2) << std::hex << ground;
  EXPECT_NEAR(Blue(ground), Green(ground), 2) << std::hex << ground;

  // Across the band's left half, from its green rim to its blue middle:
  // no red, green falling and blue rising, both present halfway.
  uint32_t across[5];
  for (int i = 0; i < 5; ++i) {
    across[i] = PixelOf(Vec3(-kCell + kCell * (0.1f + 0.2f * static_cast<float>(i)), 0.5f * kCell, 0), kSize);
    SCOPED_TRACE(i);
    EXPECT_LE(Red(across[i]), 2) << std::hex << across[i];
    if (i > 0) {
      EXPECT_LT(Green(across[i]), Green(across[i - 1])) << std::hex << across[i] << " after " << across[i - 1];
      EXPECT_GT(Blue(across[i]), Blue(across[i - 1])) << std::hex << across[i] << " after " << across[i - 1];
    }
  }
  EXPECT_GT(Green(across[0]), 4 * Blue(across[0])) << std::hex << across[0];
  EXPECT_GT(Blue(across[4]), 4 * Green(across[4])) << std::hex << across[4];
  EXPECT_GT(Green(across[2]), 0x10) << std::hex << across[2];
  EXPECT_NEAR(Green(across[2]), Blue(across[2]), Blue(across[2]) / 3 + 2) << std::hex << across[2];

  // The tinted vertex at (88, -44): red over the grey ground, green and
  // blue below the untinted ground's at the mirrored point.
  const uint32_t tinted = PixelOf(Vec3(1.9f * kCell, -0.95f * kCell, 0), kSize);
  const uint32_t plain = PixelOf(Vec3(-1.9f * kCell, 0.95f * kCell, 0), kSize);
  EXPECT_GT(Red(tinted), Red(plain) + 0x10) << std::hex << tinted << " beside " << plain;
  EXPECT_LT(Green(tinted) + 0x10, Green(plain)) << std::hex << tinted << " beside " << plain;
  EXPECT_NEAR(Green(tinted), Blue(tinted), 2) << std::hex << tinted;
  EXPECT_EQ(WirePixels(ground), 0);

  wireframe->SetInt(2);
  DrawFrame();
  const int wires = WirePixels(ground);
  EXPECT_GT(wires, 150);
  // The band's faces have their wires too: the lattice line y = 44 across
  // the band is white.
  EXPECT_EQ(PixelOf(Vec3(-0.5f * kCell, kCell, 0), kSize), 0xFFFFFFFFu);
  // The middle of a cell's half keeps its colour.
  EXPECT_EQ(PixelOf(Vec3(-1.75f * kCell, 1.7f * kCell, 0), kSize), ground);

  wireframe->SetInt(0);
  DrawFrame();
  EXPECT_EQ(WirePixels(ground), 0);
}

}  // namespace

}  // namespace LandTests
