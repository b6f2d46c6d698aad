#include "editor/browser/entity_tree.h"

#include <cctype>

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

// The base name without folder and extension.
std::string DescNameOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

const Core::tBinding g_buildCatalogue(Startup::Editor().buildCatalogue, &BuildEntityTree);
const Core::tBinding g_clearCatalogue(Startup::Editor().clearCatalogue, &ClearEntityTree);

}  // namespace

eEntityTree::tPath eEntityTree::Split(const std::string& text) {
  tPath items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

void eEntityTree::RemovePrefix(tPath& path, const std::string& prefix) {
  const tPath items = Split(prefix);
  size_t removed = 0;
  while (removed < items.size() && removed < path.size() && path[removed] == items[removed]) ++removed;
  path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(removed));
}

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
  for (const auto& [name, desc] : table) {
    const bool construction = DescBeginsWithNoCase(desc.file, kConstructionRoot);
    tPath folder = Split(DescFolderOf(desc.file));
    bool own = true;
    while (!folder.empty()) {
      eCounter& counter = folders[folder];
      ++counter.total;
      counter.construction = construction;
      if (own) ++counter.direct;
      own = false;
      folder.pop_back();
    }
  }
  for (const auto& [name, desc] : table) {
    tPath path = DisplayPath(desc.file);
    RemovePrefix(path, kEntityRoot);
    eEntry entry;
    if (const auto folder = folders.find(Split(DescFolderOf(desc.file))); folder != folders.end()) {
      entry.folder = folder->second;
    }
    entry.modClass = Mod::ClassifyPath(eResourceName(desc.file));
    entries[std::move(path)] = entry;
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
