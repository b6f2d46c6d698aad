/*
 * Turns a variant number into a shader: its bits are unpacked into macros, the macros are compiled
 * with the effect, and the result is kept in a table indexed by that number. The lookups build
 * through eMaterial::BuildVertexShader and BuildPixelShader, which add the device and shadow setup
 * of that moment. The setup is not part of the index, so a built variant keeps its setup until
 * ReleaseAll empties the tables, as happens when the device is lost.
 */
#include "render/material/simple_shaders.h"

#include <memory>

#include "platform/d3dx/preprocessor.h"
#include "render/caps.h"
#include "render/material/material.h"
#include "render/shader.h"
#include "render/shadow/shadow_map.h"
#include "render/video_settings.h"

namespace Render::SimpleShaders {
namespace {

// A null shader alone cannot tell a failed compile from a variant not yet asked for; tried makes
// that difference, and count rises with each first attempt, failed ones included.
template <class Shader, size_t Size>
struct eShaderTable {
  tRef<Shader> shaders[Size];
  bool tried[Size] = {};
  size_t count = 0;

  void Clear() {
    for (size_t i = 0; i < Size; ++i) {
      shaders[i].Reset();
      tried[i] = false;
    }
    count = 0;
  }
};

using eVertexTable = eShaderTable<D3D9::eVertexShader9, kVertexVariants>;
using ePixelTable = eShaderTable<D3D9::ePixelShader9, kPixelVariants>;

// Made at the first lookup and never destroyed: a primitive of a static
// context may still name a shader while the statics go at exit.
std::unique_ptr<eVertexTable>* g_vertexTable = new std::unique_ptr<eVertexTable>();
std::unique_ptr<ePixelTable>* g_pixelTable = new std::unique_ptr<ePixelTable>();

// Indexed by the three mode bits of a vertex variant. Modes 0, 6 and 7 have no macro.
const char* const kVertexModeMacros[8] = {nullptr, "SKIN", "WIND_GLOBAL", "WIND", "SPRITE", "DECAL", nullptr, nullptr};

// A flag that is off is left out altogether, while AddNumber writes its macro even for 0.
void AddFlag(eMacroList& macros, const char* name, bool on) {
  if (on) macros.emplace_back(name, "");
}

void AddNumber(eMacroList& macros, const char* name, int32_t value) {
  macros.emplace_back(name, std::to_string(value));
}

}  // namespace

eShaderSetup CurrentSetup() {
  eShaderSetup setup;
  // The version the video options chose; the device's own before they apply.
  setup.psVersion = VideoSettings().shaderVersion != 0 ? VideoSettings().shaderVersion : Caps().psVersion;
  setup.vsVersion = Caps().vsVersion;
  setup.shadowMode = Shadow::GetType();
  // The first kind of depth texture wins when both are present; 0 means neither.
  setup.depthTexture = Shadow::HasDepthTexture() ? 1 : Shadow::HasSecondDepthTexture() ? 2 : 0;
  return setup;
}

const char* VertexModeMacro(uint32_t mode) { return kVertexModeMacros[mode & 7]; }

// The level only decides whether there are shadow macros at all; levels 1 to 3 give the same ones.
// Shadow mode 4 without a depth texture gives CROSS_SHADOW and FILTER, but with depthTexture 1 it
// gives CROSS_SHADOW and NV.
void AddShadowMacros(eMacroList& macros, uint32_t level, const eShaderSetup& setup) {
  if (level == 0) return;
  macros.emplace_back(setup.shadowMode < 3 ? "SHADOW" : "CROSS_SHADOW", "");
  if (setup.depthTexture == 1) {
    macros.emplace_back("NV", "");
  } else if (setup.shadowMode == 4) {
    macros.emplace_back("FILTER", "");
  }
  if (setup.depthTexture == 2) macros.emplace_back("ATI_DEPTH", "");
}

// The result borrows the character pointers of macros, so macros must outlive it and stay
// unchanged. The pair of nulls at the end marks where the list stops.
std::vector<D3DX::eMacro> ForCompiler(const eMacroList& macros) {
  std::vector<D3DX::eMacro> list;
  list.reserve(macros.size() + 1);
  for (const auto& [name, value] : macros) list.push_back({name.c_str(), value.c_str()});
  list.push_back({nullptr, nullptr});
  return list;
}

// Variant 0x2892 has bits 13, 11, 7, 4 and 1 set: mode 1 (SKIN), shadow level 1, TEXCOORDS 1,
// LIGHTS 1 and VCOLOR.
eMacroList VertexMacros(uint16_t variant, const eShaderSetup& setup) {
  eMacroList macros;
  AddNumber(macros, "PS_VERSION", setup.psVersion);
  if (const char* mode = kVertexModeMacros[(variant >> 13) & 7]) macros.emplace_back(mode, "");
  AddFlag(macros, "VCOLOR", variant & 0x2);
  AddNumber(macros, "TEXCOORDS", (variant >> 7) & 3);
  AddNumber(macros, "LIGHTS", (variant >> 4) & 7);
  AddNumber(macros, "UV_FROM_POSITION", (variant >> 9) & 1);
  AddFlag(macros, "BOUNDARY_HAZE", variant & 0x400);
  AddFlag(macros, "COMPRESSED_NORMAL", variant & 0x4);
  AddFlag(macros, "PARALLEL_LIGHT", variant & 0x8);
  AddNumber(macros, "VS_VERSION", setup.vsVersion);
  AddFlag(macros, "REPLICATE_T0_T1", variant & 0x1);
  AddShadowMacros(macros, (variant >> 11) & 3, setup);
  return macros;
}

// All eight bits are in use. Variant 0x4B gives TFACTOR, MOD_X 1, TEXCOORDS 1 and shadow level 1,
// without ADDITIVE_PASS.
eMacroList PixelMacros(uint8_t variant, const eShaderSetup& setup) {
  eMacroList macros;
  AddNumber(macros, "PS_VERSION", setup.psVersion);
  AddFlag(macros, "TFACTOR", variant & 0x1);
  AddNumber(macros, "TEXCOORDS", (variant >> 3) & 3);
  AddNumber(macros, "MOD_X", (variant >> 1) & 3);
  AddFlag(macros, "ADDITIVE_PASS", variant & 0x20);
  AddShadowMacros(macros, (variant >> 6) & 3, setup);
  return macros;
}

// The table owns the reference; the plain pointer returned holds none and must not be kept across
// ReleaseAll.
D3D9::eVertexShader9* GetVertexShader(uint16_t variant) {
  if (variant >= kVertexVariants) return nullptr;
  if (!*g_vertexTable) *g_vertexTable = std::make_unique<eVertexTable>();
  eVertexTable& table = **g_vertexTable;
  if (!table.tried[variant]) {
    // Marked before the build, so a variant that fails stays null and is not compiled again until
    // the table is cleared.
    table.tried[variant] = true;
    ++table.count;
    table.shaders[variant] = eMaterial::BuildVertexShader(variant);
  }
  return table.shaders[variant].Get();
}

D3D9::ePixelShader9* GetPixelShader(uint8_t variant) {
  if (!*g_pixelTable) *g_pixelTable = std::make_unique<ePixelTable>();
  ePixelTable& table = **g_pixelTable;
  if (!table.tried[variant]) {
    table.tried[variant] = true;
    ++table.count;
    table.shaders[variant] = eMaterial::BuildPixelShader(variant);
  }
  return table.shaders[variant].Get();
}

// The tables themselves stay allocated; the next lookup of a variant compiles it anew with the
// setup then in force.
void ReleaseAll() {
  if (*g_vertexTable) (*g_vertexTable)->Clear();
  if (*g_pixelTable) (*g_pixelTable)->Clear();
}

// Counts variants attempted since the last ReleaseAll, and does not create a table that has not
// been used yet.
size_t CachedCount() {
  return (*g_vertexTable ? (*g_vertexTable)->count : 0) + (*g_pixelTable ? (*g_pixelTable)->count : 0);
}

}  // namespace Render::SimpleShaders

namespace Render {

tRef<D3D9::eVertexShader9> eMaterial::BuildVertexShader(uint16_t variant) {
  // Kept in a named local because the compiler's list below points into its strings.
  const SimpleShaders::eMacroList macros = SimpleShaders::VertexMacros(variant, SimpleShaders::CurrentSetup());
  const std::vector<D3DX::eMacro> list = SimpleShaders::ForCompiler(macros);
  return Shader::GetVertexShader("simple_vs", "VS", list.data(), false);
}

tRef<D3D9::ePixelShader9> eMaterial::BuildPixelShader(uint8_t variant) {
  const SimpleShaders::eMacroList macros = SimpleShaders::PixelMacros(variant, SimpleShaders::CurrentSetup());
  const std::vector<D3DX::eMacro> list = SimpleShaders::ForCompiler(macros);
  return Shader::GetPixelShader("simple_ps", "PS", list.data(), false);
}

void eMaterial::DeviceNotify(bool created) {
  // Nothing is built when a device is created, since variants come back on demand.
  if (!created) SimpleShaders::ReleaseAll();
}

}  // namespace Render
