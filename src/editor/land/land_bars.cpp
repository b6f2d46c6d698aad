/*
 * Runs the land editor's main bar: it picks the tool, edits that tool's brush and shows the tool's
 * own bar. Create builds the controls from the mode's list of tools, and OnNotify sends their
 * commands on to the current tool, the history or the landscape setup. The brush values live in
 * the tool; the sliders mirror them, so they are set again after a change of tool or a read of the
 * desktop file. Tool bars are found by the tool's name, and the mode is told whenever one is shown
 * or hidden.
 */
#include "editor/land/land_bars.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "device/key_code.h"
#include "editor/history.h"
#include "editor/land/land_tool.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "scene/play_flag.h"

namespace SceneEditor {

namespace {

// Sent when the editor desktop file has been read: the tools' brushes may
// have changed with it.
constexpr int kEventDesktopRead = 126;
constexpr uint32_t kLandKeyZ = 0x2C;
constexpr uint32_t kLandKeyY = 0x15;
// The bar's width when its owner gave it none.
constexpr int32_t kDefaultBarWidth = 200;

const GUI::eDialogRegistrar s_landEditorBar("se_land_manager", []() -> eDialog* {
  auto* bar = new eLandEditorBar();
  bar->SetName("se_land_manager");
  return bar;
});

// A brush value as the sliders show it, truncated; the slider's own values
// (n / 100, not exact in binary) come back as n, not n - 1.
int32_t Percent(float value) { return static_cast<int32_t>(std::trunc(static_cast<double>(value) * 100.0 + 1e-4)); }

}  // namespace

// --- eLandEditorBar -------------------------------------------------------------------------------

void eLandEditorBar::Create() {
  eSceneControlBar<eLandEditor>::Create();
  updateEvent_ = eEvent::Register(eLandEditor::kUpdateEventName);
  Subscribe(updateEvent_);
  Subscribe(kEventNewMap);
  const int32_t width = GetSize().x > 0 ? GetSize().x : kDefaultBarWidth;
  const GUI::eSkinParameter* margin = GetSkinParameter(3);
  // A skin without this parameter gives no margin.
  const int32_t m = margin ? margin->value : 0;

  // A radio button per tool, two columns.
  tools = eRadiogroup::New(this, tPoint2<int>(0, 0));
  toolPanel = GUI::CreatePanel(this, tPoint2<int>(width - 2 * m, 300), tPoint2<int>(m, 0));
  const int32_t column = (width - 6) / 2;
  int32_t x = 2;
  int32_t y = 0;
  const int32_t count = mode ? mode->GetToolCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    // The name does three jobs: it picks the button's text, completes the "se_le_" dialog name and
    // names the bar so that GetToolBar can find it.
    const std::string name = mode->GetTool(i)->GetName().GetText();
    eTextRadiobutton* button = GUI::CreateTextRadioButton(
        tools, std::string("<s(10)>") + Core::GetText(("landmanager/" + name).c_str()), tPoint2<int>(x, y));
    button->Resize(column, button->GetSize().y);
    x += column + 2;
    // Starts a new row after two buttons. At width 200 a column is 97: x goes from 2 to 101, then
    // to 200, which is past 194 and wraps.
    if (x > 2 * column) {
      x = 2;
      y += button->GetSize().y + 2;
    }
    // The tool's own bar, hidden until its tool is chosen.
    if (eDialog* bar = GUI::CreateDialog("se_le_" + name, toolPanel)) {
      bar->SetName(name);
      bar->SetVisible(false);
      bar->SetEnabled(false);
    }
  }
  tools->MapNotify(this, 3, kCommandTool);
  // Fits the group to its buttons. This has to come before panelTop is worked out from its height.
  tools->SetSize(-1, -1);
  // The panel holds the tallest tool bar whole.
  int32_t tallest = toolPanel->GetSize().y;
  // Starts from the panel's own height of 300, so a tallest bar of 250 leaves it at 300 and one of
  // 340 raises it to 340.
  for (const eDialog* bar : toolPanel->GetChildren()) tallest = std::max(tallest, bar->GetSize().y);
  toolPanel->Resize(toolPanel->GetSize().x, tallest);

  // The brush: softness and speed.
  const int32_t panelTop = tools->GetLocation().y + tools->GetSize().y + 20;
  brushPanel = GUI::CreatePanel(this, tPoint2<int>(width - 4, 20), tPoint2<int>(2, panelTop));
  const auto slider = [this, width](int32_t top, int32_t low, int32_t high, int32_t initial, int32_t command,
                                    const std::string& left, const std::string& right, eStaticText*& text) {
    eStaticText* leftLabel = GUI::CreateStaticText(brushPanel, left, tPoint2<int>(2, top));
    eSlider* control = GUI::CreateSlider(brushPanel, 0);
    const int32_t start = leftLabel->GetSize().x + 6;
    eStaticText* rightLabel = GUI::CreateStaticText(brushPanel, right, tPoint2<int>(0, top));
    // Both labels exist by now because their widths set the slider's length; 50 is kept free for
    // the percent text. At width 200 with labels 30 wide, start is 36 and the length 200 - 36 - 30
    // - 50 = 84, never below 20.
    control->SetLength(std::max(width - start - rightLabel->GetSize().x - 50, 20));
    control->SetRange(low, high);
    control->SetPage(10);
    control->SetValue(initial);
    control->SetLocation(tPoint2<int>(start, top));
    rightLabel->SetLocation(tPoint2<int>(start + control->GetSize().x + 4, top));
    text = GUI::CreateStaticText(brushPanel, "",
                                 tPoint2<int>(rightLabel->GetLocation().x + rightLabel->GetSize().x + 4, top));
    // Mapped after the initial value is set, so that setting it does not reach OnNotify and
    // overwrite the tool's own value.
    control->MapNotify(this, 3, command);
    return control;
  };
  softness = slider(5, 0, 100, 100, kCommandSoftness, Core::GetText("landmanager/soft"),
                    Core::GetText("landmanager/sharp"), softnessText);
  speed = slider(25, 1, 100, 50, kCommandSpeed, "Slow", "Fast", speedText);
  // The panel was made with a provisional height of 20. It gets its real one here, before the tool
  // panel is placed beneath it.
  brushPanel->Resize(brushPanel->GetSize().x, speed->GetLocation().y + speed->GetSize().y + 5);
  toolPanel->SetLocation(tPoint2<int>(m, brushPanel->GetLocation().y + brushPanel->GetSize().y + 5));

  tools->Select(0);
  // The slider's first values are the current tool's, not the controls'.
  SlidersFromTool();
  UpdateSliderTexts();
  SyncToolBar();

  // SHIFT combinations are bound separately but to the same command; StepRadius reads SHIFT itself
  // to choose the step.
  BindKey(kKeyNumpadPlus, kCommandRadiusUp, this);
  BindKey(kKeyNumpadPlus | Device::Input::kShift, kCommandRadiusUp, this);
  BindKey(kKeyNumpadMinus, kCommandRadiusDown, this);
  BindKey(kKeyNumpadMinus | Device::Input::kShift, kCommandRadiusDown, this);
  BindKey(kLandKeyZ | Device::Input::kCtrl, kCommandUndo, this);
  BindKey(kLandKeyY | Device::Input::kCtrl, kCommandRedo, this);
  MapEvent(kEventDesktopRead, kCommandDesktopRead);
  // Raised last, when the tool bars have been made and the sliders show the tool's values.
  if (mode) mode->RaiseUpdate(eLandEditor::kAllTools, eLandEditor::kCodeBound);
}

void eLandEditorBar::OnNotify(eNotifyInfo& info) {
  eLandEditorTool* tool = mode ? mode->GetCurrentTool() : nullptr;
  switch (info.command) {
    case kCommandTool:
      if (tools) SelectToolFromBar(tools->index);
      return;
    case kCommandSoftness:
      // The slider's 0 to 100 becomes 0 to 1, so 25 is stored as 0.25; Percent turns it back into
      // 25.
      if (tool && softness) tool->sharpness = static_cast<float>(softness->value) / 100.0f;
      UpdateSliderTexts();
      return;
    case kCommandSpeed:
      if (tool && speed) tool->intensity = static_cast<float>(speed->value) / 100.0f;
      UpdateSliderTexts();
      return;
    case kCommandRadiusUp:
      StepRadius(1.0f);
      return;
    case kCommandRadiusDown:
      StepRadius(-1.0f);
      return;
    case kCommandUndo:
      History::Undo();
      return;
    case kCommandRedo:
      History::Redo();
      return;
    case kCommandDesktopRead:
      SlidersFromTool();
      UpdateSliderTexts();
      return;
    case kCommandSetup:
      OpenLandSetup();
      return;
    case kCommandSetupOk:
      AcceptLandSetup();
      return;
    case kCommandSetupCancel:
      CancelLandSetup();
      return;
    default:
      eSceneControlBar<eLandEditor>::OnNotify(info);
  }
}

void eLandEditorBar::StepRadius(float direction) {
  eLandEditorTool* tool = mode ? mode->GetCurrentTool() : nullptr;
  if (!tool) return;
  const bool shift = (GUI::GetKeyModifiers() & Device::Input::kShift) != 0;
  const float step = shift ? kRadiusShiftStep : kRadiusStep;
  // The clamp can shorten a step: 20 less 20 stops at 10, and the next press up gives 30, not 20.
  tool->radius = std::clamp(tool->radius + direction * step, kMinRadius, kMaxRadius);
}

void eLandEditorBar::SelectToolFromBar(int32_t index) {
  if (!mode || index < 0 || index >= mode->GetToolCount()) return;
  // Without this test, choosing the current tool again would hide and show its bar and select it
  // anew.
  if (index == mode->GetCurrentToolIndex()) return;
  const int32_t old = mode->GetCurrentToolIndex();
  if (eDialog* bar = GetToolBar(old)) {
    bar->SetVisible(false);
    bar->SetEnabled(false);
    // Raised before SelectTool, while the old tool is still current. The first argument is a bit
    // mask of tools: index 3 is sent as 8.
    mode->RaiseUpdate(1 << old, eLandEditor::kCodeBarHidden);
  }
  mode->SelectTool(index);
  // Reads the current tool, so it has to follow SelectTool.
  SlidersFromTool();
  const bool brush = mode->GetCurrentTool()->UsesBrush();
  brushPanel->SetVisible(brush);
  brushPanel->SetEnabled(brush);
  // A tool without a brush lets its bar move up into the brush panel's place: with that panel at
  // 80 and 50 high, the top is 135 with a brush and 80 without.
  const int32_t top = brush ? brushPanel->GetLocation().y + brushPanel->GetSize().y + 5 : brushPanel->GetLocation().y;
  toolPanel->SetLocation(tPoint2<int>(toolPanel->GetLocation().x, top));
  UpdateSliderTexts();
  if (eDialog* bar = GetToolBar(index)) {
    bar->SetVisible(true);
    bar->SetEnabled(true);
  }
  mode->RaiseUpdate(1 << index, eLandEditor::kCodeBarShown);
}

// Matched by name, not by position, because a tool whose dialog could not be made has no child in
// the panel and would shift the rest.
eDialog* eLandEditorBar::GetToolBar(int32_t index) const {
  eLandEditorTool* tool = mode ? mode->GetTool(index) : nullptr;
  if (!tool || !toolPanel) return nullptr;
  for (eDialog* child : toolPanel->GetChildren()) {
    if (child->GetName() == tool->GetName().GetText()) return child;
  }
  return nullptr;
}

void eLandEditorBar::SlidersFromTool() {
  eLandEditorTool* tool = mode ? mode->GetCurrentTool() : nullptr;
  if (!tool || !softness || !speed) return;
  // Showing the tool's values is no change of them: the sliders stay quiet,
  // so that a value between two percents keeps its digits.
  for (const auto& [slider, value] :
       {std::pair(softness, Percent(tool->sharpness)), std::pair(speed, Percent(tool->intensity))}) {
    if (slider->value == value) continue;
    // If the notify ran, a sharpness of 0.255, shown as 25, would be written back as 0.25. A
    // slider that was quiet before stays quiet.
    const uint32_t quiet = slider->flags & kNotifyOff;
    slider->flags |= kNotifyOff;
    slider->SetValue(value);
    slider->flags = (slider->flags & ~kNotifyOff) | quiet;
  }
}

// Reads the sliders, not the tool, so it belongs after SlidersFromTool when both are called.
void eLandEditorBar::UpdateSliderTexts() {
  // Each text takes the width it needs ("5%" to "100%").
  for (const auto& [slider, text] : {std::pair(softness, softnessText), std::pair(speed, speedText)}) {
    if (!slider || !text) continue;
    text->SetText(std::to_string(slider->value) + "%");
    text->SetSize(-1, -1);
  }
}

void eLandEditorBar::OnVisibilityChanged() {
  eSceneControlBar<eLandEditor>::OnVisibilityChanged();
  // Harmless before Create has run: with no mode or no tool panel there is no bar to sync.
  SyncToolBar();
}

void eLandEditorBar::SyncToolBar() {
  if (!mode) return;
  eDialog* bar = GetToolBar(mode->GetCurrentToolIndex());
  if (!bar) return;
  // Looks at the parents too, so hiding a dialog above this bar also counts as hidden.
  const bool shown = IsVisibleInChain();
  // A bar already in the right state raises no event. A real change does, which is how the height
  // bar drops its overlay while this bar is hidden and takes it up again afterwards.
  if (((bar->flags & kVisible) != 0) == shown) return;
  bar->SetVisible(shown);
  bar->SetEnabled(shown);
  mode->RaiseUpdate(1 << mode->GetCurrentToolIndex(), shown ? eLandEditor::kCodeBarShown : eLandEditor::kCodeBarHidden);
}

}  // namespace SceneEditor
