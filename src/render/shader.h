// Shaders and effects: shader objects made from the shader sources in the
// resource folder "/shader/". Shader assembly files (".vsh", ".psh") are
// assembled; effect files (".fx") are compiled with the caller's macros and
// one named entry is taken from them. Shaders taken from effects go through
// the disk cache of shader_cache.h. A name that does not begin with '/' is
// relative to "/shader/".
//
// Nothing is kept here: every request makes a new shader that the caller
// owns (materials keep theirs per variant, the modules per device life).
// A text that does not compile or assemble gives the warning
// 'Can't compile shader "<file>" : <errors>' and no shader; the caller
// decides how to go on. An effect without the entry asked for is fatal.
#pragma once

#include "platform/d3d9/interfaces.h"
#include "platform/d3dx/buffer.h"
#include "platform/d3dx/effect.h"
#include "platform/d3dx/preprocessor.h"
#include "render/shader_cache.h"
#include "render/shader_include.h"

namespace Render::Shader {

// An assembly file's shader; ".vsh" / ".psh" is added to a name without an
// extension. Null when the text does not assemble.
tRef<D3D9::eVertexShader9> AssembleVertexShader(const char* name);
tRef<D3D9::ePixelShader9> AssemblePixelShader(const char* name);
// The function assembled from the whole file (no macros, no includes);
// null, after the warning, when it does not assemble.
tRef<D3DX::eBuffer> AssembleFile(const char* name);

// The shader of an effect's entry compiled with the macros (null: none):
// only that entry of that stage is compiled, so the other stage's text and
// entries never fail it. Null when it does not compile; quiet leaves out
// the warning.
// Fatal "No vertex shader '<entry>' in effect '<effect>'" (or pixel) when
// it compiles without that entry.
tRef<D3D9::eVertexShader9> GetVertexShader(const char* effectName, const char* function, const D3DX::eMacro* macros,
                                           bool quiet);
tRef<D3D9::ePixelShader9> GetPixelShader(const char* effectName, const char* function, const D3DX::eMacro* macros,
                                         bool quiet);

// The effect name + ".fx" compiled with the macros through the render
// device; null when it does not compile (or there is no device).
tRef<D3DX::eEffect> CreateEffect(const char* name, const D3DX::eMacro* macros, bool quiet);

}  // namespace Render::Shader
