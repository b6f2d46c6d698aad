// The terrain type tool's bar ("se_le_terrain"): the terrain_pp kinds (the
// dry ones by id, then "water") and the terrain_fx kinds allowed on the
// chosen one, each row with its colour swatch from the key tree
// ("editor/pp_colors/<name>", "editor/fx_colors/<name>"); "Texture Fill"
// lets the textures choose the kinds of the whole map after a confirm.
// While the tool is current the scene shows the terrain kinds; after a
// height stroke the water kinds follow the new depths under it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/land/land_tool_bar.h"

class eListbox;
class eTextbutton;

namespace SceneEditor {

class eLE_TerrainTool;

// The swatch colour of a kind's row: the key's integer (decimal or "0x"
// hexadecimal ARGB), 0xff606060 without one.
uint32_t TerrainRowColour(const char* folder, const std::string& name);

class eLE_TerrainToolBar : public eLandEditorToolBar {
 public:
  enum : int32_t { kCommandPP = 3, kCommandFX = 4, kCommandFill = 5, kCommandFillConfirmed = 6 };
  // The scene overlay that draws the terrain kinds.
  static constexpr int32_t kKindsOverlay = 3;
  static constexpr const char* kFillQuestion = "Terrain types will be set automatically using the textures.";

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnLandEvent(int32_t code) override;
  int32_t GetToolIndex() const override { return 4; }

  // The FX rows of the kinds allowed on the current PP kind; the tool's FX
  // row selected (else the first) and the tool's pair taken from the rows.
  void FillFxList();

  eListbox* GetPPList() const { return ppList_; }
  eListbox* GetFXList() const { return fxList_; }
  const std::vector<uint8_t>& GetPPIds() const { return ppIds_; }
  const std::vector<uint8_t>& GetFXIds() const { return fxIds_; }

 private:
  void AddRow(eListbox& list, const std::string& name, const char* colours);
  // The tool's PP and FX rows, selected quietly.
  void SelectToolRows();

  eLE_TerrainTool* tool_ = nullptr;
  eListbox* ppList_ = nullptr;
  eListbox* fxList_ = nullptr;
  std::vector<uint8_t> ppIds_;
  std::vector<std::string> ppNames_;
  std::vector<uint8_t> fxIds_;
};

}  // namespace SceneEditor
