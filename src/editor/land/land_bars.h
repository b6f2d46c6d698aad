// The terrain editing mode's bars. The land editor bar ("se_land_manager")
// chooses the tool (a radio button per tool, in tool order), sets the brush's
// softness and speed with two sliders (0-100 and 1-100, shown "N%", the
// current tool's sharpness and intensity times 100), changes its radius with
// numpad plus and minus (20 units a press, 120 with SHIFT, kept within
// [10, 3000]), undoes and redoes with CTRL+Z and CTRL+Y, and hosts each
// tool's own bar ("se_le_" and the tool's name), of which exactly the
// current tool's is shown while the land editor bar is. (The land files are
// saved with every map save whether or not the bar exists: land_save.cpp.)
// Each tool's bar derives from eLandEditorToolBar (land_tool_bar.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_tool_bar.h"
#include "editor/scene_control_bar.h"
#include "gui/dialog.h"

class eRadiogroup;
class eSlider;
class eStaticText;

namespace SceneEditor {

class eLandEditorBar : public eSceneControlBar<eLandEditor> {
 public:
  // Notify codes.
  enum : int32_t {
    kCommandTool = 3,
    kCommandSoftness = 4,
    kCommandSpeed = 5,
    kCommandRadiusUp = 6,
    kCommandRadiusDown = 7,
    kCommandUndo = 9,
    kCommandRedo = 10,
    kCommandDesktopRead = 11,
    // The new landscape's setup: open it, its OK, its Cancel.
    kCommandSetup = 12,
    kCommandSetupOk = 13,
    kCommandSetupCancel = 14
  };
  // Sent when a new map is made: the setup opens.
  static constexpr int kEventNewMap = 1046;
  // Numpad plus and minus.
  static constexpr uint32_t kKeyNumpadPlus = 0x4E;
  static constexpr uint32_t kKeyNumpadMinus = 0x4A;
  static constexpr float kRadiusStep = 20.0f;
  static constexpr float kRadiusShiftStep = 120.0f;
  static constexpr float kMinRadius = eLandEditorTool::kMinRadius;
  static constexpr float kMaxRadius = eLandEditorTool::kMaxRadius;

  eLandEditorBar() : eSceneControlBar<eLandEditor>(eLandEditor::kModeName) {}

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnVisibilityChanged() override;
  // A new map (event 1046) opens the landscape setup.
  void HandleEvent(eEvent& event) override;

  // The landscape setup (land_setup.cpp): "Setup landscape" over the
  // program's create info, its bitmap from "editor/ground_texture"; OK
  // checks the parameters (a failure is told and the setup opens again)
  // and builds the land; Cancel asks whether to go on with an empty
  // landscape (No opens the setup again).
  void OpenLandSetup();
  void AcceptLandSetup();
  void CancelLandSetup();

  // Hides the old tool's bar, selects the tool (ending a stroke), sets the
  // sliders from it and shows its bar. The current tool again does nothing.
  void SelectToolFromBar(int32_t index);
  // The tool's bar in the tool-bar panel, or null.
  eDialog* GetToolBar(int32_t index) const;

  eRadiogroup* tools = nullptr;
  eDialog* brushPanel = nullptr;
  eSlider* softness = nullptr;
  eSlider* speed = nullptr;
  eStaticText* softnessText = nullptr;
  eStaticText* speedText = nullptr;
  eDialog* toolPanel = nullptr;

 private:
  // The sliders from the current tool (only a value that differs moves).
  void SlidersFromTool();
  void UpdateSliderTexts();
  void StepRadius(float step);
  // The current tool's bar takes the land editor bar's state.
  void SyncToolBar();

  int updateEvent_ = 0;
};

}  // namespace SceneEditor
