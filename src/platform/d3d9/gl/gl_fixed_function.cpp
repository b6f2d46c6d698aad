/*
 * Boils the device states, the vertex inputs and the bound texture kinds down to the key that
 * decides which stage text is generated. The three Make functions at the end fill the pixel half,
 * the vertex half or both; a half left out keeps `used` at 0. When both are fixed, the pixel half
 * comes first, because the stages it samples decide which texture coordinates the vertex half
 * writes. Operations, modes and arguments are checked and normalised on the way in, so states that
 * would give the same text tend to give the same key.
 */
#include "platform/d3d9/gl/gl_fixed_function.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/d3d9/default_states.h"
#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_fixed_key_queries.h"
#include "platform/d3d9/vertex_layout.h"

namespace D3D9::Gl {

static_assert(std::has_unique_object_representations_v<eFixedFunctionKey>,
              "the key is hashed and compared as memory: no padding");

namespace {

// Types without a case of their own, such as FLOAT4, D3DCOLOR and UBYTE4, count as 4. UNUSED gives
// 0, which the key reads as an absent input.
uint8_t ComponentsOf(uint8_t type) {
  switch (type) {
    case DECLTYPE_FLOAT1:
      return 1;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N:
    case DECLTYPE_FLOAT16_2:
      return 2;
    case DECLTYPE_FLOAT3:
    case DECLTYPE_UDEC3:
    case DECLTYPE_DEC3N:
      return 3;
    case DECLTYPE_UNUSED:
      return 0;
    default:
      return 4;
  }
}

// TOP_DISABLE lies below TOP_SELECTARG1, so a disabled operation and a value out of range both
// fail here.
bool IsValidOp(uint32_t op) { return op >= TOP_SELECTARG1 && op <= TOP_LERP; }

// Operations that read all three arguments, or only one of them.
bool ReadsArg0(uint32_t op) { return op == TOP_MULTIPLYADD || op == TOP_LERP; }
// The bump operations read no argument: their input is the stage's own texel, which StageSamples
// accounts for separately.
bool ReadsArg1(uint32_t op) { return op != TOP_SELECTARG2 && op != TOP_BUMPENVMAP && op != TOP_BUMPENVMAPLUMINANCE; }
bool ReadsArg2(uint32_t op) {
  return op != TOP_SELECTARG1 && op != TOP_BUMPENVMAP && op != TOP_BUMPENVMAPLUMINANCE && op != TOP_PREMODULATE;
}

// Operations that only make sense for the colour channels; as an alpha
// operation they pass their first argument on.
bool ColourOnly(uint32_t op) {
  return op == TOP_MODULATEALPHA_ADDCOLOR || op == TOP_MODULATECOLOR_ADDALPHA || op == TOP_MODULATEINVALPHA_ADDCOLOR ||
         op == TOP_MODULATEINVCOLOR_ADDALPHA || op == TOP_DOTPRODUCT3 || op == TOP_BUMPENVMAP ||
         op == TOP_BUMPENVMAPLUMINANCE || op == TOP_PREMODULATE;
}

bool ArgIsTexture(uint32_t arg) { return (arg & 0xF) == TA_TEXTURE; }

// Arguments keep their selector and modifier bits only.
uint8_t CleanArg(uint32_t arg) { return static_cast<uint8_t>(arg & (0x7 | TA_COMPLEMENT | TA_ALPHAREPLICATE)); }

// The caller has already checked the colour operation with IsValidOp, so narrowing it to a byte
// loses nothing. Arguments the operation does not read stay 0, so a leftover state there cannot
// split the cache.
eFixedStageKey StageKey(const std::array<uint32_t, TEXTURE_STAGE_STATE_SLOTS>& s) {
  eFixedStageKey stage;
  const uint32_t colorOp = s[TSS_COLOROP];
  stage.colorOp = static_cast<uint8_t>(colorOp);
  if (ReadsArg0(colorOp)) stage.colorArg0 = CleanArg(s[TSS_COLORARG0]);
  if (ReadsArg1(colorOp)) stage.colorArg1 = CleanArg(s[TSS_COLORARG1]);
  if (ReadsArg2(colorOp)) stage.colorArg2 = CleanArg(s[TSS_COLORARG2]);
  // For the dot product alphaOp stays 0, which tells StageSamples and the pixel body that there is
  // no separate alpha operation.
  if (colorOp != TOP_DOTPRODUCT3) {  // its result fills the alpha channel too
    uint32_t alphaOp = s[TSS_ALPHAOP];
    uint32_t arg1 = s[TSS_ALPHAARG1];
    if (!IsValidOp(alphaOp)) {  // a disabled alpha under an enabled colour keeps the alpha so far
      alphaOp = TOP_SELECTARG1;
      arg1 = TA_CURRENT;
    } else if (ColourOnly(alphaOp)) {
      alphaOp = TOP_SELECTARG1;
    }
    stage.alphaOp = static_cast<uint8_t>(alphaOp);
    // Alpha operations read the .a channel alone, where replicating alpha changes nothing.
    // Dropping that bit gives equal keys to states that mean the same.
    if (ReadsArg0(alphaOp)) stage.alphaArg0 = CleanArg(s[TSS_ALPHAARG0]) & ~TA_ALPHAREPLICATE;
    if (ReadsArg1(alphaOp)) stage.alphaArg1 = CleanArg(arg1) & ~TA_ALPHAREPLICATE;
    if (ReadsArg2(alphaOp)) stage.alphaArg2 = CleanArg(s[TSS_ALPHAARG2]) & ~TA_ALPHAREPLICATE;
  }
  stage.resultTemp = s[TSS_RESULTARG] == TA_TEMP ? 1 : 0;
  return stage;
}

// Expects a stage that StageKey has normalised. The texture-alpha blends and the bump operations
// use the texel without any argument naming it, so they are tested by operation before the
// arguments are looked at.
bool StageSamples(const eFixedStageKey& stage) {
  const uint32_t op = stage.colorOp;
  if (op == TOP_BLENDTEXTUREALPHA || op == TOP_BLENDTEXTUREALPHAPM || op == TOP_BUMPENVMAP ||
      op == TOP_BUMPENVMAPLUMINANCE || stage.alphaOp == TOP_BLENDTEXTUREALPHA ||
      stage.alphaOp == TOP_BLENDTEXTUREALPHAPM) {
    return true;
  }
  auto reads = [](uint8_t op, uint8_t a0, uint8_t a1, uint8_t a2) {
    return (ReadsArg0(op) && ArgIsTexture(a0)) || (ReadsArg1(op) && ArgIsTexture(a1)) ||
           (ReadsArg2(op) && ArgIsTexture(a2));
  };
  return reads(stage.colorOp, stage.colorArg0, stage.colorArg1, stage.colorArg2) ||
         (stage.alphaOp != 0 && reads(stage.alphaOp, stage.alphaArg0, stage.alphaArg1, stage.alphaArg2));
}

// Per-pixel fog reads the eye distance when the projection is a perspective
// one, else the depth.
bool PerspectiveProjection(const eMatrix& projection) {
  // A fourth column of 0, 0, 0, 1 gives w = 1 for every vertex, so w would carry no distance. Any
  // other column counts as perspective; a usual one has m[2][3] = 1 and m[3][3] = 0.
  return projection.m[0][3] != 0.0f || projection.m[1][3] != 0.0f || projection.m[2][3] != 0.0f ||
         projection.m[3][3] != 1.0f;
}

// `userVertex`: coordinates come from a user vertex shader, which projects
// nothing itself and leaves the projection to the fourth component.
eFixedPixelKey PixelKey(const eDeviceStates& states, const eTextureKinds& textures, uint32_t varyings,
                        bool userVertex) {
  eFixedPixelKey key;
  key.used = 1;
  key.varyings = static_cast<uint16_t>(varyings & VARYING_ALL);
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    const auto& s = states.stageStates[n];
    // The first disabled colour operation ends the chain, whatever the later stages hold:
    // MODULATE, DISABLE, ADD gives a stageCount of 1.
    if (!IsValidOp(s[TSS_COLOROP])) break;
    eFixedStageKey stage = StageKey(s);
    // A stage that reads a texture with none bound keeps texture 0, and the generator then puts
    // white in its place.
    if (StageSamples(stage) && textures[n] != eTextureKind::None) {
      stage.texture = static_cast<uint8_t>(textures[n]);
      const uint32_t flags = s[TSS_TEXTURETRANSFORMFLAGS];
      if ((flags & TTFF_PROJECTED) != 0) {
        const uint32_t count = flags & 0xFF;
        // The count names the component to divide by: PROJECTED with count 3 divides by z. Behind
        // a user vertex shader a count outside 2 to 4 falls back to the fourth component; behind
        // the fixed vertex stage it means no division.
        if (userVertex) {
          stage.projectBy = static_cast<uint8_t>(count >= 2 && count <= 4 ? count : 4);
        } else if (count >= 2 && count <= 4) {
          stage.projectBy = static_cast<uint8_t>(count);
        }
      }
      // Without the varying the coordinates are a constant, so there is nothing to divide.
      if ((varyings & (VARYING_TEXCOORD0 << n)) == 0) stage.projectBy = 0;
    }
    key.stages[n] = stage;
    key.stageCount = static_cast<uint8_t>(n + 1);
  }
  const auto& rs = states.renderStates;
  key.specularAdd = rs[RS_SPECULARENABLE] != 0 && (varyings & VARYING_SPECULAR) != 0 ? 1 : 0;
  if (rs[RS_FOGENABLE] != 0) {
    // Table fog wins over vertex fog. Its modes are stored one higher, as 2 to 4, because 1 stands
    // for the interpolated factor. VertexKey makes the same range test, so the vertex stage
    // computes no fog while table fog is on.
    const uint32_t table = rs[RS_FOGTABLEMODE];
    if (table >= FOG_EXP && table <= FOG_LINEAR) {
      key.fog = static_cast<uint8_t>(1 + table);
      key.fogFromW = PerspectiveProjection(states.transforms[TS_PROJECTION]) ? 1 : 0;
    } else if ((varyings & VARYING_FOG) != 0) {
      key.fog = 1;
    }
  }
  return key;
}

// `texCoords` has bit N set for each vTexCoordN the pixel side wants. Pretransformed vertices skip
// blending, lighting and computed fog, so those fields stay 0 for them whatever the states say.
eFixedVertexKey VertexKey(const eDeviceStates& states, const eVertexInputs& inputs, uint32_t texCoords) {
  const auto& rs = states.renderStates;
  eFixedVertexKey key;
  key.used = 1;
  key.pretransformed = inputs.pretransformed ? 1 : 0;
  key.normal = inputs.normal ? 1 : 0;
  key.diffuse = inputs.diffuse ? 1 : 0;
  key.specular = inputs.specular ? 1 : 0;
  if (!inputs.pretransformed) {
    const uint32_t blend = rs[RS_VERTEXBLEND];
    const bool indexed = rs[RS_INDEXEDVERTEXBLENDENABLE] != 0 && inputs.blendIndices;
    // N weights blend N + 1 matrices, the last one taking what the weights leave over. The vertex
    // may store fewer weights than the state asks for: two weights in the state and one in the
    // vertex give blendMatrices 3 and blendWeights 1.
    if (blend >= VBF_1WEIGHTS && blend <= VBF_3WEIGHTS) {
      key.blendMatrices = static_cast<uint8_t>(blend + 1);
      key.blendWeights = static_cast<uint8_t>(std::min<uint32_t>(inputs.blendWeights, blend));
    } else if (blend == VBF_0WEIGHTS && indexed) {
      // No weights but an index: one matrix from the palette, picked per vertex.
      key.blendMatrices = 1;
    }
    if (key.blendMatrices > 0 && indexed) {
      key.indexed = 1;
      key.indicesNormalised = inputs.blendIndicesNormalised ? 1 : 0;
    }

    if (rs[RS_LIGHTING] != 0) {
      key.lighting = 1;
      uint32_t count = 0;
      // Enabled lights are packed without gaps, since LightCount stops at the first 0. With lights
      // 0 and 3 on, their types land in entries 0 and 1, so an entry's position is not the light's
      // index in the device.
      for (uint32_t i = 0; i < MAX_LIGHTS; ++i) {
        const uint32_t type = states.lights[i].type;
        if (states.lightsOn[i] && type >= LIGHT_POINT && type <= LIGHT_DIRECTIONAL) {
          key.lights[count++] = static_cast<uint8_t>(type);
        }
      }
      key.specularLight = rs[RS_SPECULARENABLE] != 0 ? 1 : 0;
      key.normalizeNormals = rs[RS_NORMALIZENORMALS] != 0 ? 1 : 0;
      if (rs[RS_COLORVERTEX] != 0) {
        // A colour the vertices do not carry falls back to the material, so the body never has to
        // read an absent input.
        auto source = [&](uint32_t state) -> uint8_t {
          const uint32_t value = rs[state];
          if (value == MCS_COLOR1 && inputs.diffuse) return 1;
          if (value == MCS_COLOR2 && inputs.specular) return 2;
          return 0;
        };
        key.diffuseSource = source(RS_DIFFUSEMATERIALSOURCE);
        key.ambientSource = source(RS_AMBIENTMATERIALSOURCE);
        key.emissiveSource = source(RS_EMISSIVEMATERIALSOURCE);
        if (key.specularLight) key.specularSource = source(RS_SPECULARMATERIALSOURCE);
      }
    }

    // Left at 0 when table fog is active or no vertex mode is set; the factor then comes from the
    // specular alpha.
    const uint32_t vertexFog = rs[RS_FOGVERTEXMODE];
    const uint32_t tableFog = rs[RS_FOGTABLEMODE];
    if (rs[RS_FOGENABLE] != 0 && (tableFog < FOG_EXP || tableFog > FOG_LINEAR) && vertexFog >= FOG_EXP &&
        vertexFog <= FOG_LINEAR) {
      key.fog = static_cast<uint8_t>(vertexFog);
      key.rangeFog = rs[RS_RANGEFOGENABLE] != 0 ? 1 : 0;
    }
  }

  key.texCoords = static_cast<uint8_t>(texCoords);
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((texCoords & (1u << n)) == 0) continue;
    const auto& s = states.stageStates[n];
    eFixedTexCoordKey& tc = key.texCoord[n];
    const uint32_t index = s[TSS_TEXCOORDINDEX];
    // The high half of the state is the generation mode, the low half the coordinate set.
    // 0x00020001 asks for mode 2, camera-space position, and its set number is then ignored.
    // Pretransformed vertices have no camera-space data to generate from, so there the same value
    // reads set 1.
    uint32_t generate = index >> 16;
    if (generate > (TSS_TCI_SPHEREMAP >> 16) || inputs.pretransformed) generate = 0;
    tc.generate = static_cast<uint8_t>(generate);
    if (generate == 0) {
      tc.source = static_cast<uint8_t>(index & 7);
      // A set number past the last stage is masked for the source but given size 0, so it counts
      // as absent: index 9 gives source 1 and inputSize 0.
      tc.inputSize = (index & 0xFFFF) < MAX_TEXTURE_STAGES ? inputs.texCoordSize[index & 7] : 0;
    }
    // The mask leaves out TTFF_PROJECTED, so that flag by itself does not switch the matrix on.
    tc.transform = (s[TSS_TEXTURETRANSFORMFLAGS] & 0xFF) != TTFF_DISABLE ? 1 : 0;
    if (generate == (TSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16) || generate == (TSS_TCI_SPHEREMAP >> 16)) {
      key.localViewer = rs[RS_LOCALVIEWER] != 0 ? 1 : 0;
    }
  }
  // The viewer setting is recorded only for specular light and for the two reflection-based modes
  // above; elsewhere it would split the cache for nothing.
  if (key.specularLight) key.localViewer = rs[RS_LOCALVIEWER] != 0 ? 1 : 0;
  return key;
}

}  // namespace

// A null pointer gives the defaults, and the walk ends at the element whose stream is 0xFF.
// Without that end marker it would run past the array.
eVertexInputs VertexInputsOfDeclaration(const eVertexElement* elements) {
  eVertexInputs inputs;
  for (const eVertexElement* e = elements; e != nullptr && e->stream != 0xFF; ++e) {
    const uint8_t components = ComponentsOf(e->type);
    switch (e->usage) {
      case DECLUSAGE_POSITIONT:
        if (e->usageIndex == 0) inputs.pretransformed = true;
        break;
      case DECLUSAGE_BLENDWEIGHT:
        if (e->usageIndex == 0) inputs.blendWeights = components;
        break;
      case DECLUSAGE_BLENDINDICES:
        if (e->usageIndex == 0) {
          inputs.blendIndices = true;
          inputs.blendIndicesNormalised = e->type == DECLTYPE_D3DCOLOR || e->type == DECLTYPE_UBYTE4N;
        }
        break;
      case DECLUSAGE_NORMAL:
        if (e->usageIndex == 0) inputs.normal = true;
        break;
      case DECLUSAGE_COLOR:
        if (e->usageIndex == 0) inputs.diffuse = true;
        if (e->usageIndex == 1) inputs.specular = true;
        break;
      case DECLUSAGE_TEXCOORD:
        // The test also keeps the index inside texCoordSize.
        if (e->usageIndex < MAX_TEXTURE_STAGES) inputs.texCoordSize[e->usageIndex] = components;
        break;
      default:
        break;
    }
  }
  return inputs;
}

// The result holds plain values and no pointer into the declaration, so it can outlive it.
eVertexInputs VertexInputsOfFvf(uint32_t fvf) { return VertexInputsOfDeclaration(DeclarationOfFvf(fvf).data()); }

// Detection goes by these exact names. A body that names vDiffuse and vTexCoord1 gives 1 | 8 = 9.
uint32_t VaryingsWrittenBy(std::string_view body) {
  const auto has = [&](std::string_view name) { return NamesWord(body, name); };
  uint32_t mask = 0;
  if (has("vDiffuse")) mask |= VARYING_DIFFUSE;
  if (has("vSpecular")) mask |= VARYING_SPECULAR;
  if (has("vFog")) mask |= VARYING_FOG;
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if (has("vTexCoord" + std::to_string(n))) mask |= VARYING_TEXCOORD0 << n;
  }
  return mask;
}

// 64-bit FNV-1a over the object's bytes. The pad members are hashed and compared too, so they have
// to stay 0, or equal states would miss each other in the cache. Where size_t is 32 bits wide the
// upper half is cut off.
size_t eFixedFunctionKey::Hash() const {
  unsigned char bytes[sizeof(eFixedFunctionKey)];
  std::memcpy(bytes, this, sizeof bytes);
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

eFixedFunctionKey MakeFixedFunctionKey(const eDeviceStates& states, const eVertexInputs& inputs,
                                       const eTextureKinds& textures) {
  eFixedFunctionKey key;
  key.pixel = PixelKey(states, textures, VARYING_ALL, false);
  // Needs the finished pixel half: only stages that really sample a texture get a coordinate
  // written.
  key.vertex = VertexKey(states, inputs, SampledStages(key.pixel));
  if (states.renderStates[RS_SHADEMODE] == SHADE_FLAT) key.vertex.flat = key.pixel.flat = 1;
  return key;
}

eFixedFunctionKey MakeFixedVertexKey(const eDeviceStates& states, const eVertexInputs& inputs) {
  eFixedFunctionKey key;
  // The default is VARYING_ALL; it is cleared because the pixel half is not used here. The vertex
  // half is asked for all eight coordinates, since the user pixel shader may read any of them.
  key.pixel.varyings = 0;
  key.vertex = VertexKey(states, inputs, 0xFF);
  return key;
}

// `varyings` goes into the key because the generated text declares just the inputs that the user
// vertex shader provides.
eFixedFunctionKey MakeFixedPixelKey(const eDeviceStates& states, const eTextureKinds& textures, uint32_t varyings) {
  eFixedFunctionKey key;
  key.pixel = PixelKey(states, textures, varyings, true);
  return key;
}

}  // namespace D3D9::Gl
