// Level-of-detail control: the classes of "/set/level_of_detail.set" that
// entities name with their "LODClass" key, each a list of levels by camera
// distance. Not built yet: no class is known, so every model draws its views
// of level 0 (said once through the stand-in note when a class is named).
#pragma once

#include <string>

namespace View {

class eLODClass;

namespace LODControl {

// The class of the name, or null.
const eLODClass* FindClass(const std::string& name);
// The level the class chooses for a camera distance, and whether that level
// draws nothing ("off").
int GetLevel(const eLODClass& lodClass, float distance, bool& off);

}  // namespace LODControl

}  // namespace View
