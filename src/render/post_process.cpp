/*
 * Draws full-screen quads for blurs, brightness cuts and blends, working on textures at a fraction
 * of the screen's size. The chains share the shaders that PostProcess::Init loads, while each
 * chain owns its textures and quad. Blur and luminance passes read source_, write destination_ and
 * swap the two, so the latest result is in source_, where the copy and draw methods find it. They
 * leave the texture they wrote as the render target, so a caller sets its own target before
 * drawing the result.
 */
#include "render/post_process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/d3d9/enumerations.h"
#include "render/caps.h"
#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/screen_surfaces.h"
#include "render/shader.h"

namespace Render {
namespace {

struct ePostProcessShaders {
  tRef<D3D9::eVertexShader9> blurVertex;
  tRef<D3D9::ePixelShader9> blurPixel;
  tRef<D3D9::ePixelShader9> luminance;
  int tapsPerPass = 7;
};

// Built on first use and destroyed only at program exit, so Shutdown has to reset the references
// itself.
ePostProcessShaders& PostProcessShaders() {
  static ePostProcessShaders shaders;
  return shaders;
}

// With pixel shaders 2.0 one pass reads all seven taps; below, four
// samplers at most, so each direction takes two passes.
bool SevenTapBlur() { return Caps().psVersion >= 20; }

// Division rounds down: 1366 x 768 with divisor 4 gives 341 x 192. A divisor larger than a side
// gives 0, which callers treat as failure.
tPoint2<int> ReducedScreenSize(int divisor) {
  const eSurface* backBuffer = GetScreenBackBuffer();
  if (!backBuffer || divisor < 1) return {0, 0};
  return {backBuffer->GetSize().x / divisor, backBuffer->GetSize().y / divisor};
}

// The field order must match kQuadFVF, by which the device reads the buffer.
struct eQuadVertex {
  float x, y, z;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(eQuadVertex) == ePostProcessChain::kQuadStride, "a quad vertex is 28 bytes");

}  // namespace

// --- The shared shaders ------------------------------------------------------------

namespace PostProcess {

void Init() {
  ePostProcessShaders& shaders = PostProcessShaders();
  shaders.tapsPerPass = SevenTapBlur() ? 7 : 4;
  // Without pixel shaders there is no post-processing to serve.
  if (Caps().psVersion == 0) return;
  const char* blur = SevenTapBlur() ? "postprocess/blur/7Samples" : "postprocess/blur/4Samples";
  // A missing file leaves all three references null, so HasShaders reports false. When the blur
  // file is missing, the luminance file is not looked for.
  if (!HasEffectFile(blur) || !HasEffectFile("postprocess/luminance")) return;
  shaders.blurVertex = Shader::GetVertexShader(blur, "BlurVS", nullptr, false);
  shaders.blurPixel = Shader::GetPixelShader(blur, "BlurPS", nullptr, false);
  shaders.luminance = Shader::GetPixelShader("postprocess/luminance", "LuminancePS", nullptr, false);
}

bool HasShaders() {
  const ePostProcessShaders& shaders = PostProcessShaders();
  return shaders.blurVertex && shaders.blurPixel && shaders.luminance;
}

bool HasEffectFile(const char* effect) {
  const eResourceName name("/shader/" + std::string(effect) + ".fx");
  if (IO::Repository::Exists(name)) return true;
  ERROR_WARNING_FMT(eFormat("Post-processing: the shader file \"%1%\" is missing; frames are drawn without it")
                    << name.str());
  return false;
}

void Shutdown() {
  ePostProcessShaders& shaders = PostProcessShaders();
  shaders.blurPixel.Reset();
  shaders.blurVertex.Reset();
  shaders.luminance.Reset();
}

int GetTapsPerPass() { return PostProcessShaders().tapsPerPass; }

// Null when there is no device, the size rounds to 0 or the device refuses the texture. Being in
// the default pool, the texture must be released before a device reset.
tRef<eSurface> CreateTargetTexture(int divisor, D3D9::eFormat format) {
  eDevice* device = GetDevice();
  const tPoint2<int> size = ReducedScreenSize(divisor);
  if (!device || size.x < 1 || size.y < 1) return nullptr;
  tRef<D3D9::eTexture9> texture;
  if (!device->CreateTexture(static_cast<uint32_t>(size.x), static_cast<uint32_t>(size.y), 1, D3D9::USAGE_RENDERTARGET,
                             format, D3D9::POOL_DEFAULT, texture, /*mayFail=*/true)) {
    return nullptr;
  }
  return eSurface::CreateFromTexture(tRef<D3D9::eBaseTexture9>(texture.Get()), size, /*exactSize=*/true);
}

// Unlike the texture above, this surface takes the screen's multisample type and cannot be bound
// as a texture, only drawn to or stretched from.
tRef<eSurface> CreateTargetSurface(int divisor, D3D9::eFormat format) {
  eDevice* device = GetDevice();
  const tPoint2<int> size = ReducedScreenSize(divisor);
  if (!device || size.x < 1 || size.y < 1) return nullptr;
  tRef<D3D9::eSurface9> surface;
  device->CreateRenderTarget(static_cast<uint32_t>(size.x), static_cast<uint32_t>(size.y), format,
                             ScreenFormats().multiSampleType, false, surface);
  return eSurface::CreateFromSurface(std::move(surface), 0);
}

}  // namespace PostProcess

// --- The chain ---------------------------------------------------------------------

ePostProcessChain::ePostProcessChain(int divisor, D3D9::eFormat format, int count) {
  // A count of 0 makes the quad alone, 1 adds source_, and 2 or more adds destination_, without
  // which Blur and Luminance do nothing. A failed texture clears ready_, but the chain is still
  // constructed.
  if (count >= 1) {
    source_ = PostProcess::CreateTargetTexture(divisor, format);
    ready_ = ready_ && source_;
  }
  if (count >= 2) {
    destination_ = PostProcess::CreateTargetTexture(divisor, format);
    ready_ = ready_ && destination_;
  }
  CreateQuad(divisor);
}

ePostProcessChain::~ePostProcessChain() {
  source_.Reset();
  destination_.Reset();
  quad_.Reset();
}

void ePostProcessChain::CreateQuad(int divisor) {
  eDevice* device = GetDevice();
  const tPoint2<int> size = ReducedScreenSize(divisor);
  if (!device || size.x < 1 || size.y < 1) {
    ready_ = false;
    return;
  }
  device->CreateVertexBuffer(4 * kQuadStride, D3D9::USAGE_WRITEONLY, kQuadFVF, D3D9::POOL_DEFAULT, quad_);
  halfTexel_[0] = 0.5f / static_cast<float>(size.x);
  halfTexel_[1] = 0.5f / static_cast<float>(size.y);
  // Direct3D 9 has pixel centres at whole coordinates and texel centres at halves, so the first
  // coordinate set is shifted half a texel (0.5 / 256 = 0.00195 at width 256) to hit texel centres
  // when source and target are the same size. The second set runs plainly from 0 to 1.
  const float hu = halfTexel_[0], hv = halfTexel_[1];
  // z = 0.999: in front of the far plane, behind everything else.
  const eQuadVertex vertices[4] = {
      {-1.0f, -1.0f, 0.999f, hu, 1.0f + hv, 0.0f, 1.0f},
      {1.0f, -1.0f, 0.999f, 1.0f + hu, 1.0f + hv, 1.0f, 1.0f},
      {1.0f, 1.0f, 0.999f, 1.0f + hu, hv, 1.0f, 0.0f},
      {-1.0f, 1.0f, 0.999f, hu, hv, 0.0f, 0.0f},
  };
  void* data = nullptr;
  ERROR_CHECK_HRESULT(quad_->Lock(0, 0, data, 0));
  std::memcpy(data, vertices, sizeof vertices);
  ERROR_CHECK_HRESULT(quad_->Unlock());
}

void ePostProcessChain::Swap() { std::swap(source_, destination_); }

void ePostProcessChain::CopyTo(eSurface* surface) { Stretch(source_.Get(), surface); }

void ePostProcessChain::CopyFrom(eSurface* surface) { Stretch(surface, source_.Get()); }

void ePostProcessChain::Stretch(eSurface* from, eSurface* to) {
  eDevice* device = GetDevice();
  if (!device || !from || !to) return;
  D3D9::eCaps caps;
  (void)device->GetDevice()->GetDeviceCaps(caps);
  // StretchRect fails with a filter the device does not offer, so linear is used only when the
  // caps list it.
  const D3D9::eTextureFilter filter =
      (caps.stretchRectFilterCaps & D3D9::PTFILTERCAPS_MINFLINEAR) ? D3D9::TEXF_LINEAR : D3D9::TEXF_NONE;
  device->StretchRect(from->GetSurface(), nullptr, to->GetSurface(), nullptr, filter);
}

// With identity matrices the corners at -1 and 1 are already clip coordinates, so the fixed
// pipeline spreads the quad over the viewport. The device is not tested here; callers do that
// first.
void ePostProcessChain::SetIdentityTransforms() {
  eDevice& device = *GetDevice();
  device.SetTransform(D3D9::TS_WORLD, Mat44::Identity);
  device.SetTransform(D3D9::TS_VIEW, Mat44::Identity);
  device.SetTransform(D3D9::TS_PROJECTION, Mat44::Identity);
}

// Clamping keeps a tap beyond the edge on the border texel instead of wrapping to the opposite
// side.
void ePostProcessChain::SetClampedSampler(uint32_t sampler, bool linear) {
  eDevice& device = *GetDevice();
  device.SetSamplerState(sampler, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_CLAMP);
  device.SetSamplerState(sampler, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_CLAMP);
  device.SetSamplerState(sampler, D3D9::SAMP_MAGFILTER, linear ? D3D9::TEXF_LINEAR : D3D9::TEXF_POINT);
  device.SetSamplerState(sampler, D3D9::SAMP_MINFILTER, linear ? D3D9::TEXF_LINEAR : D3D9::TEXF_POINT);
  device.SetSamplerState(sampler, D3D9::SAMP_MIPFILTER, D3D9::TEXF_NONE);
}

// textureSet picks the quad's coordinates for stage 0 in the fixed pipeline: 0 the shifted set, 1
// the plain one. Blending, shaders and textures are left to the caller.
void ePostProcessChain::SetCommonStates(uint32_t textureSet) {
  eDevice& device = *GetDevice();
  device.SetRenderState(D3D9::RS_ZENABLE, 0);
  device.SetRenderState(D3D9::RS_ZWRITEENABLE, 0);
  // The quad's corners run counter-clockwise, which Direct3D 9 culls by default.
  device.SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
  device.SetRenderState(D3D9::RS_COLORWRITEENABLE, 0xF);
  device.SetRenderState(D3D9::RS_LIGHTING, 0);
  device.SetRenderState(D3D9::RS_FILLMODE, D3D9::FILL_SOLID);
  device.SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device.SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, textureSet);
  device.SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  device.SetStreamSource(quad_.Get(), kQuadStride, 0);
  device.SetFVF(kQuadFVF);
}

// Draws from whatever stream and vertex format are set, so SetCommonStates or the same two calls
// must come first.
void ePostProcessChain::DrawQuad() { GetDevice()->DrawPrimitive(D3D9::PT_TRIANGLEFAN, 0, 2); }

// The second pass reads what the first wrote. After two swaps the result is in the texture that
// was source_ at the start, and destination_ holds the horizontal pass alone.
void ePostProcessChain::Blur() {
  BlurPass(true);
  BlurPass(false);
}

void ePostProcessChain::BlurPass(bool horizontal) {
  eDevice* device = GetDevice();
  if (!device || !source_ || !destination_ || !quad_) return;
  const ePostProcessShaders& shaders = PostProcessShaders();
  const bool sevenTaps = SevenTapBlur();
  device->SetRenderTargets(destination_->GetSurface(), nullptr);
  SetCommonStates(0);
  device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_ONE);
  device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_ONE);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  // With four taps each has its own sampler and coordinate set; with seven, only stage 0 is given
  // a texture.
  for (uint32_t sampler = 0; sampler < 4; ++sampler) {
    SetClampedSampler(sampler, false);
    device->SetTextureStageState(sampler, D3D9::TSS_TEXCOORDINDEX, sampler);
    device->SetTextureStageState(sampler, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  }
  device->SetVertexShader(shaders.blurVertex.Get());

  const int groupSize = sevenTaps ? 7 : 4;
  const int groups = sevenTaps ? 1 : 2;
  for (int group = 0; group < groups; ++group) {
    device->SetPixelShader(shaders.blurPixel.Get());
    for (int k = 0; k < groupSize; ++k) {
      // With four taps a pass, the second group runs from tap 4 to 1 * 4 + 3 = 7, so both tables
      // need eight entries; the seven-tap case reads 0 to 6.
      const int tap = group * groupSize + k;
      const float w = kWeights[tap] * kWeightScale;
      const float weight[4] = {w, w, w, w};
      // Offsets count in half texels: a value of 2 moves a tap one texel, 1 / 256 = 0.0039 at
      // width 256.
      const float offset = kOffsets[tap] * (horizontal ? halfTexel_[0] : halfTexel_[1]);
      const float shift[4] = {horizontal ? offset : 0.0f, horizontal ? 0.0f : offset, 0.0f, 0.0f};
      device->SetPixelShaderConstantF(static_cast<uint32_t>(k), weight, 1);
      device->SetVertexShaderConstantF(static_cast<uint32_t>(k), shift, 1);
    }
    const uint32_t stages = sevenTaps ? 1 : 4;
    for (uint32_t stage = 0; stage < stages; ++stage) device->SetTexture(stage, source_->GetTexture());
    // The first group writes, later ones add to it.
    device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, group > 0 ? 1 : 0);
    DrawQuad();
    device->SetPixelShader(nullptr);
    // Unbound before the swap, because this texture becomes the next pass's target and Direct3D 9
    // does not allow reading a texture while rendering to it.
    for (uint32_t stage = 0; stage < stages; ++stage) device->SetTexture(stage, nullptr);
  }
  Swap();
}

// Blending is off, so the old contents of destination_ are replaced wherever the quad draws.
void ePostProcessChain::Luminance(uint8_t threshold) {
  eDevice* device = GetDevice();
  if (!device || !source_ || !destination_ || !quad_) return;
  device->SetRenderTargets(destination_->GetSurface(), nullptr);
  SetCommonStates(0);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  SetClampedSampler(0, false);
  SetIdentityTransforms();
  device->SetVertexShader(nullptr);
  device->SetPixelShader(PostProcessShaders().luminance.Get());
  // The threshold goes in negated and scaled to the 0 to 1 range: 128 becomes -128 / 255 = -0.502.
  const float cut[4] = {0.0f, 0.0f, 0.0f, -static_cast<float>(threshold) / 255.0f};
  device->SetPixelShaderConstantF(2, cut, 1);
  device->SetTexture(0, source_->GetTexture());
  DrawQuad();
  device->SetPixelShader(nullptr);
  device->SetTexture(0, nullptr);
  Swap();
}

void ePostProcessChain::ScreenBlend(float amount) {
  eDevice* device = GetDevice();
  if (!device || !source_ || !quad_) return;
  // The screen operation takes amounts from 0 to 0.5 (0.5 adds the source at
  // twice its value); beyond them the factor's byte would wrap round.
  const float held = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 0.5f);
  // 0.5 gives 255, which MODULATE2X turns into twice the texture; 0.25 gives 127, leaving it
  // almost unchanged (2 * 127 / 255 = 0.996). NaN is caught above because clamp passes it through
  // and its conversion to an integer is undefined.
  const auto grey = static_cast<uint32_t>(held * 510.0f);
  device->SetRenderState(D3D9::RS_TEXTUREFACTOR, 0xFF000000u | (grey << 16) | (grey << 8) | grey);
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3D9::RS_BLENDOP, D3D9::BLENDOP_ADD);
  device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_ONE);
  device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_INVSRCCOLOR);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_MODULATE2X);
  device->SetTextureStageState(0, D3D9::TSS_COLORARG1, D3D9::TA_TEXTURE);
  device->SetTextureStageState(0, D3D9::TSS_COLORARG2, D3D9::TA_TFACTOR);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_SELECTARG1);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAARG1, D3D9::TA_TFACTOR);
  device->SetTextureStageState(1, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(1, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  DrawSource();
}

// Sets neither the pixel shader, the blend factors nor the stage operations; the caller chooses
// them beforehand, as ScreenBlend does.
void ePostProcessChain::DrawSource() {
  eDevice* device = GetDevice();
  if (!device || !source_ || !quad_) return;
  SetCommonStates(1);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 1);
  device->SetTexture(0, source_->GetTexture());
  SetClampedSampler(0, true);
  device->SetVertexShader(nullptr);
  SetIdentityTransforms();
  DrawQuad();
}

// The blend weighs by the alpha the pixel shader puts out: source * a + target * (1 - a). The
// alpha argument only reaches the shader, as the fourth component of constant 1. Both shaders are
// cleared afterwards.
void ePostProcessChain::DrawBlended(D3D9::eVertexShader9* vertexShader, D3D9::ePixelShader9* pixelShader, float alpha) {
  eDevice* device = GetDevice();
  if (!device || !source_ || !quad_) return;
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3D9::RS_BLENDOP, D3D9::BLENDOP_ADD);
  device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_SRCALPHA);
  device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  device->SetPixelShader(pixelShader);
  const float constant[4] = {0.0f, 0.0f, 0.0f, alpha};
  device->SetPixelShaderConstantF(1, constant, 1);
  SetCommonStates(0);
  device->SetTexture(0, source_->GetTexture());
  SetClampedSampler(0, true);
  device->SetVertexShader(vertexShader);
  DrawQuad();
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
}

// Blending is the caller's, and both shaders stay set after the draw. Without withSource, or when
// source_ is null, stage 0 keeps the texture and sampler states the caller gave it.
void ePostProcessChain::DrawPass(D3D9::eVertexShader9* vertexShader, D3D9::ePixelShader9* pixelShader,
                                 bool withSource) {
  eDevice* device = GetDevice();
  if (!device || !quad_) return;
  SetCommonStates(0);
  if (withSource && source_) {
    device->SetTexture(0, source_->GetTexture());
    SetClampedSampler(0, true);
  }
  // The matrices matter only to the fixed pipeline, so a vertex shader has to place the quad
  // itself.
  if (!vertexShader) SetIdentityTransforms();
  device->SetVertexShader(vertexShader);
  device->SetPixelShader(pixelShader);
  DrawQuad();
}

// Needs no textures, so a chain made with count 0 can use it. Blending and stage operations stay
// as the caller set them.
void ePostProcessChain::DrawUntextured() {
  eDevice* device = GetDevice();
  if (!device || !quad_) return;
  SetCommonStates(0);
  device->SetTexture(0, nullptr);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  SetIdentityTransforms();
  DrawQuad();
}

// Skips SetCommonStates, so depth, culling, colour writes and the pixel shader stay the caller's.
// The cull mode must let counter-clockwise triangles through, or nothing is drawn.
void ePostProcessChain::DrawPlainQuad() {
  eDevice* device = GetDevice();
  if (!device || !quad_) return;
  device->SetStreamSource(quad_.Get(), kQuadStride, 0);
  device->SetFVF(kQuadFVF);
  device->SetTexture(0, nullptr);
  device->SetVertexShader(nullptr);
  SetIdentityTransforms();
  DrawQuad();
}

}  // namespace Render
