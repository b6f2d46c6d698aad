// What a height stroke does to the land is drawn in the very next frame: the
// land's big poly view (the view that draws the map mesh, keeping its GPU
// copies in step with the mesh) over a flat land of 10 x 10 squares of 20
// units, on the OpenGL back end (SDL's offscreen driver) with the sample game
// folder's shaders. A stroke raises a hill in the middle; the frame after it
// shows the hill, the frame after its undo the flat land again, after the
// redo the hill. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/texture_tool.h"
#include "editor/tests/land_meshes.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "io/memory_stream.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/material/two_texture_materials.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "testsupport/fake_clock.h"
#include "view/big_mesh/big_poly_view.h"

namespace LandTests {

namespace {

using SceneEditor::eLandEditor;
namespace History = SceneEditor::History;

class LandStrokeDrawGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kSky = 0xFF000000;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(0, 0, -1));
    reads_.mousePosition = [] { return tPoint2<int>(32, 32); };
    reads_.keyModifiers = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    // Every stroke is in the land's middle.
    Scene::SetPickForTests([](const tPoint2<int>&, Vec3& out) {
      out = Vec3(100, 100, 0);
      return true;
    });
    History::Clear(0);
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    editor_->GetCurrentTool()->radius = 60.0f;
    // The view reads the land as a level's file gives it.
    IO::eMemoryStream bytes(4096);
    FlatMesh(10, 20.0f)->WriteBody(bytes);
    bytes.Seek(0);
    view_ = tRef<eBigPolyView>(new eBigPolyView(), kAdoptRef);
    view_->LoadBinary(bytes);
    eBigMesh* mesh = view_->GetBigMesh();
    ASSERT_NE(mesh, nullptr);
    // The shipped grass as the land's one texture (a material named by
    // its texture, as a level's land has it).
    for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
      sub.material = tRef<Render::eMaterial>(
          new Render::eTwoTextureBlendMaterial("/texture/sample/grass.tga", std::string()), kAdoptRef);
      sub.material->SetBlend(Render::eMaterial::BlendBlend);
      sub.info->flags |= SceneEditor::eLE_TextureTool::kLandMaterialFlags | SceneEditor::eLE_TextureTool::kOneTextureFlag;
    }
    land_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = land_.Get();
    context.bigMesh = mesh;
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    History::Clear(0);
    SceneEditor::LandContext().Clear();
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    if (!direct3d_) return;
    view_ = tRef<eBigPolyView>();
    Render::InitLights();
    CloseGlDevice();
  }

  // One frame of the land view, as the scene draws it.
  void DrawFrame() {
    Render::eContext context;
    context.Init(true);
    view_->Draw(context, Mat34::Identity);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kSky, 1.0f, 0);
    context.Draw(true);
    context.Destroy();
  }
  bool GroundAt(const Vec3& world) { return (PixelOf(world, kSize) & 0xFFFFFF) != 0; }

  // The mouse still, reporting every frame of 100 ms.
  void Hold(int64_t ms) {
    for (int64_t left = ms; left > 0; left -= 100) {
      clock_.AdvanceMs(std::min<int64_t>(left, 100));
      editor_->OnMouseMove(tPoint2<int>(32, 32));
    }
  }
  void Press() {
    Device::Input::eInputEvent event;
    event.key = eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kPress;
    editor_->OnInputDown(event);
  }
  void Release() {
    Device::Input::eInputEvent event;
    event.key = eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kRelease;
    editor_->OnInputUp(event);
  }

  TestSupport::eFakeClock clock_;
  GUI::eDeviceReads reads_;
  eLandEditor* editor_ = nullptr;
  tRef<eGameEntity> land_;
  tRef<eBigPolyView> view_;
};

// Seen from the south at the height of 40 units, level: the flat land fills
// the lower half, and the point 100 units above the land's middle is sky
// until a stroke raises a hill there (250 units a second at its top).
TEST_F(LandStrokeDrawGl, AStrokeItsUndoAndItsRedoAreDrawnInTheNextFrame) {
  if (!Opened()) return;
  AimCamera(kSize, Vec3(100, -150, 40), Vec3(100, 100, 40));
  const Vec3 aboveMiddle(100, 100, 100);
  DrawFrame();
  ASSERT_TRUE(GroundAt(Vec3(100, 100, 0)));
  ASSERT_FALSE(GroundAt(aboveMiddle));
  // While the stroke runs: each step shows.
  Press();
  Hold(600);
  DrawFrame();
  EXPECT_TRUE(GroundAt(aboveMiddle));
  Release();
  DrawFrame();
  EXPECT_TRUE(GroundAt(aboveMiddle));
  History::Undo();
  DrawFrame();
  EXPECT_FALSE(GroundAt(aboveMiddle));
  EXPECT_TRUE(GroundAt(Vec3(100, 100, 0)));
  History::Redo();
  DrawFrame();
  EXPECT_TRUE(GroundAt(aboveMiddle));
}

// Close to the hill's top and looking level at it, the flat land under it
// is out of view: the view draws the cells whose boxes the camera sees, so
// the stroke's cells must know their new height.
TEST_F(LandStrokeDrawGl, TheRaisedTopIsDrawnWhereTheFlatLandWasOutOfView) {
  if (!Opened()) return;
  AimCamera(kSize, Vec3(100, 40, 120), Vec3(100, 100, 120));
  const Vec3 top(100, 100, 120);
  DrawFrame();
  ASSERT_FALSE(GroundAt(top));
  Press();
  Hold(600);
  Release();
  DrawFrame();
  EXPECT_TRUE(GroundAt(top));
}

}  // namespace

}  // namespace LandTests
