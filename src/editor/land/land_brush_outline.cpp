// The brush outline of the terrain editing mode: a ring of small billboard
// pictures on the ground, one a metre of circumference, that turns slowly
// from frame to frame so that the designer sees the brush move even when
// the mouse stands still.
#include <cmath>

#include "editor/control/scene_view.h"
#include "editor/land/land_editor.h"
#include "gui/device_state.h"
#include "math/mat34.h"
#include "render/sprite/sprite.h"

namespace SceneEditor {

namespace {

constexpr const char* kBrushBorder = "/interface/editor/brushBorder";
constexpr uint32_t kBrushBorderKind = 1;
constexpr int32_t kOutlineLayer = 18;
constexpr float kOutlineTurn = 6.28318530717958647692f;
// One picture per metre (20 units) of the ring.
constexpr float kOutlinePicturesPerUnit = 0.05f;
constexpr float kOutlinePhaseStep = 0.005f;

// Where the first picture of the ring stands, shared by every land editor:
// the ring turns from frame to frame.
float g_outlinePhase = 0.0f;

bool MouseOverSceneView() {
  const eSceneView* view = eSceneView::Instance();
  if (!view) return false;
  tPoint2<int> mouse(0, 0);
  GUI::GetMousePosition(mouse);
  const tPoint2<int> origin = view->ToScreen(tPoint2<int>(0, 0));
  const tPoint2<int>& size = view->GetSize();
  return mouse.x >= origin.x && mouse.y >= origin.y && mouse.x < origin.x + size.x && mouse.y < origin.y + size.y;
}

}  // namespace

float eLandEditor::GetOutlinePhase() { return g_outlinePhase; }

void eLandEditor::OnFrame(Render::eContext& context) {
  eSceneEditor::OnFrame(context);
  if (GUI::GetKeyModifiers() == kModCtrl || !MouseOverSceneView()) return;
  DrawBrushOutline(context, GetMouseGroundPoint());
}

void eLandEditor::DrawBrushOutline(Render::eContext& context, const Vec3& centre) {
  const eLandEditorTool* tool = GetCurrentTool();
  if (!tool) return;
  const float r = tool->radius;
  const auto count = static_cast<int32_t>(std::trunc(kOutlineTurn * r * kOutlinePicturesPerUnit));
  if (count > 0) {
    if (!brushBorder_) {
      brushBorder_ = tRef<eSprite>(new eSprite(), kAdoptRef);
      brushBorder_->Load(kBrushBorder, kBrushBorderKind, eSprite::FlagBillboard);
    }
    const float step = kOutlineTurn / static_cast<float>(count);
    float angle = g_outlinePhase;
    for (int32_t i = 0; i < count; ++i, angle += step) {
      Vec3 at(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle), 0.0f);
      at.z = GetLandHeight(at);
      Mat34 place = Mat34::Identity;
      place.T = at;
      brushBorder_->Draw(context, kOutlineLayer, place, nullptr);
    }
  }
  g_outlinePhase += kOutlinePhaseStep;
}

}  // namespace SceneEditor
