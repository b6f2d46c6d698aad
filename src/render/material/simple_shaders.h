// The shaders of the simple material family: the effects "simple_vs"
// (entry "VS") and "simple_ps" (entry "PS") compiled per variant number.
// A vertex shader variant is 16 bits (second texture, vertex colour,
// compressed normal, parallel light, light count, texture coordinate sets,
// coordinates from position, boundary haze, shadow level, vertex mode), a
// pixel shader variant 8 bits (tint, modulation, texture count, additive
// pass, shadow level); eMaterial::GetVertexShaderVariant and
// GetPixelShaderVariant build them. Each variant is compiled once per device
// life into a table indexed by its number, and the tables are emptied when
// the device is lost. A variant that does not compile is remembered too, so
// its warning is given once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/interfaces.h"
#include "platform/d3dx/preprocessor.h"

namespace Render::SimpleShaders {

// What a variant's macros depend on besides its number.
struct eShaderSetup {
  int32_t psVersion = 0;  // major x 10 + minor
  int32_t vsVersion = 0;
  int32_t shadowMode = 0;    // the shadow type, 0 to 4
  int32_t depthTexture = 0;  // the shadow map is a hardware depth texture of the first (1) or second (2) kind
};
// The setup of the device in use.
eShaderSetup CurrentSetup();

using eMacroList = std::vector<std::pair<std::string, std::string>>;
// The macros of a variant, in the order the shaders are compiled with:
// "PS_VERSION", then the stage's own (vertex: the vertex mode's macro,
// "VCOLOR", "TEXCOORDS", "LIGHTS", "UV_FROM_POSITION", "BOUNDARY_HAZE",
// "COMPRESSED_NORMAL", "PARALLEL_LIGHT", "VS_VERSION", "REPLICATE_T0_T1";
// pixel: "TFACTOR", "TEXCOORDS", "MOD_X", "ADDITIVE_PASS"), then with a
// shadow level "SHADOW" (modes below 3) or "CROSS_SHADOW", and "NV" for the
// first kind of depth texture, else "FILTER" for mode 4, and "ATI_DEPTH"
// for the second kind. Flags have empty values and are left out when their
// bit is clear; numbers are decimal.
eMacroList VertexMacros(uint16_t variant, const eShaderSetup& setup);
eMacroList PixelMacros(uint8_t variant, const eShaderSetup& setup);
// The shadow macros of a shadow level that every material family ends its
// list with: nothing for level 0, else "SHADOW" (modes below 3) or
// "CROSS_SHADOW", then "NV" or "FILTER", and "ATI_DEPTH".
void AddShadowMacros(eMacroList& macros, uint32_t level, const eShaderSetup& setup);
// The macro of a vertex mode ("SKIN", "WIND_GLOBAL", "WIND", "SPRITE",
// "DECAL"), or null for mode 0 and the modes without a shader.
const char* VertexModeMacro(uint32_t mode);
// The list in the form the compiler takes, ending with a null pair; the
// texts stay in `macros`.
std::vector<D3DX::eMacro> ForCompiler(const eMacroList& macros);

// The number of vertex shader variants: 16 bits with the vertex mode (bits
// 13-15) below 6.
constexpr size_t kVertexVariants = 49152;
constexpr size_t kPixelVariants = 256;

// The cached shader of a variant, compiled at its first use; null when it
// does not compile or there is no device.
D3D9::eVertexShader9* GetVertexShader(uint16_t variant);
D3D9::ePixelShader9* GetPixelShader(uint8_t variant);
// Empties both tables.
void ReleaseAll();
// How many variants the tables hold (compiled or failed).
size_t CachedCount();

}  // namespace Render::SimpleShaders
