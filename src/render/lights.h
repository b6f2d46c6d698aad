// The lights: the three light slots of the scene's main light, set up by the
// render start-up, and the one light resource the module holds, released by
// the shut-down.
#pragma once

namespace Render {

// Clears the slots and sets the default main light.
void InitLights();
// Lets go of the light resource; safe when there is none.
void ReleaseLights();

}  // namespace Render
