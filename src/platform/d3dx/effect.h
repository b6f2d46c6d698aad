// Effects: a GLSL stage body that serves both stages, with entry points
// declared by `#pragma vertex NAME` / `#pragma pixel NAME` (each a
// `void NAME()` function) and the conditionals, includes and macros of the
// preprocessor (preprocessor.h). For each stage compiled, the text is
// preprocessed once with VERTEX_SHADER or PIXEL_SHADER defined as 1; an
// entry's body is that output with `void main() { NAME(); }` appended
// (marked as the line that declares the entry, and followed by a marker of
// source 0 for what a back end adds), and its shader is created through
// the device from MakeShaderFunction(VS_VERSION(2,0) or PS_VERSION(2,0),
// body) when the effect is made. An effect is made whole (every entry of
// both stages) or for one entry of one stage, as the render area's shader
// cache asks for it: then the other stage is never preprocessed and no
// other entry compiled.
#pragma once

#include <cstdint>

#include "platform/d3d9/interfaces.h"
#include "platform/d3dx/buffer.h"
#include "platform/d3dx/constants.h"
#include "platform/d3dx/include.h"
#include "platform/d3dx/preprocessor.h"

namespace D3DX {

using eHandle = const char*;

class eEffect : public D3D9::eObject9 {
 public:
  // The handle of the entry `name`; null when the effect has none of that
  // name or parent is not null (entries have no parents).
  virtual eHandle GetParameterByName(eHandle parent, const char* name) = 0;
  // The shaders of an entry (a handle or its name); ERR_INVALIDCALL when it
  // has no shader of that stage.
  virtual eResult GetVertexShader(eHandle parameter, tRef<D3D9::eVertexShader9>& shader) = 0;
  virtual eResult GetPixelShader(eHandle parameter, tRef<D3D9::ePixelShader9>& shader) = 0;
};

// What a caller asks of an effect made for one entry: the shader of the
// entry `entry` of one stage.
struct eEffectRequest {
  eShaderStage stage = eShaderStage::Vertex;
  const char* entry = nullptr;
};

// Compiles the effect text (it ends at its first zero byte) with the
// caller's macros and include handler (null: includes fail), every entry of
// both stages. A text that does not preprocess, an entry declared twice for
// a stage or named "main" fails with ERR_INVALIDDATA; a shader the device
// refuses fails with the device's result and a text naming the entry, then
// its compiler's messages (when the back end gives them) each placed as
// "file(line): " in the effect or include it comes from. The error text, zero-terminated, also goes to
// compilationErrors when asked for (null on success) and to LastError(). flags and pool are not used.
[[nodiscard]] eResult CreateEffect(D3D9::eDevice9* device, const void* srcData, uint32_t srcDataLen,
                                   const eMacro* defines, eInclude* include, uint32_t flags, void* pool,
                                   tRef<eEffect>& effect, tRef<eBuffer>* compilationErrors);

// The same for one entry of one stage: only the requested stage's text is
// preprocessed (its declarations are checked as above) and only the
// requested entry compiled. The effect holds that entry's shader alone, or
// no entry when the stage declares none of that name (GetParameterByName
// answers null), which is the caller's to judge.
[[nodiscard]] eResult CreateEffect(D3D9::eDevice9* device, const void* srcData, uint32_t srcDataLen,
                                   const eMacro* defines, eInclude* include, const eEffectRequest& request,
                                   tRef<eEffect>& effect, tRef<eBuffer>* compilationErrors);

}  // namespace D3DX
