/*
 * Applies two kinds of replacement that a level brings along. Remap keeps a program-wide table of
 * names, filled from the level's remap.set and consulted through the translator that FollowManager
 * installs in the tags. SceneMod instead renames repository entries, so that files in the level's
 * mod folder take the place of those at the same relative path under the resource root.
 */
#include "scene/files/remap.h"

#include <map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "scene/files/level_location.h"

namespace Scene {

namespace {

std::map<std::string, std::string>& RemapTable() {
  static auto* table = new std::map<std::string, std::string>;
  return *table;
}

}  // namespace

namespace Remap {

void Load(const eLevelLocation& location) {
  // Cleared before the file is looked for, so a level without one does not inherit the previous
  // level's names.
  Clear();
  const std::string name = location.GetFileInFolder("remap.set");
  if (name.empty() || !IO::Repository::Exists(eResourceName(name))) return;
  eSDLReader reader(eResourceName(name), "item_remap");
  Read(reader);
  reader.Close();
}

void Read(eSDLReader& reader) {
  std::map<std::string, std::string>& table = RemapTable();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    std::string from = reader.GetString();
    std::string to = reader.GetString();
    reader.ExpectBlockEnd();
    // A repeated source name overwrites the earlier entry, so the last block wins.
    table[std::move(from)] = std::move(to);
  }
}

// Looks up once and does not chain: with a to b and b to c in the table, a gives b.
std::string Apply(const std::string& name) {
  const std::map<std::string, std::string>& table = RemapTable();
  const auto found = table.find(name);
  return found == table.end() ? name : found->second;
}

void Clear() { RemapTable().clear(); }

bool IsEmpty() { return RemapTable().empty(); }

// The translator reads the table on each call, so a later Load or Clear takes effect without
// installing it again.
void FollowManager(bool managerExists) { eTags::SetNameTranslator(managerExists ? &Apply : nullptr); }

}  // namespace Remap

namespace SceneMod {

int Apply(const std::string& levelFolder) {
  const eResourceName modFolder(levelFolder + "mod/");
  const std::string prefix = modFolder.GetRepositoryKey();
  // Collected first: a move changes the table the walk reads.
  std::vector<std::pair<std::string, std::string>> moves;
  for (IO::Repository::eIterator it(modFolder, ""); it.IsValid(); it.Next()) {
    const std::string& key = it.GetKey();
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    // With the key's prefix cut off, "x/y" under the mod folder is moved to the resource root
    // followed by "x/y".
    const std::string relative = key.substr(prefix.size());
    // A name that leaves the game tree, or that a path would read as a
    // drive or another separator, must not replace anything.
    if (relative.empty() || !IO::StaysInsideFolder(relative) || relative.find_first_of(":\\") != std::string::npos) {
      ERROR_WARNING_FMT(eFormat("Scene mod file refused - %1%") << key);
      continue;
    }
    moves.emplace_back(key, eResourceName::GetResourceRoot() + relative);
  }
  for (const auto& [from, to] : moves) IO::Repository::Rename(from, to);
  // Counts the renames asked for; refused names are not included.
  return static_cast<int>(moves.size());
}

}  // namespace SceneMod

}  // namespace Scene
