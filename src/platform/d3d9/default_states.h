// The states every device has after it is made and after every Reset, as
// the platform defines them, and the record of every state a device keeps.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/records.h"

namespace D3D9 {

using eRenderStates = std::array<uint32_t, RENDER_STATE_SLOTS>;
using eStageStates = std::array<uint32_t, TEXTURE_STAGE_STATE_SLOTS>;
using eSamplerStates = std::array<uint32_t, SAMPLER_STATE_SLOTS>;

// Depth testing starts on only when the device made its own depth surface.
void SetDefaultRenderStates(eRenderStates& states, bool autoDepthStencil);
// Stage 0 modulates its texture with the diffuse colour; the others are off.
void SetDefaultStageStates(eStageStates& states, uint32_t stage);
void SetDefaultSamplerStates(eSamplerStates& states);

// Every state a device keeps, as set.
struct eDeviceStates {
  eRenderStates renderStates{};
  std::array<eStageStates, MAX_TEXTURE_STAGES> stageStates{};
  std::array<eSamplerStates, MAX_TEXTURE_STAGES> samplerStates{};
  std::array<eMatrix, TRANSFORM_STATE_SLOTS> transforms{};
  eMaterial material{};
  std::array<eLight, MAX_LIGHTS> lights{};
  std::array<bool, MAX_LIGHTS> lightsOn{};
  std::array<std::array<float, 4>, MAX_CLIP_PLANES> clipPlanes{};
  eViewport viewport{};
};

// The platform's states after the device is created or reset: the render,
// texture-stage and sampler defaults, identity transforms, no lights (each
// a white directional light along +z when switched on), the viewport
// covering the back buffer, depth test on when the parameters ask for an
// automatic depth buffer.
void SetDefaultStates(eDeviceStates& states, const ePresentParameters& parameters);

}  // namespace D3D9
