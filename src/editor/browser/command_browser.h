// The command pickers: a mission command (and, in "command_browser2", a
// thread statement) chosen by name from folders that the key tree's
// "commandset" key lays out, with the names chosen last above them. They
// are the statement blocks' new-item editors: the chosen name is left in
// the box's text, which the property editor's add-item path reads.
//
// Below "commandset" each child key, in order, is one of:
//   "$name"  offers that name in the parent's folder (only while unplaced,
//            matched exactly);
//   "$"      makes the parent's folder the one of every name left over;
//   "quest"  offers every unplaced name starting with quest (any case) in
//            the parent's folder;
//   other    a sub-folder, read the same way.
// Names left over go, sorted by their bytes, to that rest folder (the top
// when there is no "$").
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/browser/browser.h"
#include "gui/widgets/dialog_box.h"

namespace SceneEditor {

// The names chosen last, most recent first, at most five, shared by both
// boxes for the whole run and never saved.
const std::vector<std::string>& RecentCommands();
void AddRecent(const std::string& name);
void ClearRecentCommands();

class eRecentCommandBrowser : public eBrowser {
 public:
  void FillItems() override;
  void GetSortMode(int32_t& out) override { out = 0; }
};

class eCommandBrowser : public eBrowser {
 public:
  static constexpr int32_t kSortFoldersFirst = 21;

  // Collects and places the names; run before the browser's Init.
  void Init(bool withStatements);
  using eBrowser::Init;

  void FillItems() override;
  // Sorted in the rest folder and below the quest folder, as placed
  // elsewhere.
  void GetSortMode(int32_t& out) override;

  // The name whose path is the folder followed by the row's text; empty when
  // none.
  std::string NameAt(const std::string& path) const;

  std::vector<std::string> paths;
  std::vector<std::string> names;
  std::string questFolder;
  std::string restFolder;

 private:
  void Place(const std::string& folderPath, const std::string& name);
};

class eCommandBrowserBox : public eDialogBox {
 public:
  static constexpr int32_t kCommandCommandsChanged = 9;
  static constexpr int32_t kCommandRecentChanged = 10;
  static constexpr int32_t kCommandActivated = 11;

  eCommandBrowserBox();
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  uint8_t withStatements = 0;
  eCommandBrowser* commands = nullptr;
  eRecentCommandBrowser* recent = nullptr;

 private:
  void Accept(eNotifyInfo& info);
};

class eThreadCommandBrowserBox : public eCommandBrowserBox {
 public:
  eThreadCommandBrowserBox() { withStatements = 1; }
};

}  // namespace SceneEditor
