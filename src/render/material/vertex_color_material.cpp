/*
 * Draws with the vertex colour alone by borrowing the simple shader family and forcing its
 * variants away from textures. GetShaderKey tags the key with this kind and turns vertex colours
 * on, Begin silences texture stage 0 and sets blending, and the two shader getters turn a
 * primitive into a variant number for SimpleShaders. The class keeps no state of its own beyond
 * what eMaterial holds.
 */
#include "render/material/vertex_color_material.h"

#include "platform/d3d9/enumerations.h"
#include "render/material/simple_shaders.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {
namespace {

tRef<eMaterial> MakeVertexColourMaterial() { return tRef<eMaterial>(new eMaterialVertexColor(), kAdoptRef); }

// Its shaders live in the simple family's tables, which the simple kind's
// notification empties.
eMaterialKind g_vertexColourKind{"vertex_color", &MakeVertexColourMaterial, nullptr};
const eMaterialKindRegistrar g_vertexColourKindRegistrar(g_vertexColourKind);

}  // namespace

eMaterialVertexColor::eMaterialVertexColor() { SetBlend(BlendNone); }

tRef<eResource> eMaterialVertexColor::New() const { return tRef<eResource>(new eMaterialVertexColor(), kAdoptRef); }

uint16_t eMaterialVertexColor::GetShaderKey(uint32_t requestBits) const {
  // Only the base key's low byte survives, so the base's kind code cannot mix with the one placed
  // in the high byte.
  const uint16_t features = (eMaterial::GetShaderKey(requestBits) & 0xFF) | KeyVertexColour;
  return static_cast<uint16_t>((KindVertexColour << 8) | features);
}

void eMaterialVertexColor::Begin(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  if (GetBlend() >= BlendBlend) {
    ApplyBlend(false);
  } else {
    device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  }
}

void eMaterialVertexColor::End(uint16_t) {
  if (eDevice* device = GetDevice()) device->SetPixelShader(nullptr);
}

D3D9::eVertexShader9* eMaterialVertexColor::GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) {
  // No second texture, no texture coordinates, none from the position.
  constexpr uint16_t kTextureBits = 0x1 | (3 << 7) | 0x200;
  // Masking with ~0x381 clears bits 0, 7, 8 and 9, then bit 1 selects vertex colours: 0x385
  // becomes 0x006.
  const uint16_t variant = (GetVertexShaderVariant(pass, primitive, lightCount) & ~kTextureBits) | 0x2;
  return SimpleShaders::GetVertexShader(variant);
}

D3D9::ePixelShader9* eMaterialVertexColor::GetPixelShader(int pass, const ePrimitive& primitive) {
  // Bits 1-2 hold 1 or 2 and the shadow level starts at bit 6. A tinted primitive without sprite
  // modulation, in pass 1 at shadow level 1, gives 0x1 + 0x2 + 0x20 + 0x40 = 0x63.
  uint32_t variant = 0;
  if (primitive.shaderKey & (KeyColourTint | KeyAlphaTint)) variant |= 0x1;
  variant |= ((flags & FlagSpriteModulation) ? 2u : 1u) << 1;
  if (pass > 0) variant |= 0x20;
  variant |= GetShadowLevel(pass, primitive) << 6;
  return SimpleShaders::GetPixelShader(static_cast<uint8_t>(variant));
}

}  // namespace Render
