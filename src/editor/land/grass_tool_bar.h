// The grass tool's bar ("se_le_grass", tool 5): the list of grass patterns;
// choosing a row makes it the pattern the brush plants. While the bar is
// shown the grass is drawn for editing (everywhere, not only near the
// camera) and the textures' mip bias is -10, so that the small grass
// pictures stay sharp from the editor's high camera; hiding the bar puts the
// video setting's own bias back. After a stroke the grid follows the land's
// extent (the mesh changed) and the grass under the stroke follows the
// ground (heights changed).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool_bar.h"

class eListbox;

namespace SceneEditor {

class eLE_GrassTool;

class eLE_GrassToolBar : public eLandEditorToolBar {
 public:
  static constexpr int32_t kCommandPattern = 3;
  static constexpr float kEditingMipBias = -10.0f;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnLandEvent(int32_t code) override;
  int32_t GetToolIndex() const override { return 5; }

  eListbox* GetList() const { return list_; }
  eLE_GrassTool* GetTool() const { return tool_; }

 private:
  // The row of the tool's pattern, quietly.
  void SelectToolPattern();

  eListbox* list_ = nullptr;
  eLE_GrassTool* tool_ = nullptr;
  // The video setting's bias, given back when the bar is hidden.
  float keptMipBias_ = 0.0f;
};

}  // namespace SceneEditor
