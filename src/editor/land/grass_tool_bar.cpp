/*
 * Lists the grass patterns and ties the selected row to the grass tool's pattern, in both
 * directions. Land events drive the rest: showing and hiding the bar switch the editing view and
 * mip bias on and off, while mesh and height changes are passed to the tool to extend the grid or
 * rebuild grass. Programmatic selections are made with notifications off, so that they do not
 * write back into the tool.
 */
#include "editor/land/grass_tool_bar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/land/grass_tool.h"
#include "editor/land/land_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "render/startup.h"
#include "render/video_settings.h"
#include "scene/grass/grass.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_grassBar("se_le_grass", []() -> eDialog* { return new eLE_GrassToolBar(); });

constexpr int32_t kMargin = 5;
constexpr int32_t kListHeight = 250;
constexpr int32_t kRowHeight = 16;

}  // namespace

void eLE_GrassToolBar::Create() {
  // Read here as well as on showing, so that a hide event arriving first restores a real setting
  // and not 0.
  keptMipBias_ = Render::VideoSettings().mipBias;
  eLandEditorToolBar::Create();
  tool_ = editor_ ? dynamic_cast<eLE_GrassTool*>(editor_->GetTool(eLandEditor::kToolGrass)) : nullptr;
  const int32_t width = GetParent() ? GetParent()->GetSize().x : GetSize().x;
  Resize(width, GetSize().y);
  list_ = GUI::CreateListbox(this, tPoint2<int>(std::max(width - 2 * kMargin, 0), kListHeight), kRowHeight,
                             tPoint2<int>(kMargin, kMargin));
  // Only the notify bit is saved and put back; a list that was already quiet stays quiet.
  const uint32_t quiet = list_->flags & kNotifyOff;
  list_->flags |= kNotifyOff;
  const std::vector<Scene::Grass::ePattern>& patterns = Scene::Grass::GetPatterns();
  for (size_t i = 0; i < patterns.size(); ++i) {
    list_->AddItem(patterns[i].name, -1);
    if (tool_ && tool_->pattern == static_cast<int32_t>(i)) list_->Select(static_cast<int32_t>(i));
  }
  list_->flags = (list_->flags & ~kNotifyOff) | quiet;
  const eDialog* label = GUI::AttachLabel(list_, Core::GetText("Patterns"), false);
  GUI::CreateFrameAround(list_, -1);
  list_->MapNotify(this, 3, kCommandPattern);
  // Made after the mapping and with the quiet bit restored, so that a notification from this
  // selection can reach OnNotify and give the tool pattern 0.
  if (list_->selection < 0 && list_->ItemCount() > 0) list_->Select(0);
  // The label sits below the list: the bar keeps it in view.
  int32_t bottom = list_->GetLocation().y + list_->GetSize().y;
  if (label) bottom = std::max(bottom, label->GetLocation().y + label->GetSize().y);
  Resize(width, bottom + kMargin);
}

void eLE_GrassToolBar::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandPattern && list_ && tool_) {
    tool_->pattern = list_->selection;
    return;
  }
  eLandEditorToolBar::OnNotify(info);
}

void eLE_GrassToolBar::SelectToolPattern() {
  if (!list_ || !tool_) return;
  const uint32_t quiet = list_->flags & kNotifyOff;
  list_->flags |= kNotifyOff;
  // A pattern of -1 passes the comparison and clears the selection, as does an index past the last
  // row.
  list_->Select(tool_->pattern < list_->ItemCount() ? tool_->pattern : -1);
  list_->flags = (list_->flags & ~kNotifyOff) | quiet;
}

void eLE_GrassToolBar::OnLandEvent(int32_t code) {
  switch (code) {
    case eLandEditor::kCodeBarShown:
      // The bias has to be saved before the editing value overwrites it, or hiding the bar would
      // restore the editing value.
      keptMipBias_ = Render::VideoSettings().mipBias;
      Scene::Grass::SetEditingView(true);
      Render::VideoSettings().mipBias = kEditingMipBias;
      Render::ApplyMipBias();
      if (tool_) tool_->RefreshGrassDisplay();
      break;
    case eLandEditor::kCodeBarHidden:
      Scene::Grass::SetEditingView(false);
      Render::VideoSettings().mipBias = keptMipBias_;
      Render::ApplyMipBias();
      if (tool_) tool_->RefreshGrassDisplay();
      break;
    case eLandEditor::kCodeMeshChanged:
      if (tool_) tool_->FitGridToLand();
      break;
    case eLandEditor::kCodeHeightsChanged:
      if (tool_ && editor_) tool_->UpdateGrassInBox(editor_->GetDirtyBox());
      break;
    default:
      break;
  }
  // Relies on the order of the event codes: those up to kCodeBarHidden refresh the selected row,
  // so a pattern picked from the land shows in the list.
  if (code <= eLandEditor::kCodeBarHidden) SelectToolPattern();
}

}  // namespace SceneEditor
