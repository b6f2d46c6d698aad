// The five vertex declarations that shader-driven meshes share, created with
// the device at render start-up (only when the device has vertex shaders)
// and released at shut-down. Primitives name them by kind:
//
//   1: position, blend weight, blend indices, normal, colour, uv      44 bytes
//   2: position, blend weight, blend indices, normal, uv              40 bytes
//   3: position, normal, colour, uv, tangent                          52 bytes
//   4: position, normal, uv, tangent                                  48 bytes
//   5: position, normal, colour, uv, second uv, tangent               60 bytes
#pragma once

#include "platform/d3d9/interfaces.h"

namespace Render::Shader {

// The declaration of a kind (1 to 5), or null.
D3D9::eVertexDeclaration9* GetVertexDeclaration(int kind);
// Creates the five through the render device when the capabilities report
// vertex shaders; otherwise they stay null.
void CreateVertexDeclarations();
// Releases each that exists.
void ReleaseVertexDeclarations();

}  // namespace Render::Shader
