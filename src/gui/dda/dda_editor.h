// The property editor: any reflected object (DDA::eServer) shown as a tree
// of named rows, one per listed property, with the property's name in a
// left column and its value in a right column. Properties of nested groups
// and vector items sit under folder rows; a name holding a slash is a leaf
// under a folder unless the description keeps names whole.
//
// The editor asks the object for its properties with a listing request,
// hands each value to the value editor of the property's editor kind
// (value_editors.h), and writes changed values back at once or when the
// owner applies. The value column (eDDAProperties) is optional: without it
// the editor is a plain tree of the object's vector items, driven by the
// item commands (item_commands.h).
//
// Notify codes raised by the editor: 3 after an apply-and-rebuild, 4 after a
// value change, a function call or an item command that changed something,
// 5 when an apply was asked for.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/soft_link.h"
#include "dda/request.h"
#include "gui/dialog.h"
#include "gui/widgets/tree_view.h"

class eDDAValueEditor;

namespace GUI {

class eDDAItemCommands;
class eDDAProperties;
class eDialogSplitter;

// A text as it was last fitted into a dialog: the text asked for, the
// width, style and colour it was fitted with, and the caption and hint that
// came of it. While all of these are unchanged (the dialog's caption and
// hint included) fitting again would give the same, and is skipped.
struct eFittedText {
  bool Holds(const eDialog& dialog, std::string_view source, int32_t width, const std::string& style,
             uint64_t colour) const {
    return valid && &dialog == this->dialog && width == this->width && colour == this->colour &&
           source == this->source && style == this->style && dialog.GetCaption() == caption &&
           dialog.GetHintText() == hint;
  }
  void Record(const eDialog& dialog, std::string_view source, int32_t width, const std::string& style, uint64_t colour);

  const eDialog* dialog = nullptr;
  std::string source;
  std::string style;
  std::string caption;
  std::string hint;
  int32_t width = 0;
  // The read-only colour and a bit above it; 0 without one.
  uint64_t colour = 0;
  bool valid = false;
};

class eDDAEditor : public eDialog {
 public:
  struct eDesc {
    // Abilities.
    static constexpr uint8_t kItemCommands = 0x01;
    static constexpr uint8_t kValueColumn = 0x02;
    static constexpr uint8_t kSeparators = 0x04;
    static constexpr uint8_t kSplitter = 0x08;
    // Options.
    static constexpr uint8_t kAcceptApply = 0x01;    // command 5 is accepted
    static constexpr uint8_t kEnterEdits = 0x02;     // Enter on a row reaches the value editors
    static constexpr uint8_t kWholeNames = 0x04;     // names are not split at "/"
    static constexpr uint8_t kEditNewRow = 0x08;     // a row added by an item command is opened
    static constexpr uint8_t kKeepState = 0x10;      // a remembered state
    static constexpr uint8_t kNoStructure = 0x20;    // no structural item commands; no Ctrl turns
    static constexpr uint8_t kDeleteFolders = 0x40;  // folders of items may be deleted
    static constexpr uint8_t kNoBrowse = 0x80;       // value editors show no browse button
    // Look.
    static constexpr uint8_t kNewItemClosed = 0x01;
    static constexpr uint8_t kActivation = 0x02;  // double click, Enter and Space reach the value editor
    static constexpr uint8_t kGameLook = 0x04;
    static constexpr uint8_t kOwned = 0x08;        // the editor frees the description
    static constexpr uint8_t kApplyAtOnce = 0x10;  // transient: the pending change is applied now

    // Row height plus the separator line.
    int32_t GetRowHeight() const { return rowHeight + ((abilities & kSeparators) ? 1 : 0); }
    // The tree's path of a property path: unchanged with whole names,
    // otherwise names holding "/" become folders.
    DDA::ePath MakeTreePath(const DDA::ePath& path) const;

    uint8_t abilities = 0x0E;
    uint8_t options = 0x04;
    uint8_t look = 0x02;
    std::string title;
    int32_t width = 350;
    int32_t height = 300;
    int32_t nameWidth = 150;
    int32_t boxStyle = 3;
    int32_t rowHeight = 16;
    const char* textKeyPrefix = nullptr;
  };

  // What the editor remembers between uses: the tree's open folders,
  // selection and scroll position, and the name column's width.
  class eState : public DDA::eServer {
   public:
    const char* GetServerName() const override { return "dda_editor_state"; }
    // The tree state's properties, then "name_width" (written only when
    // recorded).
    void DDA_Handle() override;

    eTreeView::eState tree;
    int32_t nameWidth = -1;
  };

  // Commands the editor sends itself.
  static constexpr int32_t kCommandApply = 3;
  static constexpr int32_t kCommandApplyAsked = 5;
  static constexpr int32_t kCommandActivate = 6;
  static constexpr int32_t kCommandFoldersChanged = 7;
  static constexpr int32_t kCommandSplitter = 8;
  static constexpr int32_t kCommandContextMenu = 9;
  static constexpr int32_t kFirstFunction = 10;
  static constexpr int32_t kFunctionCount = 30;
  static constexpr int32_t kItemCommandBase = 41;

  // Null: a default description owned by the editor.
  explicit eDDAEditor(eDesc* desc = nullptr);
  ~eDDAEditor() override;

  static eDesc* NewDefaultDesc();

  // Timer 1: the value column's deferred handling of a change.
  void OnTimer(int key) override;
  // The tree fits whole rows; the editor is the tree plus 1 on each side.
  void OnSize() override;
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // For rows skinned by the editor: the selected and focused face colours
  // are the editor's 5, the selection shrink its 4.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // The dialog keys, 4 "dda_editor/item/selection_shrink", 5
  // "dda_editor/item/face_color/selected", 6 "dda_editor/item/ro_text_color".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  // Shows the server (not owned); rebuilds without keeping the state.
  void SetServer(DDA::eServer* server);
  DDA::eServer* GetServer() const { return server_; }
  void Rebuild(bool keepState);
  // Null: the remembered state.
  bool Refresh(eState* state);
  // Null: the remembered state (nothing without one).
  void SaveState(eState* state);
  void Clear();

  bool ApplyChanges();
  // Writes the modified entries into the server (null: the editor's);
  // false when any write was refused.
  bool ApplyModified(DDA::eServer* server);
  void ClearModified();
  bool IsModified() const;
  // Whether a modified entry (the one being edited included) holds a value
  // the server does not: an edit that ends where it began changes nothing.
  bool DiffersFrom(DDA::eServer& server);
  // Writes every entry (modified or not).
  void WriteAll();
  void WriteEntries(DDA::eServer* server);
  void AddEntry(const DDA::eListEntry& entry);
  void GetEntries(std::vector<DDA::eListEntry>& out);

  eDesc& GetDesc() const { return *desc_; }
  eTreeView* GetTree() const { return tree_; }
  eDDAProperties* GetProperties() const { return properties_.get(); }
  eDDAItemCommands* GetItemCommands() const { return items_.get(); }
  eState* GetRememberedState() const { return state_.get(); }
  eDialog* GetFrame() const { return frame_; }
  // The selected row's path as requests address it: its entry's path, or
  // the row's names joined into one name.
  DDA::ePath SelectedPath() const;

 private:
  void ListProperties();
  // Clear, with the tree's rows kept for the next build when keepRows.
  void ClearEntries(bool keepRows);
  void RunFunction(int32_t index);
  void AddContextEntries();

  eDesc* desc_;
  bool ownsDesc_;
  DDA::eServer* server_ = nullptr;
  std::unique_ptr<eDDAProperties> properties_;
  eTreeView* tree_ = nullptr;
  std::unique_ptr<eState> state_;
  std::unique_ptr<eDDAItemCommands> items_;
  eDialog* frame_ = nullptr;
  bool sizing_ = false;
};

// The value column of a property editor: the listed entries, their rows'
// value parts and the value editors that edit them.
class eDDAProperties {
 public:
  // Entry state bits.
  static constexpr uint8_t kDisagrees = 0x01;  // the listed objects differ on the value
  static constexpr uint8_t kRepeated = 0x02;   // the path was listed more than once
  static constexpr uint8_t kModified = 0x04;   // changed by the user

  struct eEntry {
    DDA::eListEntry entry;
    uint8_t state = 0;
  };

  eDDAProperties(eDDAEditor::eDesc& desc, eDDAEditor& editor, eTreeView& tree);
  ~eDDAProperties();
  eDDAProperties(const eDDAProperties&) = delete;
  eDDAProperties& operator=(const eDDAProperties&) = delete;

  // The splitter, with the description's abilities.
  void Attach();
  // First listing: a kind-0 entry is dropped, a path already held marks the
  // held entry (and disagreement), anything else is appended. Replace:
  // overwrites the held entry of the path only.
  void Merge(const DDA::eListEntry& entry, bool replace);
  void BuildTree(eDDAEditor::eState* state);
  // Shows every entry's value part and every row's name again.
  bool RefreshRows();
  // The entry's value part on its row: kept and shown again when the row
  // still holds the part the same editor kind, hints and width made,
  // otherwise made anew.
  void PlaceRow(int32_t index);
  void UpdateRowText(eTreeViewItem* row);
  void DeactivatePrevious();
  void ActivateSelected();
  // The entry index a row stands for; -1 for folder rows.
  static int32_t EntryOfRow(const eDialog* row);
  eTreeViewItem* RowOfEntry(int32_t index) const;
  int32_t SelectedEntry() const;
  // The value editor of the entry's kind, attached to it; raises
  // "invalid vector<T> subscript" for an index or kind out of range.
  eDDAValueEditor* EditorFor(int32_t index);
  void FinishEdit(bool commit);
  void OnDeferred();
  void OnNotify(eDialog::eNotifyInfo& info);
  // Drops the entries, shrinks the splitter, clears the tree. With
  // keepRows, the links to the rows stay for the next build, which keeps the
  // rows when they are the ones it would make.
  void Clear(bool keepRows = false);
  void SaveNameWidth(eDDAEditor::eState& state) const;

  std::deque<eEntry> entries;
  std::vector<std::unique_ptr<eDDAValueEditor>> editors;
  SoftLink<eTreeViewItem> previous;
  eDialogSplitter* splitter = nullptr;
  int32_t editIndex = -1;
  int32_t nameWidth = 150;
  uint16_t pendingIndex = 0;
  uint16_t pendingBits = 0;

 private:
  void BuildEditorTable();
  // The tree path of the entry: the listed path, its folder's path for a
  // node property or a folder's own entry, split at "/" unless names are
  // kept whole. The scratch paths hold a path that had to be made.
  const DDA::ePath& TreePathOf(size_t index, DDA::ePath& folder, DDA::ePath& split) const;
  // Whether the tree still holds exactly the rows the last build made from
  // the same tree paths, built with the same looks.
  bool SameRowsAsBuilt(uint64_t look) const;
  // What the looks of a fresh row depend on besides its path.
  uint64_t RowLook() const;

  // What a row's value part was made from: a part is kept only while all
  // of it is unchanged, so that a kept part shows what a new one would.
  struct ePart {
    const eTreeViewItem* row = nullptr;
    DDA::eParamHints hints;
    const char* textKeyPrefix = nullptr;
    int32_t nameWidth = 0;
    tPoint2<int> rowSize;
    uint16_t requests = 0;
    bool made = false;
    eFittedText view;
    // What the part shows, for the editors whose part shows nothing else:
    // the text of a plain view, or a check box's state. While it and all of
    // the above are unchanged the part is left as it is, unvisited.
    enum eShows : uint8_t { kUnknown, kText, kState };
    eShows shows = kUnknown;
    bool disagrees = false;
    int32_t state = 0;
    std::string text;
    const eDDAValueEditor* editor = nullptr;
  };
  // The request bits the value editors are attached with.
  uint16_t AttachedRequests() const;
  // Whether the entry's part shows the entry as it is now, by its record
  // alone.
  bool ShowsAsRecorded(size_t index, const eTreeViewItem& row) const;
  // Records what the part now on the entry's row shows.
  void RecordShown(size_t index, const eDDAValueEditor& editor);
  // The row's name in the name column; the record, when given, lets an
  // unchanged name stay as it is.
  void ShowRowText(eTreeViewItem& row, eFittedText* last);
  // The read-only colour a name or value of the entry is shown in; 0 for
  // none.
  uint64_t ReadOnlyColour(int32_t index) const;
  // Whether the part on the entry's row is the one PlaceRow would make.
  bool KeepsPart(size_t index, const eTreeViewItem& row, const eDDAValueEditor& editor) const;

  std::unordered_map<std::string, size_t> byPath_;
  std::vector<SoftLink<eTreeViewItem>> rows_;
  // The row whose value editor was active when the entries were cleared
  // with the rows kept: its part may hold editing controls.
  SoftLink<eTreeViewItem> activated_;
  // By entry index, beside rows_; an entry whose row another entry shares
  // never keeps its part.
  std::vector<ePart> parts_;
  std::vector<bool> sharedRow_;
  // By list index while the rows are the ones built.
  std::vector<eFittedText> rowTexts_;
  // The last build: the entries' tree paths in order, the tree's rows
  // version after it and the looks its rows were made with.
  std::vector<DDA::ePath> builtPaths_;
  uint64_t builtVersion_ = 0;
  uint64_t builtLook_ = 0;
  // Counts the changes to the entries (merges and clears); the last build's
  // count, and whether its names were kept whole. With both unchanged the
  // entries' tree paths are the built ones.
  uint64_t entriesVersion_ = 0;
  uint64_t builtEntriesVersion_ = ~0ull;
  bool builtWholeNames_ = false;
  // Skin data read again in place (same skin index, new values) changes
  // what a new row and part look like: counted, and compared as the look.
  uint32_t builtSkinLoads_ = 0;
  bool built_ = false;
  eDDAEditor::eDesc& desc_;
  eDDAEditor& editor_;
  eTreeView& tree_;
};

}  // namespace GUI
