#include "editor/browser/entity_tree.h"

#include <cctype>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/service.h"
#include "entity/files/descriptions.h"
#include "io/resource_name.h"
#include "startup/mod.h"
#include "startup/services.h"

namespace SceneEditor {

namespace {

const char kEntityRoot[] = "/entity/";
const char kConstructionRoot[] = "/entity/construction/";

bool DescBeginsWithNoCase(const std::string& text, const std::string& start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(start[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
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

const Core::tBinding g_buildCatalogue(Startup::Editor().buildCatalogue, &BuildEntityTree);
const Core::tBinding g_clearCatalogue(Startup::Editor().clearCatalogue, &ClearEntityTree);

}  // namespace

eEntityTree::tPath eEntityTree::Split(std::string_view text) {
  tPath items;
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
  Clear();
  const auto& table = Entity::Raw::eDescs::Table();
  // Counted under the folder's items joined by '/', one hash look-up per
  // folder level: a map keyed by item vectors would split, copy and compare
  // whole paths for every level of every description. The counters stay
  // where they are made, so each description keeps a pointer to its own.
  std::unordered_map<std::string, eCounter, eKeyHash, std::equal_to<>> counters;
  std::vector<const eCounter*> own;
  own.reserve(table.size());
  std::string key;
  for (const auto& [name, desc] : table) {
    const bool construction = DescBeginsWithNoCase(desc.file, kConstructionRoot);
    JoinItems(DescFolderView(desc.file), key);
    const eCounter* mine = nullptr;
    // The folder itself, then each folder above it.
    for (size_t end = key.size(); end > 0;) {
      const std::string_view folder(key.data(), end);
      auto found = counters.find(folder);
      if (found == counters.end()) found = counters.emplace(std::string(folder), eCounter()).first;
      eCounter& counter = found->second;
      ++counter.total;
      counter.construction = construction;
      if (!mine) {
        ++counter.direct;
        mine = &counter;
      }
      const size_t slash = key.rfind('/', end - 1);
      end = slash == std::string::npos ? 0 : slash;
    }
    own.push_back(mine);
  }
  for (const auto& [folder, counter] : counters) folders.emplace(Split(folder), counter);
  const tPath root = Split(kEntityRoot);
  size_t at = 0;
  for (const auto& [name, desc] : table) {
    const eCounter* counter = own[at++];
    tPath path = Split(DescFolderView(desc.file));
    // As DisplayPath shows it, without its look-up by item vector.
    if (counter && (counter->total == 1 || (counter->construction && counter->direct == 1))) path.pop_back();
    path.push_back(DescNameOf(desc.file));
    RemoveItems(path, root);
    eEntry entry;
    if (counter) entry.folder = *counter;
    entry.modClass = Mod::ClassifyPath(eResourceName(desc.file));
    entries.insert_or_assign(std::move(path), entry);
  }
}

void eEntityTree::Clear() {
  folders.clear();
  entries.clear();
}

eEntityTree& EntityTree() {
  static eEntityTree tree;
  return tree;
}

void BuildEntityTree() { EntityTree().Build(); }

void ClearEntityTree() { EntityTree().Clear(); }

}  // namespace SceneEditor
