/*
 * Runs the bloom pass of a frame around one shared state: the post-process chain, two shaders and
 * a failure flag. DrawFrame builds that state through Init when no chain exists yet, then draws
 * the scene, blurs a copy, blends it back and draws the dialog layer last. If anything the chosen
 * blend needs is missing, it falls back to a single plain draw. Shutdown empties the state, which
 * also lets Init try again after a failure.
 */
#include "render/bloom.h"

#include <memory>

#include "core/console.h"
#include "core/error.h"
#include "io/resource_name.h"
#include "platform/d3d9/enumerations.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/post_process.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/shader.h"
#include "render/video_settings.h"

namespace Render::Bloom {
namespace {

Core::eConsoleVariable r_bloomScale("r_bloomScale", 4.0f);
Core::eConsoleVariable r_bloomGlow("r_bloomGlow", 0.0f);
Core::eConsoleVariable r_bloomSaveMini("r_bloomSaveMini", 0);

// The glow path keeps only what is brighter than this (of 255).
constexpr uint8_t kGlowThreshold = 100;

struct eBloomState {
  std::unique_ptr<ePostProcessChain> chain;
  tRef<D3D9::eVertexShader9> vertexShader;
  tRef<D3D9::ePixelShader9> pixelShader;
  // The chain could not be made: frames go without bloom until the next
  // shut-down, rather than trying (and warning) every frame.
  bool failed = false;
};

// Constructed on the first call, so it does not depend on the initialisation order of other files'
// statics.
eBloomState& BloomState() {
  static eBloomState state;
  return state;
}

// Gives FMT_UNKNOWN when there is no back buffer or its description cannot be read; Init passes
// that on to the chain unchecked.
D3D9::eFormat BackBufferFormat() {
  eSurface* backBuffer = GetScreenBackBuffer();
  D3D9::eSurfaceDesc desc;
  if (!backBuffer || !backBuffer->GetSurface() || D3D9::Failed(backBuffer->GetSurface()->GetDesc(desc))) {
    return D3D9::FMT_UNKNOWN;
  }
  return desc.format;
}

// Works as a one-shot switch: the variable returns to 0 even when there was no source or the save
// failed, so one setting gives at most one attempt.
void SaveMiniature(ePostProcessChain& chain) {
  if (r_bloomSaveMini.GetInt() == 0) return;
  if (eSurface* mini = chain.GetSource()) (void)mini->Save(eResourceName("@screenshots/bloomMini.bmp"), nullptr);
  r_bloomSaveMini.SetInt(0);
}

}  // namespace

void Init() {
  if (!VideoSettings().postProcessOn || GetDevice() == nullptr) return;
  eBloomState& state = BloomState();
  if (state.failed) return;
  // The scale is truncated to a whole number: 4.9 gives 4. The chain stays local until both checks
  // pass, so a failure leaves the state without one.
  auto chain = std::make_unique<ePostProcessChain>(static_cast<int>(r_bloomScale.GetFloat()), BackBufferFormat(), 2);
  if (!chain->IsReady()) {
    ERROR_WARNING("Bloom: the post-processing targets cannot be made; frames are drawn without bloom");
    state.failed = true;
    return;
  }
  if (!PostProcess::HasEffectFile("postprocess/bloom")) {
    state.failed = true;
    return;
  }
  state.chain = std::move(chain);
  state.pixelShader = Shader::GetPixelShader("postprocess/bloom", "BloomPS", nullptr, false);
  state.vertexShader = Shader::GetVertexShader("postprocess/bloom", "BloomVS", nullptr, false);
}

void Shutdown() {
  eBloomState& state = BloomState();
  state.chain.reset();
  state.vertexShader.Reset();
  state.pixelShader.Reset();
  state.failed = false;
}

bool HasChain() { return BloomState().chain != nullptr; }

void DrawFrame(eContext& context) {
  eBloomState& state = BloomState();
  if (!state.chain && VideoSettings().postProcessOn) Init();
  eDevice* device = GetDevice();
  // Any non-zero value selects the glow path, which needs neither shader.
  const bool glow = r_bloomGlow.GetFloat() != 0.0f;
  // Shaders that did not compile (a warning said so) leave nothing to
  // blend with: the frame is drawn plainly.
  const bool blendable = glow || (state.vertexShader && state.pixelShader);
  if (!state.chain || !device || !PostProcess::HasShaders() || !blendable) {
    context.Draw(true);
    return;
  }
  ePostProcessChain& chain = *state.chain;
  tRef<eSurface> backBuffer(GetScreenBackBuffer());

  // The scene without the GUI: the dialog layer is drawn last, over the effect.
  const bool dialogShown = IsLayerShown(LAYER_DIALOG);
  SetLayerShown(LAYER_DIALOG, false);
  // With the dialog shown, the layers must outlive this draw, because its items are still needed
  // below; ClearLayers then empties them at the end.
  context.Draw(/*clearAfter=*/!dialogShown);

  device->BeginScene();
  device->SetRenderState(D3D9::RS_FOGENABLE, 0);
  chain.CopyFrom(backBuffer.Get());
  const float amount = VideoSettings().postProcessAmount;
  if (glow) {
    // The threshold comes before the blur: a lone 255 pixel averaged with three black ones is
    // about 64, under 100, and would be lost afterwards.
    chain.Luminance(kGlowThreshold);
    chain.Blur();
    context.SetTarget(backBuffer, nullptr);
    context.BeginScene(true);
    chain.ScreenBlend(amount);
  } else {
    chain.Blur();
    context.SetTarget(backBuffer, nullptr);
    context.BeginScene(true);
    chain.DrawBlended(state.vertexShader.Get(), state.pixelShader.Get(), amount);
  }
  SaveMiniature(chain);
  device->EndScene();

  if (dialogShown) {
    context.SetTarget(backBuffer, nullptr);
    context.BeginScene(true);
    SetLayerShown(LAYER_DIALOG, true);
    if (eLayer* dialog = context.FindLayer(LAYER_DIALOG)) {
      if (dialog->HasItems()) dialog->Draw();
    }
    context.ClearLayers();
  }
}

}  // namespace Render::Bloom
