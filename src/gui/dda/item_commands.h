// Item commands: the structural editing of the reflected vectors inside the
// property editor's object. Items are added (by name or by type), added
// inside other items, renamed, copied, deleted (one item or a folder of
// them), moved up and down and turned on and off, each through one item
// request addressed to the selected row's path. The component owns the
// editor's selection path, binds the structural keys, adds its entries to
// the rows' context menu and asks for names and confirmations with the
// standard boxes; its answer tells the editor whether the structure or only
// a value changed.
//
// Relative command r arrives at the owner as the command base + r.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dda/path.h"
#include "dda/value_list.h"
#include "gui/dda/dda_editor.h"

namespace GUI {

class eDDAItemCommands {
 public:
  // Answers of OnNotify.
  static constexpr int kNotMine = 0;
  static constexpr int kHandled = 1;
  static constexpr int kValueChanged = 2;
  static constexpr int kStructureChanged = 3;
  static constexpr int32_t kLastRelative = 118;
  static constexpr int32_t kFirstTyped = 18;

  explicit eDDAItemCommands(eDDAEditor::eDesc& desc) : desc_(desc) {}

  // Binds the keys on the owner and maps the tree's codes to it.
  void Attach(eDialog* owner, int32_t commandBase, eTreeView* tree);
  void SetServer(DDA::eServer* server) { server_ = server; }
  int OnNotify(eDialog::eNotifyInfo& info);
  // Without a value column: the rows from the server's item list.
  void BuildRows(eTreeView::eState* state);
  // The server's off items and closed folders onto the rows.
  void ApplyMarks();
  void SelectCurrent();

  const DDA::ePath& GetSelection() const { return selection_; }

 private:
  void ReadSelection();
  void QueryCapabilities();
  int Delete();
  int DeleteFolder();
  // The items of the server's list below the folder path.
  std::vector<DDA::ePath> ItemsBelow(const DDA::ePath& folder);
  void AskName(int32_t relative);
  int AddWithName(const eDialog::eNotifyInfo& info);
  int AddItem();
  int TypedAdd(int32_t position);
  bool RenameOrCopy(const std::string& name, bool copy);
  bool Move(bool down);
  bool SetItemOn(bool state);
  bool SetItemClosed(bool state);
  void ContextMenu();
  eTreeViewItem* SelectedRow() const;
  void ReadTypes(DDA::eBrowseItems& names);
  std::string LastName() const;
  void Send(int32_t relative) const;

  eDDAEditor::eDesc& desc_;
  eDialog* owner_ = nullptr;
  int32_t base_ = 0;
  eTreeView* tree_ = nullptr;
  DDA::eServer* server_ = nullptr;
  DDA::ePath selection_;
  uint8_t caps_ = 0;
  uint8_t caps2_ = 0;
  bool item_ = false;
  bool queried_ = false;
  std::string nameSource_;
};

}  // namespace GUI
