/*
 * Compiles one entry of an effect, as a vertex or a pixel shader, after turning the macro list
 * into the array the compiler takes.
 */
#include "render/material/shader_variants.h"

#include <vector>

#include "render/shader.h"

namespace Render {

tRef<D3D9::eVertexShader9> CompileVertexVariant(const char* effect, const char* entry,
                                                const SimpleShaders::eMacroList& macros) {
  // The array points into the strings of macros, which must live until the call returns.
  const std::vector<D3DX::eMacro> list = SimpleShaders::ForCompiler(macros);
  return Shader::GetVertexShader(effect, entry, list.data(), false);
}

tRef<D3D9::ePixelShader9> CompilePixelVariant(const char* effect, const char* entry,
                                              const SimpleShaders::eMacroList& macros) {
  const std::vector<D3DX::eMacro> list = SimpleShaders::ForCompiler(macros);
  return Shader::GetPixelShader(effect, entry, list.data(), false);
}

}  // namespace Render
