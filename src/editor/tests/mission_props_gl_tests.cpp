// The mission properties' `zones` switch as the designer sees it, read back
// from the OpenGL back end (SDL's offscreen driver): with the mission editor
// shown, the scene view's drawing over the scene shows the mission's zones in
// every one of the shell's modes while the switch is on, and only in the
// zone mode while it is off. Seen from straight above; skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/control/scene_view.h"
#include "editor/history.h"
#include "editor/mission/mission_props.h"
#include "editor/mission/zone_manager.h"
#include "editor/mission_editor.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "mission/objects/zones.h"
#include "render/context.h"
#include "render/render_device.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace {

using SceneEditor::eMissionEditor;
using SceneEditor::eMissionProps;

class MissionPropsGl : public GuiTests::eWidgetsGlTest {
 protected:
  MissionPropsGl() { side_ = kSide; }
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSide, Vec3(0.0f, -1.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f));
    Scene::CreateTerritory();
    SceneEditor::History::Clear(6);
  }
  void TearDown() override {
    if (!direct3d_) return;
    eMissionProps::Instance().show.zones.current = false;
    eSceneControl::SetCurrent(eTag());
    Helper::eZones::Instance().Clear();
    Scene::ReleaseTerritory();
    eLineMesh::ReleaseDebug();
    Render::InitLights();
    SceneEditor::History::Clear(6);
    eWidgetsGlTest::TearDown();
    // Every mode the shown mission editor's bars made, not only the zones':
    // they would hear a later test's scene events.
    eSceneControl::ShutdownAll();
  }

  // The scene view's drawing over the scene (the current mode's, then the
  // shell's helpers), on black.
  void Present(eSceneView& view) {
    Render::eContext context;
    context.Init(true);
    view.DrawOverlay(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSide, kSide);
  }
  // Whether the zones' plain or selected colour is drawn within a pixel of
  // where the point (3 units above the ground) lands.
  bool ZoneAt(float x, float y) const {
    return NearWorldPoint(frame_, kSide, Vec3(x, y, 3.0f),
                          [](uint32_t pixel) { return pixel == kPlain || pixel == kSelected; });
  }
  // The circle's rim shows at each of eight places round it.
  bool RimShown() const {
    int shown = 0;
    for (int i = 0; i < 8; ++i) {
      const float angle = static_cast<float>(i) * 3.14159265f / 4.0f;
      if (ZoneAt(kRadius * std::cos(angle), kRadius * std::sin(angle))) ++shown;
    }
    return shown == 8;
  }

  static constexpr int kSide = 256;
  static constexpr float kRadius = 150.0f;
  static constexpr uint32_t kPlain = 0xFF20A0FFu;
  static constexpr uint32_t kSelected = 0xFF00FFFFu;
  std::vector<uint32_t> frame_;
};

TEST_F(MissionPropsGl, ZonesSwitchedOnAreDrawnInEveryModeOfTheShownMissionEditor) {
  if (!Opened()) return;
  auto* circle = new Helper::eZoneCircle();
  circle->radius = kRadius;
  Helper::eZones::Instance().Add(tRef<Helper::eZone>(circle, kAdoptRef), Helper::eRemapableId("camp"));
  auto* view = new eSceneView();
  view->SetParent(desktop_);
  view->Create();
  auto* shell = dynamic_cast<eMissionEditor*>(GUI::CreateDialog("mission_editor", desktop_));
  ASSERT_NE(shell, nullptr);
  shell->Show(true);

  for (const bool on : {false, true}) {
    eMissionProps::Instance().show.zones.current = on;
    for (int32_t mode = 0; mode < eMissionEditor::kModeCount; ++mode) {
      SCOPED_TRACE(testing::Message() << "zones " << (on ? "on" : "off") << ", mode " << mode);
      shell->SelectMode(mode);
      Present(*view);
      // The zone mode draws the zones itself.
      const bool zoneMode = eSceneControl::Current() == eSceneControl::Get(SceneEditor::eZoneManager::kModeName);
      EXPECT_EQ(zoneMode, mode == 4);
      EXPECT_EQ(RimShown(), on || zoneMode);
      EXPECT_FALSE(ZoneAt(0.0f, 0.0f)) << "nothing inside";
    }
  }
  // The shell hidden: no helpers, whatever the switch.
  shell->SelectMode(0);
  shell->Show(false);
  Present(*view);
  EXPECT_FALSE(RimShown());
}

}  // namespace
