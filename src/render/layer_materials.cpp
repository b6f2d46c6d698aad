/*
 * Sets the texture stages, sampler and alpha test for materials that draw flat colour or depth
 * only. Begin sets what a run of draws shares, BeginPass uploads what differs per primitive and
 * binds the borrowed texture, and End unbinds it. The borrowed holder is a plain pointer that is
 * not owned here; whether it is set decides the shader key, the alpha test and the source of
 * alpha. The three materials are single shared objects, so a holder set on one affects each later
 * draw with it.
 */
#include "render/layer_materials.h"

#include "platform/d3d9/enumerations.h"
#include "render/light_constants.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/surface.h"
#include "render/video_settings.h"

namespace Render {
namespace {

// The test is strictly greater, so an alpha of 128 passes and 127 is rejected.
constexpr uint32_t kAlphaTestReference = 127;

// Kind 13 with a texture gives 0x0D01, without one 0x0D00, so textured and untextured draws get
// different layer keys and cause a new Begin between them.
uint16_t Key(uint8_t kind, bool textured) { return static_cast<uint16_t>((kind << 8) | (textured ? 1 : 0)); }

}  // namespace

// --- eSilhouetteMaterial --------------------------------------------------------------------

uint16_t eSilhouetteMaterial::GetShaderKey(uint32_t) const { return Key(KindSilhouette, borrowed_ != nullptr); }

void eSilhouetteMaterial::SetUpStages() const {
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  // Function, reference and sampler matter only while the test is on, so they are left alone
  // without a texture.
  if (borrowed_) {
    device->SetRenderState(D3D9::RS_ALPHAFUNC, D3D9::CMP_GREATER);
    device->SetRenderState(D3D9::RS_ALPHAREF, kAlphaTestReference);
    SetSamplerFiltering(0, true);
    device->SetSamplerState(0, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_WRAP);
    device->SetSamplerState(0, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_WRAP);
  }
  // Written in both cases, since a test left on by an earlier material would otherwise still
  // reject pixels here.
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, borrowed_ ? 1 : 0);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_SELECTARG1);
  device->SetTextureStageState(0, D3D9::TSS_COLORARG1, D3D9::TA_TFACTOR);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_SELECTARG1);
  // Without a texture the alpha comes from the factor too, so the stage does not depend on
  // whatever is bound.
  device->SetTextureStageState(0, D3D9::TSS_ALPHAARG1, borrowed_ ? D3D9::TA_TEXTURE : D3D9::TA_TFACTOR);
  // A disabled colour operation ends the stage chain, so stages above 1 have no effect either.
  device->SetTextureStageState(1, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(1, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
}

void eSilhouetteMaterial::BindTexture() const {
  eDevice* device = GetDevice();
  if (!device || !borrowed_) return;
  eSurface* surface = borrowed_->GetSurface();
  // A holder without a surface binds null, so the previous primitive's texture does not stay on
  // the stage.
  device->SetTexture(0, surface ? surface->GetTexture() : nullptr);
}

void eSilhouetteMaterial::Begin(uint16_t) { SetUpStages(); }

void eSilhouetteMaterial::End(uint16_t) {
  // This looks at the holder as it is now: it must still be set at End for the texture to be
  // unbound.
  if (!borrowed_) return;
  if (eDevice* device = GetDevice()) device->SetTexture(0, nullptr);
}

void eSilhouetteMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  UploadWorldMatrix(primitive.world);
  UploadEyePosition(primitive);
  if (pass == 0 && borrowed_) {
    // The update comes before the bind, so that the surface bound is the one for the current
    // frame. Later passes reuse that binding.
    UpdateTextures();
    BindTexture();
  }
}

void eSilhouetteMaterial::UpdateTextures() {
  if (borrowed_) borrowed_->Update();
}

// --- eHighlightMaterial ----------------------------------------------------------------------

uint16_t eHighlightMaterial::GetShaderKey(uint32_t) const { return Key(KindHighlight, borrowed_ != nullptr); }

void eHighlightMaterial::Begin(uint16_t) {
  SetUpStages();
  SetSamplerFiltering(0, true);
}

void eHighlightMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  // Later passes rely on the constants and the texture that pass 0 left in place.
  if (pass != 0) return;
  UploadWorldMatrix(primitive.world);
  UploadEyePosition(primitive);
  if (!borrowed_) return;
  UpdateTextures();
  BindTexture();
  const Mat44* matrix = borrowed_->GetMatrix();
  // The identity is uploaded when the holder has no matrix, so that the previous primitive's
  // texture matrix is not applied to this one.
  UploadTextureMatrix(matrix ? *matrix : Mat44::Identity);
}

// --- eZPassMaterial --------------------------------------------------------------------------

eZPassMaterial::eZPassMaterial() { SetBlend(BlendNone); }

uint16_t eZPassMaterial::GetShaderKey(uint32_t) const { return Key(KindZPass, false); }

void eZPassMaterial::Begin(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  // With stage 0 disabled no texture stage contributes, so this material needs no texture bound
  // and End has nothing to undo.
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
}

// --- The objects --------------------------------------------------------------------------------
// Never destroyed: primitives of static contexts may still hold them while
// the statics go at exit. Made with new, each keeps its creator's reference.

eSilhouetteMaterial& GetSilhouetteMaterial() {
  // Made on the first call, which lets static initialisers in other source files ask for it in any
  // order.
  static eSilhouetteMaterial* material = new eSilhouetteMaterial();
  return *material;
}

eHighlightMaterial& GetHighlightMaterial() {
  static eHighlightMaterial* material = new eHighlightMaterial();
  return *material;
}

eZPassMaterial& GetZPassMaterial() {
  static eZPassMaterial* material = new eZPassMaterial();
  return *material;
}

namespace {
// The z-pass material exists before anything draws.
[[maybe_unused]] eZPassMaterial& g_zPassMaterialMade = GetZPassMaterial();
}  // namespace

}  // namespace Render
