// The texture picker ("texture_browser"): the file picker over bitmaps,
// materials or texture presets, with a name filter, a preview of the
// selected texture with a few lines about it, and a switch that keeps only
// the textures the scene's entities use. Bitmaps are listed and chosen
// without extension (grass.tga, grass.dds and grass.ebm are one "grass"),
// since the bitmap layer picks the image file; materials keep ".mtl";
// presets are the texture aliases of "resource/set/textures.set", chosen
// as "#/folder/sub/alias". Switching between presets and bitmaps carries
// the value across through the alias table.
//
// It opens as a resizable modal window that remembers its place and size
// (the window state "texture_browser"); the last filter text and the last
// type change carry over to the next opening.
//
// A preview whose picture cannot be found logs "Bitmap "<name>" not found"
// on the error channel and shows no picture; the picker goes on.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "editor/browser/file_browser_box.h"
#include "editor/browser/name_set.h"
#include "gui/dda/server_box.h"

class eCombobox;
class eEntity;
class ePictureDialog;

namespace SceneEditor {

class eTextureBrowserBox : public eFileBrowserBox {
 public:
  enum eType : int32_t { kBitmaps = 0, kMaterials = 1, kPresets = 2 };
  static constexpr int32_t kCommandFilter = 14;
  static constexpr int32_t kCommandType = 15;

  // The set of listed names takes the room that the last picker destroyed
  // left, and leaves its own for the next.
  eTextureBrowserBox();
  ~eTextureBrowserBox() override;
  eTextureBrowserBox(const eTextureBrowserBox&) = delete;
  eTextureBrowserBox& operator=(const eTextureBrowserBox&) = delete;

  void CreateExtraControls() override;
  void DetectType() override;
  // FilterName: the listed name of a repository name, or empty.
  std::string MakeRelative(const std::string& name, const std::string& folder) override;
  const eResourceName& GetRoot() const override;
  const eResourceName& GetSubstPrefix() const override;
  bool UseSubst() const override;
  void Populate(const std::string& ext) override;
  void OnTimer(int key) override;
  void OnNotify(eNotifyInfo& info) override;
  // The file picker's properties and "from_scene".
  void DDA_Handle() override;

  eType GetType() const;
  void ApplyFilter();
  void ChangeType();
  void UpdatePreview();
  // The texture names the current scene's entities draw with (without the
  // leading '/').
  void CollectSceneTextures();
  // The controls placed after a resize.
  void Layout();

  // The extensions each type lists.
  static const char* ExtensionsOf(eType type);
  // Program-wide: the last filter text and the type of the last type change.
  static std::string& LastFilter();
  static eType& PreviousType();

  ePictureDialog* preview = nullptr;
  eInputLine* filterLine = nullptr;
  eCombobox* typeList = nullptr;
  eStaticText* typeLabel = nullptr;
  eStaticText* filterLabel = nullptr;
  eStaticText* info = nullptr;
  std::string filterMask;
  bool fromScene = false;
  std::set<std::string> sceneTextures;

 private:
  // The names listed by the fill under way: a base name with several image
  // files is listed once, without a search of the rows per file.
  eNameSet listed_;
};

}  // namespace SceneEditor

namespace GUI {

// The texture picker as a window: a child layout for the resize grip and a
// saved window state.
template <>
class eWindow<SceneEditor::eTextureBrowserBox> : public SceneEditor::eTextureBrowserBox {
 public:
  static constexpr int32_t kCommandResized = 16;

  void Detach() override;

  // --- Added operation --------------------------------------------------------------------
  // RestoreState and SaveState are the dialog box's, which the window
  // overrides to apply and store its window state.
  virtual void InitLayout() {}

  std::unique_ptr<eChildLayout> layout;
  eWindowState* windowState = nullptr;
};

}  // namespace GUI

namespace SceneEditor {

class eTextureBrowserWindow : public GUI::eWindow<eTextureBrowserBox> {
 public:
  eTextureBrowserWindow();

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void InitLayout() override;
  void RestoreState() override;
  void SaveState() override;

  // The window state every opening shares.
  static GUI::eWindowState& State();
};

}  // namespace SceneEditor
