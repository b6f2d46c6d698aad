/*
 * Builds a mask of seen and unseen pixels in the alpha of a scene copy, then draws that copy back
 * over the frame. AddToLayer queues prepared copies of primitives; SetTransforms fills the mask
 * from the scene's depth, PrepareOperation dresses each queued draw in the shared fog material,
 * and Finish composites. These steps must run in that order, because each relies on the target and
 * render states the one before it left. The map, pass and shaders are module state that
 * CreateOverlay makes and the layer only borrows.
 */
#include "render/fog_overlay.h"

#include <memory>

#include "core/console.h"
#include "core/error.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/fog_material.h"
#include "render/layer_registry.h"
#include "render/post_process.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/screen_formats.h"
#include "render/shader.h"
#include "render/surface.h"

namespace Render::Fog {
namespace {

Core::eConsoleVariable r_fogAmount("r_fogAmount", 0.4f);
// Kept for the console and configuration files; the fog map is always of
// the screen's size.
Core::eConsoleVariable r_fogScale("r_fogScale", 8);

constexpr int32_t kGameMode = 1;
constexpr D3D9::eFormat kFogMapFormat = D3D9::FMT_A8R8G8B8;
constexpr uint32_t kOverlayAlphaChannel = 8;
constexpr uint32_t kOverlayAllChannels = 15;
constexpr uint32_t kFogged = 0x00000000;
constexpr uint32_t kClear = 0xFFFFFFFF;
// The camera's depth bias while the layer draws: the vision meshes lie on
// the ground they mark.
constexpr float kFogDepthBias = 2.0f;

// The map and the pass exist together or not at all once CreateOverlay has run; the shaders may be
// null beside them.
struct eOverlayState {
  tRef<eSurface> fogMap;
  std::unique_ptr<ePostProcessChain> pass;
  tRef<D3D9::ePixelShader9> pixelShader;
  tRef<D3D9::eVertexShader9> vertexShader;
};

eOverlayState& OverlayState() {
  static eOverlayState state;
  return state;
}

bool Multisampled() { return ScreenFormats().multiSampleType != D3D9::MULTISAMPLE_NONE; }

bool SameSize(const eSurface* a, const eSurface* b) { return a && b && a->GetSize() == b->GetSize(); }

// Layers whose primitives the fog of war copies: the background, the
// opaque and alpha-tested entities, silhouettes, alpha with depth writes
// and the fog layer itself.
bool IsFogged(int32_t layer) {
  switch (layer) {
    case LAYER_BACKGROUND:
    case LAYER_ENTITY_OPAQUE:
    case LAYER_ENTITY_OPAQUE_BIASED:
    case LAYER_ENTITY_ALPHATEST:
    case LAYER_SILHOUETTE:
    case LAYER_ALPHAZWRITE:
    case LAYER_FOGOFWAR:
      return true;
    default:
      return false;
  }
}

const eLayerRegistrar g_fogOfWarLayer("fogofwar", [](int32_t id) -> std::unique_ptr<eLayer> {
  return std::make_unique<e_LAYER_FOGOFWAR>(id);
});

}  // namespace

void CreateOverlay() {
  if (!GetDevice()) return;
  ReleaseOverlay();
  eOverlayState& state = OverlayState();
  const bool multisampled = Multisampled();
  // A D3D9 texture cannot be multisampled, so that case gets a plain surface here and a source
  // texture in the pass to resolve into.
  state.fogMap = multisampled ? PostProcess::CreateTargetSurface(1, kFogMapFormat)
                              : PostProcess::CreateTargetTexture(1, kFogMapFormat);
  state.pass = std::make_unique<ePostProcessChain>(1, kFogMapFormat, multisampled ? 1 : 0);
  if (!state.fogMap || !state.pass->IsReady()) {
    ERROR_WARNING("Fog of war: the fog map cannot be made; the fog of war is not drawn");
    // Both go even if only one failed: without a pass, SetTransforms drops the queue and Finish
    // returns before compositing.
    state.fogMap.Reset();
    state.pass.reset();
    return;
  }
  if (!PostProcess::HasEffectFile("postprocess/fogOverlay")) return;
  state.pixelShader = Shader::GetPixelShader("postprocess/fogOverlay", "FogPS", nullptr, false);
  state.vertexShader = Shader::GetVertexShader("postprocess/fogOverlay", "FogVS", nullptr, false);
}

void ReleaseOverlay() {
  eOverlayState& state = OverlayState();
  state.vertexShader.Reset();
  state.pixelShader.Reset();
  state.fogMap.Reset();
  state.pass.reset();
}

eSurface* GetFogMap() { return OverlayState().fogMap.Get(); }

ePostProcessChain* GetOverlayPass() { return OverlayState().pass.get(); }

void AddToLayer(eContext& context, const ePrimitive& primitive) {
  if (!IsFogged(primitive.layer)) return;
  // A context of one layer answers every id with it: only a real fog layer
  // takes the copy.
  eLayer* layer = context.FindLayer(LAYER_FOGOFWAR);
  if (!layer || layer->GetId() != LAYER_FOGOFWAR) return;
  // The caller's primitive stays as it was for its own layer; only the copy gets the fog layer's
  // id, flags and key.
  auto copy = std::unique_ptr<ePrimitive>(new ePrimitive(primitive));
  FogMaterial().PreparePrimitive(*copy);
  layer->Add(std::move(copy));
}

// --- The layer -----------------------------------------------------------------------

bool e_LAYER_FOGOFWAR::HasItems() const {
  Services::eSceneServices& scene = Services::Scene();
  return scene.isFogOfWarOn() && scene.getSceneMode() == kGameMode;
}

void e_LAYER_FOGOFWAR::SetTransforms() {
  if (camera_) camera_->SetDepthBias(kFogDepthBias);
  eLayer3d::SetTransforms();
  eDevice* device = GetDevice();
  eOverlayState& state = OverlayState();
  eSurface* target = context_ ? context_->GetTarget() : nullptr;
  // A missing context gives a null target, which SameSize rejects, so context_ can be used freely
  // below. Equal sizes matter because the map is copied texel for texel and then drawn against the
  // context's own depth surface.
  if (!device || !state.pass || !SameSize(state.fogMap.Get(), target)) {
    Clear();
    return;
  }
  Sort(/*byDepth=*/false);
  eSurface& fogMap = *state.fogMap;
  // The copy has to come before the map is bound as target, and before the mask narrows to alpha:
  // this colour is what Finish shows.
  device->StretchRect(target->GetSurface(), nullptr, fogMap.GetSurface(), nullptr, D3D9::TEXF_NONE);

  context_->BindTarget(&fogMap, context_->GetDepth());
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, kOverlayAlphaChannel);
  D3D9::eViewport viewport{};
  viewport.width = static_cast<uint32_t>(fogMap.GetSize().x);
  viewport.height = static_cast<uint32_t>(fogMap.GetSize().y);
  viewport.maxZ = 1.0f;
  device->SetViewport(viewport);

  // Without this the first quad would write 0.999 over nearer geometry, the second would then pass
  // LESSEQUAL there as well, and everything would end up clear. The scene's depth also has to
  // survive for the queued draws.
  device->SetRenderState(D3D9::RS_ZWRITEENABLE, 0);
  device->SetRenderState(D3D9::RS_ZENABLE, 1);
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  device->SetPixelShader(nullptr);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_SELECTARG1);
  device->SetTextureStageState(0, D3D9::TSS_COLORARG1, D3D9::TA_TFACTOR);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_SELECTARG1);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAARG1, D3D9::TA_TFACTOR);
  device->SetTextureStageState(1, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetRenderState(D3D9::RS_MULTISAMPLEANTIALIAS, 0);
  // The quad faces whichever way; its colour is the texture factor alone.
  device->SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
  device->SetRenderState(D3D9::RS_LIGHTING, 0);

  // The quad lies at depth 0.999: where the scene left something nearer it
  // fails LESSEQUAL and passes GREATER.
  device->SetRenderState(D3D9::RS_TEXTUREFACTOR, kFogged);
  // The two tests are exact opposites, so each pixel is written by one quad only. Scene depth 0.5:
  // 0.999 is greater, alpha becomes 0, and the second quad fails. Depth 1.0: the first quad fails,
  // the second passes and alpha becomes 1.
  device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_GREATER);
  state.pass->DrawPlainQuad();
  device->SetRenderState(D3D9::RS_TEXTUREFACTOR, kClear);
  device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  state.pass->DrawPlainQuad();

  device->SetRenderState(D3D9::RS_ZENABLE, 1);
  device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  // The quads went through identity transforms; the camera's come back for
  // draws of the fixed pipeline.
  eLayer::SetTransforms();
}

void e_LAYER_FOGOFWAR::PrepareOperation(eOperation& operation) {
  eDevice* device = GetDevice();
  if (operation.GetKind() == eOperation::KindPrimitive) {
    auto& primitive = static_cast<ePrimitive&>(operation);
    eFogMaterial& fog = FogMaterial();
    eMaterial* own = primitive.material.Get();
    if (own && own != &fog) {
      // Everything needed from the primitive's own material is read before SetMaterial, since that
      // call may drop the last reference to it. Any blending mode ends up as BlendTest, provided
      // the copied texture has a surface.
      fog.texture.CopyFrom(own->texture);
      const bool textured = own->GetBlend() != eMaterial::BlendNone && fog.texture.GetRestoredSurface() != nullptr;
      fog.SetBlend(textured ? eMaterial::BlendTest : eMaterial::BlendNone);
      if (fog.GetVertexMode() != own->GetVertexMode()) {
        fog.SetVertexMode(own->GetVertexMode());
        fog.UpdateModeFlags();
      }
      primitive.SetMaterial(&fog);
    } else if (!own) {
      fog.texture.Clear();
      fog.SetBlend(eMaterial::BlendNone);
      primitive.SetMaterial(&fog);
    }
    // Runs after the blend mode is settled, so the key agrees with the shader Begin will pick; it
    // also covers primitives that were queued without AddToLayer.
    fog.PreparePrimitive(primitive);
  }
  eLayer3d::PrepareOperation(operation);
  // This is the device's own distance fog, not the fog of war. It is switched off after the base
  // preparation so that this setting is the last one.
  if (device) device->SetRenderState(D3D9::RS_FOGENABLE, 0);
}

void e_LAYER_FOGOFWAR::Finish() {
  eLayer3d::Finish();
  // The fog material held the last draw's texture; it is not kept past the
  // frame.
  FogMaterial().texture.Clear();
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetRenderState(D3D9::RS_FOGENABLE, 0);
  // Restored ahead of the early return below, or later layers would go on writing alpha only.
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, kOverlayAllChannels);
  eOverlayState& state = OverlayState();
  if (!state.pass || !state.fogMap || !context_) return;
  eSurface& fogMap = *state.fogMap;
  const bool multisampled = state.pass->GetSource() != nullptr;
  if (multisampled && SameSize(&fogMap, context_->GetTarget())) {
    device->StretchRect(fogMap.GetSurface(), nullptr, state.pass->GetSource()->GetSurface(), nullptr, D3D9::TEXF_NONE);
  }
  // Brings back the context's target in place of the fog map, which must not be sampled while it
  // is still being rendered to.
  context_->BeginScene(true);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);

  const float amount[4] = {r_fogAmount.GetFloat(), 0.0f, 0.0f, 0.0f};
  device->SetPixelShaderConstantF(1, amount, 1);
  // Half a texel in texture coordinates, the D3D9 distance between pixel and texel centres. A map
  // 1920 wide gives 0.5 / 1920, about 0.00026.
  const float halfTexel[4] = {0.5f / static_cast<float>(fogMap.GetSize().x),
                              0.5f / static_cast<float>(fogMap.GetSize().y), 0.0f, 0.0f};
  device->SetVertexShaderConstantF(1, halfTexel, 1);

  device->SetTextureStageState(1, D3D9::TSS_TEXCOORDINDEX, 1);
  device->SetTextureStageState(1, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  device->SetSamplerState(1, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_CLAMP);
  device->SetSamplerState(1, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_CLAMP);
  device->SetSamplerState(1, D3D9::SAMP_MAGFILTER, D3D9::TEXF_POINT);
  device->SetSamplerState(1, D3D9::SAMP_MINFILTER, D3D9::TEXF_POINT);
  device->SetSamplerState(1, D3D9::SAMP_MIPFILTER, D3D9::TEXF_NONE);
  device->SetTexture(1, multisampled ? state.pass->GetSource()->GetTexture() : fogMap.GetTexture());

  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  state.pass->DrawPass(state.vertexShader.Get(), state.pixelShader.Get(), /*withSource=*/false);
  // Unbound so that the map is not still set as a texture when it becomes the target next frame.
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  device->SetRenderState(D3D9::RS_MULTISAMPLEANTIALIAS, 1);
}

}  // namespace Render::Fog
