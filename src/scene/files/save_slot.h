// A save slot is replaced whole. A saved game is several files (the status,
// the screenshot, the map, the mission and the game); written one by one
// over the old ones, a failure part way would leave a mixture that loads
// without a word. So the new save is written into a work folder beside the
// slot ("<slot>.saving/"), and only once every file is stored is it swapped
// with the slot in one step; the old save then goes with the work folder.
// Until then the slot holds its previous save as it was. Where the file
// system cannot swap two folders in one step, the old slot is first moved
// aside ("<slot>.replaced/"), then the new one moved in.
//
// Work folders are never saves: the save list skips them, and a save that
// died leaving one behind has it removed by the next save to that slot.
//
// Main thread.
#pragma once

#include <string>
#include <string_view>

namespace Scene::SaveSlot {

// The work folder of a slot ("@save/a/" gives "@save/a.saving/"); empty for
// a folder that names no slot of its own (no trailing '/', or nothing
// before it).
std::string WorkFolderOf(const std::string& slot);
// Removes what a work folder holds, on disk and in the repository; raises
// nothing (it also cleans up after a failed save).
void Discard(const std::string& folder);
// The stored work folder becomes the slot; the old save is deleted. A failed
// move is the error "Save not stored - <slot>", the slot then as it was.
void SwapIn(const std::string& work, const std::string& slot);
// Whether a folder name is a slot's work folder.
bool IsWorkFolder(std::string_view name);

}  // namespace Scene::SaveSlot
