// The texture tool's bar ("se_le_texture"): the layers sorted by their two
// short texture names, "Add", "Delete" and "Import...", and for the chosen
// layer a panel with the opacity slider, the two textures (a left click
// opens the texture picker below "/texture/land/", a right click clears the
// texture), "Fill" (the whole land in one undoable stroke) and "Swap".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "editor/land/land_tool_bar.h"

class eListbox;
class eSelectBox;
class eSlider;
class eTextbutton;

namespace SceneEditor {

class eLE_TextureTool;

class eLE_TextureToolBar : public eLandEditorToolBar {
 public:
  enum : int32_t {
    kCommandRow = 3,
    kCommandSwap = 4,
    kCommandFill = 5,
    kCommandTexture1 = 6,
    kCommandTexture0 = 7,
    kCommandPicked = 8,
    kCommandAdd = 9,
    kCommandDelete = 10,
    kCommandOpacity = 11,
    kCommandImport = 12,
    kCommandImportChosen = 13
  };
  static constexpr const char* kImportTitle = "Select map to import materials";
  static constexpr const char* kImportState = "select_map_import_materials";
  static constexpr const char* kTextureRoot = "/texture/land/";

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnLandEvent(int32_t code) override;
  int32_t GetToolIndex() const override { return 3; }

  // A row per layer, sorted by text; the current layer's row selected.
  void RefreshList();
  void UpdateControls();
  // Imports the materials of the map of that name; a failure is shown in a
  // message box and changes nothing.
  void ImportFrom(const std::string& mapName);

  eListbox* GetList() const { return list_; }
  eDialog* GetPanel() const { return panel_; }
  eSlider* GetSlider() const { return slider_; }
  // The layer of each row.
  const std::vector<int32_t>& GetRowLayers() const { return rowLayers_; }

 private:
  void OpenTexturePicker(int which);

  eLE_TextureTool* tool_ = nullptr;
  eListbox* list_ = nullptr;
  eTextbutton* delete_ = nullptr;
  eDialog* panel_ = nullptr;
  eSlider* slider_ = nullptr;
  eDialog* views_[2] = {nullptr, nullptr};
  std::vector<int32_t> rowLayers_;
  std::vector<std::string> importMaps_;
  SoftLink<eSelectBox> importBox_;
  SoftLink<eDialog> picker_;
  int pickedTexture_ = 0;
};

}  // namespace SceneEditor
