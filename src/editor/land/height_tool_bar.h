// The height tool's bar ("se_le_height"): the heightmap overlay and its
// level, the water altitude, the fixed height (absolute or above the
// territory's ground) and "Clip heightmap".
//
// The overlay check box gives the scene's frame the display mode 4 while
// the bar is shown (0 lets `v_hmapMode` decide). The level combo shows
// `v_hmapLevel` ("0".."14"; another value shows no selection and stays) and
// writes it when an item is chosen. A typed water altitude or fixed height
// that is no number shows the old value again, as cancelling does.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_bars.h"

class eCheckbox;
class eCombobox;
class eInputLine;
class eTextbutton;

namespace SceneEditor {

class eLE_HeightTool;

// Cuts the land heightmap to the map mesh's extent (whole units, rounded
// away from zero), marks the heights changed (and the map changed outside
// the history) and has the territory (and the visibility heightmap) built
// again; logs "Heightmap clipped ok.\n".
void ClipHeightmap();
// The terrain type bar's overlay of the land display (0 none): while it is
// set the scene draws it, whatever this bar's overlay.
void SetTerrainDisplayMode(int32_t mode);

class eLE_HeightToolBar : public eLandEditorToolBar {
 public:
  enum : int32_t {
    kCommandWaterCommitted = 3,
    kCommandWaterCancelled = 4,
    kCommandOverlay = 5,
    kCommandLevel = 6,
    kCommandClip = 7,
    kCommandFixed = 8,
    kCommandFixedCommitted = 9,
    kCommandFixedCancelled = 10,
    kCommandRelative = 11
  };
  static constexpr int32_t kOverlayMode = 4;
  static constexpr int32_t kLevelCount = 15;

  ~eLE_HeightToolBar() override;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnLandEvent(int32_t code) override;
  int32_t GetToolIndex() const override { return eLandEditor::kToolHeight; }

  eLE_HeightTool* GetHeightTool() const;
  // The mode the frame draws the terrain diagnostics with (0: none).
  int32_t GetDisplayMode() const { return displayMode_; }

  eCheckbox* overlay = nullptr;
  eCombobox* level = nullptr;
  eInputLine* water = nullptr;
  eCheckbox* fixed = nullptr;
  eInputLine* fixedValue = nullptr;
  eCheckbox* relative = nullptr;
  eTextbutton* clip = nullptr;

 private:
  void ShowWaterLevel();
  void ShowFixedValue();
  void FillLevelHint();

  int32_t displayMode_ = 0;
};

}  // namespace SceneEditor
