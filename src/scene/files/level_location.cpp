/*
 * Turns level text into a map name, a mission name and a folder, and derives the resource names of
 * the level's files from them. Parse normalises the parts before checking and storing them, and
 * the getters build on the stored names through GetMapFile, so the rule for where a map lives
 * stands in one place. The folder string is computed once in Parse and does not follow later
 * changes to mapName.
 */
#include "scene/files/level_location.h"

#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/repository.h"
#include "io/resource_name.h"

namespace Scene {

namespace {

constexpr const char* kMapRoot = "/map/";
constexpr const char* kMissionExtension = ".mi";

std::string NormalizedName(std::string text) {
  eResourceName::NormalizeBytes(text.data(), text.size());
  return text;
}

// A name that climbs out of its folder would make the level's files
// resolve outside the map tree.
bool ClimbsUp(std::string_view name) {
  // Compares whole components: "a/../b" yields "a", ".." and "b" and is caught at the second,
  // while "..a" passes. The position one past the end is still a valid start, giving an empty last
  // component.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void eLevelLocation::Parse(const std::string& text) {
  Clear();
  if (const size_t colon = text.find(':'); colon != std::string::npos) {
    mapName = NormalizedName(text.substr(0, colon));
    missionName = NormalizedName(text.substr(colon + 1));
  } else {
    const std::string name = NormalizedName(text);
    if (eResourceName::GetPartOf(name, eResourceName::PartExtension) != kMissionExtension) {
      mapName = name;
    } else {
      // For "/map/hill/m1.mi" the mission becomes "m1" and the map "/map/hill" once the slash is
      // removed below; the leading '/' then makes GetMapFile append only "/map".
      missionName = eResourceName::GetPartOf(name, eResourceName::PartBase);
      mapName = eResourceName::GetPartOf(name, eResourceName::PartFolder);
    }
    Core::RemoveTrailingSlash(mapName);
  }
  if (ClimbsUp(mapName) || ClimbsUp(missionName)) {
    ERROR_WARNING_FMT(eFormat("Invalid level name \"%1%\"") << text);
    Clear();
    return;
  }
  folder = eResourceName::GetPartOf(GetMapFile(mapName), eResourceName::PartFolder);
}

bool eLevelLocation::IsValidName(const std::string& name) { return !ClimbsUp(NormalizedName(name)); }

std::string eLevelLocation::ToString() const {
  // A mission without a map also gives empty text.
  if (mapName.empty() || missionName.empty()) return mapName;
  return mapName + ":" + missionName;
}

std::string eLevelLocation::GetMapFile(const std::string& mapName) {
  if (!mapName.empty() && mapName[0] == '/') return mapName + "/map";
  return kMapRoot + mapName + "/map";
}

std::string eLevelLocation::GetFileInFolder(const std::string& fileName) const {
  if (fileName.empty()) return {};
  return eResourceName::GetPartOf(GetMapFile(), eResourceName::PartFolder) + fileName;
}

std::string eLevelLocation::GetMissionFile() const {
  if (missionName.empty()) return {};
  return GetFileInFolder(missionName + kMissionExtension);
}

std::string eLevelLocation::GetDiskFolder() const {
  return eResourceName::GetPartOf(IO::Repository::GetDiskPath(eResourceName(GetMapFile())), eResourceName::PartFolder);
}

void eLevelLocation::Clear() {
  mapName.clear();
  missionName.clear();
  folder.clear();
}

}  // namespace Scene
