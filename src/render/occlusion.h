// Occlusion culling: the queries, the unit cube and the "occlusion" shaders
// that the render start-up makes when the device supports occlusion queries,
// and the shut-down releases.
#pragma once

namespace Render::Occlusion {

void Init();
// Releases what exists; safe when nothing was made.
void Shutdown();

}  // namespace Render::Occlusion
