// What the land files' save asks of the scene, replaceable by tests.
#pragma once

#include <functional>

namespace SceneEditor {

// Whether some land patch is applied to the map mesh: the scene's entities
// are asked unless a test answers (null puts the scene back).
void SetLandPatchedForTests(std::function<bool()> patched);

}  // namespace SceneEditor
