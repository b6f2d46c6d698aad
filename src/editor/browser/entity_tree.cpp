#include "editor/browser/entity_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/service.h"
#include "editor/browser/same_bytes.h"
#include "entity/files/descriptions.h"
#include "io/file_storage.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "startup/mod.h"
#include "startup/services.h"

namespace SceneEditor {

// What a build works with, named (not file-local) as the build's kept
// lists hold them.
namespace CatalogueBuild {

// A folder's counter while the catalogue is built, with the folder above
// it and the items its descriptions show under.
struct eFolderCount {
  eEntityTree::eCounter counter;
  eFolderCount* above = nullptr;
  eEntityTree::tPath shown;
  size_t rank = 0;  // in the order of the shown items, from 1
  // Whether any item is shown in front of the name (before the root's item
  // is taken).
  bool rooted = false;
};

// A description on its way into the entries: its path is the folder's
// shown items, then its name unless that was taken as the root's item.
struct eFiled {
  size_t order = 0;  // in the table
  const std::string* file = nullptr;
  const eEntityTree::tPath* folder = nullptr;
  // The base name: first as it lies in the file's path, then the copy at
  // nameStart among the build's names, one after another.
  std::string_view name;
  size_t nameStart = 0;
  bool nameTaken = false;
  // Whether the last build's class holds for the file, found while the
  // file's bytes are at hand.
  bool classKept = false;
  eEntityTree::eEntry entry;
};

// The lists a build fills and empties, kept with their room for the next
// build: a build of thousands of descriptions would otherwise allocate and
// free them (and touch their pages afresh) every time.
struct eLists {
  std::vector<eFolderCount*> own;
  std::vector<eFolderCount*> byRawFolder;
  std::vector<eFiled> filed;
  std::vector<eFolderCount*> byItems;
  std::vector<size_t> starts;
  std::vector<size_t> next;
  std::vector<const eFiled*> sorted;
  std::vector<std::pair<const std::string*, eFolderCount*>> byJoined;
  // The descriptions' base names one after another: filing compares them in
  // the order of the paths, far from the order of the table, and reads a
  // few bytes in a row rather than each from its own file path.
  std::string names;
};

}  // namespace CatalogueBuild

struct eEntityTree::eScratch : CatalogueBuild::eLists {};

eEntityTree::eScratchHolder::eScratchHolder() = default;
eEntityTree::eScratchHolder::~eScratchHolder() = default;
eEntityTree::eScratchHolder::eScratchHolder(const eScratchHolder&) {}
eEntityTree::eScratchHolder& eEntityTree::eScratchHolder::operator=(const eScratchHolder&) { return *this; }

eEntityTree::eScratch& eEntityTree::eScratchHolder::Get() {
  if (!scratch) scratch = std::make_unique<eScratch>();
  return *scratch;
}

namespace {

using CatalogueBuild::eFiled;
using CatalogueBuild::eFolderCount;

const char kConstructionRoot[] = "/entity/construction/";

// Each byte as std::tolower gives it, asked once per build rather than
// once per differing byte.
struct eFoldTable {
  unsigned char lower[256];
  eFoldTable() {
    for (int byte = 0; byte < 256; ++byte) lower[byte] = static_cast<unsigned char>(std::tolower(byte));
  }
};

bool DescBeginsWithNoCase(std::string_view text, std::string_view start, const eFoldTable& fold) {
  if (text.size() < start.size()) return false;
  // The equal bytes in front ("/entity/" of nearly every file) are passed
  // a word at a time.
  size_t i = 0;
  for (; i + 8 <= start.size(); i += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, text.data() + i, 8);
    std::memcpy(&b, start.data() + i, 8);
    if (a != b) break;
  }
  for (; i < start.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(start[i]);
    // Equal bytes fold alike: only differing ones are looked up.
    if (a != b && fold.lower[a] != fold.lower[b]) return false;
  }
  return true;
}

// The folder part of a file path, up to and including its last '/'.
std::string DescFolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The same without a copy.
std::string_view DescFolderView(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string_view() : std::string_view(file).substr(0, slash + 1);
}

// The items of a '/'-separated text joined by single '/' (empty items
// skipped, as Split skips them): "/entity//a/" gives "entity/a".
void JoinItems(std::string_view text, std::string& out) {
  out.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      if (!out.empty()) out += '/';
      out.append(text.substr(start, end - start));
    }
    start = end + 1;
  }
}

struct eKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The base name without folder and extension.
std::string DescNameOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// The prefix's items removed from the front of the path while they are
// equal, item by item.
void RemoveItems(eEntityTree::tPath& path, const eEntityTree::tPath& items) {
  size_t removed = 0;
  while (removed < items.size() && removed < path.size() && path[removed] == items[removed]) ++removed;
  path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(removed));
}

// The root's single item, which the entries' paths leave out.
const char kEntityItem[] = "entity";

// The base name without folder and extension, as a view into the path,
// given the path's folder part (DescFolderView).
std::string_view DescNameView(const std::string& file, std::string_view folder) {
  std::string_view name(file);
  name.remove_prefix(folder.size());
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return name;
}

using tFolderCounts = std::unordered_map<std::string, eFolderCount, eKeyHash, std::equal_to<>>;

// The count of a folder (its items joined by '/'), made with those of the
// folders above it when first asked for.
eFolderCount& CountOf(tFolderCounts& counts, std::string_view joined) {
  if (const auto found = counts.find(joined); found != counts.end()) return found->second;
  eFolderCount& count = counts.emplace(std::string(joined), eFolderCount()).first->second;
  if (const size_t slash = joined.rfind('/'); slash != std::string_view::npos) {
    count.above = &CountOf(counts, joined.substr(0, slash));
  }
  return count;
}

const eEntityTree::tPath& NoItems() {
  static const eEntityTree::tPath none;
  return none;
}

size_t ItemCount(const eFiled& filed) { return filed.folder->size() + (filed.nameTaken ? 0 : 1); }

eEntityTree::tPath PathOf(const eFiled& filed) {
  eEntityTree::tPath path;
  path.reserve(ItemCount(filed));
  path = *filed.folder;
  if (!filed.nameTaken) path.emplace_back(filed.name);
  return path;
}

// Whether the key is the path the description is filed under.
bool IsPathOf(const eEntityTree::tPath& key, const eFiled& filed) {
  const eEntityTree::tPath& folder = *filed.folder;
  if (key.size() != ItemCount(filed)) return false;
  if (!filed.nameTaken && !SameBytes(key.back(), filed.name)) return false;
  return std::equal(folder.begin(), folder.end(), key.begin(),
                    [](const std::string& a, const std::string& b) { return SameBytes(a, b); });
}

// When the map holds exactly the paths of the descriptions in the order
// they are filed (a path filed again right after itself holds once), each
// entry takes what its description (the later one of a path filed twice)
// says, and true. Each entry takes it as the walk passes, while its node is
// at hand: when the map turns out to hold other paths (false), some entries
// have taken theirs already, and the caller files every entry again.
bool RefileInPlace(std::map<eEntityTree::tPath, eEntityTree::eEntry>& entries,
                   const std::vector<const eFiled*>& sorted) {
  auto at = entries.begin();
  std::pair<const eEntityTree::tPath, eEntityTree::eEntry>* last = nullptr;
  for (const eFiled* one : sorted) {
    // The next key first: a path that is the next key is not the last one.
    if (at != entries.end() && IsPathOf(at->first, *one)) {
      last = &*at;
      last->second = one->entry;
      ++at;
      continue;
    }
    if (!last || !IsPathOf(last->first, *one)) return false;
    last->second = one->entry;
  }
  return at == entries.end();
}

// Whether the items joined by '/' come before the others in the order of
// their paths: the separator is compared as below every byte, so that an
// item comes before the longer ones that begin with it.
bool JoinedBefore(std::string_view a, std::string_view b) {
  const size_t size = std::min(a.size(), b.size());
  size_t i = 0;
  // The items in front that most folders share ("entity/" and the folders
  // above) are passed a word at a time, the first differing byte then
  // found in the word that differs.
  for (; i + 8 <= size; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < size && a[i] == b[i]) ++i;
  if (i == size) return a.size() < b.size();
  const auto rank = [](char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; };
  return rank(a[i]) < rank(b[i]);
}

// Whether the path's items joined by '/' are the text.
bool IsJoinOf(const eEntityTree::tPath& path, std::string_view joined) {
  size_t at = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) {
      if (at >= joined.size() || joined[at] != '/') return false;
      ++at;
    }
    const std::string& item = path[i];
    if (joined.size() - at < item.size() || !SameBytes(item, joined.substr(at, item.size()))) return false;
    at += item.size();
  }
  return at == joined.size();
}

// When the map holds exactly the folders (in their order), each takes its
// new count, and true; otherwise false, some counts written.
bool RecountInPlace(std::map<eEntityTree::tPath, eEntityTree::eCounter>& folders,
                    const std::vector<std::pair<const std::string*, eFolderCount*>>& byJoined) {
  if (folders.size() != byJoined.size()) return false;
  auto at = folders.begin();
  for (const auto& [joined, count] : byJoined) {
    if (!IsJoinOf(at->first, *joined)) return false;
    (at++)->second = count->counter;
  }
  return true;
}

const Core::tBinding g_buildCatalogue(Startup::Editor().buildCatalogue, &BuildEntityTree);
const Core::tBinding g_clearCatalogue(Startup::Editor().clearCatalogue, &ClearEntityTree);

}  // namespace

eEntityTree::tPath eEntityTree::Split(std::string_view text) {
  tPath items;
  // Counted first, so that the items are made in place once.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) count += text[i] != '/' && (i + 1 == text.size() || text[i + 1] == '/');
  items.reserve(count);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

void eEntityTree::RemovePrefix(tPath& path, const std::string& prefix) { RemoveItems(path, Split(prefix)); }

eEntityTree::tPath eEntityTree::DisplayPath(const std::string& file) const {
  tPath path = Split(DescFolderOf(file));
  if (const auto folder = folders.find(path); folder != folders.end() && !path.empty()) {
    const eCounter& counter = folder->second;
    if (counter.total == 1 || (counter.construction && counter.direct == 1)) path.pop_back();
  }
  path.push_back(DescNameOf(file));
  return path;
}

void eEntityTree::Build() {
  // The last build's entries and folders stay until the new ones are
  // filed; a build that fails part way leaves no entries, and no folders
  // when it fails before counting them, as one that began by emptying
  // them.
  struct eEmptyOnFailure {
    std::map<tPath, eEntry>& entries;
    std::map<tPath, eCounter>& folders;
    bool foldersFiled = false;
    const int failing = std::uncaught_exceptions();
    ~eEmptyOnFailure() {
      if (std::uncaught_exceptions() <= failing) return;
      entries.clear();
      if (!foldersFiled) folders.clear();
    }
  } emptyOnFailure{entries, folders};
  const auto& table = Entity::Raw::eDescs::Table();
  // Each folder is counted under its items joined by '/' and knows the
  // folder above it, so a description costs one hash look-up however deep
  // it lies; the folders above are looked up once, when a folder is first
  // seen. The nodes of the hash map stay where they are made.
  tFolderCounts counts;
  eScratch& scratch = scratch_.Get();
  std::vector<eFolderCount*>& own = scratch.own;
  own.clear();
  own.reserve(table.size());
  std::string key;
  // Most descriptions share their folder's text with others: each text
  // is joined and looked up once, when first seen, and its count found
  // again by the text's index among those seen.
  rawFolders_.Clear();
  std::vector<eFolderCount*>& byRawFolder = scratch.byRawFolder;
  byRawFolder.clear();
  // Each description with its name; its folder's shown items and its entry
  // follow once every folder is counted.
  std::vector<eFiled>& filed = scratch.filed;
  filed.clear();
  filed.reserve(table.size());
  std::string& names = scratch.names;
  size_t namesSize = 0;
  const eFoldTable fold;
  // The classes of the last build hold while the repository is unchanged;
  // a build that stops part way keeps none. Whether a description's file is
  // the one its class was found for is asked in this walk, with the file
  // at hand; the classes still to find are found once the folders are
  // counted.
  const uint64_t changeCount = IO::Repository::ChangeCount();
  const bool keep = classesValid_ && classesChangeCount_ == changeCount;
  classesValid_ = false;
  classes_.resize(table.size());
  for (const auto& [name, desc] : table) {
    const bool construction = DescBeginsWithNoCase(desc.file, kConstructionRoot, fold);
    const std::string_view rawFolder = DescFolderView(desc.file);
    eFiled& one = filed.emplace_back();
    one.order = filed.size() - 1;
    one.file = &desc.file;
    one.name = DescNameView(desc.file, rawFolder);
    // Written in place into room kept from the last build, not appended.
    one.nameStart = namesSize;
    if (namesSize + one.name.size() > names.size()) {
      names.resize(std::max({names.size() * 2, namesSize + one.name.size(), size_t{256}}));
    }
    if (!one.name.empty()) std::memcpy(names.data() + namesSize, one.name.data(), one.name.size());
    namesSize += one.name.size();
    if (keep) {
      const eClassNote& note = classes_[one.order];
      one.classKept = note.kept && SameBytes(note.file, desc.file);
    }
    const size_t index = rawFolders_.IndexOf(rawFolder);
    if (index == byRawFolder.size()) {
      JoinItems(rawFolder, key);
      byRawFolder.push_back(key.empty() ? nullptr : &CountOf(counts, key));
    }
    eFolderCount* mine = byRawFolder[index];
    if (mine) ++mine->counter.direct;
    for (eFolderCount* folder = mine; folder; folder = folder->above) {
      ++folder->counter.total;
      folder->counter.construction = construction;
    }
    own.push_back(mine);
  }
  // Every description of a folder shows under the same items: worked out
  // once per folder, as DisplayPath does, with the root's item then taken
  // from the front.
  // The folders are filed in the order of their items (their joined texts
  // compared with the separator below every byte): each goes at the map's
  // end, and a build from the same folders writes only their counts.
  std::vector<std::pair<const std::string*, eFolderCount*>>& byJoined = scratch.byJoined;
  byJoined.clear();
  byJoined.reserve(counts.size());
  for (auto& [joined, count] : counts) byJoined.emplace_back(&joined, &count);
  std::sort(byJoined.begin(), byJoined.end(), [](const auto& a, const auto& b) { return JoinedBefore(*a.first, *b.first); });
  if (!RecountInPlace(folders, byJoined)) {
    folders.clear();
    for (const auto& [joined, count] : byJoined) folders.emplace_hint(folders.end(), Split(*joined), count->counter);
  }
  emptyOnFailure.foldersFiled = true;
  auto folder = folders.begin();
  for (const auto& [joined, count] : byJoined) {
    const tPath& path = (folder++)->first;
    size_t end = path.size();
    if (count->counter.total == 1 || (count->counter.construction && count->counter.direct == 1)) --end;
    count->rooted = end > 0;
    const size_t begin = count->rooted && path.front() == kEntityItem ? 1 : 0;
    count->shown.assign(path.begin() + static_cast<std::ptrdiff_t>(begin), path.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // Each description with its folder's shown items and entry, in table
  // order from the list rather than the table again.
  // One name, refilled for each file classified, keeps its room.
  eResourceName fileName;
  for (eFiled& one : filed) {
    one.name = std::string_view(names).substr(one.nameStart, one.name.size());
    const eFolderCount* count = own[one.order];
    one.folder = count ? &count->shown : &NoItems();
    // With no folder item in front, the name itself is the first item,
    // and goes when it is the root's.
    one.nameTaken = !(count && count->rooted) && one.name == kEntityItem;
    if (count) one.entry.folder = count->counter;
    one.entry.modClass = one.classKept ? classes_[one.order].modClass : ModClassOf(one.order, *one.file, fileName);
  }
  classesChangeCount_ = changeCount;
  classesValid_ = IO::Repository::ChangeCount() == changeCount;
  // Filed folder by folder in the order of the folders' shown items, each
  // folder's descriptions by name (in table order, which is name order
  // unless case or extensions differ): then nearly every entry goes at the
  // map's end, with one comparison. Any that does not (a folder shown as
  // the beginning of another's path mixes with it) is filed by a search, as
  // is a path filed twice, where the later description in the table wins.
  std::vector<eFolderCount*>& byItems = scratch.byItems;
  byItems.clear();
  byItems.reserve(counts.size());
  for (auto& [joined, count] : counts) byItems.push_back(&count);
  std::sort(byItems.begin(), byItems.end(),
            [](const eFolderCount* a, const eFolderCount* b) { return a->shown < b->shown; });
  // Folders shown as the same items share a rank, so that a path filed
  // twice is filed in table order; rank 0 holds the descriptions of no
  // folder and of folders shown as none.
  std::vector<size_t>& starts = scratch.starts;
  starts.assign(byItems.size() + 2, 0);
  for (size_t i = 0, rank = 0; i < byItems.size(); ++i) {
    if (i == 0 ? !byItems[i]->shown.empty() : byItems[i]->shown != byItems[i - 1]->shown) ++rank;
    byItems[i]->rank = rank;
  }
  for (const eFolderCount* count : own) ++starts[(count ? count->rank : 0) + 1];
  for (size_t rank = 1; rank < starts.size(); ++rank) starts[rank] += starts[rank - 1];
  std::vector<size_t>& next = scratch.next;
  next.assign(starts.begin(), starts.end() - 1);
  std::vector<const eFiled*>& sorted = scratch.sorted;
  sorted.assign(filed.size(), nullptr);
  for (size_t i = 0; i < filed.size(); ++i) sorted[next[own[i] ? own[i]->rank : 0]++] = &filed[i];
  // In a folder the paths differ after the folder's items: a name taken
  // (no item) first, then the names.
  const auto before = [](const eFiled* a, const eFiled* b) {
    if (a->nameTaken != b->nameTaken) return a->nameTaken;
    const int order = a->nameTaken ? 0 : a->name.compare(b->name);
    return order != 0 ? order < 0 : a->order < b->order;
  };
  for (size_t rank = 0; rank + 1 < starts.size(); ++rank) {
    const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(starts[rank]);
    const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(starts[rank + 1]);
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
  }
  // Built again from unchanged descriptions, the entries hold these very
  // paths: only what each entry says is written.
  if (RefileInPlace(entries, sorted)) return;
  // Otherwise the last build's entries are taken apart and their nodes
  // (with the room of their paths) filled again, every one with what its
  // description says, rather than freed and made anew.
  std::vector<decltype(entries)::node_type> spare;
  spare.reserve(entries.size());
  while (!entries.empty()) spare.push_back(entries.extract(entries.begin()));
  for (const eFiled* one : sorted) {
    if (spare.empty()) {
      entries.insert_or_assign(entries.end(), PathOf(*one), one->entry);
      continue;
    }
    decltype(entries)::node_type node = std::move(spare.back());
    spare.pop_back();
    tPath& path = node.key();
    path = *one->folder;
    if (!one->nameTaken) path.emplace_back(one->name);
    node.mapped() = one->entry;
    const auto at = entries.insert(entries.end(), std::move(node));
    // A path filed already (node left over) takes the later description.
    if (node) {
      at->second = one->entry;
      spare.push_back(std::move(node));
    }
  }
}

int eEntityTree::ModClassOf(size_t order, const std::string& file, eResourceName& name) {
  eClassNote& note = classes_[order];
  name.Assign(std::string_view(file));
  const IO::eStorage* storage = IO::Repository::FindStorage(name);
  note.modClass = Mod::ClassifyStorage(storage, name);
  note.kept = dynamic_cast<const IO::eFileStorage*>(storage) != nullptr;
  note.file = file;
  return note.modClass;
}

void eEntityTree::Clear() {
  folders.clear();
  entries.clear();
  classes_.clear();
  classesValid_ = false;
}

eEntityTree& EntityTree() {
  static eEntityTree tree;
  return tree;
}

void BuildEntityTree() { EntityTree().Build(); }

void ClearEntityTree() { EntityTree().Clear(); }

}  // namespace SceneEditor
