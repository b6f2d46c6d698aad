// The fixed-function pipeline of the OpenGL back end. Whenever no shader is
// bound for a stage, the device draws with GLSL stage bodies generated here
// from its states: the vertex stage transforms (world, view, projection,
// vertex blending, or screen coordinates of pretransformed vertices), lights,
// generates and transforms texture coordinates and computes vertex fog; the
// pixel stage runs the texture stages' colour and alpha operations, adds the
// specular colour and applies fog. The bodies go through gl_conventions'
// wrapping like any other program's.
//
// Everything that changes the generated text is gathered in a key
// (eFixedFunctionKey): states that do not matter for the current draw are
// left out of it, so they do not split the device's program cache, and
// everything else (matrices, colours, light positions, fog ranges) is passed
// as uniforms, each `uniform vec4 name[n]`, whose values FixedFunctionUniforms
// computes from the states. The device calls it before each draw with a
// fixed stage.
//
// The two stages meet through the varyings `vDiffuse`, `vSpecular`,
// `vTexCoord0` to `vTexCoord7` (vec4, texture coordinate N belongs to texture
// stage N) and `vFog` (float, 1 = no fog). A user vertex shader that feeds
// the fixed pixel stage writes the same names; the pixel stage reads only the
// ones it writes (VaryingsWrittenBy).
//
// What the device keeps for these bodies: samplers sN on texture unit N
// (signed formats such as V8U8 read as signed values, for bump mapping);
// the viewport's depth range as OpenGL's depth range, so the depth a
// pretransformed vertex gives and gl_FragCoord.z (table fog) are the
// platform's; clip plane 0 is the wrapping's (it is not in the key).
//
// This file knows no OpenGL: it makes text and numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/default_states.h"
#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/records.h"
#include "platform/d3d9/vertex_layout.h"

namespace D3D9::Gl {

// The kind of texture bound to a sampler, which decides its GLSL type.
enum class eTextureKind : uint8_t { None, Flat, Cube, Volume };
using eTextureKinds = std::array<eTextureKind, MAX_TEXTURE_STAGES>;

// What the vertices of a draw carry, from its FVF code or declaration.
struct eVertexInputs {
  bool pretransformed = false;  // screen x, y, depth z and 1/w (XYZRHW, POSITIONT)
  bool normal = false;
  bool diffuse = false;
  bool specular = false;
  uint8_t blendWeights = 0;                                // weights stored per vertex, 0 to 4
  bool blendIndices = false;                               // a palette index per weight
  bool blendIndicesNormalised = false;                     // indices stored as a colour (bytes read as 0 to 1)
  std::array<uint8_t, MAX_TEXTURE_STAGES> texCoordSize{};  // components of set N, 0 when absent
  bool operator==(const eVertexInputs&) const = default;
};

eVertexInputs VertexInputsOfFvf(uint32_t fvf);
// `elements` ends with DECL_END.
eVertexInputs VertexInputsOfDeclaration(const eVertexElement* elements);

// Varyings a vertex stage writes (bits of VaryingsWrittenBy's result).
enum eVarying : uint32_t {
  VARYING_DIFFUSE = 1u << 0,
  VARYING_SPECULAR = 1u << 1,
  VARYING_TEXCOORD0 = 1u << 2,  // to VARYING_TEXCOORD0 << 7
  VARYING_FOG = 1u << 10,
  VARYING_ALL = (1u << 11) - 1,
};

// The fixed varyings a user vertex stage body declares (as `VARYING ...
// vDiffuse;` and so on), found by name.
uint32_t VaryingsWrittenBy(std::string_view vertexBody);

// The parts of the key. Every field is a byte, so keys compare and hash as
// plain memory; fields a draw does not use stay 0.
struct eFixedTexCoordKey {
  uint8_t source = 0;     // coordinate set read (passthrough)
  uint8_t generate = 0;   // TSS_TCI_* >> 16: 0 passthrough, 1 normal, 2 position, 3 reflection, 4 sphere map
  uint8_t inputSize = 0;  // components of the set read, 0 when the vertices lack it
  uint8_t transform = 0;  // 1 when the stage's texture matrix applies
  bool operator==(const eFixedTexCoordKey&) const = default;
};

struct eFixedVertexKey {
  uint8_t used = 0;  // 0 when a user vertex shader takes the stage
  uint8_t pretransformed = 0;
  uint8_t normal = 0, diffuse = 0, specular = 0;
  uint8_t blendMatrices = 0;  // world matrices blended, 0 = world matrix 0 alone
  uint8_t blendWeights = 0;   // weights in the vertex (the last matrix takes the rest)
  uint8_t indexed = 0, indicesNormalised = 0;
  uint8_t lighting = 0;
  std::array<uint8_t, MAX_LIGHTS> lights{};  // types of the enabled lights in index order, 0 after the last
  uint8_t specularLight = 0, localViewer = 0, normalizeNormals = 0;
  uint8_t diffuseSource = 0, ambientSource = 0, specularSource = 0,
          emissiveSource = 0;  // 0 material, 1 diffuse, 2 specular
  uint8_t fog = 0;             // 0: the factor from the specular alpha (or 1), else FOG_* computed per vertex
  uint8_t rangeFog = 0;
  uint8_t flat = 0;
  uint8_t texCoords = 0;  // bit N: vTexCoordN is written
  uint8_t pad = 0;        // keeps the key free of padding bytes
  std::array<eFixedTexCoordKey, MAX_TEXTURE_STAGES> texCoord{};
  bool operator==(const eFixedVertexKey&) const = default;
};

struct eFixedStageKey {
  uint8_t colorOp = 0, colorArg0 = 0, colorArg1 = 0, colorArg2 = 0;
  uint8_t alphaOp = 0, alphaArg0 = 0, alphaArg1 = 0, alphaArg2 = 0;
  uint8_t resultTemp = 0;  // the result goes to the temporary register, not the current colour
  uint8_t texture = 0;     // eTextureKind sampled; None with a texture argument reads white
  uint8_t projectBy = 0;   // 0, or 1 + the coordinate component the others are divided by
  uint8_t pad = 0;         // keeps the key free of padding bytes
  bool operator==(const eFixedStageKey&) const = default;
};

struct eFixedPixelKey {
  uint8_t used = 0;                 // 0 when a user pixel shader takes the stage
  uint8_t stageCount = 0;           // stages before the first disabled colour operation
  uint16_t varyings = VARYING_ALL;  // the varyings the vertex stage provides
  std::array<eFixedStageKey, MAX_TEXTURE_STAGES> stages{};
  uint8_t specularAdd = 0;
  uint8_t fog = 0;       // 0 none, 1 the interpolated factor, else 1 + FOG_* computed per pixel
  uint8_t fogFromW = 0;  // per-pixel fog reads the eye distance (w), not the depth
  uint8_t flat = 0;
  bool operator==(const eFixedPixelKey&) const = default;
};

struct eFixedFunctionKey {
  eFixedVertexKey vertex;
  eFixedPixelKey pixel;
  bool operator==(const eFixedFunctionKey&) const = default;
  // Of the key's bytes; every field is a plain byte or pair of bytes, so no
  // padding takes part.
  size_t Hash() const;
};

struct eFixedFunctionKeyHash {
  size_t operator()(const eFixedFunctionKey& key) const { return key.Hash(); }
};

// Both stages fixed.
eFixedFunctionKey MakeFixedFunctionKey(const eDeviceStates& states, const eVertexInputs& inputs,
                                       const eTextureKinds& textures);
// The vertex stage alone, for a user pixel shader: it writes every varying.
eFixedFunctionKey MakeFixedVertexKey(const eDeviceStates& states, const eVertexInputs& inputs);
// The pixel stage alone, behind a user vertex shader that writes `varyings`.
eFixedFunctionKey MakeFixedPixelKey(const eDeviceStates& states, const eTextureKinds& textures, uint32_t varyings);

// Bodies for VertexStageSource / PixelStageSource; empty for a stage the key
// leaves to a user shader.
std::string FixedFunctionVertexBody(const eFixedFunctionKey& key);
std::string FixedFunctionPixelBody(const eFixedFunctionKey& key);

// Values of every uniform the key's bodies declare: `uniform vec4 name[n]`
// receives the n vec4s of `vec4s` (4 x n floats). Names are literals.
struct eUniformValue {
  const char* name = "";
  std::vector<float> vec4s;
};
// Fills the first entries of `values` and says how many; the entries past
// them are spare, kept with their memory so that a draw that fills them
// again allocates nothing.
size_t FixedFunctionUniforms(const eFixedFunctionKey& key, const eDeviceStates& states,
                             std::vector<eUniformValue>& values);
std::vector<eUniformValue> FixedFunctionUniforms(const eFixedFunctionKey& key, const eDeviceStates& states);

}  // namespace D3D9::Gl
