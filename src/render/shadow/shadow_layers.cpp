/*
 * Draws the collected caster items into the shadow map from the light's side. Draw first calls
 * Prepare, which sorts the items and fits the light's camera while eMainCameraSwap shortens the
 * main camera's view, then binds and clears the target, sets the shared states and draws each
 * item. The fit and the shadow strength go into the module state in Shadow, where receivers read
 * them. Items stay in the layer until Clear, and DrawItem modifies their primitives.
 */
#include "render/shadow/shadow_layers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/console.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/haze.h"
#include "render/layer_registry.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/shadow/shadow_map.h"
#include "render/shadow/shadow_resources.h"
#include "render/shadow/trapezoid.h"

namespace Render {
namespace {

// Read on every Prepare; when off, items are drawn in the order they were added.
Core::eConsoleVariable r_shadowSortItems("r_shadowSortItems", true);

constexpr uint32_t kCasterChannels = 0xF;

// The depth push of the cross pass, registered when the pass first runs.
float TexelLengthScale() {
  static Core::eConsoleVariable r_texelLengthScale("r_texelLengthScale", 100.0f);
  return r_texelLengthScale.GetFloat();
}

// Four registers from a matrix's columns: register i holds column i.
void UploadCasterTransposed(eDevice& device, uint32_t firstRegister, const Mat44& matrix) {
  float transposed[16];
  for (int row = 0; row < 4; ++row) {
    // The translation in m[12] lands in transposed[3], the w of the first register, so a shader
    // can transform a point with one dot product per register.
    for (int column = 0; column < 4; ++column) transposed[column * 4 + row] = matrix.m[row * 4 + column];
  }
  device.SetVertexShaderConstantF(firstRegister, transposed, 4);
}

bool IsCrossPass(int32_t type) { return type == 3 || type == 4; }

// The states every caster of the pass shares.
void BeginCasterPass(eDevice& device, const Vec3& lightDirection) {
  // Shared states are set once here. DrawItem overrides some of them per item, except when
  // UsesColourDepth is true; then the alpha test, depth write and colour mask set here hold for
  // the whole pass.
  const Shadow::eShadowResources& resources = Shadow::Resources();
  const int32_t type = Shadow::GetType();
  const eCamera& camera = eCamera::ShadowMap();
  device.SetRenderState(D3D9::RS_ZENABLE, 1);
  device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESS);
  device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
  UploadCasterTransposed(device, 9, camera.GetViewProjection());
  // With a depth texture the map is the depth buffer itself, so colour writes are switched off.
  device.SetRenderState(D3D9::RS_COLORWRITEENABLE, resources.depthTexture ? 0 : kCasterChannels);
  device.SetRenderState(D3D9::RS_FOGENABLE, 0);
  for (uint32_t light = 0; light < 8; ++light) device.LightEnable(light, 0);
  device.SetRenderState(D3D9::RS_LIGHTING, 0);
  device.SetTexture(1, nullptr);
  device.SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  device.SetRenderState(D3D9::RS_ALPHATESTENABLE, 1);
  // Together with the reference of 127 this keeps texels of alpha 128 and up; 127 is discarded.
  device.SetRenderState(D3D9::RS_ALPHAFUNC, D3D9::CMP_GREATER);
  device.SetRenderState(D3D9::RS_ALPHAREF, 127);
  device.SetSamplerState(0, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_WRAP);
  device.SetSamplerState(0, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_WRAP);
  device.SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device.SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  device.SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device.SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  // The constants below are uploaded for the cross types alone; type 2 stops here.
  if (!IsCrossPass(type)) return;
  Vec3 direction = lightDirection;
  direction.ScaleToLength(1.0f);
  const float light[4] = {direction.x, direction.y, direction.z, 1.0f};
  device.SetVertexShaderConstantF(1, light, 1);
  // V x B x V^-1: a push of the light's depth by r_texelLengthScale / 65535
  // in the projected space, carried back to the space before it.
  const Mat44& view = camera.GetViewProjection();
  Mat44 inverse;
  // A singular matrix falls back to identity, so the upload still has defined contents.
  if (!Mat44::Invert(inverse, view)) inverse = Mat44::Identity;
  Mat44 push = Mat44::Identity;
  // At the default scale of 100 the push is 100 / 65535, about 0.0015 of the depth range.
  push.m[14] = TexelLengthScale() / 65535.0f;
  Mat44 product;
  Mat44::Multiply(product, view, push);
  Mat44::Multiply(product, product, inverse);
  // BindShadowMap writes its texture matrix to the same registers, 88 to 91, so a binding made
  // before this pass does not survive it for the cross types.
  UploadCasterTransposed(device, 88, product);
}

}  // namespace

// --- eLayerShadowCaster ------------------------------------------------------------------

eLayerShadowCaster::eLayerShadowCaster(int32_t id) : eLayer(id) { camera_ = &eCamera::ShadowMap(); }

eLayerShadowCaster::~eLayerShadowCaster() { items_.clear(); }

void eLayerShadowCaster::Clear() {
  eLayer::Clear();
  items_.clear();
}

bool eLayerShadowCaster::HasItems() const {
  // The item list is not consulted, so Draw can be reached with nothing to draw and checks for
  // that itself.
  return Shadow::GetType() > 1 && IsLayerShown(LAYER_GROUNDSHADOW) && Services::Scene().getLoadState() == 1;
}

void eLayerShadowCaster::Prepare() {
  // Must stay alive to the end of the method: the target and the trapezoid fit below see the
  // shortened camera, and the destructor restores it on every return path.
  const Shadow::eMainCameraSwap swap;
  const Vec3 lightDirection = GetMainLightDirection();
  // Leaving here keeps the previous camera and matrices. Draw does not look at FoundObjects, so
  // items present without map boxes are drawn with that earlier fit.
  if (items_.empty() || !Shadow::FoundObjects()) return;
  if (r_shadowSortItems.GetBool()) Shadow::SortCasterItems(items_.begin(), items_.end());
  flipped_ = false;
  eCamera& camera = eCamera::ShadowMap();
  const auto size = static_cast<float>(Shadow::Resources().size);
  camera.SetViewport(Vec2(size, size));
  const Vec3& target = eCamera::Perspective().GetTarget();
  // The eye steps back against the light: direction (0, 0, -1) and target (10, 20, 0) give (10,
  // 20, 1000).
  const Vec3 eye(target.x - 1000.0f * lightDirection.x, target.y - 1000.0f * lightDirection.y,
                 target.z - 1000.0f * lightDirection.z);
  camera.SetLookAt(eye, target, 0.0f, false);
  Shadow::SetupTrapezoid();
  // Derives the receivers' matrix from the light's view-projection, so it has to follow the fit.
  Shadow::UpdateShadowTextureMatrix();
}

void eLayerShadowCaster::Draw() {
  Prepare();
  eDevice* device = GetDevice();
  // Prepare runs before these checks, so the fit can be refreshed even if nothing is drawn. The
  // early returns come before any device state is touched and leave the strength at its last
  // value.
  if (items_.empty() || !device || !context_) return;
  const Shadow::eShadowResources& resources = Shadow::Resources();
  if (!resources.target) return;
  const Vec3 lightDirection = GetMainLightDirection();
  // A light near the horizon gives weaker shadows: z of -0.5 with a scale of 0.8 yields 0.4.
  Shadow::SetShadowStrength(std::fabs(lightDirection.z) * Services::Scene().getShadowScale());
  // The old value is kept and put back at the end; no return lies between the two calls.
  const bool wasDepthOnly = SetDepthOnlyPass(true);

  const int32_t type = Shadow::GetType();
  if (resources.depthSurface) {
    // The colour target is bound along with the depth texture's surface, but only depth is cleared
    // since colour is not written.
    context_->BindTarget(resources.target.Get(), resources.depthSurface.Get());
    device->Clear(0, nullptr, D3D9::CLEAR_ZBUFFER, 0, 1.0f, 0);
  } else {
    context_->BindTarget(resources.target.Get(), resources.targetDepth.Get());
    // Cross types store depth in colour, so white sets the red channel to 1, the farthest depth.
    // Type 2 stores the amount of shadow, so 0 means none.
    device->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, IsCrossPass(type) ? 0x00FFFFFFu : 0x00000000u,
                  1.0f, 0);
  }
  D3D9::eViewport viewport;
  viewport.width = viewport.height = static_cast<uint32_t>(resources.size);
  viewport.maxZ = 1.0f;
  device->SetViewport(viewport);
  eCamera& camera = eCamera::ShadowMap();
  // GetTextureMatrix returns the light's view-projection, not the receivers' matrix. It must be
  // set before BeginCasterPass, which uploads this camera's result.
  camera.SetProjectionMatrix(Shadow::GetTextureMatrix());

  device->BeginScene();
  BeginCasterPass(*device, lightDirection);
  for (Shadow::eCasterItem& item : items_) DrawItem(item);
  device->SetPixelShader(nullptr);
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(1, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  // BeginCasterPass may have masked all channels; left so, later layers would write no colour.
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, kCasterChannels);
  device->EndScene();
  context_->BeginScene(true);
  (void)SetDepthOnlyPass(wasDepthOnly);
}

void eLayerShadowCaster::DrawItem(Shadow::eCasterItem& item) {
  eDevice& device = *GetDevice();
  // The item must own a primitive, as those built by AddCasterItem do; the device was checked by
  // Draw.
  ePrimitive& copy = *item.primitive;
  const Shadow::eShadowResources& resources = Shadow::Resources();
  eMaterial* material = copy.material.Get();
  const bool opaque = item.IsOpaque();
  // Select: the vertex shader of the item's deformation and flags.
  const uint32_t compressed = material && (material->flags & eMaterial::FlagCompressedNormal) ? 1 : 0;
  // Uses the bit layout that CasterMacros decodes. An opaque, smooth ground item without
  // deformation gives 4 + 2 = 6, or 7 with compressed normals; a skinned item with none of the
  // three gives 8.
  const uint32_t index = 8u * item.deformation + (opaque ? 4u : 0u) + (item.IsSmooth() ? 2u : 0u) + compressed;
  copy.vertexShader = Shadow::GetCasterVertexShader(static_cast<int>(index));
  uint32_t cull = D3D9::CULL_NONE;
  // CullCCW wins if both flags are set; with neither, both sides are drawn.
  if (copy.flags & ePrimitive::CullCCW) {
    cull = flipped_ ? D3D9::CULL_CW : D3D9::CULL_CCW;
  } else if (copy.flags & ePrimitive::CullCW) {
    cull = flipped_ ? D3D9::CULL_CCW : D3D9::CULL_CW;
  }
  device.SetRenderState(D3D9::RS_CULLMODE, cull);
  // Item states: opaque casters sample nothing; the others their texture
  // for the alpha test.
  if (opaque || !material) {
    // Resets what an earlier alpha-tested item may have left on stage 0.
    device.SetTexture(0, nullptr);
    device.SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
    device.SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  } else {
    eSurface* surface = material->GetSurface(0);
    device.SetTexture(0, surface ? surface->GetTexture() : nullptr);
    const Mat44* matrix = material->texture.GetMatrix();
    eMaterial::UploadTextureMatrix(matrix ? *matrix : Mat44::Identity);
  }
  device.SetPixelShader(Shadow::GetCasterPixelShader(opaque));
  eMaterial::UploadWorldMatrix(copy.world);
  if (!Shadow::UsesColourDepth()) {
    device.SetRenderState(D3D9::RS_ALPHATESTENABLE, opaque ? 0 : 1);
    device.SetRenderState(D3D9::RS_ALPHAREF, 127);
    // In type 2 a translucent caster, say one of alpha 200, leaves depth alone so that it cannot
    // hide casters drawn after it. This reads the primitive's own layer, so it must come before
    // the layer is overwritten below.
    const bool noDepthWrite = Shadow::GetType() == 2 && (copy.layer == LAYER_ALPHA || (copy.colour >> 24) != 255);
    // Set for each item in both directions, so one item's choice does not carry over to the next.
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, noDepthWrite ? 0 : 1);
    device.SetRenderState(D3D9::RS_COLORWRITEENABLE, resources.depthTexture ? 0 : kCasterChannels);
  }
  copy.layer = LAYER_SHADOWCASTER;
  copy.ApplyVertexFormat();
  copy.ApplyVertexShader();
  if (copy.mesh) copy.mesh->Bind(*context_, copy);
}

// --- e_LAYER_SHADOWRECEIVER ---------------------------------------------------------------

e_LAYER_SHADOWRECEIVER::e_LAYER_SHADOWRECEIVER(int32_t id) : eLayer3d(id) {}

e_LAYER_SHADOWRECEIVER::~e_LAYER_SHADOWRECEIVER() { items_.clear(); }

void e_LAYER_SHADOWRECEIVER::Clear() {
  eLayer3d::Clear();
  items_.clear();
}

bool e_LAYER_SHADOWRECEIVER::HasItems() const { return Shadow::GetType() > 1 && Services::Scene().hasWorld(); }

// --- eMainCameraSwap ----------------------------------------------------------------------

namespace Shadow {

// The copy is taken before the body changes the camera. The shared camera object is edited in
// place, so code that already holds a reference to it sees the shortened view too.
eMainCameraSwap::eMainCameraSwap() : saved_(eCamera::Perspective()) {
  eCamera& main = eCamera::Perspective();
  float far = main.GetFar();
  // With a far plane of 1000 and a shadow range of 300 the result is 300; a far plane of 200 stays
  // at 200.
  if (GetHaze().enabled) far = std::min(far, GetShadowRange());
  main.SetClipOverrides(0.0f, far);
  main.Update("shadow pass");
}

eMainCameraSwap::~eMainCameraSwap() { eCamera::Perspective().Assign(saved_); }

}  // namespace Shadow

namespace {

// These namespace-scope objects register the factories during static initialisation; each factory
// passes on the id it is given.
const eLayerRegistrar g_shadowCasterLayer("shadowcaster",
                                          [](int32_t id) { return std::make_unique<eLayerShadowCaster>(id); });
const eLayerRegistrar g_shadowReceiverLayer("shadowreceiver",
                                            [](int32_t id) { return std::make_unique<e_LAYER_SHADOWRECEIVER>(id); });

}  // namespace
}  // namespace Render
