// The entities the editor's tools act on (the property group, the function
// dialogs, the tags browser, the editor page): the entity manager's
// selection when that editing mode exists and holds any; else the game
// control's selection; else game control's active unit alone; else none.
// The entity manager is asked only when its mode is registered, so a
// program built without it goes straight to the game control.
//
// Main thread only.
#pragma once

#include <vector>

class eEntity;

namespace SceneEditor {

// Empties out first; null entries of a selection are skipped.
void GetEditorSelection(std::vector<eEntity*>& out);

// The same rule for the tools that work on game entities only (the tags
// browser): the active unit is taken only when it is a game entity.
void GetEditorGameSelection(std::vector<eEntity*>& out);

}  // namespace SceneEditor
