// The renderer's surfaces of the screen's back buffer and depth-stencil
// surface, which the main render context draws into. The screen hands its
// Direct3D surfaces over after every mode change and takes them back before
// the next one (a reset needs every reference to them given up).
#pragma once

#include "platform/d3d9/interfaces.h"

namespace Render {

class eSurface;

// Null while the screen has none.
eSurface* GetScreenBackBuffer();
eSurface* GetScreenDepthSurface();

// Wraps the screen's surfaces (either may be null).
void AcquireScreenSurfaces(D3D9::eSurface9* backBuffer, D3D9::eSurface9* depth);
// Gives them up, also where the main context holds them.
void ReleaseScreenSurfaces();

}  // namespace Render
