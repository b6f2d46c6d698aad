// The scene's current editing layer: 1 while the map editor is shown, 2 while
// the mission editor is, 0 in neither. The editor shells set it; new undo
// operations take it as their kind, refuse to apply under another one, and
// the entity selection drops entities of the other layer.
//
// Main thread only.
#pragma once

namespace SceneEditor {

int GetEditingLayer();
void SetEditingLayer(int layer);

}  // namespace SceneEditor
