// The browser: a list that shows a flat set of '/'-separated paths one
// folder at a time, as the pickers use it. The owner's FillItems hands it
// every path it knows (AddPath); the browser keeps the rows of the current
// folder: the items in it and one row per sub-folder, plus a parent row of
// dots (".." one level below the root, "..." two levels, ...) that leads
// back up. Rows are sorted by the sort mode word (GetSortMode):
//
//   bits 0-1  items:   1 ascending, 2 descending, 0 or 3 as added
//   bits 2-3  folders: the same
//   bits 4-5  0x10 folders first, 0x20 items first, 0 or 0x30 one list
//             ordered by bits 0-1
//
// Names compare by their bytes (unsigned, a prefix first), so upper case
// comes before lower case; the base sorts 0x15.
//
// Notify codes raised to whoever mapped them: 3 an item row was activated
// (double click or Enter), 4 the selected row changed (its text is in
// `selected`), 5 the current folder changed. The value a list picker hands
// back is `folder` + `selected`.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/dialog.h"

class eListbox;

class eBrowser : public eDialog {
 public:
  struct eEntry {
    std::string name;
    uint8_t folder = 0;
  };

  // Notify codes raised.
  static constexpr int32_t kItemActivated = 3;
  static constexpr int32_t kSelectionChanged = 4;
  static constexpr int32_t kFolderChanged = 5;
  // The list's codes 5, 6 and 3 become these commands.
  static constexpr int32_t kCommandActivate = 6;
  static constexpr int32_t kCommandClick = 7;
  static constexpr int32_t kCommandSelection = 8;

  static constexpr int32_t kSortDefault = 0x15;

  eBrowser();
  ~eBrowser() override;
  eBrowser(const eBrowser&) = delete;
  eBrowser& operator=(const eBrowser&) = delete;

  void OnNotify(eNotifyInfo& info) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The rows ask here: face colour (0) and text style (2) by the row's kind
  // and state (7 normal, 8 selected, 9 selected with the list focused; 3
  // less for an item row); anything else from the row's own class.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations, in this order ------------------------------------------------
  // Makes the list, lays it out, shows the root (the second argument is the
  // pickers' own).
  virtual void Init(const std::string& root, const std::string& second);
  // The list fills the browser less its frame, in whole rows; the browser
  // then fits the list.
  virtual void Layout();
  // Hands every known path to AddPath; the base knows none.
  virtual void FillItems() {}
  virtual void GetSortMode(int32_t& out) { out = kSortDefault; }
  // Called first when a row is activated.
  virtual void OnItemActivated(const std::string& name, const std::string& folder) {
    (void)name;
    (void)folder;
  }
  // Called for every item row's list item once it is added.
  virtual void DecorateItem(eDialog* item) { (void)item; }

  // Shows the folder (empty or ending with '/'). Without resetSelection
  // the same row index stays selected (the last row at most) and nothing
  // is raised.
  void Fill(const std::string& folder, bool resetSelection);
  // A path in the current folder (its start compared without case) becomes
  // an item row, or the folder row of its first name below the folder;
  // paths elsewhere are ignored.
  void AddPath(const std::string& path);
  // Shows the path's folder and selects the row of its last name (none when
  // there is no such row); an empty path shows the root.
  void Select(const std::string& path, bool resetSelection);
  // Orders the entries by the sort mode word.
  static void SortEntries(std::vector<eEntry>& entries, int32_t mode);

  eListbox* GetList() const { return list; }
  const eEntry* SelectedEntry() const;

  // The dialog keys, text styles and face colours 4-9 of
  // "treeview/item/..." (normal, selected, focused), then
  // "treeview/folder/...".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  std::vector<eEntry> entries;
  eListbox* list = nullptr;
  std::string selected;
  std::string folder;
  std::string root;
  std::string parentName;
  int32_t rowHeight = 18;
  uint8_t clickOpens = 1;

 private:
  void Open(const eEntry& entry);
};
