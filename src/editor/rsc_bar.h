// The file part of a shell bar: the file browser it opens to load a file and
// to save under a new name, the two questions a shell answers (the files a
// save replaces, whether the document is modified), and the re-sent save
// commands (21 save, 24 save and quit, 27 save as confirmed arrive as 22, 23
// and 26).
//
// The browser is whatever dialog the registry makes under the shell's
// browser name ("map_browser", "file_browser"); it takes the reflected
// properties "root_folder", "value", "exts", "file_must_exists" and "title"
// and raises notify 3 when the user confirms. A name the browser gives back
// is taken only below the shell's root folder.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/complex_editor_bar.h"

namespace GUI {

class eRscBar : public SceneEditor::eComplexEditorBar {
 public:
  static constexpr int32_t kCommandSave = 21;
  static constexpr int32_t kCommandSaveNow = 22;
  static constexpr int32_t kCommandSaveAndQuitNow = 23;
  static constexpr int32_t kCommandSaveAndQuit = 24;
  static constexpr int32_t kCommandSaveAsNow = 26;
  static constexpr int32_t kCommandSaveAs = 27;

  void OnNotify(eNotifyInfo& info) override;

  // --- Added operations, in this order --------------------------------------------------
  // The files a save of the named document (empty: the current one) would
  // replace.
  virtual std::vector<std::string> GetFilesToCheck(const std::string& name) = 0;
  virtual bool IsModified() = 0;

  // The browser dialog on the desktop with the shell's settings (null, said
  // once in the log, when no browser of that name is registered).
  eDialog* OpenFileBrowser(bool save);
  // The browser's "value" as a name below the root folder: the root
  // trimmed, no trailing '/'. A name outside the root (or climbing out of
  // it) is refused with a message box, and false.
  bool TakeBrowserName(eDialog* browser, std::string& name) const;

  // The part of a resource name below the root (both normalised, the root
  // ending in '/'), without trailing '/': false when the name does not begin
  // with the root, names the root itself or climbs out of it.
  [[nodiscard]] static bool NameBelowRoot(const std::string& path, const std::string& root, std::string& name);

  // Whether every file of the resource names may be replaced, judged by the
  // mode bits of the disk files behind them (a missing file may).
  static bool AreFilesWritable(const std::vector<std::string>& names);

  // The name chosen in the last save under a new name.
  std::string targetName;
};

}  // namespace GUI
