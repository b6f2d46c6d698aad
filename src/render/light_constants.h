// Shader constants of the lights that materials upload per pass: the
// parallel light of the primitive's light slot, a range of its point lights
// and the eye position. Nothing is uploaded while a depth-only pass draws.
//
// Registers (four floats each):
//   c1 (direction towards the light, 1), c2 ambient, c3 diffuse (alpha 1, or
//      the primitive colour's alpha for the DECAL vertex mode);
//   c6 the eye (x, y, z, 1);
//   from c19 (c88 for the SKIN vertex mode), four per point light:
//      (diffuse rgb, cos outer), (position, 1 / (cos inner - cos outer)),
//      (range, attenuation 0, 1, 2), (direction, falloff).
// Everything is in the frame of the primitive's vertices: with its
// ObjectSpace flag the lights are taken into the object's frame.
#pragma once

#include <cstdint>

namespace Render {

class ePrimitive;

// Bits of the mode of UploadLightConstants.
constexpr uint32_t LIGHTS_PARALLEL = 0x1;         // the primitive's light slot
constexpr uint32_t LIGHTS_PARALLEL_OBJECT = 0x2;  // its direction turned by the world rotation

// The parallel light (with LIGHTS_PARALLEL) and `count` point lights of
// the primitive's light list from `first` (as far as the list goes). An id
// without a light uploads the default light.
void UploadLightConstants(const ePrimitive& primitive, uint32_t mode, int32_t first, int32_t count);

// Vertex shader register c6 = (x, y, z, 1): the perspective camera's eye,
// in the primitive's object frame when its ObjectSpace flag is set (the
// inverse of its rigid world transform). Nothing in a depth-only pass.
void UploadEyePosition(const ePrimitive& primitive);

}  // namespace Render
