// The visibility grid's place in the scene's life: built from the terrain
// after the entities are spawned, freed when the scene is destroyed.
#pragma once

namespace Visibility {

// Builds the grid from the current territory, then sets the fog of war up.
void Init();
// Takes the fog of war down, then frees the grid.
void Done();

}  // namespace Visibility
