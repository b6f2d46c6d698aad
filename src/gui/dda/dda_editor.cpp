/*
 * Shows a server's properties as tree rows with an optional value column and sends edited values
 * back. Rebuild lists the server, Merge collects the entries, BuildTree gives them rows, and
 * RefreshRows has the value editor of each entry's kind fill its row. Those editors are shared
 * between entries, so EditorFor must attach one before it is used. A change in an editor is first
 * only noted; a timer then runs OnDeferred, which starts, commits or applies the edit. Rows carry
 * their entry's index as their name, so rows and entries must be rebuilt together.
 */
#include "gui/dda/dda_editor.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/error.h"
#include "core/eventable.h"
#include "core/rgba_color.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/vector_requests.h"
#include "device/key_code.h"
#include "gui/context_menu.h"
#include "gui/dda/item_commands.h"
#include "gui/dda/value_editors.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/frame_panel.h"
#include "io/localised_text.h"
#include "render/image/bitmap_loading.h"
#include "startup/core_init.h"

namespace GUI {

namespace {

constexpr uint32_t kActivateKey = 0x39u | 0x80000000u;
// The splitter's margins on the names' side and the values' side; BuildTree holds a restored width
// to the same two numbers.
constexpr int32_t kSplitterNear = 45;
constexpr int32_t kSplitterFar = 50;

// The path a row stands for in requests: the entry's own path, or the
// row's names joined into one name (a vector item's name may hold "/").
DDA::ePath RequestPathOf(const eTreeViewItem& row, const eDDAEditor::eDesc& desc) {
  if (desc.options & eDDAEditor::eDesc::kWholeNames) return row.path;
  DDA::ePath path;
  std::string joined;
  // A row path of "a" and "b" becomes the single name "a/b", which undoes the split made by
  // MakeTreePath.
  for (size_t i = 0; i < row.path.Size(); ++i) {
    if (i > 0) joined += '/';
    joined += row.path[i].Name();
  }
  if (!joined.empty()) path.Push(joined);
  // The joined path is a new one without the row path's flags, so the group mark is taken from the
  // row itself.
  path.SetGroup(row.IsFolderLike());
  return path;
}

}  // namespace

// Notes what a text was fitted from together with the caption and hint that resulted, so it must
// be called after both are set. ShowRowText skips its work while Holds accepts the record.
void eFittedText::Record(const eDialog& shown, std::string_view text, int32_t fitWidth, const std::string& fitStyle,
                         uint64_t fitColour) {
  dialog = &shown;
  source = text;
  style = fitStyle;
  caption = shown.GetCaption();
  hint = shown.GetHintText();
  width = fitWidth;
  colour = fitColour;
  valid = true;
}

DDA::ePath eDDAEditor::eDesc::MakeTreePath(const DDA::ePath& path) const {
  if (options & kWholeNames) return path;
  DDA::ePath tree;
  for (const DDA::ePathItem& item : path.Items()) {
    const std::string_view name = item.Name();
    if (name.find('/') == std::string_view::npos) {
      tree.Push(item);
      continue;
    }
    // Cuts the name at its slashes, skips empty pieces and gives the item's index to the last
    // piece only: "a//b" with index 2 becomes "a" with -1 and "b" with 2.
    size_t start = 0;
    while (start <= name.size()) {
      const size_t slash = name.find('/', start);
      const size_t end = slash == std::string_view::npos ? name.size() : slash;
      if (end > start) tree.Push(name.substr(start, end - start), slash == std::string_view::npos ? item.index : -1);
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  tree.SetFlags(path.GetFlags());
  return tree;
}

void eDDAEditor::eState::DDA_Handle() {
  tree.DDA_Handle();
  DDA::eParamHints hints;
  // A negative width means that none was saved, so it is not written, and BuildTree leaves the
  // column's width alone.
  hints.SetFlag(DDA::eParamHints::FlagWrite, nameWidth >= 0);
  DDA::Parameter<int>("name_width", &nameWidth, &hints);
}

// desc_ must be declared before ownsDesc_ in the class: members are initialised in that order, and
// the second reads the first.
eDDAEditor::eDDAEditor(eDesc* desc)
    : desc_(desc ? desc : NewDefaultDesc()), ownsDesc_((desc_->look & eDesc::kOwned) != 0) {}

eDDAEditor::~eDDAEditor() {
  // The value column keeps a reference to the description, so it must go before the description is
  // deleted.
  items_.reset();
  properties_.reset();
  // A caller's description may be gone by now: ownership was read when the
  // editor was made.
  if (ownsDesc_) delete desc_;
}

eDDAEditor::eDesc* eDDAEditor::NewDefaultDesc() {
  auto* desc = new eDesc();
  desc->look |= eDesc::kOwned;
  return desc;
}

void eDDAEditor::OnTimer(int key) {
  if (key == 1) {
    // Stopped before the call, so the timer fires once and OnDeferred may lead to its being set
    // again.
    KillTimer(1);
    if (properties_) properties_->OnDeferred();
    return;
  }
  eDialog::OnTimer(key);
}

void eDDAEditor::OnSize() {
  eDialog::OnSize();
  // The editor resizes itself further down, which may lead back here; sizing_ ends that inner
  // pass.
  if (!tree_ || sizing_) return;
  sizing_ = true;
  if (tree_->rowHeight != desc_->rowHeight) tree_->SetRowHeight(desc_->rowHeight);
  // At least 1, because the height is divided by it.
  const int32_t pitch = std::max(desc_->GetRowHeight(), 1);
  const tPoint2<int> size = GetSize();
  // Only whole rows fit: a height of 100 with a pitch of 16 gives (100 - 2) / 16 = 6 rows, so the
  // tree gets 96 and the editor shrinks to 98, with one pixel of border on each side.
  const int32_t height = std::max((size.y - 2) / pitch, 0) * pitch;
  const int32_t width = std::max(size.x - 2, 0);
  tree_->Resize(width, height);
  tree_->UpdateLayout();
  Resize(tree_->GetSize().x + 2, tree_->GetSize().y + 2);
  if (frame_) frame_->Resize(GetSize().x, GetSize().y);
  sizing_ = false;
}

void eDDAEditor::Create() {
  eDialog::Create();
  tree_ = CreateTreeView(this, {0, 0}, 16, {0, 0});
  if (desc_->abilities & eDesc::kSeparators) {
    tree_->options |= eListbox::kSeparators;
  } else {
    tree_->options &= static_cast<uint16_t>(~eListbox::kSeparators);
  }
  tree_->options |= eListbox::kAutoScrollBar;
  // Tree notifications arrive with command -1 and their cause in the code, which is how OnNotify
  // recognises them; the mappings further down add commands for single codes.
  tree_->MapNotify(this, -1, -1);
  tree_->SetLocation({1, 1});
  const bool game = (desc_->look & eDesc::kGameLook) != 0;
  if (game) {
    tree_->flags |= kAlphaSurface;
    tree_->SetFilled(false);
  }
  tree_->MapNotify(this, 7, kCommandContextMenu);
  BindKey(kActivateKey, kCommandActivate, this);
  if (!game) {
    frame_ = CreateFrameAround(tree_, -1);
    frame_->SetLocation({0, 0});
  }
  if (desc_->abilities & eDesc::kValueColumn) {
    // The value column keeps a reference to the tree, so it can be made only once the tree exists.
    properties_ = std::make_unique<eDDAProperties>(*desc_, *this, *tree_);
    properties_->Attach();
  }
  if (desc_->abilities & eDesc::kItemCommands) {
    items_ = std::make_unique<eDDAItemCommands>(*desc_);
    // The base moves the item commands' numbers clear of the editor's own; OnNotify subtracts it
    // again.
    items_->Attach(this, kItemCommandBase, tree_);
  }
  if ((desc_->options & eDesc::kEnterEdits) == 0) tree_->options &= static_cast<uint16_t>(~eListbox::kEnterAccepts);
  if (desc_->options & eDesc::kKeepState) {
    // This state stands in wherever SaveState or Refresh is called without one.
    state_ = std::make_unique<eState>();
    tree_->MapNotify(this, 12, kCommandFoldersChanged);
  }
  if (desc_->options & eDesc::kNoStructure) tree_->treeFlags &= static_cast<uint16_t>(~eTreeView::kCtrlTurns);
}

// A notification passes up to three stages: the editor's own commands, then the item commands,
// then the value column or, without one, the base class. The tree's plain notifications (command
// -1) skip the first stage.
void eDDAEditor::OnNotify(eNotifyInfo& info) {
  const int32_t command = info.command;
  const bool fromTree = info.source == tree_ && tree_ != nullptr;
  if (!(fromTree && command == -1)) {
    if (command == kCommandApply && !fromTree) {
      // The server is listed again after applying, so the rows show what it holds now. Without a
      // server only the notification goes out.
      if (server_) {
        ApplyChanges();
        Rebuild(true);
      }
      RaiseNotify(3);
      return;
    }
    if (command == kCommandApplyAsked && !fromTree) {
      // OnDeferred sends this after a committed edit. Unlike the command above it does not
      // rebuild, so the rows and the selection stay.
      if (desc_->options & eDesc::kAcceptApply) {
        ApplyChanges();
        RaiseNotify(5);
      }
      return;
    }
    if (command == kCommandActivate && !fromTree) {
      if (properties_) {
        // The key is turned into the tree's own code 9, so that both kinds of activation take the
        // same path through the value column.
        eNotifyInfo activation;
        activation.code = 9;
        activation.command = -1;
        activation.source = tree_;
        properties_->OnNotify(activation);
      }
      return;
    }
    if (command >= kFirstFunction && command < kFirstFunction + kFunctionCount) {
      // The offset is the action's place in the list, as AddContextEntries numbered it.
      if (server_) RunFunction(command - kFirstFunction);
      return;
    }
    if (fromTree && command == kCommandFoldersChanged) {
      if (state_) tree_->SaveState(state_->tree);
      return;
    }
    if (fromTree && command == kCommandContextMenu) {
      AddContextEntries();
      return;
    }
  }
  if (items_) {
    const int32_t relative = command - kItemCommandBase;
    if (relative == 1 || relative == 3 || relative == 5 || relative == 7 || (relative >= 10 && relative <= 12) ||
        (relative >= 18 && relative <= 117)) {
      // These commands work on the server's data, so the values in the rows are written there
      // first; otherwise the command would miss an edit that has not been applied.
      WriteAll();
    }
    const int answer = items_->OnNotify(info);
    if (answer == eDDAItemCommands::kHandled) return;
    if (answer == eDDAItemCommands::kValueChanged) {
      RaiseNotify(4);
      return;
    }
    if (answer == eDDAItemCommands::kStructureChanged) {
      // The rebuild may replace the rows, so the current item is selected again before the owner
      // hears of the change.
      Rebuild(true);
      items_->SelectCurrent();
      RaiseNotify(4);
      if ((desc_->options & eDesc::kEditNewRow) && (relative == 3 || relative == 10)) {
        // The new row is selected by now, and activation acts on the selected entry.
        SendNotify(kCommandActivate, nullptr);
      }
      return;
    }
  }
  // Commands 1 and 2 of the value editors are never the quit request here.
  if (properties_) {
    properties_->OnNotify(info);
  } else if (command != 1 && command != 2) {
    eDialog::OnNotify(info);
  }
}

// The base adds its parameters first. GetParameter and ReadOnlyColour ask for the numbers 4 to 6
// added here, so they must change together.
void eDDAEditor::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddInteger(4, "dda_editor/item/selection_shrink");
  skinner.AddColor(5, "dda_editor/item/face_color/selected");
  skinner.AddColor(6, "dda_editor/item/ro_text_color");
}

GUI::eSkinner* eDDAEditor::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eDDAEditor::LoadSkinParameters);
  return &skinner;
}

// In the game look BuildTree makes this editor the rows' skinner, so their lookups arrive here
// with the row as the dialog. Indices 8 and 9 get the editor's parameter 5 and index 10 its
// parameter 4; others come from the row's own defaults.
const GUI::eSkinParameter* eDDAEditor::GetParameter(const eDialog* dialog, int32_t index) {
  if (!dialog || dialog == this) return eDialog::GetParameter(dialog, index);
  if (index == 8 || index == 9) return GetSkinParameter(5);
  if (index == 10) return GetSkinParameter(4);
  return const_cast<eDialog*>(dialog)->GetDefaultSkinParameter(index);
}

void eDDAEditor::SetServer(DDA::eServer* server) {
  server_ = server;
  if (items_) items_->SetServer(server);
  // No state is handed over from the rows of the previous server; a state the editor keeps itself
  // is still restored. With a null server the value column ends up without entries.
  Rebuild(false);
}

void eDDAEditor::Rebuild(bool keepState) {
  // A pending OnDeferred would apply its entry index to the new listing, where it may mean another
  // property.
  KillTimer(1);
  std::unique_ptr<eState> kept;
  // Saved before ClearEntries, while the old rows can still be read.
  if (keepState && tree_) {
    kept = std::make_unique<eState>();
    SaveState(kept.get());
  }
  // The rows stay until the new listing is known: a build from the same
  // paths keeps them rather than making them again.
  const bool keepRows = properties_ != nullptr;
  ClearEntries(keepRows);
  try {
    ListProperties();
  } catch (...) {
    // After a partial listing the rows left standing would not match the entries, so both are
    // emptied before the error travels on.
    if (keepRows && tree_) {
      tree_->Clear();
      properties_->Clear();
    }
    throw;
  }
  Refresh(kept.get());
}

bool eDDAEditor::Refresh(eState* state) {
  if (!tree_) return false;
  // Every folder row's check box and many value parts show the same few
  // pictures: each is found in the repository once per refresh.
  const Bitmap::eLookupBatch pictures;
  // A state given by the caller wins over the editor's own; with neither, nothing is restored.
  eState* used = state ? state : state_.get();
  // The value column builds the rows whenever there is one; the item commands build them only
  // without it, but mark them in both cases.
  if (properties_) {
    properties_->BuildTree(used);
  } else if (items_) {
    items_->BuildRows(used ? &used->tree : nullptr);
  }
  if (items_) items_->ApplyMarks();
  return properties_ ? properties_->RefreshRows() : true;
}

void eDDAEditor::SaveState(eState* state) {
  eState* target = state ? state : state_.get();
  if (!target || !tree_) return;
  tree_->SaveState(target->tree);
  if (properties_) properties_->SaveNameWidth(*target);
}

void eDDAEditor::Clear() { ClearEntries(false); }

void eDDAEditor::ClearEntries(bool keepRows) {
  if (!tree_) return;
  // Comes first because the kept state is read from rows and a column width that are about to be
  // reset.
  SaveState(nullptr);
  if (properties_) {
    // A running edit has to end while its entry and row are still there.
    properties_->FinishEdit(true);
    properties_->Clear(keepRows);
  }
  if (!keepRows) tree_->Clear();
}

bool eDDAEditor::ApplyChanges() {
  // The type checks are one setting for the program. They are off only while an apply-at-once edit
  // is set, and both the normal and the throwing way out put the earlier value back.
  const bool atOnce = (desc_->look & eDesc::kApplyAtOnce) != 0;
  const bool checks = DDA::GetTypeChecks();
  if (atOnce) DDA::SetTypeChecks(false);
  bool applied = false;
  try {
    applied = ApplyModified(server_);
  } catch (...) {
    if (atOnce) DDA::SetTypeChecks(checks);
    throw;
  }
  if (atOnce) DDA::SetTypeChecks(checks);
  return applied;
}

// Sends the modified entries one by one. A failure makes the result false but does not stop the
// rest, and the modified marks stay set. Without a server or a value column the result is true.
bool eDDAEditor::ApplyModified(DDA::eServer* server) {
  if (!server) server = server_;
  if (!server || !properties_) return true;
  // Brings a running edit into its entry and marks it modified; without this the loop would pass
  // over it.
  properties_->FinishEdit(false);
  bool all = true;
  for (eDDAProperties::eEntry& entry : properties_->entries) {
    if ((entry.state & eDDAProperties::kModified) == 0) continue;
    if (!DDA::SetFromEditor(*server, entry.entry)) all = false;
  }
  return all;
}

void eDDAEditor::ClearModified() {
  if (!properties_) return;
  // Only this mark goes; the marks for repeated and disagreeing values stay.
  for (eDDAProperties::eEntry& entry : properties_->entries) entry.state &= ~eDDAProperties::kModified;
}

// An edit still being typed does not count, since FinishEdit is what sets the mark.
bool eDDAEditor::IsModified() const {
  if (!properties_) return false;
  return std::any_of(properties_->entries.begin(), properties_->entries.end(),
                     [](const eDDAProperties::eEntry& entry) { return entry.state & eDDAProperties::kModified; });
}

// Compares only modified entries, matched by path. A path that the other server does not list
// counts as a difference, so an object of another kind differs as soon as one of its missing
// properties was edited.
bool eDDAEditor::DiffersFrom(DDA::eServer& server) {
  if (!properties_) return false;
  properties_->FinishEdit(false);
  DDA::eListing listing;
  {
    // The request works by being alive while DDA_Handle runs, which is why that call takes no
    // argument; the block ends it before the listing is compared.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    server.DDA_Handle();
  }
  for (const eDDAProperties::eEntry& entry : properties_->entries) {
    if ((entry.state & eDDAProperties::kModified) == 0) continue;
    const std::string path = entry.entry.path.ToString();
    const auto now = std::find_if(listing.begin(), listing.end(),
                                  [&path](const DDA::eListEntry& listed) { return listed.path.ToString() == path; });
    if (now == listing.end() || !now->value.Equals(entry.entry.value)) return true;
  }
  return false;
}

void eDDAEditor::WriteAll() {
  if (server_) WriteEntries(server_);
}

// Unlike ApplyModified this sends the entries whether modified or not, in a single Apply request,
// and reports no result.
void eDDAEditor::WriteEntries(DDA::eServer* server) {
  if (!server || !properties_) return;
  properties_->FinishEdit(true);
  // The request takes plain entries, so they are copied out of the column's entries without their
  // state marks.
  DDA::eListing copies;
  for (const eDDAProperties::eEntry& entry : properties_->entries) copies.push_back(entry.entry);
  DDA::eRequest request;
  request.mode = DDA::eRequest::Apply;
  request.listing = &copies;
  server->DDA_Handle();
}

void eDDAEditor::AddEntry(const DDA::eListEntry& entry) {
  if (properties_) properties_->Merge(entry, false);
}

void eDDAEditor::GetEntries(std::vector<DDA::eListEntry>& out) {
  out.clear();
  if (!properties_) return;
  // Ends a running edit so that the copies hold its value.
  properties_->FinishEdit(true);
  for (const eDDAProperties::eEntry& entry : properties_->entries) out.push_back(entry.entry);
}

void eDDAEditor::ListProperties() {
  if (!server_ || !properties_) return;
  DDA::eListing listing;
  {
    DDA::eRequest request;
    // WantText also fetches the text that rows show; DiffersFrom compares values only and does
    // without it.
    request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
    request.listing = &listing;
    server_->DDA_Handle();
  }
  for (const DDA::eListEntry& entry : listing) properties_->Merge(entry, false);
}

DDA::ePath eDDAEditor::SelectedPath() const {
  const eTreeViewItem* row = tree_ ? tree_->GetRow(-1) : nullptr;
  if (!row) return DDA::ePath();
  // The entry's own path is preferred, because the row's path may have been split at slashes or
  // name the folder of a node property. Rows without an entry fall back to the path made from the
  // row.
  if (properties_) {
    const int32_t index = eDDAProperties::EntryOfRow(row);
    if (index >= 0 && static_cast<size_t>(index) < properties_->entries.size()) {
      return properties_->entries[static_cast<size_t>(index)].entry.path;
    }
  }
  return RequestPathOf(*row, *desc_);
}

void eDDAEditor::RunFunction(int32_t index) {
  if (!tree_ || !tree_->GetRow(-1)) return;
  const DDA::ePath path = SelectedPath();
  std::vector<DDA::eEditorAction> actions;
  // The actions are listed again instead of being kept from the menu, so the index is checked
  // against the list as it is now.
  DDA::ListEditorActions(*server_, path, actions);
  if (index < 0 || static_cast<size_t>(index) >= actions.size()) return;
  if (DDA::RunEditorAction(*server_, path, actions[static_cast<size_t>(index)].name.c_str())) {
    Rebuild(true);
    RaiseNotify(4);
  }
}

void eDDAEditor::AddContextEntries() {
  if (!server_ || !tree_ || !tree_->GetRow(-1)) return;
  std::vector<DDA::eEditorAction> actions;
  DDA::ListEditorActions(*server_, SelectedPath(), actions);
  // An action's place gives its command, so the third one sends kFirstFunction + 2. Actions beyond
  // kFunctionCount have no number left and are not offered.
  const size_t count = std::min(actions.size(), static_cast<size_t>(kFunctionCount));
  for (size_t i = 0; i < count; ++i) {
    const std::string& key = actions[i].argument;
    AddContextMenuItem(actions[i].name, this, kFirstFunction + static_cast<int32_t>(i),
                       key.empty() ? 0u : Device::Input::StringToKey(key));
  }
}

// --- The value column ------------------------------------------------------------------

namespace {

// The place in this table is the editor number in an entry's hints, so the order matters; numbers
// 0 and 1 both get the plain editor.
const char* const kEditorNames[] = {
    "dda_value_editor",       "dda_value_editor",     "dda_value_editor_check",  "dda_value_editor_input",
    "dda_value_editor_combo", "dda_value_editor_set", "dda_value_editor_slider",
};

// Counts the key tree's loads: each one may bring the skins' data again
// under the same indices.
class eSkinDataLoads : public eEventable {
 public:
  eSkinDataLoads() { Subscribe(Core::kEventRegistryLoaded); }
  void HandleEvent(eEvent& event) override {
    if (event.id == Core::kEventRegistryLoaded) ++count;
  }
  uint32_t count = 0;
};

uint32_t SkinDataLoads() {
  // Subscribes at the first call, so earlier loads are not counted; only a difference between two
  // readings means anything.
  static eSkinDataLoads loads;
  return loads.count;
}

// A hint that changes what an editor builds must be compared here, or KeepsPart would keep an
// outdated part.
bool SameHints(const DDA::eParamHints& a, const DDA::eParamHints& b) {
  return a.sourceData == b.sourceData && a.sourceArgument == b.sourceArgument && a.packed == b.packed &&
         a.flags == b.flags && a.setMask == b.setMask;
}

// The separator bytes keep names and indices apart, so "a" with index 11 and "a1" with index 1 get
// different keys. The path's flags are left out: paths that differ only in those share one entry.
std::string PathKey(const DDA::ePath& path) {
  std::string key;
  for (const DDA::ePathItem& item : path.Items()) {
    key += item.Name();
    key += '\x01';
    key += std::to_string(item.index);
    key += '\x02';
  }
  return key;
}

}  // namespace

eDDAProperties::eDDAProperties(eDDAEditor::eDesc& desc, eDDAEditor& editor, eTreeView& tree)
    : nameWidth(desc.nameWidth), desc_(desc), editor_(editor), tree_(tree) {
  BuildEditorTable();
  builtSkinLoads_ = SkinDataLoads();
}

eDDAProperties::~eDDAProperties() = default;

void eDDAProperties::BuildEditorTable() {
  editors.clear();
  for (const char* name : kEditorNames) editors.emplace_back(CreateValueEditor(name));
}

void eDDAProperties::Attach() {
  if ((desc_.abilities & eDDAEditor::eDesc::kSplitter) == 0) return;
  splitter = new eDialogSplitter(1);
  splitter->SetParent(&editor_);
  splitter->Create();
  splitter->nearMargin = kSplitterNear;
  splitter->farMargin = kSplitterFar;
  splitter->SetLocation({0, 1});
  splitter->SetPosition(nameWidth);
  splitter->MapNotify(&editor_, 5, eDDAEditor::kCommandSplitter);
  // In the game look the splitter is there to be seen but takes no mouse input.
  if (desc_.look & eDDAEditor::eDesc::kGameLook) {
    splitter->SetEnabled(false);
    splitter->flags2 &= static_cast<uint16_t>(~eDialog::kHitTestable);
  }
  tree_.treeFlags &= static_cast<uint16_t>(~eTreeView::kEnterToggles);
}

// With replace, a held entry is overwritten and loses its marks, and an unknown path is ignored.
// Otherwise a new path is appended, while a path already held keeps its first value and only gains
// marks.
void eDDAProperties::Merge(const DDA::eListEntry& entry, bool replace) {
  // Counted even if nothing changes below; the cost is only that SameRowsAsBuilt compares the
  // paths in full.
  ++entriesVersion_;
  const std::string key = PathKey(entry.path);
  const auto held = byPath_.find(key);
  if (replace) {
    if (held == byPath_.end()) return;
    eEntry& target = entries[held->second];
    target.entry = entry;
    target.state = 0;
    return;
  }
  if (entry.value.hints.GetEditor() == DDA::eParamHints::EditorHidden) return;
  if (held != byPath_.end()) {
    eEntry& target = entries[held->second];
    // Values 5, 5 and 7 for one path leave a single entry with the value 5, marked both repeated
    // and disagreeing.
    target.state |= kRepeated;
    if (!target.entry.value.Equals(entry.value)) target.state |= kDisagrees;
    return;
  }
  // The size before the push is the index the new entry is about to get.
  byPath_.emplace(key, entries.size());
  entries.push_back({entry, 0});
}

// The result refers to the listed path or to one of the caller's two buffers, so it holds only
// until the buffers are used again or the entries change.
const DDA::ePath& eDDAProperties::TreePathOf(size_t index, DDA::ePath& folder, DDA::ePath& split) const {
  // A node property or a folder's own entry sits on its folder's row;
  // other paths are used as listed, without a copy.
  const DDA::ePath& listed = entries[index].entry.path;
  const bool node = entries[index].entry.value.hints.GetFlag(DDA::eParamHints::FlagNode);
  const bool onFolderRow = node || (!listed.IsEmpty() && listed.Back().Name().empty());
  if (onFolderRow) {
    // The last name is dropped: a node property listed as "a", "b" goes to the row of "a".
    folder = listed;
    if (!folder.IsEmpty()) folder.Pop();
    folder.SetGroup(true);
  }
  const DDA::ePath& used = onFolderRow ? folder : listed;
  // A path without a name to split is its own tree path.
  const bool splits = (desc_.options & eDDAEditor::eDesc::kWholeNames) == 0 &&
                      std::any_of(used.Items().begin(), used.Items().end(), [](const DDA::ePathItem& item) {
                        return item.Name().find('/') != std::string_view::npos;
                      });
  if (!splits) return used;
  split = desc_.MakeTreePath(used);
  return split;
}

// Packs what affects how rows are made into one number: the tree flags in bits 0 to 15, the game
// look in 16, its skin in 17, buffering in 18, the skin index from 19 and the row height from 40.
// Anything else that changes how rows are made needs bits here too, or old rows would be kept.
uint64_t eDDAProperties::RowLook() const {
  const bool game = (desc_.look & eDDAEditor::eDesc::kGameLook) != 0;
  const bool skinned = game && HasSkin("main_menu_skin");
  // The skin in use: a folder's check box takes its pictures when it is made.
  const auto skin = static_cast<uint16_t>(GetSkinIndex());
  return static_cast<uint64_t>(tree_.treeFlags) | (game ? 1ull << 16 : 0ull) | (skinned ? 1ull << 17 : 0ull) |
         ((tree_.flags & eDialog::kBuffered) ? 1ull << 18 : 0ull) | (static_cast<uint64_t>(skin) << 19) |
         (static_cast<uint64_t>(static_cast<uint32_t>(tree_.rowHeight) & 0xFFFFFFu) << 40);
}

// Decides whether the rows on screen can serve the new listing. The quick tests come first; the
// paths are compared one by one only if the entries or the splitting of names changed since the
// build.
bool eDDAProperties::SameRowsAsBuilt(uint64_t look) const {
  if (!built_ || look != builtLook_ || builtSkinLoads_ != SkinDataLoads() || tree_.RowsVersion() != builtVersion_ ||
      editIndex >= 0) {
    return false;
  }
  if (builtPaths_.size() != entries.size() || rows_.size() != entries.size()) return false;
  for (const SoftLink<eTreeViewItem>& row : rows_) {
    // A row destroyed elsewhere leaves its link empty, which calls for a full build.
    if (!row.Get()) return false;
  }
  const bool wholeNames = (desc_.options & eDDAEditor::eDesc::kWholeNames) != 0;
  if (entriesVersion_ == builtEntriesVersion_ && wholeNames == builtWholeNames_) return true;
  DDA::ePath folder;
  DDA::ePath split;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DDA::ePath& path = TreePathOf(i, folder, split);
    const DDA::ePath& before = builtPaths_[i];
    if (path.GetFlags() != before.GetFlags() || path.Size() != before.Size()) return false;
    for (size_t k = 0; k < path.Size(); ++k) {
      if (path[k].index != before[k].index || path[k].Name() != before[k].Name()) return false;
    }
  }
  return true;
}

void eDDAProperties::BuildTree(eDDAEditor::eState* state) {
  const bool game = (desc_.look & eDDAEditor::eDesc::kGameLook) != 0;
  const uint64_t look = RowLook();
  // The same tree paths added to an empty tree give the same rows again:
  // those are kept and put back as new instead (a large object's refresh
  // would otherwise spend most of its time destroying and remaking them).
  // Their value parts stay too, each checked by PlaceRow against what it
  // would make; the last activated row may hold editing controls and makes
  // its part again.
  eTreeViewItem* activated = previous.Get() ? previous.Get() : activated_.Get();
  // Clear moves the activated row from previous to activated_, so either may hold it. Both are
  // emptied, since the row may be destroyed below.
  activated_.Set(nullptr);
  previous.Set(nullptr);
  const bool kept = SameRowsAsBuilt(look) && tree_.ResetRows(true);
  if (kept && activated) {
    activated->ClearChildren();
    for (ePart& part : parts_) {
      // Its children are gone, so the part must not count as made; PlaceRow then builds it again.
      if (part.row == activated) part.made = false;
    }
  }
  if (!kept) {
    // Set again only when the rows are complete, so a build cut short by an exception is not taken
    // for a usable one.
    built_ = false;
    tree_.Clear();
    tree_.options |= eListbox::kKeepValues;
    rows_.assign(entries.size(), SoftLink<eTreeViewItem>());
    parts_.assign(entries.size(), ePart());
    sharedRow_.assign(entries.size(), false);
    rowTexts_.clear();
    builtPaths_.resize(entries.size());
    DDA::ePath folder;
    DDA::ePath split;
    for (size_t i = 0; i < entries.size(); ++i) {
      const DDA::ePath& treePath = TreePathOf(i, folder, split);
      builtPaths_[i] = treePath;
      eTreeViewItem* row = nullptr;
      if (game && HasSkin("main_menu_skin")) {
        // The skin applies while the selector lives, so the row has to be made inside this block.
        const eSkinSelector skin("main_menu_skin");
        row = tree_.AddPath(treePath);
      } else {
        row = tree_.AddPath(treePath);
      }
      if (!row) continue;
      // This name is the way back from a row to its entry, read by EntryOfRow. Where two entries
      // share a row, the later index stays.
      row->SetName(std::to_string(i));
      rows_[i].Set(row);
    }
    tree_.options &= static_cast<uint16_t>(~eListbox::kKeepValues);
    // Two entries on one row (a node property and its folder's own entry)
    // each make the part in turn.
    std::unordered_map<const eTreeViewItem*, size_t> firstOnRow;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const eTreeViewItem* row = rows_[i].Get();
      if (!row) continue;
      const auto [at, added] = firstOnRow.emplace(row, i);
      // Marks the first entry on the row as well as this one, so that neither takes the other's
      // part for its own.
      if (!added) sharedRow_[i] = sharedRow_[at->second] = true;
    }
    built_ = true;
    builtLook_ = look;
    builtSkinLoads_ = SkinDataLoads();
  }
  // Updated for kept rows too: their paths were just found equal, so the next check can stop at
  // the version.
  builtEntriesVersion_ = entriesVersion_;
  builtWholeNames_ = (desc_.options & eDDAEditor::eDesc::kWholeNames) != 0;
  tree_.Renumber();
  // Kept rows have their names and skinners from the build that made them.
  const std::vector<eListboxItem*> none;
  for (eListboxItem* item : kept ? none : tree_.GetItems()) {
    if (game) item->SetSkinner(&editor_);
    // Folder rows that no entry made keep no name (a dialog's own name is
    // its address, which may read as a number).
    const int32_t index = EntryOfRow(item);
    // A row belongs to an entry only if rows_ points back at it; a name that merely reads as a
    // number fails this test.
    if (index < 0 || static_cast<size_t>(index) >= rows_.size() || rows_[static_cast<size_t>(index)].Get() != item) {
      if (!item->GetName().empty()) item->SetName(std::string());
    }
  }
  // Read after the rows are numbered and named, so that these steps are not taken for a change
  // from elsewhere.
  builtVersion_ = tree_.RowsVersion();
  if (!state) return;
  if (state->nameWidth >= 0) {
    int32_t width = state->nameWidth;
    if (splitter) {
      // The right-hand limit is applied after this one and wins in a narrow editor: at a width of
      // 80 it is 80 - 50 = 30, although the splitter's own minimum is 45.
      width = std::max(width, kSplitterNear);
    }
    const int32_t limit = editor_.GetSize().x - kSplitterFar;
    if (width > limit) width = limit;
    nameWidth = width;
    if (splitter) splitter->SetPosition(nameWidth);
  }
  // Comes last, because a state can be restored only to rows that exist.
  tree_.RestoreState(state->tree);
}

bool eDDAProperties::RefreshRows() {
  for (size_t i = 0; i < entries.size(); ++i) PlaceRow(static_cast<int32_t>(i));
  // The names' records hold while the rows are the built ones.
  const auto& items = tree_.GetItems();
  const bool recorded = built_ && tree_.RowsVersion() == builtVersion_;
  if (!recorded) rowTexts_.clear();
  rowTexts_.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    ShowRowText(*static_cast<eTreeViewItem*>(items[i]), recorded ? &rowTexts_[i] : nullptr);
  }
  if (splitter) {
    // The smaller count keeps the splitter from running past the last row: 4 shown rows in a view
    // with room for 10 give it 4 row heights.
    const int32_t rows = std::min(tree_.visibleRows, tree_.shownRows);
    splitter->Resize(splitter->GetSize().x, desc_.GetRowHeight() * std::max(rows, 0));
  }
  if (tree_.ItemCount() > 0 && !previous.Get()) tree_.Select(tree_.selection >= 0 ? tree_.selection : 0);
  // The old row's controls are hidden before the selected row gets its own, since one shared
  // editor may serve both.
  DeactivatePrevious();
  previous.Set(tree_.GetRow(-1));
  ActivateSelected();
  return true;
}

// Compares what the part was made from with what a new one would be made from. The value is left
// out, because ShowAgain can bring a kept part up to date. A row shared by two entries does not
// keep its part.
bool eDDAProperties::KeepsPart(size_t index, const eTreeViewItem& row, const eDDAValueEditor& editor) const {
  if (index >= parts_.size() || sharedRow_[index]) return false;
  const ePart& part = parts_[index];
  return part.made && part.row == &row && part.nameWidth == nameWidth && part.rowSize == row.GetSize() &&
         part.textKeyPrefix == desc_.textKeyPrefix && part.requests == editor.requests &&
         SameHints(part.hints, entries[index].entry.value.hints);
}

// Gives the requests an editor has once EditorFor attached it, without attaching it. The two must
// be changed together, or ShowsAsRecorded would compare against the wrong bits.
uint16_t eDDAProperties::AttachedRequests() const {
  uint16_t requests = (desc_.options & eDDAEditor::eDesc::kEnterEdits) ? eDDAValueEditor::kStartEditing : 0;
  if (desc_.options & eDDAEditor::eDesc::kNoBrowse) requests |= eDDAValueEditor::kNoBrowse;
  if (desc_.look & eDDAEditor::eDesc::kGameLook) requests |= eDDAValueEditor::kGameLook;
  return requests;
}

// The quickest test of a refresh: true when the part would come out the same, judged without
// attaching an editor. The activated row is excluded because it may hold editing controls.
bool eDDAProperties::ShowsAsRecorded(size_t index, const eTreeViewItem& row) const {
  if (index >= parts_.size() || sharedRow_[index]) return false;
  const ePart& part = parts_[index];
  if (part.shows == ePart::kUnknown || !part.made || part.row != &row || &row == previous.Get()) return false;
  const eEntry& entry = entries[index];
  const DDA::eParamHints& hints = entry.entry.value.hints;
  const auto kind = static_cast<size_t>(hints.GetEditor());
  if (kind >= editors.size() || editors[kind].get() != part.editor || !SameHints(part.hints, hints)) return false;
  if (part.nameWidth != nameWidth || part.rowSize != row.GetSize() || part.textKeyPrefix != desc_.textKeyPrefix ||
      part.requests != AttachedRequests()) {
    return false;
  }
  const bool disagrees = (entry.state & kDisagrees) != 0;
  if (part.shows == ePart::kState) return part.state == eDDAValueEditorCheck::StateOf(entry);
  // A disagreeing entry is compared by that state alone. The text is compared up to its first zero
  // character, as RecordShown stored it.
  return disagrees == part.disagrees && (disagrees || part.text == entry.entry.text.c_str());
}

void eDDAProperties::RecordShown(size_t index, const eDDAValueEditor& editor) {
  if (index >= parts_.size()) return;
  ePart& part = parts_[index];
  const eEntry& entry = entries[index];
  part.editor = &editor;
  // Stays unknown unless the editor is recognised below, and then PlaceRow does not take its short
  // way.
  part.shows = ePart::kUnknown;
  // Only the editors whose part is their entry's text or state alone; a
  // presenter may show more.
  const std::type_info& type = typeid(editor);
  // typeid matches the exact class, so an editor derived from one of these, which might show more,
  // stays unknown.
  if (type == typeid(eDDAValueEditorCheck)) {
    part.shows = ePart::kState;
    part.state = eDDAValueEditorCheck::StateOf(entry);
  } else if ((type == typeid(eDDAValueEditor) || type == typeid(eDDAValueEditorInput)) &&
             entry.entry.value.hints.GetSource() != DDA::eParamHints::SourcePresenter) {
    part.shows = ePart::kText;
    part.disagrees = (entry.state & kDisagrees) != 0;
    part.text = entry.entry.text.c_str();
  }
}

// Brings one row up to date by the cheapest way that works: redraw only, let the editor show the
// value in the kept part, or destroy the part and make it again.
void eDDAProperties::PlaceRow(int32_t index) {
  eTreeViewItem* row = RowOfEntry(index);
  if (!row) return;
  const auto at = static_cast<size_t>(index);
  // The common case of a refresh: nothing the part shows has changed.
  if (ShowsAsRecorded(at, *row)) {
    row->flags &= ~eDialog::kValid;
    row->Invalidate();
    return;
  }
  eDDAValueEditor* editor = EditorFor(index);
  // The activated row may hold editing controls: its part is made again.
  if (!editor || row == previous.Get() || !KeepsPart(at, *row, *editor) || !editor->ShowAgain(&parts_[at].view)) {
    row->ClearChildren();
    // Attached again: the editor's controls were the part just destroyed.
    editor = EditorFor(index);
    if (editor) editor->Place(nameWidth - 1);
    if (at < parts_.size()) {
      ePart& part = parts_[at];
      part.made = editor != nullptr;
      part.row = row;
      part.hints = entries[at].entry.value.hints;
      part.textKeyPrefix = desc_.textKeyPrefix;
      part.nameWidth = nameWidth;
      part.rowSize = row->GetSize();
      part.requests = editor ? editor->requests : 0;
      // The recorded view described the part that was just destroyed.
      part.view.valid = false;
    }
  }
  if (editor) RecordShown(at, *editor);
  row->flags &= ~eDialog::kValid;
  row->Invalidate();
}

uint64_t eDDAProperties::ReadOnlyColour(int32_t index) const {
  if ((desc_.look & eDDAEditor::eDesc::kGameLook) == 0 || index < 0 || static_cast<size_t>(index) >= entries.size() ||
      !entries[static_cast<size_t>(index)].entry.value.hints.GetFlag(DDA::eParamHints::FlagGroupItem)) {
    return 0;
  }
  // Bit 32 says that there is a colour at all, so that a colour value of 0 is not mistaken for
  // none.
  return (1ull << 32) | static_cast<uint32_t>(editor_.GetSkinParameter(6)->value);
}

void eDDAProperties::UpdateRowText(eTreeViewItem* row) {
  // Without a record the text is worked out anew.
  if (row) ShowRowText(*row, nullptr);
}

void eDDAProperties::ShowRowText(eTreeViewItem& shown, eFittedText* last) {
  eTreeViewItem* row = &shown;
  const std::string_view label = row->path.IsEmpty() ? std::string_view() : row->path.Back().Name();
  const std::string& rowStyle = row->GetSkinParameter(2)->text;
  // Only the game look colours read-only names; the row's entry is read
  // from its name only then.
  const uint64_t colour = (desc_.look & eDDAEditor::eDesc::kGameLook) ? ReadOnlyColour(EntryOfRow(row)) : 0;
  // A text key's text may change between refreshes; a path's name only
  // with the rows.
  if (last && desc_.textKeyPrefix) last->valid = false;
  if (last && last->Holds(*row, label, nameWidth, rowStyle, colour)) return;
  std::string name(label);
  if (desc_.textKeyPrefix) {
    std::string key = desc_.textKeyPrefix;
    for (size_t i = 0; i < row->path.Size(); ++i) {
      if (i > 0) key += '/';
      key += row->path[i].Name();
    }
    name = Core::GetText(key.c_str());
  }
  // Kept from before SetRowText, which may change the caption, so that the end of the method can
  // compare with both.
  const std::string oldText = row->GetCaption();
  tree_.SetRowText(row, &name);
  std::string text = row->GetCaption();
  std::string hint;
  const std::string& style = row->GetSkinParameter(2)->text;
  tPoint2<int> size;
  MeasureText(size, text, style);
  // With a name width of 120 a text may be up to 118 wide. A longer one is shortened and its full
  // name becomes the hint; otherwise the hint is empty, which also removes one left from a
  // narrower column.
  if (size.x > nameWidth - 2) {
    hint = ShownAsItStands(name);
    FitText(text, nameWidth - 2, style, 1, nullptr);
  }
  // Added after the fitting, so that the tag is neither measured nor cut along with the name.
  if (colour != 0) text = std::string("<c(") + eRGBAColor(static_cast<uint32_t>(colour)).ToString() + ")>" + text;
  if (text != row->GetCaption() || text != oldText) row->SetText(text);
  if (hint != row->GetHintText()) row->SetHint(hint);
  if (last && !desc_.textKeyPrefix) last->Record(*row, label, nameWidth, rowStyle, colour);
}

void eDDAProperties::DeactivatePrevious() {
  eTreeViewItem* row = previous.Get();
  if (!row) return;
  const int32_t index = EntryOfRow(row);
  // The name may carry an index from a longer listing, and EditorFor treats one out of range as an
  // error.
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
  if (eDDAValueEditor* editor = EditorFor(index)) editor->HideControls();
}

void eDDAProperties::ActivateSelected() {
  const int32_t index = SelectedEntry();
  if (index < 0) return;
  eDDAValueEditor* editor = EditorFor(index);
  if (!editor) return;
  // The selected row's editor starts editing only while the keyboard is in
  // this property editor or nowhere: a refill for an object chosen
  // elsewhere, or a commit by a click elsewhere, must not take the keyboard
  // (and a line's mouse capture) from the dialog that holds it, such as the
  // scene view the designer works in.
  eDialog* focus = GetKeyboardFocus();
  while (focus && focus != &editor_) focus = focus->GetParent();
  if (GetKeyboardFocus() && !focus) editor->requests &= static_cast<uint16_t>(~eDDAValueEditor::kStartEditing);
  // Hidden first, because the row may be active already and would otherwise get its controls on
  // top of the old ones.
  editor->HideControls();
  editor->ShowControls();
  editor->LoadValue();
}

int32_t eDDAProperties::EntryOfRow(const eDialog* row) {
  if (!row) return -1;
  const std::string& name = row->GetName();
  if (name.empty()) return -1;
  // Only names this value column gave: decimal entry indices.
  if (name.size() > 9) return -1;
  // Nine digits reach at most 999999999, which fits an int32_t, so the sum below cannot overflow.
  // The index may still lie past the last entry; callers check that.
  int32_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

eTreeViewItem* eDDAProperties::RowOfEntry(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return nullptr;
  return rows_[static_cast<size_t>(index)].Get();
}

int32_t eDDAProperties::SelectedEntry() const {
  const int32_t index = EntryOfRow(tree_.GetRow(-1));
  return index >= 0 && static_cast<size_t>(index) < entries.size() ? index : -1;
}

// Attaches the shared editor of the entry's kind to this entry and its row. The result serves this
// entry only until the next call for the same kind, and it is null if no editor could be made for
// that kind.
eDDAValueEditor* eDDAProperties::EditorFor(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) ERROR_REPORT("invalid vector<T> subscript");
  eEntry& entry = entries[static_cast<size_t>(index)];
  const auto kind = static_cast<size_t>(entry.entry.value.hints.GetEditor());
  if (kind >= editors.size()) ERROR_REPORT("invalid vector<T> subscript");
  eDDAValueEditor* editor = editors[kind].get();
  if (!editor) return nullptr;
  // The editor is given the address of the entry, so it must be attached again after entries
  // changes.
  editor->Attach(&editor_, RowOfEntry(index), &entry, index, (desc_.options & eDDAEditor::eDesc::kEnterEdits) != 0);
  if (desc_.options & eDDAEditor::eDesc::kNoBrowse) editor->requests |= eDDAValueEditor::kNoBrowse;
  if (desc_.look & eDDAEditor::eDesc::kGameLook) editor->requests |= eDDAValueEditor::kGameLook;
  editor->textKeyPrefix = desc_.textKeyPrefix;
  return editor;
}

// Ends the running edit, if there is one, and marks its entry modified. Nothing is sent to the
// server here; that is left to ApplyModified or WriteEntries.
void eDDAProperties::FinishEdit(bool commit) {
  if (editIndex < 0 || static_cast<size_t>(editIndex) >= entries.size()) {
    editIndex = -1;
    return;
  }
  const int32_t index = editIndex;
  // Reset before the editor runs, so a call that comes back here finds no edit and returns.
  editIndex = -1;
  eDDAValueEditor* editor = EditorFor(index);
  if (!editor) return;
  editor->Commit();
  eEntry& entry = entries[static_cast<size_t>(index)];
  // The edited value now stands for the repeated ones too, so they no longer disagree.
  entry.state = static_cast<uint8_t>((entry.state & ~kDisagrees) | kModified);
  // The value is committed either way; the parameter only decides whether the whole row is placed
  // again or the editor just shows the value.
  if (commit) {
    PlaceRow(index);
  } else {
    editor->ShowValue();
  }
}

void eDDAProperties::OnDeferred() {
  desc_.look &= static_cast<uint8_t>(~eDDAEditor::eDesc::kApplyAtOnce);
  const uint16_t bits = pendingBits;
  const int32_t index = pendingIndex;
  // Copied and reset before anything else runs, because the steps below may lead to the next
  // change being noted.
  pendingBits = 0;
  pendingIndex = 0;
  // A negative index turns into a huge unsigned number and fails this test as well.
  const bool valid = static_cast<size_t>(index) < entries.size();
  if ((bits & eDDAValueEditor::kChanged) && valid) {
    // From here on an edit is running; FinishEdit ends it, either further down in this call or at
    // a later event such as a change of row.
    editIndex = index;
    if (entries[static_cast<size_t>(index)].entry.value.hints.GetFlag(DDA::eParamHints::FlagApplyAtOnce)) {
      // Set for this one property only: ApplyChanges reads it while the apply command below runs,
      // and it is cleared right after.
      desc_.look |= eDDAEditor::eDesc::kApplyAtOnce;
    }
  }
  if (bits & eDDAValueEditor::kFocusTree) {
    // Unless forced, the tree takes the keyboard only when no dialog has it.
    if ((bits & eDDAValueEditor::kFocusForced) || !GetKeyboardFocus()) SetKeyboardFocus(&tree_);
  }
  if (bits & eDDAValueEditor::kCommitNow) {
    FinishEdit(true);
    editor_.SendNotify(eDDAEditor::kCommandApplyAsked, nullptr);
    // Looked up afresh, since the notification may have changed the selection. The row is placed
    // again and activated so that editing can go on.
    const int32_t selected = SelectedEntry();
    if (selected >= 0) {
      PlaceRow(selected);
      ActivateSelected();
    }
  }
  if (bits & eDDAValueEditor::kChanged) editor_.RaiseNotify(4);
  if (desc_.look & eDDAEditor::eDesc::kApplyAtOnce) {
    // This can apply the changes and rebuild the listing, so no entry index from above may be used
    // after it.
    editor_.SendNotify(eDDAEditor::kCommandApply, nullptr);
    desc_.look &= static_cast<uint8_t>(~eDDAEditor::eDesc::kApplyAtOnce);
  }
}

void eDDAProperties::OnNotify(eDialog::eNotifyInfo& info) {
  if (info.source == &tree_ && info.command == -1) {
    switch (info.code) {
      case 3:
        // Matters only when the selection is gone: the edit is finished and no row stays active.
        if (!tree_.GetRow(-1)) {
          FinishEdit(true);
          DeactivatePrevious();
          previous.Set(nullptr);
        }
        return;
      case 4:
        FinishEdit(true);
        return;
      case 8:
      case 10: {
        eTreeViewItem* row = tree_.GetRow(-1);
        // The same row selected again changes nothing, so a running edit goes on.
        if (row != previous.Get()) {
          // Finished while previous is still the old row, so that PlaceRow knows it as the
          // activated one and makes its part again.
          FinishEdit(true);
          DeactivatePrevious();
          previous.Set(row);
          ActivateSelected();
        }
        return;
      }
      case 9: {
        const int32_t selected = SelectedEntry();
        if ((desc_.look & eDDAEditor::eDesc::kActivation) && selected >= 0) {
          if (eDDAValueEditor* editor = EditorFor(selected)) editor->Activate();
        }
        return;
      }
      case 12:
        // The refresh may destroy the controls being typed in, so their value is taken first.
        FinishEdit(true);
        RefreshRows();
        return;
      default:
        return;
    }
  }
  if (splitter && info.source == splitter && info.command == eDDAEditor::kCommandSplitter) {
    nameWidth = splitter->GetPosition();
    // Parts remember the width they were made for, so this refresh makes them again at the new
    // one.
    RefreshRows();
    return;
  }
  // Whatever is left is offered to the selected entry's editor, whose controls send it.
  const int32_t selected = SelectedEntry();
  if (selected < 0) return;
  eDDAValueEditor* editor = EditorFor(selected);
  if (!editor || !editor->OnNotify(info)) return;
  if (editor->requests & eDDAValueEditor::kCancelEdit) {
    editor->requests &= static_cast<uint16_t>(~eDDAValueEditor::kCancelEdit);
    // Without a running edit FinishEdit has nothing to commit, so the cancelled input is dropped.
    editIndex = -1;
  }
  pendingIndex = editor->index;
  pendingBits = editor->requests;
  // The work waits for the timer because it may destroy the very control whose notification is
  // being handled. A further change before then replaces the noted index and bits.
  editor_.SetTimer(1, 0);
}

void eDDAProperties::Clear(bool keepRows) {
  ++entriesVersion_;
  // Drops a running edit without committing it; ClearEntries finishes the edit before it calls
  // this.
  editIndex = -1;
  // BuildTree needs to know the last active row if it keeps the rows, because that row's part has
  // to be made again.
  activated_.Set(keepRows ? previous.Get() : nullptr);
  previous.Set(nullptr);
  entries.clear();
  byPath_.clear();
  if (!keepRows) rows_.clear();
  if (splitter) splitter->Resize(splitter->GetSize().x, 0);
}

void eDDAProperties::SaveNameWidth(eDDAEditor::eState& state) const {
  // A width equal to the description's is not saved, so the state keeps what it held before.
  if (nameWidth != desc_.nameWidth) state.nameWidth = nameWidth;
}

}  // namespace GUI
