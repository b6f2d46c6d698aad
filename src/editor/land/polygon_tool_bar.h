// The polygon tool's bar ("se_le_polygon", tool 2): a check box
// "wireframe" that draws the land's faces as a wire frame over the ground
// (r_wireframe 2) while the polygon tool is current, and the detail level
// (0 to 5) the left button refines at. Switching to another tool turns the
// wire frame off; coming back turns it on again while the box is checked.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool_bar.h"

class eCheckbox;
class eCombobox;

namespace SceneEditor {

class eLE_PolygonTool;

class eLE_PolygonToolBar : public eLandEditorToolBar {
 public:
  static constexpr int32_t kCommandLevel = 3;
  static constexpr int32_t kCommandWireframe = 4;
  // The r_wireframe value that draws the big mesh's faces as lines.
  static constexpr int32_t kWireframeFaces = 2;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnLandEvent(int32_t code) override;
  int32_t GetToolIndex() const override { return 2; }

  eCheckbox* GetWireframeBox() const { return wireframe_; }
  eCombobox* GetLevelBox() const { return levels_; }

 private:
  eLE_PolygonTool* PolygonTool() const;
  // r_wireframe (and the renderer's editor override) to the mode.
  static void SetWireframe(int32_t mode);
  bool WireframeChecked() const;

  eCheckbox* wireframe_ = nullptr;
  eCombobox* levels_ = nullptr;
};

}  // namespace SceneEditor
