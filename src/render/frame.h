// One frame of the main render context, the drawing of the scene and the
// GUI into the back buffer. The core's render step calls InitMainContext
// once and DrawFrame every frame (both bound to its render calls), between
// the screen's device check and present:
//
//   1. the GUI queues the frame's operations into the main context's layers;
//   2. the back buffer and depth surface become the target, bound with the
//      viewport, and are cleared;
//   3. the common sprite mesh is reset;
//   4. the layers draw in their fixed order and are cleared.
#pragma once

namespace Render {

class eContext;

// The main context (full layer set), made by InitMainContext and destroyed
// at exit.
eContext& GetMainContext();
void InitMainContext();
void DrawFrame();
// The main context lets go of the screen's surfaces (before a reset).
void ReleaseMainContextTarget();

}  // namespace Render
