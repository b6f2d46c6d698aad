// The colour tool's bar ("se_le_color"): a colour picker bound to the
// tool's colour; a CTRL+click pick shows in it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool_bar.h"

namespace SceneEditor {

class eColorBrowser;
class eLE_ColorTool;

class eLE_ColorToolBar : public eLandEditorToolBar {
 public:
  static constexpr int32_t kCommandColor = 3;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnLandEvent(int32_t code) override;
  int32_t GetToolIndex() const override { return 1; }

  eLE_ColorTool* GetColorTool() const { return tool_; }
  eColorBrowser* GetPicker() const { return picker_; }

 private:
  eLE_ColorTool* tool_ = nullptr;
  eColorBrowser* picker_ = nullptr;
};

}  // namespace SceneEditor
