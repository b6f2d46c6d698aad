// The five vertex declarations that the shader module creates with the
// device (kinds 1 to 5), which primitives name by kind. The shader module is
// not built yet: until it is there are none, said once in the log, and a
// primitive that names a kind draws with no declaration set.
#pragma once

#include "platform/d3d9/interfaces.h"

namespace Render::Shader {

// The declaration of a kind (1 to 5), or null.
D3D9::eVertexDeclaration9* GetVertexDeclaration(int kind);

}  // namespace Render::Shader
