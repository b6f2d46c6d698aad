/*
 * Fills a device's state record with the values it holds right after creation or reset.
 * SetDefaultStates covers the whole record: it calls the three narrower functions for the render,
 * stage and sampler states, then sets transforms, material, lights, clip planes and viewport
 * itself. Each narrower function zeroes its array first, so a slot without a named default reads 0
 * and nothing set earlier survives.
 */
#include "platform/d3d9/default_states.h"

#include <utility>

#include "platform/d3d9/state_bits.h"

namespace D3D9 {

void SetDefaultRenderStates(eRenderStates& rs, bool autoDepthStencil) {
  rs.fill(0);
  // Slots hold uint32_t, so float states go in through BitsOf; a plain conversion would turn 1.0f
  // into the integer 1, which is not that float's bit pattern.
  const std::pair<eRenderState, uint32_t> defaults[] = {
      {RS_ZENABLE, autoDepthStencil ? ZB_TRUE : ZB_FALSE},
      {RS_FILLMODE, FILL_SOLID},
      {RS_SHADEMODE, SHADE_GOURAUD},
      {RS_ZWRITEENABLE, 1},
      {RS_LASTPIXEL, 1},
      {RS_SRCBLEND, BLEND_ONE},
      {RS_DESTBLEND, BLEND_ZERO},
      {RS_CULLMODE, CULL_CCW},
      {RS_ZFUNC, CMP_LESSEQUAL},
      {RS_ALPHAFUNC, CMP_ALWAYS},
      {RS_FOGEND, BitsOf(1.0f)},
      {RS_FOGDENSITY, BitsOf(1.0f)},
      {RS_STENCILFAIL, STENCILOP_KEEP},
      {RS_STENCILZFAIL, STENCILOP_KEEP},
      {RS_STENCILPASS, STENCILOP_KEEP},
      {RS_STENCILFUNC, CMP_ALWAYS},
      {RS_STENCILMASK, 0xFFFFFFFFu},
      {RS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {RS_TEXTUREFACTOR, 0xFFFFFFFFu},
      {RS_CLIPPING, 1},
      {RS_LIGHTING, 1},
      {RS_COLORVERTEX, 1},
      {RS_LOCALVIEWER, 1},
      {RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1},
      {RS_SPECULARMATERIALSOURCE, MCS_COLOR2},
      {RS_AMBIENTMATERIALSOURCE, MCS_MATERIAL},
      {RS_EMISSIVEMATERIALSOURCE, MCS_MATERIAL},
      {RS_POINTSIZE, BitsOf(1.0f)},
      {RS_POINTSIZE_MIN, BitsOf(1.0f)},
      {RS_POINTSIZE_MAX, BitsOf(64.0f)},
      {RS_MULTISAMPLEANTIALIAS, 1},
      {RS_MULTISAMPLEMASK, 0xFFFFFFFFu},
      {RS_COLORWRITEENABLE, 0xF},
      {RS_COLORWRITEENABLE1, 0xF},
      {RS_COLORWRITEENABLE2, 0xF},
      {RS_COLORWRITEENABLE3, 0xF},
      {RS_BLENDOP, BLENDOP_ADD},
      {RS_BLENDFACTOR, 0xFFFFFFFFu},
      {RS_CCW_STENCILFAIL, STENCILOP_KEEP},
      {RS_CCW_STENCILZFAIL, STENCILOP_KEEP},
      {RS_CCW_STENCILPASS, STENCILOP_KEEP},
      {RS_CCW_STENCILFUNC, CMP_ALWAYS},
      {RS_SRCBLENDALPHA, BLEND_ONE},
      {RS_DESTBLENDALPHA, BLEND_ZERO},
      {RS_BLENDOPALPHA, BLENDOP_ADD},
  };
  for (const auto& [state, value] : defaults) rs[state] = value;
}

void SetDefaultStageStates(eStageStates& s, uint32_t stage) {
  s.fill(0);
  // A disabled colour operation ends the stage chain, so with stage 1 off a fresh device uses
  // stage 0 alone.
  s[TSS_COLOROP] = stage == 0 ? TOP_MODULATE : TOP_DISABLE;
  s[TSS_ALPHAOP] = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
  s[TSS_COLORARG1] = TA_TEXTURE;
  // Stage 0 has no earlier result, so the platform reads TA_CURRENT there as the diffuse colour.
  s[TSS_COLORARG2] = TA_CURRENT;
  s[TSS_ALPHAARG1] = TA_TEXTURE;
  s[TSS_ALPHAARG2] = TA_CURRENT;
  s[TSS_COLORARG0] = TA_CURRENT;
  s[TSS_ALPHAARG0] = TA_CURRENT;
  // Stage n reads coordinate set n; the high bits stay 0, which is TSS_TCI_PASSTHRU.
  s[TSS_TEXCOORDINDEX] = stage;
  s[TSS_RESULTARG] = TA_CURRENT;
}

void SetDefaultSamplerStates(eSamplerStates& sampler) {
  sampler.fill(0);
  sampler[SAMP_ADDRESSU] = sampler[SAMP_ADDRESSV] = sampler[SAMP_ADDRESSW] = TADDRESS_WRAP;
  // The mip filter keeps the 0 from the fill, TEXF_NONE, so mipmapping starts off.
  sampler[SAMP_MAGFILTER] = sampler[SAMP_MINFILTER] = TEXF_POINT;
  sampler[SAMP_MAXANISOTROPY] = 1;
}

void SetDefaultStates(eDeviceStates& states, const ePresentParameters& parameters) {
  SetDefaultRenderStates(states.renderStates, parameters.enableAutoDepthStencil);
  for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
    SetDefaultStageStates(states.stageStates[stage], stage);
    SetDefaultSamplerStates(states.samplerStates[stage]);
  }
  states.transforms.fill(eMatrix::Identity());
  states.material = {};
  states.lights.fill(eLight{});
  for (eLight& light : states.lights) {
    light.type = LIGHT_DIRECTIONAL;
    light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.direction = {0.0f, 0.0f, 1.0f};
  }
  states.lightsOn.fill(false);
  for (auto& plane : states.clipPlanes) plane.fill(0.0f);
  // The size is copied as given: a zero width or height in the parameters makes an empty viewport.
  states.viewport = {0, 0, parameters.backBufferWidth, parameters.backBufferHeight, 0.0f, 1.0f};
}

}  // namespace D3D9
