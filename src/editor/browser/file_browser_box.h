// The file picker ("file_browser") and the folder picker ("map_browser"):
// the dialog box a resource-name property opens from its browse button. It
// shows the repository's files below a root folder, one folder at a time,
// limited to a list of extensions; the designer picks a file or types a
// name, and the opener reads the full resource name back from "value" on
// notify 3 (Cancel raises 4).
//
// The opener writes its properties right after the box is made ("value",
// "root_folder", "exts", "file_must_exists", "title"); each write that
// changes what is listed schedules one rebuild on timer 1, so the box fills
// once, after all of them. "$/" at the start of a written value stands for
// the root folder: the box then hands its value back with that prefix.
//
// A typed name is taken relative to the folder shown and must stay below
// the root (no "..", no absolute start, no drive): anything else keeps "ok"
// disabled, so no picked name leaves the picker's tree.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dda/path.h"
#include "gui/widgets/dialog_box.h"
#include "io/resource_name.h"

class eTreeView;
class eInputLine;
class eStaticText;

namespace SceneEditor {

class eFileBrowserBox : public eDialogBox {
 public:
  // Commands the controls are mapped to.
  static constexpr int32_t kCommandFolderSelected = 9;
  static constexpr int32_t kCommandFileSelected = 10;
  static constexpr int32_t kCommandFileActivated = 11;
  static constexpr int32_t kCommandFill = 12;
  static constexpr int32_t kCommandNameTyped = 13;
  static constexpr int kRebuildTimer = 1;

  eFileBrowserBox();
  ~eFileBrowserBox() override;

  // Timer 1: the scheduled rebuild.
  void OnTimer(int key) override;
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void DDA_Handle() override;

  // --- Added operations, in this order ------------------------------------------------
  virtual void CreateExtraControls() {}
  virtual void DetectType() {}
  // The name relative to the root when it lies in the folder (a name
  // relative to the root too), else empty.
  virtual std::string MakeRelative(const std::string& name, const std::string& folder);
  // The first allowed extension appended unless the name has one of them.
  virtual void ApplyExtension(std::string& name);
  virtual const eResourceName& GetRoot() const { return rootFolder; }
  // "$/": a value naming a file relative to the root.
  virtual const eResourceName& GetSubstPrefix() const;
  virtual bool UseSubst() const { return useSubst; }
  // Adds the names below the root with the extension (every name for an
  // empty one) to the folder shown; with fileMustExist clear also the
  // folder's sub-folders on disk.
  virtual void Populate(const std::string& ext);

  // The typed name, relative to the folder shown, as a full value: false
  // (value unchanged) while it is empty, leaves the root, or names no listed
  // file when one must exist.
  [[nodiscard]] bool Validate();
  // Selects the value's row (showing its folder), or the root's content
  // when it names no listed file.
  void Refresh();
  void UpdateFolderLine();
  void ScheduleRebuild();
  // The value as the opener reads it (with "$/" when UseSubst).
  eResourceName GetValue() const;
  // Takes a written value ("$/..." sets useSubst).
  void SetValue(const eResourceName& written);

  // The tree path of a name relative to the root: its '/'-separated names,
  // a folder when it is empty or ends with '/'; and back.
  static DDA::ePath TreePath(const std::string& relative);
  static std::string NameOf(const DDA::ePath& path);
  // The folder the tree shows, relative to the root ("" or ending in '/').
  std::string ShownFolder() const;

  eTreeView* tree = nullptr;
  eInputLine* nameLine = nullptr;
  eStaticText* nameLabel = nullptr;
  eInputLine* folderLine = nullptr;
  bool refreshPending = false;
  bool useSubst = false;
  bool fileMustExist = true;
  std::string title;
  std::string exts;
  eResourceName rootFolder = "/";
  eResourceName value;

 private:
  struct eFillWalk;
  // The folder's entries sorted by extension, walked once for the fill
  // under way; null outside a fill.
  std::unique_ptr<eFillWalk> walk_;
  // While Populate hands MakeRelative the texts of resource names, which are
  // normalised already: the part after the root is taken as it stands
  // rather than normalised a second time.
  bool handingNormal_ = false;
};

// The folder picker: every folder that holds a matching file is one item,
// chosen as the folder's name without its trailing '/'.
class eMapBrowserBox : public eFileBrowserBox {
 public:
  std::string MakeRelative(const std::string& name, const std::string& folder) override;
  // Typed folder names take no extension.
  void ApplyExtension(std::string& name) override { (void)name; }
};

}  // namespace SceneEditor
