// The scene's editing layer: 1 while the map is edited, 2 while the mission
// is, 0 in neither (the game, and the editor's simulation of a mission). The
// editor shells set it when they are shown. New entities belong to it, the
// entity drawing and extenders show editing marks by it, new undo operations
// take it as their kind and apply only under it, and the editor's entity
// selection drops entities of the other layer.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace Scene {

int32_t GetEditingLayer();
void SetEditingLayer(int32_t layer);

}  // namespace Scene
