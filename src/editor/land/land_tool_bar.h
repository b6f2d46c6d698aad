// The settings bar of one land tool ("se_le_" + the tool's name): a dialog
// that the land editor bar hosts, shown while its tool is current. It hears
// the mode's "cmUpdateLMBar" (a tool mask and a code: 1 picked, 2 land bound
// or bar made, 3 undo or redo applied, 4 bar shown, 5 bar hidden, 6 a stroke
// changed the mesh, 7 a stroke changed heights) while land editing is
// allowed, when the mask names its tool, and passes the code on to
// OnLandEvent.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/dialog.h"

namespace SceneEditor {

class eLandEditor;
class eLandEditorTool;

class eLandEditorToolBar : public eDialog {
 public:
  // The dialog, then the terrain mode ("land_manager"), the named event
  // (heard from now on); the bar starts disabled.
  void Create() override;
  void HandleEvent(eEvent& event) override;

  // A "cmUpdateLMBar" code for this bar's tool.
  virtual void OnLandEvent(int32_t code) { (void)code; }
  // The tool the bar sets (the mode's tool index).
  virtual int32_t GetToolIndex() const = 0;

  eLandEditor* GetLandEditor() const { return editor_; }
  // The bar's tool, none while the mode is missing.
  eLandEditorTool* GetTool() const;

 protected:
  eLandEditor* editor_ = nullptr;
  int updateEvent_ = 0;
};

}  // namespace SceneEditor
