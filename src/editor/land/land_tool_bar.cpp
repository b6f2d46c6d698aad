/*
 * Ties a tool's settings bar to the terrain mode: Create looks the mode up and subscribes to its
 * event, and HandleEvent passes matching events to OnLandEvent before the dialog sees them.
 */
#include "editor/land/land_tool_bar.h"

#include "core/eventable.h"
#include "editor/control/scene_control.h"
#include "editor/land/land_editor.h"
#include "scene/play_flag.h"

namespace SceneEditor {

void eLandEditorToolBar::Create() {
  eDialog::Create();
  editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Get(eLandEditor::kModeName));
  updateEvent_ = eEvent::Register(eLandEditor::kUpdateEventName);
  if (flags & kEnabled) SetEnabled(false);
  Subscribe(updateEvent_);
}

void eLandEditorToolBar::HandleEvent(eEvent& event) {
  // The id is 0 until Create registers it. Tool index 2 answers to mask bit 4.
  if (event.id == updateEvent_ && updateEvent_ != 0 && Scene::IsEditorActive() &&
      (event.param & (intptr_t{1} << GetToolIndex())) != 0) {
    OnLandEvent(static_cast<int32_t>(event.data));
  }
  eDialog::HandleEvent(event);
}

eLandEditorTool* eLandEditorToolBar::GetTool() const { return editor_ ? editor_->GetTool(GetToolIndex()) : nullptr; }

}  // namespace SceneEditor
