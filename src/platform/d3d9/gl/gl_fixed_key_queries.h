// What a fixed-function key asks of its uniforms and varyings, read the same
// way by the body generators and by FixedFunctionUniforms so a body never
// declares a uniform that is not given a value, nor the other way round.
#pragma once

#include <cstdint>

#include "platform/d3d9/gl/gl_fixed_function.h"

namespace D3D9::Gl {

// Stages that sample their texture (bit N for stage N).
inline uint32_t SampledStages(const eFixedPixelKey& key) {
  uint32_t mask = 0;
  for (uint32_t n = 0; n < key.stageCount; ++n) {
    if (key.stages[n].texture != 0) mask |= 1u << n;
  }
  return mask;
}

inline uint32_t LightCount(const eFixedVertexKey& key) {
  uint32_t count = 0;
  while (count < MAX_LIGHTS && key.lights[count] != 0) ++count;
  return count;
}

// World matrices the vertex stage receives: blended ones, a palette for
// indexed blending, or world matrix 0 alone.
constexpr uint32_t FIXED_PALETTE_MATRICES = 64;
inline uint32_t WorldMatrixCount(const eFixedVertexKey& key) {
  if (key.indexed) return FIXED_PALETTE_MATRICES;
  return key.blendMatrices > 1 ? key.blendMatrices : 1;
}

// Normals in camera space are needed for lighting and the generated
// coordinates that start from the normal.
inline bool NeedsEyeNormal(const eFixedVertexKey& key) {
  if (key.lighting && key.normal) return true;
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((key.texCoords & (1u << n)) != 0 && (key.texCoord[n].generate == 1 || key.texCoord[n].generate >= 3)) {
      return true;
    }
  }
  return false;
}

inline bool ArgUses(uint8_t arg, uint32_t selector) { return (arg & 0x7) == selector; }

// Whether any enabled stage reads an argument of this selector.
inline bool PixelReads(const eFixedPixelKey& key, uint32_t selector) {
  for (uint32_t n = 0; n < key.stageCount; ++n) {
    const eFixedStageKey& s = key.stages[n];
    if (ArgUses(s.colorArg0, selector) || ArgUses(s.colorArg1, selector) || ArgUses(s.colorArg2, selector) ||
        ArgUses(s.alphaArg0, selector) || ArgUses(s.alphaArg1, selector) || ArgUses(s.alphaArg2, selector)) {
      return true;
    }
  }
  return false;
}

inline bool PixelUsesTextureFactor(const eFixedPixelKey& key) {
  if (PixelReads(key, TA_TFACTOR)) return true;
  for (uint32_t n = 0; n < key.stageCount; ++n) {
    if (key.stages[n].colorOp == TOP_BLENDFACTORALPHA || key.stages[n].alphaOp == TOP_BLENDFACTORALPHA) return true;
  }
  return false;
}

inline bool PixelUsesBump(const eFixedPixelKey& key) {
  for (uint32_t n = 0; n < key.stageCount; ++n) {
    const uint8_t op = key.stages[n].colorOp;
    if ((op == TOP_BUMPENVMAP || op == TOP_BUMPENVMAPLUMINANCE) && key.stages[n].texture != 0) return true;
  }
  return false;
}

}  // namespace D3D9::Gl
