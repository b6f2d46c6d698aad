// The tree view: a list box whose rows are addressed by property paths
// (DDA::ePath: names with optional indices and a folder mark). The tree
// keeps its rows in path order (a row's subtree follows it), indents them by
// depth, draws connector lines from each folder to its children, lets
// folders be opened and closed, and saves and restores its closed folders,
// selection and scroll position. A browse mode shows one folder at a time,
// as a file browser does: its first row (the "up" row, shown as dots) is the
// current folder itself, the owner fills the rest on code 14.
//
// Rows number themselves: a row's value is its place among the shown rows,
// -1 while it is hidden inside a closed folder, and GetCount is the number
// of shown rows; list indices and the selection still count every row.
//
// Notify codes of the tree: 3 selection changed, 4 rows added or removed, 7
// right click (those three from the list), 8 a leaf became selected, 9 a
// row was activated, 10 a folder became selected, 11 the browse folder
// changed, 12 folders opened or closed, 13 expand-all toggled, 14 the
// browse view is being rebuilt (add the rows now), 15 a row was turned on
// or off, 16 a row's hint is asked for (the record's data word is the out
// string).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dda/path.h"
#include "dda/server.h"
#include "gui/widgets/listbox.h"

class eCheckbox;
class eTreeView;

class eTreeViewItem : public eListboxItem {
 public:
  // The path's flag bit of a row that can be switched on and off.
  static constexpr uint8_t kSwitchable = 0x02;

  eTreeViewItem() = default;
  // A row of the path (copied as it is made, not made empty and assigned).
  explicit eTreeViewItem(const DDA::ePath& rowPath) : path(rowPath) {}

  // --- Added operations, in this order ------------------------------------------------
  // Whenever the on state changed: the turn picture shows while the row is
  // off, and the row raises 12.
  virtual void OnTurnChanged();
  // Whenever the open state changed: the check box shows it (checked while
  // closed).
  virtual void OnOpenChanged();

  // Attached (drawn), the row makes the check box it waits with.
  void OnAttached(eDialog* parent) override;
  // Another child comes after the check box the row waits with: the box is
  // made first, where it would have stood.
  void OnChildAdded(eDialog* child) override;

  void SetOn(bool state);
  void SetOpen(bool state);
  // Destroys every child except the check box, node picture and turn
  // picture.
  void ClearChildren();
  // The empty path (the root) or one with the folder mark.
  bool IsFolderLike() const { return path.IsEmpty() || path.IsGroup(); }
  int32_t Depth() const { return static_cast<int32_t>(path.Size()); }
  bool IsSwitchable() const { return (path.GetFlags() & kSwitchable) != 0; }

  // A folder's check box in a tree that opens and closes folders
  // (kToggle), made when the row is first attached (drawn), another child
  // is added or the box is asked for: a tree of thousands of folders opened
  // shows a few of them. Meanwhile the row waits with it, and the box made
  // shows the open state then, as one made with the row would. Null for
  // other rows.
  eCheckbox* CheckBox();
  // Whether the row has a check box, made or waiting.
  bool HasCheckBox() const { return checkBox_ || boxTree_; }

  DDA::ePath path;
  ePictureDialog* turnPicture = nullptr;
  ePictureDialog* nodePicture = nullptr;
  bool open = false;
  bool on = true;
  bool turnAtFarEdge = false;

 private:
  friend class eTreeView;
  eCheckbox* checkBox_ = nullptr;
  // While the check box waits: the tree it belongs to, and the row height
  // it is centred in (the tree's when the row was made).
  eTreeView* boxTree_ = nullptr;
  int32_t boxRowHeight_ = 0;
  // The row the tree's path lookup files this one under (see
  // eTreeView::eIndexSlot): kept here rather than in the lookup's slot,
  // which the lookup compares only after reading the row's name anyway.
  const eTreeViewItem* indexParent_ = nullptr;
};

class eTreeView : public eListbox {
 public:
  eTreeView() = default;
  // Deletes the rows set aside by a rebuild still running (a delete
  // without Detach).
  ~eTreeView() override;
  eTreeView(const eTreeView&) = delete;
  eTreeView& operator=(const eTreeView&) = delete;

  // Tree flags.
  static constexpr uint16_t kFoldersFirst = 0x0001;   // new rows: folders before leaves among siblings
  static constexpr uint16_t kSorted = 0x0002;         // new rows: siblings in byte order of names, then indices
  static constexpr uint16_t kBrowse = 0x0008;         // one folder at a time
  static constexpr uint16_t kTreeSkin = 0x0010;       // rows take colours and styles from the tree (5-10)
  static constexpr uint16_t kExpandFolders = 0x0020;  // new folders open; the expand-all state
  static constexpr uint16_t kClickAccepts = 0x0040;   // a click on a folder row accepts
  static constexpr uint16_t kConnectors = 0x0080;
  static constexpr uint16_t kToggle = 0x0100;  // folders open and close; a check box is the node
  static constexpr uint16_t kTurnAtFarEdge = 0x0200;
  static constexpr uint16_t kCtrlTurns = 0x0400;     // Ctrl and a left release turn a switchable row
  static constexpr uint16_t kEnterToggles = 0x0800;  // Enter on a folder opens or closes it
  static constexpr uint16_t kDefaultFlags = 0x0DA0;

  // Commands the tree maps to itself.
  static constexpr int32_t kCommandHint = 16;
  static constexpr int32_t kCommandAccept = 17;
  static constexpr int32_t kCommandRelease = 18;
  static constexpr int32_t kCommandSelection = 19;
  static constexpr int32_t kCommandToggle = 20;
  static constexpr int32_t kCommandTurn = 21;

  // What a tree remembers between runs.
  class eState : public DDA::eServer {
   public:
    const char* GetServerName() const override { return "tree_view_state"; }
    void DDA_Handle() override;

    std::vector<DDA::ePath> closedFolders;
    DDA::ePath selected;
    uint8_t selectedIsFolder = 0;
    int32_t firstVisible = 0;
    int32_t expandFolders = 0;
    int32_t count = 0;
  };

  // The codes 5, 6 and 3 of the list become commands 17, 18 and 19; the
  // connector pictures of the skin's tree folder go to slots 1 and 2.
  void Create() override;
  // The connectors over the rows, after the list's own painting.
  void Paint(GUI::eDrawContext& context, int pass) override;
  void OnNotify(eNotifyInfo& info) override;
  bool OnMouseDown(const eInputEvent& message) override;
  // Clears the selection.
  void OnRightPress(const eInputEvent& message) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // Renumbers (unless the list keeps values), lays out; focusable exactly
  // while a row is shown.
  void UpdateLayout() override;
  // Also zeroes the shown-row count.
  void Clear() override;
  int32_t GetCount() const override { return shownRows; }
  // For rows skinned by the tree: face colour (0) and text style (2) from
  // the tree's 5-10 by the row's kind and state; the rest from the row's
  // class.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations, in this order ------------------------------------------------
  // Clears the rows, adds the current folder's own row, raises 14 for the
  // owner to add the folder's rows, lays out. Rows of the same paths as
  // before, added in the same order, are the rows the last rebuild made, put
  // back as AddPath makes them (a large folder refilled would otherwise
  // spend most of its time destroying rows and making the same ones again);
  // see TakeSpareRow.
  virtual void RebuildBrowse();

  // The row of the path, made with its missing folders; null in browse mode
  // for a path outside the current folder.
  eTreeViewItem* AddPath(const DDA::ePath& path);
  // The row's indented text again (null text: the path's last name).
  void SetRowText(eTreeViewItem* row, const std::string* text);
  void SelectPath(const DDA::ePath& path, bool enter);
  // The first row with the path's names (and indices where both have one);
  // the folder mark is not compared. Null when no row has the path.
  eTreeViewItem* FindRow(const DDA::ePath& path) const;
  int32_t FindRowIndex(const DDA::ePath& path) const;
  void SetExpandAll(bool expand);
  // Opens the folders above the selected row and scrolls it into view.
  void RevealSelected();
  // Selects and reveals a leaf whose last name matches the mask ('*' any
  // run): with next, the first after the selection (wrapping); else the
  // shortest. Nothing changes without a match.
  void FindAndReveal(const std::string& mask, bool next);
  // Rows numbered in list order, those inside closed folders -1; lays out.
  void Renumber();
  void SaveState(eState& state) const;
  void RestoreState(const eState& state);

  // Changes whenever the rows are cleared or a row is added: an owner that
  // built the rows can tell they are still the ones it made.
  uint64_t RowsVersion() const { return (static_cast<uint64_t>(clears_) << 32) | static_cast<uint32_t>(ItemCount()); }
  // Puts every row back as AddPath makes it (detached, no children but the
  // check box and pictures, folders opened by the expand flag, on,
  // unselected), with the selection none and the top row 0, raising 3 and 4
  // as Clear does: for an owner that would clear the tree and add the same
  // paths again in the same order. False, with nothing changed, in browse mode or while a
  // row or anything inside one is the hint source, the focus, the capture,
  // the hover or on the dispatch stack (clearing would let go of those).
  // With keepChildren the rows' other children stay: for an owner that
  // checks each one against what it would make again.
  bool ResetRows(bool keepChildren = false);

  // One connector line in the tree's pixels, drawn with the effect slot (1
  // horizontal, 2 vertical) stretched over it.
  struct eConnector {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t slot = 0;
    auto operator<=>(const eConnector&) const = default;
  };
  // The lines of the rows in view: a folder of depth e draws at x 15 e - 7
  // beside each of its rows in view down to its last child, which gets only
  // the upper half; every child gets the branch of 8 across its middle.
  void GetConnectors(std::vector<eConnector>& out) const;

  eTreeViewItem* GetRow(int32_t index) const { return static_cast<eTreeViewItem*>(GetItem(index)); }

  // The list's keys with 5-10 (text style and colour each) of
  // "treeview/item/..." and "treeview/folder/...", and 4 "treeview/folder"
  // (the separator's and the connectors' picture folder).
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  uint16_t treeFlags = kDefaultFlags;
  int32_t shownRows = 0;
  DDA::ePath currentFolder;

 private:
  // Where a new row goes: its list index, and the index of the folder row
  // it goes under (-1 none).
  struct ePlace {
    int32_t index = 0;
    int32_t parent = -1;
  };
  ePlace FindPlace(const DDA::ePath& path, int32_t parent) const;
  eTreeViewItem* MakeRow(const DDA::ePath& path, const ePlace& place);
  // The check box the row waits with, made as MakeRow made it.
  friend class eTreeViewItem;
  void MakeCheckBox(eTreeViewItem* row);
  // What Clear resets of the tree's own before the list clears.
  void ForgetRows();
  // Whether a row or anything inside one is the hint source, the focus, the
  // capture, the hover or on the dispatch stack.
  bool RowsBusy() const;

  // Browse mode's spare rows: the rows RebuildBrowse cleared, in list
  // order, while the owner adds the folder's rows again. MakeRow takes the
  // next one when it has the path asked for (names, indices and flags) and
  // is still exactly as the tree made it and left it: no children, hint or
  // name of its own, only the tree's mappings and no other links to it, the
  // flags and skinner it was made with. From the first row asked for that is
  // not the next spare one, the rest are destroyed (last first, as Clear
  // does) and rows are made new. Null when none is taken.
  eTreeViewItem* TakeSpareRow(const DDA::ePath& path);
  bool IsAsMade(const eTreeViewItem& row) const;
  void DestroySpareRows();
  std::vector<eListboxItem*> spare_;
  size_t spareNext_ = 0;
  void SetRowLabel(eTreeViewItem* row, std::string_view name, bool folderIndent);
  void Toggle();
  void GoToRoot();
  void ChangeFolder(const DDA::ePath& folder);
  bool InBrowse() const { return (treeFlags & kBrowse) != 0; }

  // A lookup kept beside the rows so that adding a path costs about its
  // depth rather than the number of rows (a tree of n rows would otherwise
  // build in n * n steps). Each row is filed under the row it hangs from
  // (the nearest row above it that is shallower; rows of depth 1 under
  // none) and its last name, in list order, which is exactly where the
  // walk down a path looks. It holds only while the list has changed
  // through AddPath since it was made; the row count tells, as Clear resets
  // it and every other change adds rows, and it is remade on the next
  // AddPath otherwise.
  void IndexRows();
  // Files a row AddPath has just made at the list index, under the parent;
  // `absent`: the key's hash, which AddPath found nothing filed under.
  void IndexNewRow(eTreeViewItem* row, const eTreeViewItem* parent, int32_t index, std::optional<size_t> absent);
  void FileRow(eTreeViewItem* row, const eTreeViewItem* parent);
  int32_t IndexOfRow(const eTreeViewItem* row) const;

  // The lookup's table: each key (the row hung from, null at the top, and
  // the last name) has one slot, found by the key's hash in a table open to
  // probing, with the parent and the name compared on a row filed there,
  // so filing a row allocates nothing. The rare key that more rows share
  // (names with indices, a folder and a leaf alike) keeps all of them, in
  // list order, in a list of its own. A slot is 16 bytes (the parent is
  // kept on the row, the hash's low half in the slot), so that the table of
  // a tree of thousands of rows stays in the second-level cache.
  struct eIndexSlot {
    eTreeViewItem* row = nullptr;  // null: free
    uint32_t hash = 0;             // the key's hash, its low 32 bits
    int32_t shared = -1;           // the key's list in sharedRows_, -1 while it has one row
  };
  static_assert(sizeof(eIndexSlot) == 16);
  static size_t KeyHash(const eTreeViewItem* parent, std::string_view name);
  eIndexSlot* FindSlot(const eTreeViewItem* parent, std::string_view name, size_t hash);
  // The rows filed under the key (of the hash), in list order (none: empty).
  std::span<eTreeViewItem* const> Filed(const eTreeViewItem* parent, std::string_view name, size_t hash);
  // Files the row under the key, before the rows filed with it that lie
  // after the list index (-1: after all of them).
  // With `absent` (the key's hash) nothing is filed under the key yet.
  void FileUnder(eTreeViewItem* row, const eTreeViewItem* parent, int32_t index,
                 std::optional<size_t> absent = std::nullopt);

  std::vector<eIndexSlot> indexSlots_;  // a power of two long, at most half full
  size_t indexFiled_ = 0;
  std::vector<std::vector<eTreeViewItem*>> sharedRows_;
  // Browse mode's own lookup: the rows of the folder shown by their last
  // name, and where a new row goes when it sorts after the last one, so
  // that a folder of n files fills in about n steps rather than n * n. It
  // holds while RowsVersion is the one it was made at. The rows are filed
  // by the hash of their last name in a table open to probing (the name is
  // compared on the row itself), so filing a row allocates nothing.
  // The hash is that of the shown path's last name.
  eTreeViewItem* FindBrowseRow(const DDA::ePath& shown, size_t hash);
  ePlace FindBrowsePlace(const DDA::ePath& shown, int32_t up) const;
  void FileBrowseRow(eTreeViewItem* row, size_t hash);
  struct eBrowseSlot {
    size_t hash = 0;
    eTreeViewItem* row = nullptr;  // null: free
  };
  std::vector<eBrowseSlot> browseSlots_;  // a power of two long, at most half full
  size_t browseFiled_ = 0;
  uint64_t browseVersion_ = ~0ull;
  // The last row and the rows it hangs from, shallowest first: every row
  // after one of them is deeper than it.
  std::vector<eTreeViewItem*> lastChain_;
  int32_t indexedCount_ = -1;
  bool indexHasDepthZero_ = false;
  uint32_t clears_ = 0;
  // Where the row last looked for or made went: the next one asked for is
  // often beside it (a path hanging from the row just made, rows relabelled
  // in order).
  mutable int32_t hintIndex_ = -1;
  // Where the last row found only by a scan was (a folder that many rows
  // are added under is asked for again and again), moved along as rows are
  // added above it. Both places are checked before they are trusted.
  mutable int32_t farIndex_ = -1;
};

namespace GUI {

// Created, attached, placed, with the row height, sized, laid out, its
// scroll bar shown.
eTreeView* CreateTreeView(eDialog* parent, const tPoint2<int>& size, int32_t rowHeight, const tPoint2<int>& location);

}  // namespace GUI
