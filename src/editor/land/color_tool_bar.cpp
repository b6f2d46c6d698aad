/*
 * Keeps a colour picker and the colour tool's colour in step. A picker notification writes the
 * picker's value into the tool, and land events copy the tool's value back when the two differ.
 */
#include "editor/land/color_tool_bar.h"

#include <algorithm>

#include "editor/browser/color_browser.h"
#include "editor/land/color_tool.h"
#include "editor/land/land_editor.h"
#include "gui/dialog_factory.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar s_colorToolBar("se_le_color", []() -> eDialog* { return new eLE_ColorToolBar(); });

constexpr int32_t kColorBarMargin = 5;

}  // namespace

void eLE_ColorToolBar::Create() {
  eLandEditorToolBar::Create();
  tool_ = editor_ ? dynamic_cast<eLE_ColorTool*>(editor_->GetTool(eLandEditor::kToolColor)) : nullptr;
  const int32_t width = GetParent() ? GetParent()->GetSize().x : GetSize().x;
  Resize(width, GetSize().y);
  // Placed at x 0 first because its own size is needed to centre it: a picker 150 wide in a bar of
  // 200 moves to x 25.
  picker_ = new eColorBrowser(this, tPoint2<int>(0, kColorBarMargin));
  const int32_t left = std::max((width - picker_->GetSize().x) / 2, 0);
  picker_->SetLocation(tPoint2<int>(left, kColorBarMargin));
  if (tool_) picker_->SetColor(eRGBAColor(tool_->color), true);
  // Mapped only after the tool's colour is loaded, so that loading it does not arrive as a user's
  // choice.
  picker_->MapNotify(this, 3, kCommandColor);
  Resize(width, picker_->GetLocation().y + picker_->GetSize().y + kColorBarMargin);
}

void eLE_ColorToolBar::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandColor) {
    if (tool_ && picker_) tool_->color = picker_->GetColor().GetValue();
    return;
  }
  eLandEditorToolBar::OnNotify(info);
}

void eLE_ColorToolBar::OnLandEvent(int32_t code) {
  if (code < eLandEditor::kCodeMeshChanged && tool_ && picker_ && picker_->GetColor().GetValue() != tool_->color)
    picker_->SetColor(eRGBAColor(tool_->color), true);
}

}  // namespace SceneEditor
