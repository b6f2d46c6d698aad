// The states every device has after it is made and after every Reset, as
// the platform defines them; each back end starts its state arrays here.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

using eRenderStates = std::array<uint32_t, RENDER_STATE_SLOTS>;
using eStageStates = std::array<uint32_t, TEXTURE_STAGE_STATE_SLOTS>;
using eSamplerStates = std::array<uint32_t, SAMPLER_STATE_SLOTS>;

// Depth testing starts on only when the device made its own depth surface.
void SetDefaultRenderStates(eRenderStates& states, bool autoDepthStencil);
// Stage 0 modulates its texture with the diffuse colour; the others are off.
void SetDefaultStageStates(eStageStates& states, uint32_t stage);
void SetDefaultSamplerStates(eSamplerStates& states);

}  // namespace D3D9
