/*
 * Turns the commands that keys, menu entries, tree events and boxes send to the owner into
 * requests on a server's vector items, and fills the tree with those items. OnNotify rereads the
 * selected row into selection_ and queries its capabilities before it runs a command, so handlers
 * see current bits. Commands that need an answer run in two steps: the first opens a box, and the
 * box's button sends the second as a new command. Successful structural requests leave the
 * resulting path in selection_, which SelectCurrent can put back on the tree after BuildRows and
 * ApplyMarks have run.
 */
#include "gui/dda/item_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/format.h"
#include "dda/generic_vector.h"
#include "dda/vector_requests.h"
#include "gui/context_menu.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/standard_boxes.h"

namespace GUI {

namespace {

// Relative commands.
enum : int32_t {
  // The values stop at 17 because kFirstTyped is 18: OnNotify reads 18 and above as positions in a
  // list of names. A command added here needs that boundary moved as well.
  kItemDelete = 0,
  kItemDeleteNow = 1,
  kItemAdd = 2,
  kItemAddNamed = 3,
  kItemRename = 4,
  kItemRenameNamed = 5,
  kItemCopy = 6,
  kItemCopyNamed = 7,
  kItemMenu = 8,
  kItemAddInside = 9,
  kItemAddInsideNamed = 10,
  kItemUp = 11,
  kItemDown = 12,
  kItemTurned = 13,
  kItemTurnOn = 14,
  kItemTurnOff = 15,
  kItemFolders = 16,
  kItemExpandAll = 17,
};

// The kItemCap bits belong to caps_ and the kItemOpt bits to caps2_. The values 0x02, 0x04 and
// 0x08 occur in both sets, so a bit tested against the wrong byte still compiles but answers
// another question.
constexpr uint8_t kItemCapCopyAsks = 0x02;
constexpr uint8_t kItemCapAdd = 0x04;
constexpr uint8_t kItemCapAddInside = 0x08;
constexpr uint8_t kItemCapRename = 0x10;
constexpr uint8_t kItemCapDelete = 0x20;
constexpr uint8_t kItemCapEnable = 0x40;
constexpr uint8_t kItemCapConfirm = 0x80;
constexpr uint8_t kItemOptMove = 0x01;
constexpr uint8_t kItemOptCopy = 0x02;
constexpr uint8_t kItemOptTypedAdd = 0x04;
constexpr uint8_t kItemOptTypedInside = 0x08;

// Puts back the earlier state of this one flag, so a nested call does not switch notifications on
// too soon, and other flags changed by the work are kept.
template <class F>
void ItemSilently(eDialog* dialog, F work) {
  const uint32_t saved = dialog->flags & eDialog::kNotifyOff;
  dialog->flags |= eDialog::kNotifyOff;
  work();
  dialog->flags = (dialog->flags & ~eDialog::kNotifyOff) | saved;
}

// The path "a", "b" gives the folder "a". An empty path stays empty but is still marked as a
// group.
DDA::ePath ParentFolder(const DDA::ePath& path) {
  DDA::ePath parent = path;
  if (!parent.IsEmpty()) parent.Pop();
  parent.SetGroup(true);
  return parent;
}

// The names "a" and "b" give "a/b". A group gets no closing slash here; the delete question adds
// its own.
std::string JoinNames(const DDA::ePath& path) {
  std::string text;
  for (size_t i = 0; i < path.Size(); ++i) {
    if (i > 0) text += '/';
    text += path[i].Name();
  }
  return text;
}

// Empty text also stands for a source that is null or not a box, so callers that must tell these
// cases apart test the source themselves.
std::string BoxText(const eDialog::eNotifyInfo& info) {
  const auto* box = dynamic_cast<const eDialogBox*>(info.source);
  return box ? box->GetCaption() : std::string();
}

}  // namespace

void eDDAItemCommands::Attach(eDialog* owner, int32_t commandBase, eTreeView* tree) {
  owner_ = owner;
  base_ = commandBase;
  tree_ = tree;
  struct eKey {
    uint32_t code;
    int32_t relative;
  };
  // The key for kItemDeleteNow goes straight to the deletion and so skips the question that
  // kItemDelete may ask.
  const eKey keys[] = {
      {211, kItemDelete},        {0x840000D3u, kItemDeleteNow}, {0x800000D2u, kItemAdd}, {0x840000D2u, kItemAddInside},
      {0x4000013u, kItemRename}, {0x400002Eu, kItemCopy},       {0x840000C8u, kItemUp},  {0x840000D0u, kItemDown},
  };
  for (const eKey& key : keys) owner->BindKey(key.code, base_ + key.relative, owner);
  // Tree events become relative commands too, so they pass through the same selection and
  // capability steps as keys and menu entries.
  tree->MapNotify(owner, 7, base_ + kItemMenu);
  tree->MapNotify(owner, 15, base_ + kItemTurned);
  tree->MapNotify(owner, 12, base_ + kItemFolders);
  tree->MapNotify(owner, 13, base_ + kItemExpandAll);
}

eTreeViewItem* eDDAItemCommands::SelectedRow() const { return tree_ ? tree_->GetRow(-1) : nullptr; }

std::string eDDAItemCommands::LastName() const {
  return selection_.IsEmpty() ? std::string() : std::string(selection_.Back().Name());
}

// The follow-up travels through the owner rather than by a direct call, so it arrives as a command
// of its own and the selection and capabilities are read again for it.
void eDDAItemCommands::Send(int32_t relative) const {
  if (owner_) owner_->SendNotify(base_ + relative, nullptr);
}

void eDDAItemCommands::ReadSelection() {
  const eTreeViewItem* row = SelectedRow();
  if (!row) {
    selection_.Reset();
    return;
  }
  // With whole names the row's path is used as it stands. Otherwise selection_ holds one name at
  // most: a row path "a", "b" becomes the single name "a/b".
  if (desc_.options & eDDAEditor::eDesc::kWholeNames) {
    selection_ = row->path;
    return;
  }
  // A vector item's name may hold "/": the row's names are one name again.
  selection_ = DDA::ePath();
  if (!row->path.IsEmpty()) selection_.Push(JoinNames(row->path));
  // The group flag matters later: without whole names, QueryCapabilities clears item_ for a group,
  // which turns off rename, copy and move.
  selection_.SetGroup(row->IsFolderLike());
}

void eDDAItemCommands::QueryCapabilities() {
  uint32_t word = 0;
  std::string browser;
  // The request works on a local path, so selection_ stays as the row gave it.
  DDA::ePath path = selection_;
  queried_ = server_ && DDA::QueryVectorCapabilities(*server_, path, word, &browser);
  if (queried_) {
    // The low byte goes to caps_ and the next one to caps2_. A word of 0x0224 gives caps_ 0x24,
    // which is add and delete, and caps2_ 0x02, which is copy.
    caps_ = static_cast<uint8_t>(word & 0xFF);
    caps2_ = static_cast<uint8_t>((word >> 8) & 0xFF);
    item_ = (word & DDA::eGenericVector::kItemReply) != 0;
    nameSource_ = browser;
    // A folder gets the delete bit from the editor's option, whatever the server answered for that
    // path.
    if ((desc_.options & eDDAEditor::eDesc::kDeleteFolders) && !selection_.IsEmpty() && selection_.IsGroup()) {
      caps_ |= kItemCapDelete;
    }
    // This must come after the folder rule above, because it takes the delete bit away again. Add,
    // add inside, rename and enable go with it, and so do move and copy in the second byte.
    if (desc_.options & eDDAEditor::eDesc::kNoStructure) {
      caps_ &= 0x01 | kItemCapCopyAsks | kItemCapConfirm;
      caps2_ &= static_cast<uint8_t>(~(kItemOptMove | kItemOptCopy));
    }
  } else {
    // With no server or a failed query every bit is dropped, so commands that test a bit do
    // nothing and the context menu stays shut.
    caps_ = 0;
    caps2_ = 0;
    item_ = false;
    nameSource_.clear();
  }
  if ((desc_.options & eDDAEditor::eDesc::kWholeNames) == 0 && (selection_.IsEmpty() || selection_.IsGroup())) {
    item_ = false;
  }
}

int eDDAItemCommands::OnNotify(eDialog::eNotifyInfo& info) {
  // With base_ at 1000, command 1020 gives relative 20, which is position 2 in the typed names.
  // Numbers outside 0 to kLastRelative are left to the caller, as is everything while no server is
  // set.
  const int32_t relative = info.command - base_;
  if (relative < 0 || relative > kLastRelative || !server_) return kNotMine;
  // The order matters: the query asks about the path that ReadSelection has just stored.
  ReadSelection();
  QueryCapabilities();
  if (relative >= kFirstTyped) return TypedAdd(relative - kFirstTyped);
  const bool folder = selection_.IsEmpty() || selection_.IsGroup();
  switch (relative) {
    case kItemDelete:
      if ((caps_ & kItemCapDelete) == 0) return kHandled;
      if (item_) {
        // The server decides whether an item's deletion needs a question. A folder, further down,
        // is always asked about, with the items it would take along.
        if (caps_ & kItemCapConfirm) {
          eConfirmBox* box = ShowConfirm((eFormat("Are you sure to delete item \"%1%\"") << LastName()).GetText());
          box->MapNotify(owner_, eDialogBox::kYes, base_ + kItemDeleteNow);
        } else {
          Send(kItemDeleteNow);
        }
      } else if ((desc_.options & eDDAEditor::eDesc::kDeleteFolders) && folder) {
        const std::vector<DDA::ePath> below = ItemsBelow(selection_);
        std::string text = JoinNames(selection_);
        if (selection_.IsGroup()) text += '/';
        std::string question = (eFormat("Are you sure to delete folder \"%1%\" ?") << text).GetText();
        if (!below.empty()) {
          question += "\nItems: [";
          for (size_t i = 0; i < below.size(); ++i) {
            if (i > 0) question += ", ";
            question += below[i].ToString();
          }
          question += "]";
        }
        ShowConfirm(question)->MapNotify(owner_, eDialogBox::kYes, base_ + kItemDeleteNow);
      }
      return kHandled;
    case kItemDeleteNow:
      // The right is tested again because a key can send this command without passing through
      // kItemDelete.
      if ((caps_ & kItemCapDelete) == 0) return kHandled;
      if (item_) return Delete();
      if ((desc_.options & eDDAEditor::eDesc::kDeleteFolders) && folder) return DeleteFolder();
      return kHandled;
    case kItemAdd:
      // When the server offers typed names, they are chosen from the context menu, so the key
      // opens no name box.
      if ((caps_ & kItemCapAdd) && (caps2_ & kItemOptTypedAdd) == 0) AskName(kItemAddNamed);
      return kHandled;
    case kItemAddNamed:
      return AddWithName(info);
    case kItemRename:
      if ((caps_ & kItemCapRename) && item_) {
        eInputBox* box = ShowInput("New name:", LastName());
        box->SetTitle("Rename item");
        box->MapNotify(owner_, eDialogBox::kOk, base_ + kItemRenameNamed);
      }
      return kHandled;
    case kItemRenameNamed:
      // An empty name or a refused request answers kHandled, which reports no change of structure.
      return RenameOrCopy(BoxText(info), false) ? kStructureChanged : kHandled;
    case kItemCopy:
      if ((caps2_ & kItemOptCopy) == 0 || !item_) return kHandled;
      // Without this bit no box opens, and the copy is requested under the item's present name.
      if (caps_ & kItemCapCopyAsks) {
        eInputBox* box = ShowInput("New name:", LastName());
        box->SetTitle("Copy item name");
        box->MapNotify(owner_, eDialogBox::kOk, base_ + kItemCopyNamed);
        return kHandled;
      }
      return RenameOrCopy(LastName(), true) ? kStructureChanged : kHandled;
    case kItemCopyNamed:
      return RenameOrCopy(BoxText(info), true) ? kStructureChanged : kHandled;
    case kItemMenu:
      if (queried_) ContextMenu();
      return kHandled;
    case kItemAddInside:
      // The key obeys the typed add-inside list as the menu does.
      if ((caps_ & kItemCapAddInside) && (caps2_ & kItemOptTypedInside) == 0) AskName(kItemAddInsideNamed);
      return kHandled;
    case kItemAddInsideNamed: {
      // Empty text from a box means nothing was entered, so nothing is added. Without a box, as
      // when AskName has no name source, the empty name is pushed and sent.
      const bool fromBox = dynamic_cast<eDialogBox*>(info.source) != nullptr;
      const std::string text = BoxText(info);
      if (fromBox && text.empty()) return kHandled;
      // The name goes below the selected path: "b" entered on "a" asks for "a", "b".
      selection_.Push(text);
      selection_.SetGroup(false);
      return AddItem();
    }
    case kItemUp:
    case kItemDown:
      return item_ && Move(relative == kItemDown) ? kStructureChanged : kHandled;
    case kItemTurned: {
      eTreeViewItem* row = SelectedRow();
      if (!row) return kHandled;
      // The row already carries its new state here, so that state is what the server is asked for.
      if (item_ && SetItemOn(row->on)) return kValueChanged;
      if (!row->on) {
        // A switch-off that did not go through is undone on the row. It is done silently so that
        // the correction does not come back as another kItemTurned.
        ItemSilently(tree_, [&] {
          row->on = true;
          row->OnTurnChanged();
        });
      }
      return kHandled;
    }
    case kItemTurnOn:
    case kItemTurnOff: {
      eTreeViewItem* row = SelectedRow();
      const bool on = relative == kItemTurnOn;
      if (row && row->on != on) row->SetOn(on);
      return kValueChanged;
    }
    case kItemFolders:
      if (desc_.options & eDDAEditor::eDesc::kWholeNames) {
        const eTreeViewItem* row = SelectedRow();
        // A closed row sets the mark and an open one clears it; ApplyMarks later reads these marks
        // to close the folders.
        SetItemClosed(row && !row->open);
      }
      return kHandled;
    case kItemExpandAll:
      if (desc_.options & eDDAEditor::eDesc::kWholeNames) {
        // While the tree's expand flag is clear all items are marked closed, and while it is set
        // the marks are removed.
        DDA::MarkAllVectorItems(*server_, (tree_->treeFlags & eTreeView::kExpandFolders) == 0);
      }
      return kHandled;
    default:
      return kHandled;
  }
}

int eDDAItemCommands::Delete() {
  DDA::ePath path = selection_;
  if (!DDA::DeleteVectorItem(*server_, path)) return kHandled;
  // The list is read after the deletion, so the position found below refers to the items that are
  // left.
  std::vector<DDA::ePath> items;
  (void)DDA::ListVectorItemPaths(*server_, selection_, items);
  const int32_t position = selection_.IsEmpty() ? -1 : selection_.Back().index;
  if (items.empty() || position < 0) {
    // Without an index the deleted item's place is unknown: its folder.
    selection_ = ParentFolder(selection_);
  } else {
    // The item now at the old position is selected, or the last one. If index 3 was deleted and
    // three items remain, min(3, 2) picks items[2]. The test for an empty list above keeps size()
    // - 1 from wrapping round.
    const size_t at = std::min(static_cast<size_t>(position), items.size() - 1);
    selection_ = items[at];
  }
  return kStructureChanged;
}

int eDDAItemCommands::DeleteFolder() {
  const DDA::ePath folder = selection_;
  std::vector<DDA::ePath> below = ItemsBelow(folder);
  // One item is deleted at a time and the list is read anew, so each request uses a path from the
  // current list.
  while (!below.empty()) {
    DDA::ePath path = below.front();
    const bool deleted = DDA::DeleteVectorItem(*server_, path);
    const std::vector<DDA::ePath> left = deleted ? ItemsBelow(folder) : std::vector<DDA::ePath>();
    // Each pass must shrink the list: five items have to become four or fewer. A deletion reported
    // as done but without effect therefore ends the loop too.
    if (!deleted || left.size() >= below.size()) {
      // The server refuses: stop rather than ask again for ever.
      ShowMessage((eFormat("Can't delete item \"%1%\"") << below.front().ToString()).GetText());
      break;
    }
    below = left;
  }
  // The parent is selected and a change reported even after an early stop, since some items may
  // already be gone.
  selection_ = ParentFolder(folder);
  return kStructureChanged;
}

std::vector<DDA::ePath> eDDAItemCommands::ItemsBelow(const DDA::ePath& folder) {
  std::vector<DDA::ePath> items;
  (void)DDA::ListVectorItemPaths(*server_, folder, items);
  // Folder and items are compared in tree form, but the items are returned in the server's form,
  // which the delete request takes. Folder "a", "b" accepts "a", "b", "c" and rejects "a", "x"; an
  // empty folder path accepts every item.
  const DDA::ePath top = desc_.MakeTreePath(folder);
  std::vector<DDA::ePath> below;
  for (const DDA::ePath& item : items) {
    const DDA::ePath path = desc_.MakeTreePath(item);
    if (path.Size() < top.Size()) continue;
    bool inside = true;
    for (size_t i = 0; i < top.Size() && inside; ++i) inside = path[i].Matches(top[i]);
    if (inside) below.push_back(item);
  }
  return below;
}

void eDDAItemCommands::AskName(int32_t relative) {
  // No name source means that no name is asked for, and the second command is sent at once.
  // Otherwise "input" opens the standard box, and other text is taken as the name of a dialog to
  // create.
  if (nameSource_.empty()) {
    Send(relative);
    return;
  }
  eDialogBox* box = nullptr;
  if (nameSource_ == "input") {
    box = ShowInput("Name:", LastName());
  } else {
    eDialog* dialog = CreateDialogOnDesktop(nameSource_);
    if (!dialog) return;
    box = dynamic_cast<eDialogBox*>(dialog);
    // A dialog that is not a box has no OK answer to map, so it is destroyed instead of being left
    // on the desktop.
    if (!box) {
      dialog->Destroy();
      return;
    }
  }
  if (box->GetTitle().empty()) box->SetTitle("Add item");
  box->MapNotify(owner_, eDialogBox::kOk, base_ + relative);
}

int eDDAItemCommands::AddWithName(const eDialog::eNotifyInfo& info) {
  const bool wholeNames = (desc_.options & eDDAEditor::eDesc::kWholeNames) != 0;
  if (!dynamic_cast<eDialogBox*>(info.source)) {
    if (selection_.IsEmpty()) selection_.Push("");
    return AddItem();
  }
  const std::string text = BoxText(info);
  if (text.empty()) return kHandled;
  // With whole names, a path that is not an item gets a new last name, while an item's last name
  // is replaced: "c" gives "a", "c" both on folder "a" and on item "a", "b". Without whole names
  // the single name is replaced, and one is pushed only when there is none.
  if (wholeNames ? !item_ : selection_.IsEmpty()) selection_.Push("");
  selection_.Back().SetName(text);
  if (!wholeNames) selection_.SetGroup(false);
  return AddItem();
}

int eDDAItemCommands::AddItem() {
  DDA::ePath path = selection_;
  if (!DDA::AddVectorItem(*server_, path)) return kHandled;
  // The path is stored before the closed mark is set, because SetItemClosed works on selection_.
  selection_ = path;
  if (desc_.look & eDDAEditor::eDesc::kNewItemClosed) SetItemClosed(true);
  return kStructureChanged;
}

void eDDAItemCommands::ReadTypes(DDA::eBrowseItems& names) {
  // ContextMenu passes the same list twice, so names from the earlier call must go first.
  names.Clear();
  DDA::ePath path = selection_;
  (void)DDA::ListNewVectorItemNames(*server_, path, names);
}

int eDDAItemCommands::TypedAdd(int32_t position) {
  DDA::eBrowseItems names;
  ReadTypes(names);
  // The list is fetched again for the command, so a position taken from the menu is checked
  // against its present length.
  if (position < 0 || static_cast<size_t>(position) >= names.Size()) return kHandled;
  // The name goes below the selection when that is not an item or allows adding inside; otherwise
  // it replaces the item's last name, which asks for a neighbour.
  if (!item_ || (caps_ & kItemCapAddInside)) selection_.Push("");
  if (selection_.IsEmpty()) return kHandled;
  selection_.Back().SetName(names.Text(static_cast<size_t>(position)));
  selection_.SetGroup(false);
  return AddItem();
}

bool eDDAItemCommands::RenameOrCopy(const std::string& name, bool copy) {
  if (name.empty()) return false;
  DDA::ePath path = selection_;
  if (!DDA::RenameVectorItem(*server_, path, name.c_str(), copy)) return false;
  selection_ = path;
  return true;
}

bool eDDAItemCommands::Move(bool down) {
  // The keys for moving stay bound whatever the server permits, so the right has to be tested
  // here.
  if ((caps2_ & kItemOptMove) == 0) return false;
  DDA::ePath path = selection_;
  if (!DDA::MoveVectorItem(*server_, path, down)) return false;
  selection_ = path;
  return true;
}

bool eDDAItemCommands::SetItemOn(bool state) {
  if ((caps_ & kItemCapEnable) == 0) return false;
  DDA::ePath path = selection_;
  return DDA::EnableVectorItem(*server_, path, state);
}

bool eDDAItemCommands::SetItemClosed(bool state) {
  if (selection_.IsEmpty()) return false;
  DDA::ePath path = selection_;
  return DDA::MarkVectorItem(*server_, path, state);
}

void eDDAItemCommands::ContextMenu() {
  bool separatorDue = false;
  bool typedAdd = false;
  bool typedInside = false;
  if (caps_ & (kItemCapAdd | kItemCapAddInside)) {
    DDA::eBrowseItems names;
    if (caps2_ & kItemOptTypedAdd) {
      ReadTypes(names);
      for (size_t i = 0; i < names.Size(); ++i) {
        // Position i is sent as base_ + kFirstTyped + i, and OnNotify subtracts both again before
        // it calls TypedAdd.
        AddContextMenuItem(std::string("+ ") + names.Text(i), owner_, base_ + kFirstTyped + static_cast<int32_t>(i), 0);
      }
      // Set even for an empty list, so the plain "Add.." entry does not appear in place of typed
      // names.
      typedAdd = true;
      separatorDue = !names.Empty();
    }
    if (caps2_ & kItemOptTypedInside) {
      ReadTypes(names);
      for (size_t i = 0; i < names.Size(); ++i) {
        AddContextMenuItem(std::string("+/.. ") + names.Text(i), owner_, base_ + kFirstTyped + static_cast<int32_t>(i),
                           0);
      }
      typedInside = true;
      separatorDue = !names.Empty();
    }
  }
  // The separator waits for the first plain entry, so a menu with typed names alone does not end
  // in one.
  auto add = [&](const char* text, int32_t command, uint32_t key) {
    if (separatorDue) {
      AddContextMenuSeparator();
      separatorDue = false;
    }
    AddContextMenuItem(text, owner_, command, key);
  };
  // An entry that does not fit the selected row is still listed, but with command -1 in place of
  // its own.
  auto on = [&](bool allowed, int32_t relative) { return allowed ? base_ + relative : -1; };
  if ((caps_ & kItemCapAdd) && !typedAdd) add("Add..", base_ + kItemAdd, 210);
  if ((caps_ & kItemCapAddInside) && !typedInside) add("Add inside..", base_ + kItemAddInside, 0x40000D2);
  if (caps_ & kItemCapRename) add("Rename..", on(item_, kItemRename), 0x4000013);
  if (caps2_ & kItemOptCopy) add("Copy..", on(item_, kItemCopy), 0x400002E);
  if (caps_ & kItemCapDelete) {
    add("Delete", on(item_ || (!selection_.IsEmpty() && selection_.IsGroup()), kItemDelete), 211);
  }
  if (caps2_ & kItemOptMove) {
    add("Up", on(item_, kItemUp), 0x40000C8);
    add("Down", on(item_, kItemDown), 0x40000D0);
  }
  if (caps_ & kItemCapEnable) {
    add("Turn on", on(item_, kItemTurnOn), 0);
    add("Turn off", on(item_, kItemTurnOff), 0);
  }
}

void eDDAItemCommands::BuildRows(eTreeView::eState* state) {
  if (!server_ || !tree_) return;
  std::vector<DDA::ePath> items;
  (void)DDA::ListVectorItemPaths(*server_, DDA::ePath(), items);
  ItemSilently(tree_, [&] {
    tree_->Clear();
    for (const DDA::ePath& item : items) tree_->AddPath(desc_.MakeTreePath(item));
  });
  // The saved state is applied after the rows exist, since it has to find them. A null state
  // leaves the tree as built.
  if (state) tree_->RestoreState(*state);
}

void eDDAItemCommands::ApplyMarks() {
  if (!server_ || !tree_) return;
  ItemSilently(tree_, [&] {
    std::vector<DDA::ePath> off;
    DDA::ListDisabledItemPaths(*server_, off);
    for (const DDA::ePath& path : off) {
      eTreeViewItem* row = tree_->FindRow(desc_.MakeTreePath(path));
      // Rows are only switched off here, not on, so the method relies on rows that start out on.
      // Paths without a row are skipped.
      if (row && row->on) {
        row->on = false;
        row->OnTurnChanged();
      }
    }
    std::vector<DDA::ePath> closed;
    DDA::ListMarkedItemPaths(*server_, closed);
    if (!closed.empty()) {
      eTreeView::eState state;
      // The present state is saved first so that only its closed folders are replaced and the rest
      // returns unchanged. With no marks at all, the tree keeps its folders as they are.
      tree_->SaveState(state);
      state.closedFolders.clear();
      for (const DDA::ePath& path : closed) state.closedFolders.push_back(desc_.MakeTreePath(path));
      tree_->RestoreState(state);
    }
  });
}

void eDDAItemCommands::SelectCurrent() {
  // selection_ is in the server's form, so it is converted the same way as the rows were in
  // BuildRows.
  if (tree_) tree_->SelectPath(desc_.MakeTreePath(selection_), true);
}

}  // namespace GUI
