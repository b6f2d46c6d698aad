// The breed manager ("breed_manager"): the window in which the designer
// edits the human breeds, one file per breed under "/set/breed/". A tree
// lists the breed collection; the selected breed shows in the properties
// dialog, its portrait and its starting inventory. OK saves the changed
// breeds (and sends event 1071); Cancel with changes asks first, and "No"
// reads every breed again from its file and lets the placed humans find
// their breeds anew, so thrown-away edits leave the units too. "Update
// units" pushes the edited breeds onto every placed human.
//
// The breed collection, its records and the humans are the humans' own,
// reached through the editor's "Humans" group (services.h). Breed names
// become file names: the collection's folder serializer refuses a name that
// would leave the folder, and never writes or deletes its file.
//
// The window remembers its place and size and the selected tree path
// ("breeds" entry of the "breed_manager" state node).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/dialog_document.h"
#include "gui/dda/server_box.h"

class eGroup;
class ePictureDialog;

namespace DDA {
class eServer;
class eVectorFolderSerializer;
}  // namespace DDA

namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

class eInventoryDialog;
class ePropsDialog;

class eBreedManager : public GUI::eRsc<eDialogBox> {
 public:
  static constexpr int32_t kCommandSelect = 13;
  static constexpr int32_t kCommandPortrait = 14;
  static constexpr int32_t kCommandDiscard = 15;
  static constexpr int32_t kCommandUpdateUnits = 16;
  // Sent to every subscriber after the breeds were saved.
  static constexpr int kEventBreedsSaved = 1071;
  // Every part of a breed, for eHuman::SetBreed.
  static constexpr int32_t kAllBreedParts = 15;
  static constexpr int kTitleTimer = 1;
  static constexpr int kTitlePeriodMs = 200;

  eBreedManager();

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnTimer(int key) override;

  // The breeds folder and the current breed's name, lower-cased, ".set".
  std::string GetFileName() const override;
  // Whether the breed collection holds unsaved changes.
  bool IsModified() override;
  // The breed under the selected tree path read again from its file, and
  // selected again.
  void Reload() override;
  // Marks the current breed changed.
  void Apply() override;

  // The breed under the tree's selected item becomes current (a folder or
  // nothing: none, and the panels hide).
  void SelectBreed();
  // The selected tree item's path ("a/b", a folder's with a trailing '/');
  // empty for none.
  std::string SelectedTreePath() const;
  // Selects the path in the tree and follows it.
  void SelectTreePath(const std::string& path);
  // Commits the pending edit and writes the changed breeds; false (the
  // serializer warned) when a breed could not be written.
  bool Save();
  // Every breed read again from its file; the placed humans find their
  // breeds anew.
  void DiscardChanges();
  // Every placed human with a breed name takes its breed again, all parts.
  void UpdateUnits();

  DDA::eServer* current = nullptr;
  ePropsDialog* props = nullptr;
  eInventoryDialog* inventory = nullptr;
  GUI::eDDAEditor* tree = nullptr;
  eGroup* panels = nullptr;
  ePictureDialog* portrait = nullptr;

 private:
  static DDA::eVectorFolderSerializer* Collection();
  void ShowBreed(DDA::eServer* breed);
  void RefreshPortrait();
};

}  // namespace SceneEditor

namespace GUI {

// The breed manager as a window: its place, size and selected tree path
// are kept in its state node and saved when it closes.
template <>
class eWindow<SceneEditor::eBreedManager> : public SceneEditor::eBreedManager {
 public:
  static constexpr int32_t kCommandResized = 17;

  void Detach() override;

  // --- Added operations, in this order ----------------------------------------------------
  virtual void RestoreWindowState() {}
  virtual void SaveWindowState() {}
};

}  // namespace GUI

namespace SceneEditor {

// The "breed_manager" state node: the window state and the "breeds" entry,
// whose `value` is the selected tree path.
class eBreedManagerState : public GUI::eWindowState {
 public:
  eBreedManagerState() : GUI::eWindowState("breed_manager") {}
  void DDA_Handle() override;
  void ForgetForTests() override;

  std::string breeds;
};

class eBreedManagerWindow : public GUI::eWindow<eBreedManager> {
 public:
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void RestoreWindowState() override;
  void SaveWindowState() override;

  // The state every opening shares (registered with the editor's desktop
  // state on first use).
  static eBreedManagerState& State();
};

}  // namespace SceneEditor
