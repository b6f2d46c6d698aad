/*
 * Builds a drawing context from a table of standard layers and plays its queued operations back in
 * table order. Init picks the layers whose condition holds, SetTarget works out the viewport,
 * BeginScene sends both to the device, and Draw walks the layers. state_ remembers whether the
 * context's own target was the last one bound here, which lets BeginScene skip repeated work.
 * Device calls are skipped while there is no device.
 */
#include "render/context.h"

#include "core/console.h"
#include "platform/d3d9/enumerations.h"
#include "render/haze.h"
#include "render/layer_registry.h"
#include "render/occlusion.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/services.h"

namespace Render {
namespace {

Core::eConsoleVariable r_useZPassLayer("r_useZPassLayer", false);

// The condition under which CreateStandardLayers adds an entry; it is tested once, when the layers
// are made.
enum class eWhen { Always, MainScene, ZPass, Occlusion };

struct eStandardLayer {
  int32_t id;
  eWhen when;
};

// The standard set in draw order. Note 7 before 6, and the occlusion test
// between the opaque layers and the alpha-tested ones.
constexpr eStandardLayer kStandardLayers[] = {
    {LAYER_SHADOWCASTER, eWhen::MainScene},
    {LAYER_WATER_REFLECTION, eWhen::MainScene},
    {LAYER_ZPASS, eWhen::ZPass},
    {LAYER_BACKGROUND, eWhen::Always},
    {LAYER_ENTITY_OPAQUE, eWhen::Always},
    {LAYER_ENTITY_OPAQUE_BIASED, eWhen::Always},
    {LAYER_GROUND, eWhen::Always},
    {LAYER_OCCLUSION_TEST, eWhen::Occlusion},
    {LAYER_ENTITY_ALPHATEST, eWhen::Always},
    {LAYER_GROUNDSTATIC, eWhen::Always},
    {LAYER_GROUNDDECAL, eWhen::Always},
    {LAYER_GROUNDDYNAMIC, eWhen::Always},
    {LAYER_GROUNDSHADOW, eWhen::Always},
    {LAYER_SILHOUETTE, eWhen::Always},
    {LAYER_SHADOWRECEIVER, eWhen::MainScene},
    {LAYER_WATERSCISSOR, eWhen::Always},
    {LAYER_WATER, eWhen::Always},
    {LAYER_ALPHA, eWhen::Always},
    {LAYER_ALPHASORT, eWhen::Always},
    {LAYER_ALPHAZWRITE, eWhen::Always},
    {LAYER_HIGHLIGHT, eWhen::Always},
    {LAYER_HALO, eWhen::Always},
    {LAYER_FOGOFWAR, eWhen::MainScene},
    {LAYER_DEBUG, eWhen::Always},
    {LAYER_INFO, eWhen::Always},
    {LAYER_DIALOG, eWhen::Always},
};

// The occlusion test layer needs the switch on and a device whose
// occlusion queries the start-up found usable.
bool OcclusionCullingOn() {
  const Core::eConsoleVariable* variable = Core::FindVariable("r_occlusionCulling");
  // The variable is looked up by name, so a missing one counts as switched off.
  return variable && variable->IsOn() && Occlusion::IsSupported();
}

}  // namespace

eContext::~eContext() { Destroy(); }

void eContext::Init(bool mainScene) {
  // Drops the layers of an earlier Init first; without this a second call would append the whole
  // set again.
  Destroy();
  state_ = Unbound;
  mainScene_ = mainScene;
  clearColour = 0xFF000000;
  CreateStandardLayers(mainScene);
}

void eContext::Destroy() {
  for (const std::unique_ptr<eLayer>& layer : layers_) layer->Clear();
  layers_.clear();
}

void eContext::CreateStandardLayers(bool mainScene) {
  SetTarget(tRef<eSurface>(GetScreenBackBuffer()), tRef<eSurface>(GetScreenDepthSurface()));
  const bool zPass = r_useZPassLayer.GetBool();
  // Occlusion needs the main scene as well as the switch, whereas the z-pass depends on its
  // variable alone.
  const bool occlusion = mainScene && OcclusionCullingOn();
  for (const eStandardLayer& entry : kStandardLayers) {
    const bool wanted = entry.when == eWhen::Always || (entry.when == eWhen::MainScene && mainScene) ||
                        (entry.when == eWhen::ZPass && zPass) || (entry.when == eWhen::Occlusion && occlusion);
    if (wanted) AddLayer(entry.id);
  }
}

void eContext::AddLayer(int32_t id) {
  std::unique_ptr<eLayer> layer = CreateLayer(id);
  if (!layer) return;  // CreateLayer said why
  layer->SetContext(this);
  layers_.push_back(std::move(layer));
}

eLayer* eContext::FindLayer(int32_t id) const {
  if (layers_.size() == 1) return layers_.front().get();
  for (const std::unique_ptr<eLayer>& layer : layers_) {
    if (layer->GetId() == id) return layer.get();
  }
  return nullptr;
}

void eContext::SetTarget(tRef<eSurface> target, tRef<eSurface> depth) {
  target_ = std::move(target);
  depth_ = std::move(depth);
  if (!target_) {
    viewport_ = Rect();
    return;
  }
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (target_.Get() == GetScreenBackBuffer() && Services::GameControl().getSceneViewBounds(x, y, width, height)) {
    // The scene is drawn only into the scene view.
    viewport_ = Rect(x, y, x + width, y + height);
    return;
  }
  const tPoint2<int>& size = target_->GetSize();
  viewport_ = Rect(0, 0, size.x, size.y);
}

void eContext::BeginScene(bool force) {
  // SetTarget and SetViewport leave state_ alone, so a context that is already Bound needs force
  // before a new target or viewport reaches the device.
  if (state_ == Bound && !force) return;
  state_ = Bound;
  if (eDevice* device = GetDevice()) {
    device->SetRenderTargets(target_ ? target_->GetSurface() : nullptr, depth_ ? depth_->GetSurface() : nullptr);
  }
  ApplyViewport();
}

void eContext::BindTarget(eSurface* target, eSurface* depth) {
  // Because this is not Bound, the next BeginScene rebinds the context's own target even without
  // force.
  state_ = OtherTarget;
  if (eDevice* device = GetDevice()) {
    device->SetRenderTargets(target ? target->GetSurface() : nullptr, depth ? depth->GetSurface() : nullptr);
  }
}

void eContext::ApplyViewport() {
  eDevice* device = GetDevice();
  if (!device) return;
  D3D9::eViewport viewport;
  viewport.x = static_cast<uint32_t>(viewport_.left);
  viewport.y = static_cast<uint32_t>(viewport_.top);
  // Edges become sizes again: left 100 and right 900 give 800. Right must not be less than left,
  // nor bottom less than top, or the unsigned result wraps to a huge size.
  viewport.width = static_cast<uint32_t>(viewport_.right - viewport_.left);
  viewport.height = static_cast<uint32_t>(viewport_.bottom - viewport_.top);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  device->SetViewport(viewport);
}

uint32_t eContext::GetClearColour() const {
  const eHaze& haze = GetHaze();
  return haze.enabled ? haze.colour : clearColour;
}

void eContext::ClearWith(uint32_t flags, uint32_t colour, float z, float stencil) {
  // The stencil value passes through int32_t because a negative float converted straight to
  // unsigned is undefined: 2.9 gives 2, and -1.0 gives 0xFFFFFFFF.
  if (eDevice* device = GetDevice())
    device->Clear(0, nullptr, flags, colour, z, static_cast<uint32_t>(static_cast<int32_t>(stencil)));
}

void eContext::Clear() { ClearWith(D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, GetClearColour(), 1.0f, 0.0f); }

void eContext::ClearLayers() {
  for (const std::unique_ptr<eLayer>& layer : layers_) layer->Clear();
}

void eContext::Draw(bool clearAfter) {
  for (const std::unique_ptr<eLayer>& layer : layers_) {
    if (IsLayerShown(layer->GetId()) && layer->HasItems()) layer->Draw();
  }
  // Without this the queues keep their operations for the next Draw.
  if (clearAfter) ClearLayers();
}

}  // namespace Render
