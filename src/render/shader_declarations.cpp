#include "render/shader_declarations.h"

#include "render/stand_in.h"

namespace Render::Shader {

D3D9::eVertexDeclaration9* GetVertexDeclaration(int) {
  static const bool noted = NoteStandIn("Render: the shader module is not built yet: there are no vertex declarations");
  (void)noted;
  return nullptr;
}

}  // namespace Render::Shader
