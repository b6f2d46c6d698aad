// The environment manager ("environment_manager"): the window in which the
// designer edits the environment presets (one file per preset under
// "/set/environment/"). A tree lists the presets; the selected one shows in
// the parameter editor and is applied to the scene at once, and so is each
// edit, so the view follows. The preset files change only on OK (or "Yes"
// to Cancel's prompt), which writes just the changed presets and sends
// event 1061 once; "No" reads every preset again and re-applies the
// selected one. A change of the scene's preset elsewhere (event 1011) moves
// the tree's selection to it.
//
// The manager answers `value`: the name of the scene's current preset.
//
// The window remembers its place and size and the states of its two editors
// ("presets", "parameters") in the "environment_manager" state node.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/dialog_document.h"
#include "gui/dda/server_box.h"

namespace GUI {
class eChildLayout;
class eDDAEditor;
}  // namespace GUI

namespace Scene::Environment {
class ePreset;
}

namespace SceneEditor {

struct eEnvironmentManager : public GUI::eRsc<eDialogBox> {
 public:
  static constexpr int32_t kCommandSelect = 13;
  static constexpr int32_t kCommandSelectCurrent = 14;
  static constexpr int32_t kCommandDiscard = 15;
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kTitleTimer = 1;
  static constexpr int kTitlePeriodMs = 200;

  // The window state node: its place and size and the two editors' states.
  class eLastState : public GUI::eWindowState {
   public:
    eLastState();
  };

  eEnvironmentManager();

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnTimer(int key) override;
  // "value": the scene's current preset name.
  void DDA_Handle() override;

  // The presets folder and the selected tree path, lower-cased, ".set".
  std::string GetFileName() const override;
  // Whether the preset collection holds unsaved changes.
  bool IsModified() override;
  // The scene's current preset read again from its file, and selected.
  void Reload() override;
  // Marks the shown preset changed, shows it again and applies the
  // selected preset to the scene.
  void Apply() override;

  // The preset under the tree's selected item shows and is applied (a
  // folder: nothing shows and nothing is applied).
  void SelectPreset();
  // Selects the scene's current preset in the tree.
  void SelectCurrentPreset();
  // The selected tree item's path ("a/b", a folder's with a trailing '/');
  // empty for none.
  std::string SelectedTreePath() const;
  // Writes the changed presets and sends 1061; false (the serializer
  // warned) when one could not be written.
  bool Save();
  // Every preset read again from its file; the selected one applied.
  void DiscardChanges();

  // The state the editors' states are kept in (the window's).
  virtual eLastState& LastState() = 0;

  GUI::eDDAEditor* tree = nullptr;
  GUI::eDDAEditor* parameters = nullptr;

 private:
  // The selected item's name; empty for a folder or none.
  std::string SelectedPresetName() const;
};

}  // namespace SceneEditor

namespace GUI {

// The environment manager as a window: a child layout for the resize grip
// and the saved window state.
template <>
class eWindow<SceneEditor::eEnvironmentManager> : public SceneEditor::eEnvironmentManager {
 public:
  static constexpr int32_t kCommandResized = 16;

  eWindow();
  ~eWindow() override;
  void Detach() override;

  // --- Added operations, in this order ----------------------------------------------------
  virtual void RestoreWindowState() {}
  virtual void SaveWindowState() {}

  std::unique_ptr<eChildLayout> layout;
};

}  // namespace GUI

namespace SceneEditor {

class eEnvironmentManagerWindow : public GUI::eWindow<eEnvironmentManager> {
 public:
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void RestoreWindowState() override;
  void SaveWindowState() override;
  eLastState& LastState() override { return State(); }

  // The state every opening shares (registered with the editor's desktop
  // state on first use).
  static eLastState& State();
};

}  // namespace SceneEditor
