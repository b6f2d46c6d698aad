/*
 * Sets the device states, shaders and constants for draws that mark the fog map's alpha. The layer
 * first gives the shared instance a blend mode, texture and vertex mode; PreparePrimitive then
 * writes the matching shader key, and Begin, BeginPass and End read those same members while
 * drawing. The two pixel shaders live outside the instance, in a static pair that the device
 * notification fills and empties.
 */
#include "render/fog_material.h"

#include "core/error.h"
#include "core/format.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/d3d9/enumerations.h"
#include "render/layer_registry.h"
#include "render/light_constants.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/shader.h"
#include "render/surface.h"
#include "render/video_settings.h"

namespace Render::Fog {
namespace {

// The colour channels the fog draws write: alpha only.
constexpr uint32_t kFogAlphaChannel = 8;
// Flag bits of a copied primitive that do not apply to a fog draw: the
// texture factor, the lights and bits 8 and 9 of the materials.
constexpr uint16_t kFogClearedFlags = 0x0330;

struct eFogShaders {
  tRef<D3D9::ePixelShader9> pixel[2];
};

eFogShaders& FogShaders() {
  static eFogShaders shaders;
  return shaders;
}

tRef<eMaterial> MakeFogMaterial() { return tRef<eMaterial>(new eFogMaterial(), kAdoptRef); }

eMaterialKind g_fogKind{"fogofwar", &MakeFogMaterial, &eFogMaterial::DeviceNotify};
const eMaterialKindRegistrar g_fogKindRegistrar(g_fogKind);

}  // namespace

eFogMaterial::eFogMaterial() { SetBlend(BlendNone); }

tRef<eResource> eFogMaterial::New() const { return tRef<eResource>(new eFogMaterial(), kAdoptRef); }

// The blend mode is tested before the surface, so a material that does not blend never has its
// bitmap restored just to answer this. A null material counts as untextured.
bool eFogMaterial::IsTextured(eMaterial* material) {
  return material && material->GetBlend() != BlendNone && material->texture.GetRestoredSurface() != nullptr;
}

// The key is ignored: the blend mode picks both the sampler set-up and the shader, so it has to be
// set before this runs.
void eFogMaterial::Begin(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  const bool textured = GetBlend() != BlendNone;
  if (textured) {
    const uint32_t address = GetTextureAddress();
    device->SetSamplerState(0, D3D9::SAMP_ADDRESSU, address);
    device->SetSamplerState(0, D3D9::SAMP_ADDRESSV, address);
    SetSamplerFiltering(0, true);
  }
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  device->SetPixelShader(GetFogPixelShader(textured ? 0 : 1));
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 1);
  // The map's colour channels hold a copy of the scene that the overlay shows again, so a fog draw
  // must not touch them. End leaves this mask in place; the layer's Finish opens all channels
  // again.
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, kFogAlphaChannel);
}

void eFogMaterial::End(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  if (GetBlend() != BlendNone) device->SetTexture(0, nullptr);
  device->SetPixelShader(nullptr);
}

void eFogMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eDevice* device = GetDevice();
  if (!device) return;
  const Mat44* matrix = texture.GetMatrix();
  UploadTextureMatrix(matrix ? *matrix : Mat44::Identity);
  UploadWorldMatrix(primitive.world);
  UploadLightConstants(primitive, LIGHTS_PARALLEL, 0, 0);
  if (pass != 0) return;
  eSurface* surface = GetBlend() != BlendNone ? texture.GetRestoredSurface() : nullptr;
  device->SetTexture(0, surface ? surface->GetTexture() : nullptr);
}

void eFogMaterial::PreparePrimitive(ePrimitive& primitive) {
  const bool textured = IsTextured(primitive.material.Get());
  // The complement is an int, hence the cast back to 16 bits. Flags of 0x0331 come out as 0x0001.
  primitive.flags &= static_cast<uint16_t>(~kFogClearedFlags);
  primitive.layer = LAYER_FOGOFWAR;
  primitive.shaderKey = ShaderKey(textured);
  eMaterial::PreparePrimitive(primitive);
}

void eFogMaterial::DeviceNotify(bool created) {
  // Both slots are emptied on either notification, so no shader of an earlier device is kept and
  // each early return below leaves them null.
  eFogShaders& shaders = FogShaders();
  shaders.pixel[0].Reset();
  shaders.pixel[1].Reset();
  if (!created || !GetDevice()) return;
  // A game folder without the effect draws the fog without it rather than
  // stopping the program.
  const eResourceName file("/shader/fogmap.fx");
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("Fog of war: the shader file \"%1%\" is missing; fog draws go without it") << file.str());
    return;
  }
  shaders.pixel[0] = Shader::GetPixelShader("fogmap", "PS", nullptr, false);
  const D3DX::eMacro opaque[] = {{"OPAQUE", ""}, {nullptr, nullptr}};
  shaders.pixel[1] = Shader::GetPixelShader("fogmap", "PS", opaque, false);
}

D3D9::ePixelShader9* eFogMaterial::GetFogPixelShader(int index) {
  return index == 0 || index == 1 ? FogShaders().pixel[index].Get() : nullptr;
}

eFogMaterial& FogMaterial() {
  // Held by a reference of its own: primitives take and drop theirs, and the
  // last one goes at exit.
  static tRef<eFogMaterial> material(new eFogMaterial(), kAdoptRef);
  return *material;
}

}  // namespace Render::Fog
