/*
 * Links the polygon tool's two controls to the tool and the renderer. Create builds and stacks the
 * controls and maps their notices to commands, and OnNotify turns those into the tool's level or
 * the wire-frame mode. OnLandEvent works the other way: it puts the tool's level back into the box
 * and switches the wire frame as the bar is shown or hidden.
 */
#include "editor/land/polygon_tool_bar.h"

#include <string>

#include "core/console.h"
#include "editor/land/land_editor.h"
#include "editor/land/polygon_tool.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "render/layer.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar s_polygonToolBar("se_le_polygon", []() -> eDialog* { return new eLE_PolygonToolBar(); });

constexpr int32_t kPolygonBarMargin = 5;

}  // namespace

void eLE_PolygonToolBar::Create() {
  eLandEditorToolBar::Create();
  const int32_t width = GetParent() ? GetParent()->GetSize().x : GetSize().x;
  wireframe_ =
      GUI::CreateCheckbox(this, Core::GetText("wireframe"), tPoint2<int>(kPolygonBarMargin, kPolygonBarMargin));
  wireframe_->MapNotify(this, 3, kCommandWireframe);
  // The controls are stacked by the real size of the one above, so the order of creation is also
  // the order on screen.
  const int32_t top = wireframe_->GetLocation().y + wireframe_->GetSize().y + kPolygonBarMargin;
  levels_ = GUI::CreateCombobox(this, tPoint2<int>(40, 16), tPoint2<int>(kPolygonBarMargin, top));
  for (int32_t level = 0; level <= 5; ++level) levels_->AddItem(std::to_string(level));
  const eDialog* label = GUI::AttachLabel(levels_, Core::GetText("Level:"), true);
  // The label sits at the box's left: the box moves right past it.
  if (label && label->GetLocation().x < kPolygonBarMargin) {
    // A label at x = -30 moves the box by 5 + 30 = 35, from 5 to 40.
    levels_->SetLocation(tPoint2<int>(levels_->GetLocation().x + kPolygonBarMargin - label->GetLocation().x, top));
  }
  // The earlier state of the bit is kept and put back, so a box that was already quiet stays
  // quiet.
  const uint32_t quiet = levels_->flags & kNotifyOff;
  levels_->flags |= kNotifyOff;
  levels_->SetSelection(0);
  levels_->flags = (levels_->flags & ~kNotifyOff) | quiet;
  levels_->MapNotify(this, 3, kCommandLevel);
  Resize(width, levels_->GetLocation().y + levels_->GetSize().y + kPolygonBarMargin);
}

// Null when the current tool is missing or of another type; callers must test it.
eLE_PolygonTool* eLE_PolygonToolBar::PolygonTool() const { return dynamic_cast<eLE_PolygonTool*>(GetTool()); }

bool eLE_PolygonToolBar::WireframeChecked() const { return wireframe_ && wireframe_->state == eCheckbox::kChecked; }

void eLE_PolygonToolBar::SetWireframe(int32_t mode) {
  // The console variable may not exist; the renderer's override is set either way.
  if (Core::eConsoleVariable* variable = Core::FindVariable("r_wireframe")) variable->SetInt(mode);
  Render::SetWireframeOverride(mode);
}

void eLE_PolygonToolBar::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandLevel && levels_) {
    // The rows were added as 0 to 5 in order, so the row index is the level itself; no selection
    // (-1) counts as level 0.
    if (eLE_PolygonTool* tool = PolygonTool()) tool->level = levels_->GetSelection() < 0 ? 0 : levels_->GetSelection();
    return;
  }
  if (info.command == kCommandWireframe) {
    SetWireframe(WireframeChecked() ? kWireframeFaces : 0);
    return;
  }
  eLandEditorToolBar::OnNotify(info);
}

void eLE_PolygonToolBar::OnLandEvent(int32_t code) {
  if (code >= eLandEditor::kCodeMeshChanged) return;
  eLE_PolygonTool* tool = PolygonTool();
  if (tool) tool->AttachModifier();
  if (tool && levels_) {
    const uint32_t quiet = levels_->flags & kNotifyOff;
    levels_->flags |= kNotifyOff;
    // Done with notices off, so that showing the tool's level does not come back as a
    // kCommandLevel.
    levels_->SetSelection(tool->level);
    levels_->flags = (levels_->flags & ~kNotifyOff) | quiet;
  }
  if (code == eLandEditor::kCodeBarShown && WireframeChecked()) SetWireframe(kWireframeFaces);
  if (code == eLandEditor::kCodeBarHidden) SetWireframe(0);
}

}  // namespace SceneEditor
