// The terrain mode's frame on the OpenGL back end (SDL's offscreen driver)
// with the sample game folder's resources, seen from above: a land of
// 10 x 10 squares of 20 units with a lit hill in the middle and the brush
// outline (the shipped "/interface/editor/brushBorder", a yellow dot) around
// the mouse's ground point. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/control/scene_view.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/tests/land_fixture.h"
#include "gui/device_state.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "view/big_mesh/big_mesh_pool_item.h"

namespace LandTests {

namespace {

using SceneEditor::eLandEditor;

// The brush border: 16 x 16 pixels, an opaque yellow disc of radius 6 on
// transparent black, an uncompressed 32-bit picture stored from the top row.
std::string BrushBorderPicture() {
  constexpr int kSide = 16;
  std::string out;
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSide, 0, kSide, 0, 32, 0x28};
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float dx = x + 0.5f - kSide / 2.0f, dy = y + 0.5f - kSide / 2.0f;
      const bool inside = dx * dx + dy * dy <= 36.0f;
      const char pixel[4] = {static_cast<char>(inside ? 0x20 : 0), static_cast<char>(inside ? 0xFF : 0),
                             static_cast<char>(inside ? 0xFF : 0), static_cast<char>(inside ? 0xFF : 0)};
      out.append(pixel, 4);
    }
  }
  return out;
}

class LandBrushOutlineGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF000000;
  static constexpr float kRadius = 40.0f;
  static constexpr float kHill = 60.0f;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::CreateCommonSpriteMesh();
    // The sun low in the east: slopes facing it are brighter than the plain.
    LightScene(0xFF404040, 0xFF101010, Vec3(-1, 0, -0.3f));
    AimCamera(kSize, Vec3(100, 99.9f, 420), Vec3(100, 100, 0));
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    // The mouse's ground point is the land's middle wherever the mouse is.
    Scene::SetPickForTests([](const tPoint2<int>&, Vec3& out) {
      out = Vec3(100, 100, 0);
      return true;
    });
    view_ = std::make_unique<eSceneView>();
    view_->SetSize(static_cast<int32_t>(kSize), static_cast<int32_t>(kSize));
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    editor_->GetCurrentTool()->radius = kRadius;
    land_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    mesh_ = HillMesh();
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = land_.Get();
    context.bigMesh = mesh_.Get();
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    SceneEditor::LandContext().Clear();
    view_.reset();
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    if (!direct3d_) return;
    mesh_ = tRef<eBigMesh>();
    Render::ReleaseCommonSpriteMesh();
    Render::InitLights();
    CloseGlDevice();
  }

  // The flat land with its middle vertex (100, 100) raised; the hill's
  // vertices lean away from the top as its four slopes do, the rest face up.
  static tRef<eBigMesh> HillMesh() {
    tRef<eBigMesh> mesh = FlatMesh(10, 20.0f);
    const float lean = std::sin(std::atan2(kHill, 20.0f));
    const float up = std::cos(std::atan2(kHill, 20.0f));
    for (int32_t y = 4; y <= 6; ++y) {
      for (int32_t x = 4; x <= 6; ++x) {
        uint8_t* at = mesh->vertexCopy.data() + static_cast<size_t>(y * 11 + x) * 36;
        Vec3 normal(static_cast<float>(x - 5) * lean, static_cast<float>(y - 5) * lean, up);
        if (x == 5 && y == 5) {
          const float top = kHill;
          std::memcpy(at + 8, &top, 4);
          normal = Vec3(0, 0, 1);
        }
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        normal = Vec3(normal.x / length, normal.y / length, normal.z / length);
        std::memcpy(at + 12, &normal, sizeof normal);
      }
    }
    mesh->BuildGrid();
    for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
      sub.material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
      sub.material->SetBlend(Render::eMaterial::BlendNone);
      sub.info->flags |= eMultiMesh::SubRead;
    }
    return mesh;
  }

  // The land, then the mode's frame, into a cleared frame.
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
    phase_ = eLandEditor::GetOutlinePhase();
    editor_->OnFrame(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
    context.Destroy();
  }
  // The outline's yellow (red and green full, little blue) within a
  // picture's reach (16 units from where it stands, its corner) of the point.
  bool YellowNear(const Vec3& world) {
    for (const float dx : {0.0f, -4.5f, 4.5f, -9.0f, 9.0f}) {
      for (const float dy : {0.0f, -4.5f, 4.5f, -9.0f, 9.0f}) {
        const uint32_t pixel = PixelOf(Vec3(world.x + dx, world.y + dy, world.z), kSize);
        if (((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && (pixel & 0xFF) < 0x60) return true;
      }
    }
    return false;
  }
  // Where picture i of the ring drawn last stands.
  Vec3 RingPoint(int32_t i) const {
    const int32_t count = static_cast<int32_t>(std::trunc(6.28318530717958647692f * kRadius * 0.05f));
    const float angle = phase_ + static_cast<float>(i) * 6.28318530717958647692f / static_cast<float>(count);
    return Vec3(100 + kRadius * std::cos(angle), 100 + kRadius * std::sin(angle), 0);
  }
  static uint32_t Brightness(uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); }

  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{32, 32};
  uint32_t modifiers_ = 0;
  std::unique_ptr<eSceneView> view_;
  eLandEditor* editor_ = nullptr;
  tRef<eGameEntity> land_;
  tRef<eBigMesh> mesh_;
  float phase_ = 0.0f;
};

// Twelve pictures (one a metre of a 2-metre ring) stand on the circle, none
// in its middle; the slope facing the sun is brighter than the plain; the
// next frame's ring has turned by 0.005.
TEST_F(LandBrushOutlineGl, TheOutlineRingsTheMouseOverTheLitLand) {
  if (!Opened()) return;
  DrawFrame();
  for (int32_t i = 0; i < 12; ++i) EXPECT_TRUE(YellowNear(RingPoint(i))) << i;
  // The hill's top inside the ring: lit grey ground, no picture.
  const uint32_t inside = PixelOf(Vec3(100, 100, kHill), kSize);
  EXPECT_EQ(inside & 0xFF, (inside >> 16) & 0xFF) << std::hex << inside;
  EXPECT_GT(inside & 0xFF, 0x20u) << std::hex << inside;
  const uint32_t slope = PixelOf(Vec3(110, 100, kHill / 2), kSize);
  const uint32_t plain = PixelOf(Vec3(170, 170, 0), kSize);
  EXPECT_GT(Brightness(slope), Brightness(plain) + 30) << std::hex << slope << " " << plain;
  EXPECT_GT(Brightness(plain), 0x80u) << std::hex << plain;
  EXPECT_FLOAT_EQ(eLandEditor::GetOutlinePhase(), phase_ + 0.005f);
}

// Exactly CTRL held (the pick), or the mouse off the scene view: no ring.
TEST_F(LandBrushOutlineGl, NoOutlineWhileCtrlIsHeldOrOffTheView) {
  if (!Opened()) return;
  const struct {
    uint32_t modifiers;
    tPoint2<int> mouse;
  } cases[] = {{eLandEditor::kModCtrl, {32, 32}}, {0, {200, 32}}};
  for (const auto& c : cases) {
    modifiers_ = c.modifiers;
    mouse_ = c.mouse;
    DrawFrame();
    for (int32_t i = 0; i < 12; ++i) EXPECT_FALSE(YellowNear(RingPoint(i))) << i;
  }
}

// Writes the shipped picture again (data/resource/interface/editor/).
TEST(LandBrushBorderPicture, DISABLED_WriteTheBrushBorderAgain) {
  std::ofstream file(std::string(KESTRAND_SAMPLE_DATA) + "/resource/interface/editor/brushBorder.tga", std::ios::binary);
  const std::string bytes = BrushBorderPicture();
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good());
}

}  // namespace

}  // namespace LandTests
