// The fog-of-war overlay: its fog map, its pass and its shaders, made by the
// render start-up and released by the shut-down, and the fog-of-war layer that
// the meshes submit their copies to.
#pragma once

namespace Render {
class eContext;
class ePrimitive;
}  // namespace Render

namespace Render::Fog {

void CreateOverlay();
// Releases what exists; safe when nothing was made.
void ReleaseOverlay();

// Called by the meshes for each primitive they submit while the scene draws
// its fog-of-war pass: a copy of a primitive of an opaque or silhouette layer
// goes to the fog-of-war layer.
void AddToLayer(eContext& context, const ePrimitive& primitive);

}  // namespace Render::Fog
