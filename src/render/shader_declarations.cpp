/*
 * Holds the vertex layouts of five mesh kinds as constant tables, and the device objects made from
 * them. CreateVertexDeclarations fills one shared array from the tables, GetVertexDeclaration
 * looks a kind up in it, and ReleaseVertexDeclarations empties it, so a lookup before creation or
 * after release gives null. The offsets are a contract with the vertex data, which must be laid
 * out to the same bytes.
 */
#include "render/shader_declarations.h"

#include <array>

#include "platform/d3d9/records.h"
#include "render/caps.h"
#include "render/render_device.h"

namespace Render::Shader {
namespace {

using D3D9::DECL_END;
using D3D9::DECLMETHOD_DEFAULT;
using D3D9::DECLTYPE_D3DCOLOR;
using D3D9::DECLTYPE_FLOAT1;
using D3D9::DECLTYPE_FLOAT2;
using D3D9::DECLTYPE_FLOAT3;
using D3D9::DECLTYPE_FLOAT4;
using D3D9::DECLUSAGE_BLENDINDICES;
using D3D9::DECLUSAGE_BLENDWEIGHT;
using D3D9::DECLUSAGE_COLOR;
using D3D9::DECLUSAGE_NORMAL;
using D3D9::DECLUSAGE_POSITION;
using D3D9::DECLUSAGE_TANGENT;
using D3D9::DECLUSAGE_TEXCOORD;

using D3D9::eVertexDeclaration9;
using D3D9::eVertexElement;

// Every element reads stream 0; usageIndex matters where a usage occurs twice, as in kind 5.
constexpr eVertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex = 0) {
  return {0, offset, type, DECLMETHOD_DEFAULT, usage, usageIndex};
}

// Each offset is the sum of the sizes before it: FLOAT3 takes 12 bytes, FLOAT1 and D3DCOLOR 4,
// FLOAT2 8, so the uv at 36 ends the vertex at 44.
constexpr eVertexElement kKind1[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
    Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES),
    Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),
    Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    DECL_END,
};
// With no colour the uv moves from 36 to 32.
constexpr eVertexElement kKind2[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),        Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),       DECL_END,
};
constexpr eVertexElement kKind3[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR), Element(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(36, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT), DECL_END,
};
constexpr eVertexElement kKind4[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
    Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(32, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),
    DECL_END,
};
// Usage index 1 tells the second uv from the first; the FLOAT4 tangent takes 16 bytes, from 44 to
// 60.
constexpr eVertexElement kKind5[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
    Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),
    Element(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0),
    Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1),
    Element(44, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),
    DECL_END,
};

// Must stay in order of kind: entry i is kind i + 1 and fills slot i of the array.
constexpr const eVertexElement* kKinds[] = {kKind1, kKind2, kKind3, kKind4, kKind5};

std::array<tRef<eVertexDeclaration9>, 5>& Declarations() {
  static std::array<tRef<eVertexDeclaration9>, 5> declarations;
  return declarations;
}

}  // namespace

eVertexDeclaration9* GetVertexDeclaration(int kind) {
  // Checked before the subtraction, since kind 0 would turn into a huge index when cast to size_t.
  if (kind < 1 || kind > 5) return nullptr;
  return Declarations()[static_cast<size_t>(kind - 1)].Get();
}

void CreateVertexDeclarations() {
  eDevice* device = GetDevice();
  if (!device || Caps().vsVersion == 0) return;
  for (size_t i = 0; i < 5; ++i) device->CreateVertexDeclaration(kKinds[i], Declarations()[i]);
}

void ReleaseVertexDeclarations() {
  for (tRef<eVertexDeclaration9>& declaration : Declarations()) declaration.Reset();
}

}  // namespace Render::Shader
