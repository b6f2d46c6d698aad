/*
 * Turns a flat set of paths into the rows of one folder and keeps a listbox in step with them.
 * Fill does the central work: it sets the folder, makes the parent row, gathers the rows through
 * FillItems and AddPath, sorts them and rebuilds the list. Row i of the list stands for
 * entries[i], and the skin, selection and open code rely on that match. Init has to run first,
 * since it makes the list whose events OnNotify turns into opened folders and notifications.
 */
#include "editor/browser/browser.h"

#include <algorithm>

#include "gui/input_root.h"
#include "gui/skinner.h"
#include "gui/widgets/listbox.h"
#include "platform/char_table.h"

namespace {

// Byte order (std::string compares its chars as unsigned), a prefix first.
bool ByName(const eBrowser::eEntry& a, const eBrowser::eEntry& b) { return a.name < b.name; }

// Orders 0 and 3 leave the rows as added. The descending sort swaps the arguments instead of
// reversing the result, so equal names keep their order of adding there too.
void SortPart(std::vector<eBrowser::eEntry>& part, int32_t order) {
  if (order == 1) {
    std::stable_sort(part.begin(), part.end(), ByName);
  } else if (order == 2) {
    std::stable_sort(part.begin(), part.end(), [](const auto& a, const auto& b) { return ByName(b, a); });
  }
}

size_t CountSlashes(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '/')); }

// Whether the path begins with the folder, letters compared without case
// (the program's own table, never the locale's).
bool StartsWithFolder(const std::string& path, const std::string& folder) {
  if (path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (Platform::ToLowerChar(static_cast<unsigned char>(path[i])) !=
        Platform::ToLowerChar(static_cast<unsigned char>(folder[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

eBrowser::eBrowser() = default;
eBrowser::~eBrowser() = default;

GUI::eSkinner* eBrowser::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eBrowser::LoadSkinParameters);
  return &skinner;
}

void eBrowser::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  // Text styles and colours share the numbers 4 to 9, so GetParameter can use one slot number for
  // both.
  skinner.AddTextStyle(4, "treeview/item/text_style/normal");
  skinner.AddTextStyle(5, "treeview/item/text_style/selected");
  skinner.AddTextStyle(6, "treeview/item/text_style/focused");
  skinner.AddTextStyle(7, "treeview/folder/text_style/normal");
  skinner.AddTextStyle(8, "treeview/folder/text_style/selected");
  skinner.AddTextStyle(9, "treeview/folder/text_style/focused");
  skinner.AddColor(4, "treeview/item/face_color/normal");
  skinner.AddColor(5, "treeview/item/face_color/selected");
  skinner.AddColor(6, "treeview/item/face_color/focused");
  skinner.AddColor(7, "treeview/folder/face_color/normal");
  skinner.AddColor(8, "treeview/folder/face_color/selected");
  skinner.AddColor(9, "treeview/folder/face_color/focused");
}

const GUI::eSkinParameter* eBrowser::GetParameter(const eDialog* dialog, int32_t index) {
  auto* asking = const_cast<eDialog*>(dialog);
  const auto* row = dynamic_cast<const eListboxItem*>(dialog);
  if (!row || !list || (index != 0 && index != 2) || (row->flags & kVisible) == 0 || (row->flags & kEnabled) == 0) {
    return asking->GetDefaultSkinParameter(index);
  }
  const int32_t at = list->IndexOf(row);
  if (at < 0 || static_cast<size_t>(at) >= entries.size()) return asking->GetDefaultSkinParameter(index);
  // Starts from a normal folder row. A selected item row in a list without the focus gets 8 - 3 =
  // 5.
  int32_t slot = 7;
  if (row->selected) slot = GUI::GetKeyboardFocus() == list ? 9 : 8;
  if (!entries[static_cast<size_t>(at)].folder) slot -= 3;
  return GetSkinParameter(slot);
}

void eBrowser::Init(const std::string& rootFolder, const std::string& second) {
  (void)second;
  if (!list) {
    list = GUI::CreateListbox(this, {0, 0}, 16, {0, 0});
    // The scroll bar shows only while the rows outnumber the list's.
    list->options |= eListbox::kAutoScrollBar;
    list->MapNotify(this, 5, kCommandActivate);
    list->MapNotify(this, 6, kCommandClick);
    list->MapNotify(this, 3, kCommandSelection);
  }
  const GUI::eSkinParameter* frame = GetSkinParameter(3);
  const int32_t f = frame ? frame->value : 0;
  list->SetLocation({f, f});
  Layout();
  // Set before Fill, which compares the folder with root to decide on a parent row.
  root = rootFolder;
  Fill(root, true);
  if (list->ItemCount() > 0) GUI::SetKeyboardFocus(list);
}

void eBrowser::Layout() {
  if (!list) return;
  const GUI::eSkinParameter* frame = GetSkinParameter(3);
  const int32_t f = frame ? frame->value : 0;
  list->SetRowHeight(rowHeight);
  int32_t height = std::max(0, GetSize().y - 2 * f);
  // Cuts the height to whole rows: with a pitch of 18, a height of 100 loses 10 and becomes 90.
  if (rowHeight > 0) height -= height % list->RowPitch();
  list->Resize(std::max(0, GetSize().x - 2 * f), height);
  list->UpdateLayout();
  Resize(list->GetSize().x + 2 * f, list->GetSize().y + 2 * f);
}

void eBrowser::SortEntries(std::vector<eEntry>& rows, int32_t mode) {
  // The default 0x15 splits into 0x10 (folders first), 1 for the folders and 1 for the items, both
  // ascending. The parent row is sorted as a folder like the others.
  const int32_t grouping = mode & 0x30;
  if (grouping == 0x10 || grouping == 0x20) {
    std::vector<eEntry> folders;
    std::vector<eEntry> items;
    for (eEntry& entry : rows) (entry.folder ? folders : items).push_back(std::move(entry));
    SortPart(folders, (mode >> 2) & 3);
    SortPart(items, mode & 3);
    std::vector<eEntry>& first = grouping == 0x10 ? folders : items;
    std::vector<eEntry>& second = grouping == 0x10 ? items : folders;
    rows = std::move(first);
    rows.insert(rows.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    return;
  }
  SortPart(rows, mode & 3);
}

void eBrowser::Fill(const std::string& shown, bool resetSelection) {
  folder = shown;
  parentName.clear();
  if (folder != root) {
    // Root "a/" and folder "a/b/c/" give 3 - 1 = 2 and so three dots. The min keeps the unsigned
    // subtraction from wrapping when the folder has fewer slashes than the root.
    const size_t below = CountSlashes(folder) - std::min(CountSlashes(folder), CountSlashes(root));
    parentName.assign(below + 1, '.');
  }
  entries.clear();
  if (!parentName.empty()) entries.push_back({parentName, 1});
  FillItems();
  int32_t mode = kSortDefault;
  GetSortMode(mode);
  SortEntries(entries, mode);
  if (!list) return;

  // Read before Clear drops the rows. The list's own mute state is saved beside it and put back at
  // the end, so a list muted by the caller stays muted.
  const int32_t remembered = resetSelection ? -1 : list->selection;
  const uint32_t muted = list->flags & kNotifyOff;
  if (!resetSelection) list->flags |= kNotifyOff;
  list->Clear();
  for (const eEntry& entry : entries) {
    eListboxItem* item = list->AddItem(entry.name, -1);
    item->SetName(entry.name);
    item->SetSkinner(this);
    item->flags &= ~kOwnSkinner;
    if (!entry.folder) DecorateItem(item);
  }
  list->UpdateScrollBarNeed();
  // With row 5 remembered and 3 rows left, row 2 is chosen; a reset or an empty list gives -1,
  // which is no selection.
  list->Select(std::min(remembered, list->ItemCount() - 1));
  list->flags = (list->flags & ~kNotifyOff) | muted;
}

void eBrowser::AddPath(const std::string& path) {
  if (!StartsWithFolder(path, folder)) return;
  const std::string rest = path.substr(folder.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    entries.push_back({rest, 0});
    return;
  }
  // In folder "a/" the path "a/b/c" leaves "b/c" and becomes folder row "b". Many paths can share
  // that first name, hence the search for an existing row.
  std::string name = rest.substr(0, slash);
  const bool known =
      std::any_of(entries.begin(), entries.end(), [&](const eEntry& entry) { return entry.folder && entry.name == name; });
  if (!known) entries.push_back({std::move(name), 1});
}

void eBrowser::Select(const std::string& path, bool resetSelection) {
  if (path.empty()) {
    Fill(root, resetSelection);
    return;
  }
  // The '/' stays with the folder part: "a/b/c" splits into "a/b/" and "c".
  const size_t slash = path.rfind('/');
  const std::string part = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Fill(part, resetSelection);
  if (!list) return;
  int32_t found = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) {
      found = static_cast<int32_t>(i);
      break;
    }
  }
  list->Select(found);
}

// The pointer goes into entries and must not be kept across the next Fill.
const eBrowser::eEntry* eBrowser::SelectedEntry() const {
  if (!list || list->selection < 0 || static_cast<size_t>(list->selection) >= entries.size()) return nullptr;
  return &entries[static_cast<size_t>(list->selection)];
}

void eBrowser::Open(const eEntry& entry) {
  if (!parentName.empty() && entry.folder && entry.name == parentName) {
    // Up one level: the folder cut after the '/' before its last name.
    const std::string left = folder;
    // Skips the closing '/': for "a/b/" the search starts at index 2 and finds index 1, so up is
    // "a/" and leftName is "b".
    const size_t last = left.size() >= 2 ? left.rfind('/', left.size() - 2) : std::string::npos;
    const std::string up = last == std::string::npos ? std::string() : left.substr(0, last + 1);
    const std::string leftName = left.substr(up.size(), left.size() - up.size() - 1);
    Fill(up, true);
    // Selects the folder just left, so going up and down again keeps the user's place.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].folder && entries[i].name == leftName) {
        list->Select(static_cast<int32_t>(i));
        break;
      }
    }
    RaiseNotify(kFolderChanged);
  } else if (entry.folder) {
    Fill(folder + entry.name + "/", true);
    if (!parentName.empty()) list->Select(0);
    RaiseNotify(kFolderChanged);
  } else {
    RaiseNotify(kItemActivated);
  }
}

void eBrowser::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandActivate: {
      const eEntry* entry = SelectedEntry();
      if (!entry) return;
      // A copy, because Open refills entries and the pointer would dangle.
      const eEntry chosen = *entry;
      OnItemActivated(chosen.name, folder);
      Open(chosen);
      return;
    }
    case kCommandClick: {
      const eEntry* entry = SelectedEntry();
      if (!clickOpens || !entry || !entry->folder) return;
      const eEntry chosen = *entry;
      OnItemActivated(chosen.name, folder);
      Open(chosen);
      return;
    }
    case kCommandSelection:
      // Without a valid selection, selected keeps its last text and nothing is raised.
      if (const eEntry* entry = SelectedEntry()) {
        selected = entry->name;
        RaiseNotify(kSelectionChanged);
      }
      return;
    default:
      eDialog::OnNotify(info);
      return;
  }
}
