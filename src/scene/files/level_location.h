// The level location: the name of a level by map, mission and folder, and
// the resource names of the level's files that follow from it. A map named
// hill keeps its scene file as /map/hill/map, each mission beside it as the
// mission name plus ".mi", and the level's other files (remap.set, the
// screenshot, the mod folder) in the folder /map/hill/. As text a level with
// a mission is "hill:m1", a map alone "hill".
//
// The scene managers keep the current and the origin location; the editors,
// the modifier files and the start page parse and format them. Values only.
#pragma once

#include <string>

namespace Scene {

class eLevelLocation {
 public:
  // Fills the three strings from a level path: "map:mission" (each part
  // normalised), "/map/hill/m1.mi" (the mission file: its folder is the map),
  // or a map name. A ".." component in either name leaves the location
  // empty, warning "Invalid level name \"%1%\"".
  void Parse(const std::string& text);
  // Whether Parse takes the map or mission name: none of its components,
  // once normalised, is "..".
  static bool IsValidName(const std::string& name);
  // The map name, and ":" and the mission name when both are set.
  std::string ToString() const;

  // "/map/" + name + "/map", or name + "/map" for a name beginning with "/".
  static std::string GetMapFile(const std::string& mapName);
  std::string GetMapFile() const { return GetMapFile(mapName); }
  // The folder of the map file followed by the name; empty for an empty
  // name.
  std::string GetFileInFolder(const std::string& fileName) const;
  // The mission name + ".mi" in the folder; empty without a mission.
  std::string GetMissionFile() const;
  // The disk folder under which the repository keeps the map file (the
  // editors save next to it), ending in '/'.
  std::string GetDiskFolder() const;

  void Clear();
  bool operator==(const eLevelLocation& other) const = default;

  std::string mapName;
  std::string missionName;
  std::string folder;  // the map file's folder, with a trailing '/'
};

}  // namespace Scene
