#include "gui/widgets/tree_view.h"

#include <algorithm>
#include <memory>
#include <charconv>
#include <cstring>
#include <utility>

#include "dda/handlers.h"
#include "dda/value.h"
#include "device/key_code.h"
#include "gui/device_state.h"
#include "gui/dispatch_stack.h"
#include "gui/draw_context.h"
#include "gui/hint.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/scroller.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

// The closed folders of a tree's state: in a value, the joined paths one a
// line; in the text data, each path as a string followed by the index of
// every name.
template <>
struct eValueTraits<std::vector<ePath>> {
  static std::string Joined(const std::vector<ePath>& field) {
    std::string text;
    for (const ePath& path : field) text += path.ToString() + "\n";
    return text;
  }
  static bool Listed(const std::vector<ePath>& field, const ePath& path) {
    for (const ePath& listed : field) {
      if (listed.Size() != path.Size() || listed.IsGroup() != path.IsGroup()) continue;
      bool same = true;
      for (size_t i = 0; i < path.Size() && same; ++i) {
        same = listed[i].Name() == path[i].Name() && listed[i].index == path[i].index;
      }
      if (same) return true;
    }
    return false;
  }
  static void Store(eValue& value, const std::vector<ePath>& field) {
    value.PackStr(Joined(field).c_str(), &typeid(std::vector<ePath>));
  }
  static void Take(const eValue& value, std::vector<ePath>& field) {
    const std::string text = value.UnpackStr(&typeid(std::vector<ePath>));
    field.clear();
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      if (end > from) {
        const ePath path(std::string_view(text).substr(from, end - from));
        if (!Listed(field, path)) field.push_back(path);
      }
      from = end + 1;
    }
  }
  static void Read(eSDLReader& reader, std::vector<ePath>& field, const eParamHints&) {
    field.clear();
    while (reader.Peek(eSDLToken::String)) {
      ePath path(reader.GetString());
      size_t name = 0;
      while (reader.Peek(eSDLToken::Int)) {
        const int32_t index = reader.GetInt();
        if (name < path.Size()) path[name].index = index;
        ++name;
      }
      if (!Listed(field, path)) field.push_back(path);
    }
  }
  static void Write(eSDLWriter& writer, const std::vector<ePath>& field, const eParamHints&) {
    for (const ePath& path : field) {
      writer.WriteString(path.ToString());
      for (const ePathItem& item : path.Items()) writer.Stream().WriteInt(item.index);
    }
  }
  static void Text(const std::vector<ePath>& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Joined(field).c_str());
  }
};

}  // namespace DDA

namespace {

constexpr int32_t kTreeIndent = 15;
constexpr int32_t kTreeBackslash = 43;
constexpr int32_t kTreeMultiply = 55;
constexpr int32_t kTreeSubtract = 74;
constexpr int32_t kTreeAdd = 78;
constexpr int32_t kTreeDivide = 181;
constexpr int32_t kHorizontalSlot = 1;
constexpr int32_t kVerticalSlot = 2;
constexpr uint32_t kTreeForward = 0x1;  // eListbox::NextSelectable's forward flag
const char* const kTurnPicture = "/interface/skin/editor/treeitem_turn";
const char* const kNodePicture = "/interface/skin/editor/treeitem_node";

// The same names, and the same indices where both have one; the folder
// mark is not compared.
bool SameNames(const DDA::ePath& a, const DDA::ePath& b) {
  if (a.Size() != b.Size()) return false;
  for (size_t i = 0; i < a.Size(); ++i) {
    if (!a[i].Matches(b[i])) return false;
  }
  return true;
}

// The same names, indices and flags.
bool SamePathExactly(const DDA::ePath& a, const DDA::ePath& b) {
  if (a.Size() != b.Size() || a.GetFlags() != b.GetFlags()) return false;
  for (size_t i = 0; i < a.Size(); ++i) {
    if (a[i].index != b[i].index || a[i].Name() != b[i].Name()) return false;
  }
  return true;
}

// Whether the dialog's name is the one it was given when it was made: its
// address in lower-case hexadecimal.
bool HasItsOwnName(const eDialog& dialog) {
  char address[32];
  const std::to_chars_result end =
      std::to_chars(address, address + sizeof address, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&dialog)), 16);
  return dialog.GetName() == std::string_view(address, static_cast<size_t>(end.ptr - address));
}

// Whether the first names of the path are the folder's.
bool StartsWith(const DDA::ePath& path, const DDA::ePath& folder) {
  if (path.Size() < folder.Size()) return false;
  for (size_t i = 0; i < folder.Size(); ++i) {
    if (!path[i].Matches(folder[i])) return false;
  }
  return true;
}

// The first `count` names of the path, a folder unless it is the whole
// path (which keeps its own flags).
DDA::ePath Prefix(const DDA::ePath& path, size_t count) {
  DDA::ePath prefix;
  for (size_t i = 0; i < count; ++i) prefix.Push(path[i]);
  if (count == path.Size()) {
    prefix.SetFlags(path.GetFlags());
  } else {
    prefix.SetFlags(DDA::ePath::kGroup);
  }
  return prefix;
}

// The check box's state changed by code, without its code 3 (which would
// toggle the folder once more).
void SetBoxSilently(eCheckbox* box, int32_t state) {
  if (!box || box->state == state) return;
  const uint32_t saved = box->flags & eDialog::kNotifyOff;
  box->flags |= eDialog::kNotifyOff;
  box->state = state;
  box->UpdateState();
  box->flags = (box->flags & ~eDialog::kNotifyOff) | saved;
}

// Spreads the bits of a word over all of it.
uint64_t MixBits(uint64_t x) {
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  return x ^ (x >> 32);
}

// The hash of a row's name in the lookups, read a word at a time: the
// names of a large tree are mostly short, and the general byte hash spent
// more on them than the probe it leads to.
size_t NameHash(std::string_view name) {
  const char* bytes = name.data();
  const size_t size = name.size();
  uint64_t hash = size * 0x9E3779B97F4A7C15ull;
  if (size >= 8) {
    uint64_t word;
    for (size_t at = 0; at + 8 < size; at += 8) {
      std::memcpy(&word, bytes + at, 8);
      hash = MixBits(hash ^ word);
    }
    // The last eight, overlapping the word before when the size is no
    // multiple of eight.
    std::memcpy(&word, bytes + size - 8, 8);
    return MixBits(hash ^ word);
  }
  uint64_t word = 0;
  if (size >= 4) {
    uint32_t first;
    uint32_t last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    word = (uint64_t{first} << 32) | last;
  } else if (size > 0) {
    word = (uint64_t{static_cast<unsigned char>(bytes[0])} << 16) |
           (uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8) | static_cast<unsigned char>(bytes[size - 1]);
  }
  return MixBits(hash ^ word);
}

// The room of the slot tables that trees gave up (a table outgrown, a tree
// destroyed), kept for the next table grown: a tree opened afresh grows
// its tables from nothing through every size, and the largest ones, taken
// anew from the system each time, cost a fresh page at each touch. The two
// largest of each kind are kept (a growing table moves from one to the
// other), none over kSpareSlots slots. Main thread only, as the tree.
template <class Slot>
class tSpareTables {
 public:
  static constexpr size_t kSpareSlots = size_t{1} << 15;
  // A table `size` slots long, every slot free.
  std::vector<Slot> Take(size_t size) {
    // The smallest room that holds the size.
    std::vector<Slot>* best = nullptr;
    for (std::vector<Slot>& table : tables_) {
      if (table.capacity() >= size && (!best || table.capacity() < best->capacity())) best = &table;
    }
    if (!best) return std::vector<Slot>(size);
    std::vector<Slot> table = std::move(*best);
    best->clear();
    table.assign(size, Slot());
    return table;
  }
  // Keeps the table's room in place of a smaller one; else it is freed.
  void Give(std::vector<Slot>&& table) {
    if (table.capacity() == 0 || table.capacity() > kSpareSlots) return;
    std::vector<Slot>* smallest = &tables_[0];
    if (tables_[1].capacity() < smallest->capacity()) smallest = &tables_[1];
    if (table.capacity() <= smallest->capacity()) return;
    *smallest = std::move(table);
    table.clear();
  }

 private:
  std::vector<Slot> tables_[2];
};

template <class Slot>
tSpareTables<Slot>& SpareTables() {
  // Never destroyed: a tree may still be destroyed during the program's exit.
  static tSpareTables<Slot>& spare = *new tSpareTables<Slot>();
  return spare;
}

// Files a slot in an open-addressed table of slots (a power of two long,
// kept at most half full, a slot free while its row is null), probing
// linearly from its hash; the table doubles (from 64) before it would pass
// half full, its slots filed again in their order.
template <class Slot>
void FileSlot(std::vector<Slot>& slots, size_t& filed, const Slot& slot) {
  auto put = [&slots, &filed](const Slot& item) {
    const size_t mask = slots.size() - 1;
    size_t i = item.hash & mask;
    while (slots[i].row) i = (i + 1) & mask;
    slots[i] = item;
    ++filed;
  };
  if ((filed + 1) * 2 > slots.size()) {
    std::vector<Slot> old = SpareTables<Slot>().Take(std::max<size_t>(64, slots.size() * 2));
    old.swap(slots);
    filed = 0;
    for (const Slot& item : old) {
      if (item.row) put(item);
    }
    SpareTables<Slot>().Give(std::move(old));
  }
  put(slot);
}

}  // namespace

// --- eTreeViewItem -------------------------------------------------------------------

void eTreeViewItem::OnTurnChanged() {
  if (turnPicture) {
    turnPicture->SetVisible(!on);
    turnPicture->SetEnabled(!on);
  }
  MarkInvalid();
  RaiseNotify(12);
}

void eTreeViewItem::OnOpenChanged() {
  SetBoxSilently(checkBox_, open ? eCheckbox::kUnchecked : eCheckbox::kChecked);
  MarkInvalid();
}

eCheckbox* eTreeViewItem::CheckBox() {
  if (boxTree_) boxTree_->MakeCheckBox(this);
  return checkBox_;
}

void eTreeViewItem::OnAttached(eDialog* parent) {
  eListboxItem::OnAttached(parent);
  if (boxTree_) boxTree_->MakeCheckBox(this);
}

void eTreeViewItem::OnChildAdded(eDialog* child) {
  if (boxTree_) {
    boxTree_->MakeCheckBox(this);
    // Before the child: only the turn picture came before the box.
    MoveChild(checkBox_, turnPicture ? 1 : 0);
  }
  eListboxItem::OnChildAdded(child);
}

void eTreeViewItem::SetOn(bool state) {
  if (on == state) return;
  on = state;
  OnTurnChanged();
}

void eTreeViewItem::SetOpen(bool state) {
  if (open == state) return;
  open = state;
  OnOpenChanged();
}

void eTreeViewItem::ClearChildren() {
  const std::vector<eDialog*> children = GetChildren();
  for (eDialog* child : children) {
    if (child == checkBox_ || child == nodePicture || child == turnPicture) continue;
    child->Destroy();
  }
}

// --- eTreeView -----------------------------------------------------------------------

void eTreeView::eState::DDA_Handle() {
  DDA::Parameter<std::vector<DDA::ePath>>("closed_folders", &closedFolders);
  std::string text = selected.IsEmpty() ? std::string() : selected.ToString();
  const std::string before = text;
  DDA::NonEmptyStringParameter("selected", &text);
  if (text != before) selected.Assign(text);
  bool folder = selectedIsFolder != 0;
  DDA::SwitchParameter("selectedFolder", &folder);
  selectedIsFolder = folder ? 1 : 0;
  bool expand = expandFolders != 0;
  DDA::SwitchParameter("expandFolders", &expand);
  expandFolders = expand ? 1 : 0;
  const DDA::eParamHints firstHints(DDA::eParamHints::FlagWrite, firstVisible != 0);
  DDA::Parameter<int>("firstVisible", &firstVisible, &firstHints);
  const DDA::eParamHints countHints(DDA::eParamHints::FlagWrite, count != 0);
  DDA::Parameter<int>("count", &count, &countHints);
}

void eTreeView::Create() {
  eListbox::Create();
  MapNotify(this, 5, kCommandAccept);
  MapNotify(this, 6, kCommandRelease);
  MapNotify(this, 3, kCommandSelection);
  const std::string& folder = GetSkinParameter(4)->text;
  if (!folder.empty()) {
    (void)SetFX(kHorizontalSlot, eResourceName(folder + "connector_horizontal").str(), 0);
    (void)SetFX(kVerticalSlot, eResourceName(folder + "connector_vertical").str(), 0);
  }
  SetCurrent(-1);
}

GUI::eSkinner* eTreeView::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eTreeView::LoadSkinParameters);
  return &skinner;
}

void eTreeView::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddColor(0, "listbox/face_color");
  skinner.AddTextStyle(5, "treeview/item/text_style/normal");
  skinner.AddTextStyle(6, "treeview/item/text_style/selected");
  skinner.AddTextStyle(7, "treeview/item/text_style/focused");
  skinner.AddTextStyle(8, "treeview/folder/text_style/normal");
  skinner.AddTextStyle(9, "treeview/folder/text_style/selected");
  skinner.AddTextStyle(10, "treeview/folder/text_style/focused");
  skinner.AddColor(5, "treeview/item/face_color/normal");
  skinner.AddColor(6, "treeview/item/face_color/selected");
  skinner.AddColor(7, "treeview/item/face_color/focused");
  skinner.AddColor(8, "treeview/folder/face_color/normal");
  skinner.AddColor(9, "treeview/folder/face_color/selected");
  skinner.AddColor(10, "treeview/folder/face_color/focused");
  skinner.AddTextStyle(4, "treeview/folder");
}

const GUI::eSkinParameter* eTreeView::GetParameter(const eDialog* dialog, int32_t index) {
  auto* asking = const_cast<eDialog*>(dialog);
  const auto* row = dynamic_cast<const eTreeViewItem*>(dialog);
  if (!row || (index != 0 && index != 2)) return asking->GetDefaultSkinParameter(index);
  int32_t state = 5;
  if (row->selected) state = GUI::GetKeyboardFocus() == this ? 7 : 6;
  return GetSkinParameter((row->IsFolderLike() ? 3 : 0) + state);
}

eTreeView::~eTreeView() {
  for (eListboxItem* row : spare_) delete row;
  SpareTables<eIndexSlot>().Give(std::move(indexSlots_));
  SpareTables<eBrowseSlot>().Give(std::move(browseSlots_));
}

void eTreeView::Clear() {
  ForgetRows();
  eListbox::Clear();
}

void eTreeView::ForgetRows() {
  ++clears_;
  shownRows = 0;
  indexedCount_ = -1;
  hintIndex_ = -1;
  farIndex_ = -1;
}

bool eTreeView::RowsBusy() const {
  auto holdsRow = [this](const eDialog* dialog) {
    for (; dialog; dialog = dialog->GetParent()) {
      const auto* row = dynamic_cast<const eListboxItem*>(dialog);
      if (row && IndexOf(row) >= 0) return true;
    }
    return false;
  };
  for (const eDialog* dialog :
       {GUI::GetHintSource(), GUI::GetKeyboardFocus(), GUI::GetMouseCapture(), GUI::GetHover()}) {
    if (holdsRow(dialog)) return true;
  }
  for (const eDialog* dialog : GUI::DispatchStack()) {
    if (holdsRow(dialog)) return true;
  }
  return false;
}

bool eTreeView::ResetRows(bool keepChildren) {
  if (InBrowse() || RowsBusy()) return false;
  const bool expand = (treeFlags & kExpandFolders) != 0;
  for (eListboxItem* item : GetItems()) {
    auto* row = static_cast<eTreeViewItem*>(item);
    // A new row is attached only by the next drawing, at its new place.
    if (row->GetParent()) row->SetParent(nullptr);
    if (!keepChildren) row->ClearChildren();
    if (!row->on) {
      row->on = true;
      if (row->turnPicture) {
        row->turnPicture->SetVisible(false);
        row->turnPicture->SetEnabled(false);
      }
    }
    if (row->IsFolderLike()) {
      row->open = expand;
      SetBoxSilently(row->checkBox_, expand ? eCheckbox::kUnchecked : eCheckbox::kChecked);
    }
    row->MarkInvalid();
  }
  options &= static_cast<uint16_t>(~kPressed);
  Select(-1);
  topRow = 0;
  // The scroll bar goes back too: left where it was, the next change of its
  // range would move the list back there.
  if ((options & kScrollBarShown) && scrollBar && scrollBar->value != topRow) scrollBar->SetValue(topRow);
  UpdateScrollRange();
  RaiseNotify(4);
  UpdateScrollBarNeed();
  MarkInvalid();
  return true;
}

void eTreeView::UpdateLayout() {
  if ((options & kKeepValues) == 0) {
    Renumber();
    return;
  }
  eListbox::UpdateLayout();
  flags2 = shownRows > 0 ? (flags2 | kFocusable) : (flags2 & static_cast<uint16_t>(~kFocusable));
}

void eTreeView::Renumber() {
  int32_t number = 0;
  int32_t hideBelow = -1;  // rows deeper than this lie inside a closed folder
  for (eListboxItem* item : GetItems()) {
    auto* row = static_cast<eTreeViewItem*>(item);
    if (hideBelow >= 0 && row->Depth() > hideBelow) {
      row->value = -1;
      continue;
    }
    hideBelow = -1;
    row->value = number++;
    if (row->IsFolderLike() && !row->open) hideBelow = row->Depth();
  }
  shownRows = number;
  // Closing folders may leave the top row past the end.
  topRow = std::clamp(topRow, 0, std::max(shownRows - visibleRows, 0));
  eListbox::UpdateLayout();
  if ((options & kScrollBarShown) && scrollBar && scrollBar->value != topRow) scrollBar->SetValue(topRow);
  flags2 = shownRows > 0 ? (flags2 | kFocusable) : (flags2 & static_cast<uint16_t>(~kFocusable));
  MarkInvalid();
}

eTreeViewItem* eTreeView::FindRow(const DDA::ePath& path) const {
  // GetRow(-1) is the selected row: a missing path must answer none, not it.
  const int32_t index = FindRowIndex(path);
  return index < 0 ? nullptr : GetRow(index);
}

int32_t eTreeView::FindRowIndex(const DDA::ePath& path) const {
  const std::vector<eListboxItem*>& items = GetItems();
  for (size_t i = 0; i < items.size(); ++i) {
    if (SameNames(static_cast<const eTreeViewItem*>(items[i])->path, path)) return static_cast<int32_t>(i);
  }
  return -1;
}

void eTreeView::FileBrowseRow(eTreeViewItem* row, size_t hash) {
  FileSlot(browseSlots_, browseFiled_, eBrowseSlot{hash, row});
}

eTreeViewItem* eTreeView::FindBrowseRow(const DDA::ePath& shown, size_t hash) {
  if (shown.IsEmpty()) return FindRow(shown);
  if (browseVersion_ != RowsVersion()) {
    std::fill(browseSlots_.begin(), browseSlots_.end(), eBrowseSlot());
    browseFiled_ = 0;
    for (eListboxItem* item : GetItems()) {
      auto* row = static_cast<eTreeViewItem*>(item);
      if (!row->path.IsEmpty()) FileBrowseRow(row, NameHash(row->path.Back().Name()));
    }
    browseVersion_ = RowsVersion();
  }
  if (browseSlots_.empty()) return nullptr;
  // The first in list order of the rows with that name and path, as FindRow
  // answers.
  eTreeViewItem* found = nullptr;
  int32_t foundIndex = -1;
  const std::string_view name = shown.Back().Name();
  const size_t mask = browseSlots_.size() - 1;
  for (size_t i = hash & mask; browseSlots_[i].row; i = (i + 1) & mask) {
    eTreeViewItem* row = browseSlots_[i].row;
    if (browseSlots_[i].hash != hash || row->path.IsEmpty() || row->path.Back().Name() != name) continue;
    if (!SameNames(row->path, shown)) continue;
    const int32_t index = IndexOfRow(row);
    if (!found || index < foundIndex) {
      found = row;
      foundIndex = index;
    }
  }
  return found;
}

eTreeView::ePlace eTreeView::FindBrowsePlace(const DDA::ePath& shown, int32_t up) const {
  // The folder's rows are in the order FindPlace made: one that sorts after
  // the last row goes at the end, without the walk.
  const int32_t count = ItemCount();
  if (count > up + 1) {
    const eTreeViewItem* last = GetRow(count - 1);
    const bool folder = shown.IsEmpty() || shown.IsGroup();
    const bool sameDepth = last->Depth() == static_cast<int32_t>(shown.Size());
    const bool kindAfter = !(treeFlags & kFoldersFirst) || !folder || last->IsFolderLike();
    const bool orderAfter = !(treeFlags & kSorted) || DDA::ComparePaths(last->path, shown) <= 0;
    if (sameDepth && kindAfter && orderAfter) return {count, up};
  }
  return FindPlace(shown, up);
}

eTreeView::ePlace eTreeView::FindPlace(const DDA::ePath& path, int32_t parent) const {
  const auto depth = static_cast<int32_t>(path.Size());
  const bool folder = path.IsEmpty() || path.IsGroup();
  ePlace place{ItemCount(), parent};
  for (int32_t i = parent + 1; i < ItemCount(); ++i) {
    const eTreeViewItem* row = GetRow(i);
    if (row->Depth() < depth) return {i, parent};
    if (row->Depth() > depth) continue;
    if (treeFlags & kFoldersFirst) {
      if (folder && !row->IsFolderLike()) return {i, parent};
      if (!folder && row->IsFolderLike()) continue;
    }
    if ((treeFlags & kSorted) && DDA::ComparePaths(row->path, path) > 0) return {i, parent};
  }
  return place;
}

void eTreeView::SetRowLabel(eTreeViewItem* row, std::string_view name, bool folderIndent) {
  // A name is shown as it stands: a '<' in it opens no tag.
  if (InBrowse() && SameNames(row->path, currentFolder)) {
    row->SetText(std::string(row->path.Size() + 1, '.'));
    return;
  }
  // Built by hand: every row of a large tree is labelled as it is made and
  // on each refresh. A name without a '<' (nearly every one) is copied
  // beside the indent in one buffer, the label made from it at once.
  char label[96] = "<x(";
  char* end = label;
  if (!InBrowse()) {
    const int32_t x = (row->Depth() - 1 + (folderIndent ? 1 : 0)) * kTreeIndent + 2;
    end = std::to_chars(label + 3, label + 32, x).ptr;
    *end++ = ')';
    *end++ = '>';
  }
  if (name.size() <= static_cast<size_t>(label + sizeof label - end) &&
      (name.empty() || std::memchr(name.data(), '<', name.size()) == nullptr)) {
    if (!name.empty()) std::memcpy(end, name.data(), name.size());
    row->SetText(std::string(label, static_cast<size_t>(end - label) + name.size()));
    return;
  }
  std::string text(label, end);
  GUI::AppendShownAsItStands(text, name);
  row->SetText(text);
}

bool eTreeView::IsAsMade(const eTreeViewItem& row) const {
  if (!row.GetChildren().empty() || row.HasCheckBox() || row.turnPicture || row.nodePicture || !row.selectable ||
      !row.forwardChildInput || !row.GetHintText().empty() || row.GetSkinIndex() != GUI::GetSkinIndex() ||
      !HasItsOwnName(row)) {
    return false;
  }
  const bool treeSkin = (treeFlags & kTreeSkin) != 0;
  auto* self = const_cast<eTreeView*>(this);
  if (row.GetSkinner() !=
      (treeSkin ? static_cast<GUI::eSkinner*>(self) : const_cast<eTreeViewItem&>(row).GetDefaultSkinner())) {
    return false;
  }
  const uint32_t madeFlags =
      kVisible | kEnabled | kMouseBindings | ((flags & kBuffered) ? 0u : kBuffered) | (treeSkin ? 0u : kOwnSkinner);
  const auto madeFlags2 = static_cast<uint16_t>(kHitTestable | kMayPool | kCached | kHintOnDemand);
  if ((row.flags & ~(kValid | kPooledSurface)) != madeFlags || row.flags2 != madeFlags2) return false;
  // The mouse mapped to itself, then the hint, the list's codes and the
  // turn mapped to the tree, as MakeRow mapped them; the first is the only
  // link to the row.
  const tBindings& bindings = row.GetBindings();
  if (bindings.size() != 4 || bindings[0].kind != kMouseBinding || bindings[0].target.Get() != &row) return false;
  for (size_t i = 1; i < bindings.size(); ++i) {
    if (bindings[i].kind != kNotifyMapping || bindings[i].target.Get() != self) return false;
  }
  const SoftLinkBase* link = row.FirstLink();
  return link == &bindings[0].target && SoftLinkable::NextLink(*link) == nullptr;
}

eTreeViewItem* eTreeView::TakeSpareRow(const DDA::ePath& path) {
  if (spareNext_ >= spare_.size()) return nullptr;
  auto* row = static_cast<eTreeViewItem*>(spare_[spareNext_]);
  if (!SamePathExactly(row->path, path) || !IsAsMade(*row)) {
    DestroySpareRows();
    return nullptr;
  }
  spare_[spareNext_++] = nullptr;
  return row;
}

void eTreeView::DestroySpareRows() {
  // Last first, as Clear destroys rows: their links into this tree's chain
  // are nearest its head.
  std::vector<eListboxItem*> rows;
  rows.swap(spare_);
  spareNext_ = 0;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (*row) (*row)->Destroy();
  }
}

eTreeViewItem* eTreeView::MakeRow(const DDA::ePath& path, const ePlace& place) {
  eTreeViewItem* row = InBrowse() ? TakeSpareRow(path) : nullptr;
  const bool again = row != nullptr;
  if (again) {
    // As a new row is: its path, mappings, flags and skinner are those it
    // was made with.
    row->selected = false;
    row->value = -1;
    row->on = true;
    if (row->GetSurface() || (row->flags & kPooledSurface)) row->ReleaseSurface();
    row->PlaceAt({0, 0});
    row->MarkInvalid();
  } else {
    row = new eTreeViewItem(path);
    // A row skinned by the tree gets the tree before it is created, which
    // then leaves it (rather than looking up the class's own first).
    if (treeFlags & kTreeSkin) row->SetSkinner(this);
    row->Create();
    row->SetBuffered((flags & kBuffered) == 0);
    row->flags2 |= kHintOnDemand;
    row->MapNewNotify(this, 0, kCommandHint);
    if (treeFlags & kTreeSkin) row->flags &= ~kOwnSkinner;
  }
  row->turnAtFarEdge = (treeFlags & kTurnAtFarEdge) != 0;
  const bool folder = row->IsFolderLike();
  SetRowLabel(row, path.IsEmpty() ? std::string_view() : path.Back().Name(), folder);
  if (folder) row->open = InBrowse() ? SameNames(path, currentFolder) : (treeFlags & kExpandFolders) != 0;

  // The list neither renumbers nor lays out by its own rule; the tree
  // numbers the new row below and, unless the owner keeps the values,
  // brings the scroll range and bar up to date for it then.
  const bool keep = (options & kKeepValues) != 0;
  options |= kKeepValues;
  PlaceRow(row, place.index, again ? eRowPlacing::kHandedOver : eRowPlacing::kJustMade, !keep);
  if (!keep) options &= static_cast<uint16_t>(~kKeepValues);
  if (!again) row->MapNewNotify(this, 12, kCommandTurn);
  // Placed once the row has its size, which the far edge is measured from.
  if (!InBrowse() && row->IsSwitchable()) {
    const int32_t x = kTreeIndent * (row->Depth() - 1 + (folder ? 1 : 0));
    row->turnPicture = GUI::CreatePicture(row, kTurnPicture, {0, 0});
    const tPoint2<int> size = row->turnPicture->GetPreferredSize();
    row->turnPicture->Resize(size.x, size.y);
    row->turnPicture->SetLocation({row->turnAtFarEdge ? kFarEdge : x, (rowHeight - size.y) / 2});
    row->turnPicture->SetVisible(!row->on);
    row->turnPicture->SetEnabled(!row->on);
  }

  if (folder && !InBrowse()) {
    const int32_t x = kTreeIndent * row->Depth() - 13;
    if (treeFlags & kToggle) {
      // Made when the row is drawn or the box asked for (eTreeViewItem::CheckBox).
      row->boxTree_ = this;
      row->boxRowHeight_ = rowHeight;
    } else {
      row->nodePicture = GUI::CreatePicture(row, kNodePicture, {0, 0});
      const tPoint2<int> size = row->nodePicture->GetPreferredSize();
      row->nodePicture->Resize(size.x, size.y);
      row->nodePicture->SetLocation({x, (rowHeight - size.y) / 2});
    }
  }

  if (!keep) {
    const eTreeViewItem* parent = place.parent >= 0 ? GetRow(place.parent) : nullptr;
    if (!parent || (parent->open && parent->value >= 0)) {
      int32_t number = 0;
      for (int32_t i = place.index - 1; i >= 0; --i) {
        if (GetRow(i)->value >= 0) {
          number = GetRow(i)->value + 1;
          break;
        }
      }
      row->value = number;
      ++shownRows;
      for (int32_t i = place.index + 1; i < ItemCount(); ++i) {
        if (GetRow(i)->value >= 0) ++GetRow(i)->value;
      }
    } else {
      row->value = -1;
    }
    UpdateScrollRange();
    UpdateScrollBarNeed();
    flags2 = shownRows > 0 ? (flags2 | kFocusable) : (flags2 & static_cast<uint16_t>(~kFocusable));
  }
  MarkInvalid();
  return row;
}

void eTreeView::MakeCheckBox(eTreeViewItem* row) {
  row->boxTree_ = nullptr;
  const int32_t x = kTreeIndent * row->Depth() - 13;
  // A new row forwards its children's mouse messages, whatever the owner
  // set since.
  const bool forward = row->forwardChildInput;
  row->forwardChildInput = true;
  eCheckbox* box = GUI::CreateCheckbox(row, "", {x, 0});
  row->forwardChildInput = forward;
  box->showUncheckedPicture = true;
  box->toggleOnPress = true;
  box->alternativePictures = true;
  SetBoxSilently(box, row->open ? eCheckbox::kUnchecked : eCheckbox::kChecked);
  box->UpdateState();
  box->SetSkinner(row);
  box->SetLocation({x, (row->boxRowHeight_ - box->GetSize().y) / 2});
  box->MapNotify(this, 3, kCommandToggle);
  row->checkBox_ = box;
}

eTreeViewItem* eTreeView::AddPath(const DDA::ePath& path) {
  if (InBrowse()) {
    if (!StartsWith(path, currentFolder)) return nullptr;
    if (path.Size() == currentFolder.Size()) return FindRow(path);
    // One level below the current folder: a deeper path shows as the folder
    // of its first name there.
    // A path one level down is shown as it stands, without a copy.
    const size_t depth = currentFolder.Size() + 1;
    DDA::ePath deeper;
    if (path.Size() > depth) deeper = Prefix(path, depth);
    const DDA::ePath& shown = path.Size() > depth ? deeper : path;
    // The row made has the shown path's last name: one hash serves both.
    const size_t hash = NameHash(shown.Back().Name());
    if (eTreeViewItem* row = FindBrowseRow(shown, hash)) return row;
    const int32_t up = currentFolder.IsEmpty() ? -1 : FindRowIndex(currentFolder);
    eTreeViewItem* row = MakeRow(shown, FindBrowsePlace(shown, up));
    FileBrowseRow(row, hash);
    browseVersion_ = RowsVersion();
    return row;
  }
  if (path.IsEmpty()) {
    if (eTreeViewItem* root = FindRow(path)) return root;
    eTreeViewItem* root = MakeRow(path, FindPlace(path, -1));
    indexedCount_ = -1;
    return root;
  }
  if (indexedCount_ != ItemCount()) IndexRows();
  // The deepest row on the path's chain: the first row under the one
  // matched so far with the next name, a folder unless it is the last.
  size_t matched = 0;
  eTreeViewItem* found = nullptr;
  // The key looked for last, when nothing was filed under it: the row made
  // for it is filed without looking again.
  std::optional<size_t> absent;
  // Owners mostly add paths in order, each sharing its folders with the one
  // before: while no key has more than one row filed under it, the row at
  // the depth on the last row's chain (its depths rise), when filed under
  // the key looked for, is the only row there, found without the look-up.
  const bool keysUnshared = sharedRows_.empty();
  auto onLastChain = [this](size_t depth) -> eTreeViewItem* {
    for (eTreeViewItem* row : lastChain_) {
      const auto at = static_cast<size_t>(row->Depth());
      if (at == depth) return row;
      if (at > depth) break;
    }
    return nullptr;
  };
  while (matched < path.Size()) {
    if (keysUnshared) {
      eTreeViewItem* chained = onLastChain(matched + 1);
      if (chained && chained->indexParent_ == found && chained->path[matched].Matches(path[matched]) &&
          (matched + 1 == path.Size() || chained->IsFolderLike())) {
        absent.reset();
        found = chained;
        ++matched;
        continue;
      }
    }
    eTreeViewItem* next = nullptr;
    const size_t hash = KeyHash(found, path[matched].Name());
    const std::span<eTreeViewItem* const> filed = Filed(found, path[matched].Name(), hash);
    absent = filed.empty() ? std::optional<size_t>(hash) : std::nullopt;
    for (eTreeViewItem* row : filed) {
      const auto depth = static_cast<size_t>(row->Depth());
      if (depth != matched + 1 || !row->path[matched].Matches(path[matched])) continue;
      if (depth < path.Size() && !row->IsFolderLike()) continue;
      next = row;
      break;
    }
    if (!next) break;
    found = next;
    matched = static_cast<size_t>(found->Depth());
  }
  if (matched == path.Size()) return found;
  int32_t at = found ? IndexOfRow(found) : -1;
  const bool plain = (treeFlags & (kFoldersFirst | kSorted)) == 0;
  eTreeViewItem* row = nullptr;
  DDA::ePath folder;
  for (size_t count = matched + 1; count <= path.Size(); ++count) {
    // The whole path is its own last prefix.
    if (count < path.Size()) folder = Prefix(path, count);
    const DDA::ePath& prefix = count < path.Size() ? folder : path;
    // Unordered siblings go at the end of the parent's rows, which is the
    // end of the list while the parent is on the last row's chain (or, at
    // the top, while no row is shallower than the new one).
    ePlace place;
    const bool indexed = indexedCount_ == ItemCount();
    const bool toEnd = indexed && (at < 0 ? !indexHasDepthZero_
                                          : std::find(lastChain_.begin(), lastChain_.end(), found) != lastChain_.end());
    if (plain && toEnd) {
      place = {ItemCount(), at};
    } else {
      place = FindPlace(prefix, at);
    }
    row = MakeRow(prefix, place);
    const int32_t parentAt = at;
    const std::vector<eListboxItem*>& items = GetItems();
    at = place.index < ItemCount() && items[static_cast<size_t>(place.index)] == row ? place.index : IndexOf(row);
    IndexNewRow(row, found, at, count == matched + 1 ? absent : std::nullopt);
    // The next path is often the folder's next row, beyond the reach of the
    // hint once the folder holds a few: its place is kept where a scan
    // would have put it (it is checked before it is trusted).
    if (parentAt >= 0 && parentAt < at) farIndex_ = parentAt;
    found = row;
  }
  return row;
}

int32_t eTreeView::IndexOfRow(const eTreeViewItem* row) const {
  const std::vector<eListboxItem*>& items = GetItems();
  if (hintIndex_ >= 0 && hintIndex_ < ItemCount()) {
    for (int32_t i = std::max(hintIndex_ - 1, 0); i <= std::min(hintIndex_ + 1, ItemCount() - 1); ++i) {
      if (items[static_cast<size_t>(i)] == row) {
        hintIndex_ = i;
        return i;
      }
    }
  }
  if (farIndex_ >= 0 && farIndex_ < ItemCount() && items[static_cast<size_t>(farIndex_)] == row) {
    hintIndex_ = farIndex_;
    return farIndex_;
  }
  hintIndex_ = IndexOf(row);
  farIndex_ = hintIndex_;
  return hintIndex_;
}

size_t eTreeView::KeyHash(const eTreeViewItem* parent, std::string_view name) {
  return NameHash(name) ^ (reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ull);
}

eTreeView::eIndexSlot* eTreeView::FindSlot(const eTreeViewItem* parent, std::string_view name, size_t hash) {
  if (indexSlots_.empty()) return nullptr;
  const size_t mask = indexSlots_.size() - 1;
  for (size_t i = hash & mask; indexSlots_[i].row; i = (i + 1) & mask) {
    eIndexSlot& slot = indexSlots_[i];
    if (slot.hash == static_cast<uint32_t>(hash) && slot.row->indexParent_ == parent &&
        slot.row->path.Back().Name() == name) {
      return &slot;
    }
  }
  return nullptr;
}

std::span<eTreeViewItem* const> eTreeView::Filed(const eTreeViewItem* parent, std::string_view name, size_t hash) {
  const eIndexSlot* slot = FindSlot(parent, name, hash);
  if (!slot) return {};
  if (slot->shared >= 0) return sharedRows_[static_cast<size_t>(slot->shared)];
  return {&slot->row, 1};
}

void eTreeView::FileUnder(eTreeViewItem* row, const eTreeViewItem* parent, int32_t index,
                          std::optional<size_t> absent) {
  row->indexParent_ = parent;
  const std::string_view name = row->path.Back().Name();
  const size_t hash = absent ? *absent : KeyHash(parent, name);
  if (eIndexSlot* slot = absent ? nullptr : FindSlot(parent, name, hash)) {
    if (slot->shared < 0) {
      slot->shared = static_cast<int32_t>(sharedRows_.size());
      sharedRows_.push_back({slot->row});
    }
    std::vector<eTreeViewItem*>& filed = sharedRows_[static_cast<size_t>(slot->shared)];
    size_t at = filed.size();
    if (index >= 0) {
      while (at > 0 && IndexOf(filed[at - 1]) > index) --at;
    }
    filed.insert(filed.begin() + static_cast<std::ptrdiff_t>(at), row);
    return;
  }
  FileSlot(indexSlots_, indexFiled_, eIndexSlot{row, static_cast<uint32_t>(hash), -1});
}

void eTreeView::FileRow(eTreeViewItem* row, const eTreeViewItem* parent) {
  if (row->Depth() == 0) {
    indexHasDepthZero_ = true;
    return;
  }
  FileUnder(row, parent, -1);
}

void eTreeView::IndexRows() {
  std::fill(indexSlots_.begin(), indexSlots_.end(), eIndexSlot());
  indexFiled_ = 0;
  sharedRows_.clear();
  lastChain_.clear();
  indexHasDepthZero_ = false;
  for (eListboxItem* item : GetItems()) {
    auto* row = static_cast<eTreeViewItem*>(item);
    while (!lastChain_.empty() && lastChain_.back()->Depth() >= row->Depth()) lastChain_.pop_back();
    FileRow(row, row->Depth() <= 1 || lastChain_.empty() ? nullptr : lastChain_.back());
    lastChain_.push_back(row);
  }
  indexedCount_ = ItemCount();
}

void eTreeView::IndexNewRow(eTreeViewItem* row, const eTreeViewItem* parent, int32_t index,
                            std::optional<size_t> absent) {
  hintIndex_ = index;
  if (index >= 0 && index <= farIndex_) ++farIndex_;
  // Any change besides this row's insertion (an owner answering the list's
  // code 4, say) leaves the lookup to be remade.
  if (indexedCount_ + 1 != ItemCount() || index < 0) {
    indexedCount_ = -1;
    return;
  }
  // The row is placed before any later row that is as shallow as it or
  // shallower, so no other row's parent changes; among the rows filed
  // with it, it goes before those now below it.
  FileUnder(row, parent, index, absent);
  if (index == ItemCount() - 1) {
    while (!lastChain_.empty() && lastChain_.back()->Depth() >= row->Depth()) lastChain_.pop_back();
    lastChain_.push_back(row);
  }
  indexedCount_ = ItemCount();
}

void eTreeView::SetRowText(eTreeViewItem* row, const std::string* text) {
  if (!row || InBrowse()) return;
  // Owners relabel rows in list order, which the hint makes a step each.
  const int32_t index = IndexOfRow(row);
  const eTreeViewItem* next = GetRow(index + 1);
  const bool hasRowsBelow = next && next->Depth() > row->Depth() && StartsWith(next->path, row->path);
  const std::string_view name = text ? std::string_view(*text)
                                     : (row->path.IsEmpty() ? std::string_view() : row->path.Back().Name());
  SetRowLabel(row, name, row->IsFolderLike() && hasRowsBelow);
  if (!row->IsFolderLike()) return;
  eDialog* node = row->HasCheckBox() ? static_cast<eDialog*>(row->CheckBox()) : row->nodePicture;
  if (node) {
    node->SetVisible(hasRowsBelow);
    node->SetEnabled(hasRowsBelow);
  }
}

void eTreeView::ChangeFolder(const DDA::ePath& folder) {
  if (SameNames(folder, currentFolder)) return;
  currentFolder = folder;
  currentFolder.SetGroup(true);
  RebuildBrowse();
}

void eTreeView::GoToRoot() {
  if (!currentFolder.IsEmpty()) {
    currentFolder.Reset();
    RebuildBrowse();
  }
  Select(NextSelectable(-1, kTreeForward));
}

void eTreeView::RebuildBrowse() {
  // The rows are set aside for MakeRow to take back, unless a rebuild
  // already runs (an owner rebuilding from its code 14) or one of them is
  // busy (clearing lets go of it).
  if (InBrowse() && spare_.empty() && !RowsBusy()) {
    ForgetRows();
    ClearInto(spare_);
    spareNext_ = 0;
  } else {
    Clear();
  }
  if (InBrowse() && !currentFolder.IsEmpty()) MakeRow(currentFolder, {0, -1});
  options |= kKeepValues;
  RaiseNotify(14);
  options &= static_cast<uint16_t>(~kKeepValues);
  DestroySpareRows();
  UpdateLayout();
}

void eTreeView::Toggle() {
  if ((treeFlags & kToggle) == 0) return;
  eTreeViewItem* row = GetRow(-1);
  if (!row) return;
  options &= static_cast<uint16_t>(~kPressed);
  // A leaf has nothing to open, nor is it a folder to browse into.
  if (!row->IsFolderLike()) return;
  if (!InBrowse()) {
    row->SetOpen(!row->open);
    Renumber();
    RaiseNotify(12);
    return;
  }
  const DDA::ePath chosen = row->path;
  if (SameNames(chosen, currentFolder)) {
    DDA::ePath parent = chosen;
    parent.Pop();
    parent.SetGroup(true);
    ChangeFolder(parent);
    Select(FindRowIndex(chosen));
  } else {
    ChangeFolder(chosen);
    Select(FindRowIndex(chosen));
  }
  RaiseNotify(11);
}

void eTreeView::OnNotify(eNotifyInfo& info) {
  eListbox::OnNotify(info);
  switch (info.command) {
    case kCommandHint: {
      eNotifyInfo again = info;
      again.code = 16;
      DispatchNotify(again);
      break;
    }
    case kCommandAccept: {
      const eTreeViewItem* row = GetRow(-1);
      if ((treeFlags & kEnterToggles) && row && row->IsFolderLike()) {
        SendNotify(kCommandToggle, nullptr);
      } else {
        RaiseNotify(9);
      }
      break;
    }
    case kCommandRelease: {
      eTreeViewItem* row = GetRow(-1);
      if (!row) break;
      if ((treeFlags & kCtrlTurns) && row->IsSwitchable() && (GUI::GetKeyModifiers() & Device::Input::kCtrl)) {
        row->SetOn(!row->on);
      }
      if (row->IsFolderLike() && (treeFlags & kClickAccepts) && (options & kPressed)) {
        SendNotify(kCommandAccept, nullptr);
      }
      break;
    }
    case kCommandSelection:
      // Nothing selected is neither a leaf nor a folder.
      if (const eTreeViewItem* row = GetRow(-1)) RaiseNotify(row->IsFolderLike() ? 10 : 8);
      break;
    case kCommandToggle:
      Toggle();
      break;
    case kCommandTurn:
      RaiseNotify(15);
      break;
    default:
      break;
  }
}

bool eTreeView::OnMouseDown(const eInputEvent& message) {
  if (message.kind == eInputEvent::kKeyboard) {
    switch (message.key) {
      case kTreeBackslash:
        if ((message.modifiers & Device::Input::kCtrl) == 0) break;
        [[fallthrough]];
      case kTreeDivide:
        if (InBrowse()) GoToRoot();
        return true;
      case kTreeMultiply:
        if (!InBrowse()) {
          SetExpandAll((treeFlags & kExpandFolders) == 0);
          RaiseNotify(13);
        }
        return true;
      case kTreeSubtract:
      case kTreeAdd: {
        if (InBrowse()) return true;
        const eTreeViewItem* row = GetRow(-1);
        // Minus closes an open folder, plus opens a closed one.
        if (row && row->IsFolderLike() && row->open == (message.key == kTreeSubtract)) {
          SendNotify(kCommandToggle, nullptr);
        }
        return true;
      }
      default:
        break;
    }
  }
  return eListbox::OnMouseDown(message);
}

void eTreeView::OnRightPress(const eInputEvent& message) {
  eListbox::OnRightPress(message);
  Select(-1);
}

void eTreeView::SetExpandAll(bool expand) {
  treeFlags = expand ? (treeFlags | kExpandFolders) : (treeFlags & static_cast<uint16_t>(~kExpandFolders));
  if (!InBrowse()) {
    for (eListboxItem* item : GetItems()) {
      auto* row = static_cast<eTreeViewItem*>(item);
      if (row->IsFolderLike()) row->SetOpen(expand);
    }
  }
  Renumber();
  RaiseNotify(InBrowse() ? 11 : 12);
}

void eTreeView::RevealSelected() {
  const int32_t chosen = selection;
  const eTreeViewItem* row = GetRow(chosen);
  if (!row || chosen < 0) return;
  bool opened = false;
  int32_t wanted = row->Depth() - 1;  // the depth of the next folder above
  for (int32_t i = chosen - 1; i >= 0 && wanted >= 0; --i) {
    eTreeViewItem* above = GetRow(i);
    if (above->Depth() > wanted) continue;
    if (above->IsFolderLike() && !above->open) {
      above->SetOpen(true);
      opened = true;
    }
    wanted = above->Depth() - 1;
  }
  if (opened) {
    Renumber();
    RaiseNotify(12);
  }
  EnsureVisible(chosen);
}

void eTreeView::SelectPath(const DDA::ePath& path, bool enter) {
  if (path.IsEmpty()) {
    Select(-1);
    return;
  }
  if (InBrowse() && enter) {
    DDA::ePath folder = path;
    if (!path.IsGroup()) folder.Pop();
    ChangeFolder(folder);
  }
  const int32_t index = FindRowIndex(path);
  Select(index);
  if (!InBrowse() && index >= 0) RevealSelected();
}

void eTreeView::FindAndReveal(const std::string& mask, bool next) {
  if (mask.empty()) return;
  const int32_t count = ItemCount();
  // Each name normalised as a resource name is, in one buffer for all rows.
  std::string name;
  // A mask that begins with a plain byte matches only names whose first
  // byte normalises to it: most names fail there, without a copy.
  const bool plainStart = mask.front() != '*';
  const std::vector<eListboxItem*>& items = GetItems();
  // The rows read straight from the list (every index here is one).
  auto rowAt = [&items](int32_t i) { return static_cast<const eTreeViewItem*>(items[static_cast<size_t>(i)]); };
  auto matches = [&](const eTreeViewItem* row) {
    if (row->IsFolderLike()) return false;
    const std::string_view shown = row->path.Back().Name();
    if (plainStart) {
      if (shown.empty()) return false;
      // A plain byte that is no capital nor '\\' is its own normal form:
      // only the others (few in most trees) are normalised.
      char first = shown.front();
      const auto byte = static_cast<unsigned char>(first);
      if (byte >= 0x80 || static_cast<unsigned>(byte - 'A') < 26u || first == '\\') {
        eResourceName::NormalizeBytes(&first, 1);
      }
      if (first != mask.front()) return false;
    }
    name.assign(shown);
    eResourceName::NormalizeBytes(name.data(), name.size());
    return eResourceName::MatchMaskOf(name, mask);
  };
  int32_t found = -1;
  if (next && selection >= 0) {
    for (int32_t step = 1; step < count && found < 0; ++step) {
      const int32_t i = (selection + step) % count;
      if (matches(rowAt(i))) found = i;
    }
  } else if (next) {
    for (int32_t i = 0; i < count && found < 0; ++i) {
      if (matches(rowAt(i))) found = i;
    }
  } else {
    size_t shortest = 0;
    for (int32_t i = 0; i < count; ++i) {
      // A name no shorter than the one found cannot take its place.
      const eTreeViewItem* row = rowAt(i);
      if (found >= 0 && (row->IsFolderLike() || row->path.Back().Name().size() >= shortest)) continue;
      if (!matches(row)) continue;
      found = i;
      shortest = row->path.Back().Name().size();
    }
  }
  if (found < 0) return;
  SetExpandAll(false);
  const uint32_t saved = flags & kNotifyOff;
  flags |= kNotifyOff;
  Select(found);
  RevealSelected();
  flags = (flags & ~kNotifyOff) | saved;
}

void eTreeView::SaveState(eState& state) const {
  state.firstVisible = topRow;
  state.expandFolders = (treeFlags & kExpandFolders) ? 1 : 0;
  state.count = ItemCount();
  if (const eTreeViewItem* row = GetRow(-1)) {
    state.selected = row->path;
    state.selectedIsFolder = row->IsFolderLike() ? 1 : 0;
  } else {
    state.selected.Reset();
    state.selectedIsFolder = 0;
  }
  for (const eListboxItem* item : GetItems()) {
    const auto* row = static_cast<const eTreeViewItem*>(item);
    if (!row->IsFolderLike()) continue;
    auto listed = std::find_if(state.closedFolders.begin(), state.closedFolders.end(),
                               [&](const DDA::ePath& path) { return SameNames(path, row->path); });
    if (row->open) {
      if (listed != state.closedFolders.end()) state.closedFolders.erase(listed);
    } else if (listed == state.closedFolders.end()) {
      state.closedFolders.push_back(row->path);
    }
  }
}

void eTreeView::RestoreState(const eState& state) {
  const uint32_t saved = flags & kNotifyOff;
  flags |= kNotifyOff;
  for (eListboxItem* item : GetItems()) {
    auto* row = static_cast<eTreeViewItem*>(item);
    if (row->IsFolderLike()) row->SetOpen(true);
  }
  for (const DDA::ePath& closed : state.closedFolders) {
    if (eTreeViewItem* row = FindRow(closed)) row->SetOpen(false);
  }
  treeFlags = state.expandFolders ? (treeFlags | kExpandFolders) : (treeFlags & static_cast<uint16_t>(~kExpandFolders));
  DDA::ePath chosen = state.selected;
  chosen.SetGroup(state.selectedIsFolder != 0);
  if (FindRow(chosen)) SelectPath(chosen, true);
  Renumber();
  if (ItemCount() > 0) {
    topRow = std::clamp(state.firstVisible, 0, std::max(shownRows - visibleRows, 0));
    if ((options & kScrollBarShown) && scrollBar) scrollBar->SetValue(topRow);
    MarkInvalid();
  }
  flags = (flags & ~kNotifyOff) | saved;
}

void eTreeView::GetConnectors(std::vector<eConnector>& out) const {
  out.clear();
  const int32_t count = ItemCount();
  const int32_t pitch = RowPitch();
  auto depthOf = [this](int32_t i) { return GetRow(i)->Depth(); };
  // The first row in view: numbers rise along the list where rows have one.
  int32_t first = 0;
  while (first < count && GetRow(first)->value < topRow) ++first;
  if (first == count) return;
  // Whether a sibling follows the row before its folder's subtree ends: a
  // child that has one is not its folder's last, and the folder's line runs
  // on past the rows below such a child. Asked of the rows in view and their
  // folders, remembered for the frame.
  std::vector<std::pair<int32_t, bool>> known;
  auto later = [&](int32_t i) {
    for (const auto& [index, answer] : known) {
      if (index == i) return answer;
    }
    const int32_t depth = depthOf(i);
    bool answer = false;
    for (int32_t j = i + 1; j < count; ++j) {
      const int32_t next = depthOf(j);
      if (next <= depth) {
        answer = next == depth;
        break;
      }
    }
    known.emplace_back(i, answer);
    return answer;
  };
  // The folders of the first row in view by depth (-1 none), found upwards.
  std::vector<int32_t> chain(static_cast<size_t>(depthOf(first)), -1);
  for (int32_t j = first - 1, wanted = depthOf(first) - 1; j >= 0 && wanted >= 0; --j) {
    const int32_t depth = depthOf(j);
    if (depth > wanted) continue;
    chain[static_cast<size_t>(depth)] = j;
    wanted = depth - 1;
  }
  for (int32_t i = first; i < count; ++i) {
    const eTreeViewItem* row = GetRow(i);
    if (row->value >= topRow + visibleRows) break;
    const int32_t depth = row->Depth();
    chain.resize(static_cast<size_t>(depth) + 1, -1);
    chain[static_cast<size_t>(depth)] = i;
    if (row->value < topRow) continue;
    const int32_t y = pitch * (row->value - topRow);
    for (int32_t e = 0; e < depth; ++e) {
      const int32_t folder = chain[static_cast<size_t>(e)];
      if (folder < 0 || !GetRow(folder)->IsFolderLike()) continue;
      const int32_t x = kTreeIndent * e - 7;
      if (e == depth - 1) {
        const int32_t height = later(i) ? pitch : pitch / 2 - 1;
        if (height > 0) out.push_back({x, y, 1, height, kVerticalSlot});
        out.push_back({x, y + pitch / 2 - 1, 8, 1, kHorizontalSlot});
      } else {
        const int32_t child = chain[static_cast<size_t>(e) + 1];
        if (child >= 0 && later(child)) out.push_back({x, y, 1, pitch, kVerticalSlot});
      }
    }
  }
}

void eTreeView::Paint(GUI::eDrawContext& context, int pass) {
  eListbox::Paint(context, pass);
  if ((flags & kVisible) == 0 || (flags & kBuffered) == 0 || (treeFlags & kConnectors) == 0 || InBrowse()) return;
  if (!HasFX(kHorizontalSlot) && !HasFX(kVerticalSlot)) return;
  std::vector<eConnector> lines;
  GetConnectors(lines);
  for (const eConnector& line : lines) {
    if (HasFX(line.slot)) DrawSlot(context, line.x, line.y, line.width, line.height, line.slot);
  }
}

namespace GUI {

eTreeView* CreateTreeView(eDialog* parent, const tPoint2<int>& size, int32_t rowHeight, const tPoint2<int>& location) {
  // Held until it has a parent: a picture of its scroll bar that cannot be
  // loaded raises an error out of Create, and the half-made tree must not be
  // lost.
  auto made = std::make_unique<eTreeView>();
  made->Create();
  eTreeView* tree = made.release();
  tree->SetParent(parent);
  tree->SetLocation(location);
  tree->SetRowHeight(rowHeight);
  tree->Resize(size.x, size.y);
  tree->UpdateLayout();
  if ((tree->options & eListbox::kScrollBarShown) == 0) {
    tree->options |= eListbox::kScrollBarShown;
    tree->UpdateLayout();
  }
  return tree;
}

}  // namespace GUI
