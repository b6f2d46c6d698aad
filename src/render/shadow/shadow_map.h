// Shadow maps: the shadow type in use and its resources, started by the
// render start-up and stopped by the shut-down, and the map bound for the
// materials that receive shadows, and the caster items the meshes hand in.
#pragma once

#include <cstdint>

namespace Render {
class eContext;
class ePrimitive;
}  // namespace Render

namespace Render::Shadow {

// Starts the shadows (reading the option unless skipOption); the type that
// results.
int32_t Init(bool skipOption);
// Releases the resources and marks the shadows stopped; safe when stopped.
void Shutdown();

// The shadow type in use (0 to 4); receivers draw shadows from type 2 on.
int32_t GetType();
// Whether the map is a hardware depth texture of the first or the second
// kind.
bool HasDepthTexture();
bool HasSecondDepthTexture();
// Bind the map for a receiving material's first pass, and unbind it.
void BindShadowMap();
void UnbindShadowMap();

// Called by the meshes for each primitive they submit: the shadow pass keeps
// what it needs of the primitive to draw it as a caster.
void AddCasterItem(eContext& context, const ePrimitive& primitive);

}  // namespace Render::Shadow
