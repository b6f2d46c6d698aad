// What a level renames, and what it brings of its own.
//
// Name remapping: a level may rename the entity descriptions and breeds its
// files refer to through the file "remap.set" in its folder:
//
//   {item_remap
//     {"tank_old" "tank_new"}
//   }
//
// Each entry holds the name as the level's files use it and the name to use
// instead; a later entry for the same name replaces the earlier one. The
// map holds from the start of a level load (Remap::Load) to right after the
// scene's initialisation (Remap::Clear); the scene file reader, the humans
// and the tag lists (eTags' name translator, while a scene manager exists)
// pass every name they read through Remap::Apply.
//
// Scene mod: the files below the level folder's "mod/" replace the game's
// resources of the same relative names while the level is loaded. It is a
// remap in the mounted tree (nothing on disk moves), undone when the scene
// manager unloads the level by mounting the game tree and the user's mods
// again.
//
// Main thread only.
#pragma once

#include <string>

class eSDLReader;

namespace Scene {

class eLevelLocation;

namespace Remap {

// Empties the map, then reads "remap.set" in the level's folder when it
// exists. A file of another signature is the reader's fatal error.
void Load(const eLevelLocation& location);
// Reads the entries of an "item_remap" block (the reader inside it) into the
// map.
void Read(eSDLReader& reader);
// The replacement of the name, or the name itself.
std::string Apply(const std::string& name);
void Clear();
bool IsEmpty();
// While a scene manager exists the tag lists read their names through Apply;
// the scene managers call it when one is installed (true) and when the last
// one goes (false).
void FollowManager(bool managerExists);

}  // namespace Remap

namespace SceneMod {

// Moves each file below the folder's "mod/" in the mounted tree to the game
// resource of its relative name. A relative name that climbs out of the mod
// folder or holds ':' or '\' is skipped with the warning "Scene mod file
// refused - %1%". Returns how many files moved.
int Apply(const std::string& levelFolder);

}  // namespace SceneMod

}  // namespace Scene
