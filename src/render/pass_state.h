// What kind of pass the renderer is drawing, as producers and materials ask
// it. The pass mask tells producers which of their draws belong to the pass
// being built (views submit only what the mask asks for); the depth-only
// flag is raised while the z-pass and shadow-caster layers draw, and under it
// light constants and the eye position are not uploaded and samplers fall
// back to point sampling.
#pragma once

#include <cstdint>

namespace Render {

// Bits of the pass mask.
constexpr uint32_t PASS_SHADOW = 0x1;  // the shadow map
constexpr uint32_t PASS_FOG = 0x2;     // the fog of war
constexpr uint32_t PASS_NORMAL = 0x4;  // the normal draw; sprites and decals draw only in it
constexpr uint32_t PASS_CASTER = 0x8;  // the shadow casters
// 0x10 to 0x40: variants of a pass, chosen by the pass's owner.

// The mask of the pass being drawn; PASS_NORMAL until a pass changes it.
uint32_t GetPassMask();
// Sets the mask; returns the previous one, which the caller puts back.
uint32_t SetPassMask(uint32_t mask);

bool IsDepthOnlyPass();
// Returns the previous state, which the caller puts back.
bool SetDepthOnlyPass(bool on);

}  // namespace Render
