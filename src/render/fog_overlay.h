// The fog-of-war overlay: its fog map, its pass and its shaders, made by the
// render start-up and released by the shut-down.
#pragma once

namespace Render::Fog {

void CreateOverlay();
// Releases what exists; safe when nothing was made.
void ReleaseOverlay();

}  // namespace Render::Fog
