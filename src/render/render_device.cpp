/*
 * Stands between the renderer and the Direct3D 9 device so that repeated state settings cost
 * little. With r_stateOptimize on, the cached setters only record pending values, and each draw
 * calls FlushStates, which sends those that differ from the values applied last; with it off, the
 * setters go straight to the device. Targets, viewport, fixed-pipeline material and vertex shader
 * constants bypass the cache in both modes. Buffers and textures named between BeginPreload and
 * EndPreload are preloaded together. One current device is kept, which the screen makes and
 * deletes through the service bindings near the end.
 */
#include "render/render_device.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/log_message.h"
#include "core/service.h"
#include "device/render_services.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3dx/d3dx.h"

namespace Render {
namespace {

// Any value but 0 turns the state cache on.
Core::eConsoleVariable r_stateOptimize("r_stateOptimize", 1);
Core::eConsoleVariable r_useDepthBias("r_useDepthBias", 0);
Core::eConsoleVariable r_scaleBias("r_scaleBias", 1.0f);
Core::eConsoleVariable r_disablePreload("r_disablePreload", 0);

constexpr uint64_t kProbeBlock = 0x400000;  // one 1024 x 1024 A8R8G8B8 render target

// Being local to the function, the pointer is ready whenever static set-up code first asks for it;
// it stays empty until CreateDevice.
std::unique_ptr<eDevice>& TheDevice() {
  static std::unique_ptr<eDevice> device;
  return device;
}

// Copies the elements as they lie, without transposing, so both matrix types must keep the same
// element order and size.
D3D9::eMatrix ToMatrix(const Mat44& matrix) {
  D3D9::eMatrix result;
  std::memcpy(result.m, matrix.m, sizeof result.m);
  return result;
}

// A NaN on either side counts as equal: such a constant is never resent.
bool ComponentDiffers(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a != b; }

}  // namespace

// The cache starts from known values before anything can be set; the rest of the constructor finds
// the video memory figure that the createDevice service returns.
eDevice::eDevice(D3D9::eDevice9* device) : device_(device) {
  ResetStateCache();
  const uint64_t limit = device_->GetAvailableTextureMem();
  // OpenGL does not say how much it holds, nor refuse a texture when full:
  // probing would measure nothing, so the device's figure stands.
  if (D3D9::Gl::IsGlDevice(device_)) {
    measuredVideoMemory_ = limit;
    return;
  }
  // How much the device can really hold: render targets of 4 MiB until one
  // cannot be made or the reported amount is reached.
  std::vector<tRef<D3D9::eTexture9>> probes;
  // The total grows in whole 4 MiB steps and may pass the limit by part of one: a reported 10 MiB
  // gives 4, 8, then 12 MiB if all three probes succeed.
  while (measuredVideoMemory_ < limit) {
    tRef<D3D9::eTexture9> texture;
    if (D3D9::Failed(device_->CreateTexture(1024, 1024, 1, D3D9::USAGE_RENDERTARGET, D3D9::FMT_A8R8G8B8,
                                            D3D9::POOL_DEFAULT, texture))) {
      break;
    }
    // The probe is held until the loop ends. Released at once, its memory could be handed out
    // again and the same block counted over and over.
    probes.push_back(std::move(texture));
    measuredVideoMemory_ += kProbeBlock;
  }
  while (!probes.empty()) probes.pop_back();  // last first
}

eDevice::~eDevice() = default;

// Read afresh at every call, so the console can switch the mode while the program runs;
// FlushStates deals with what was left pending.
bool eDevice::Caching() const { return r_stateOptimize.GetInt() != 0; }

// --- Cached setters ---------------------------------------------------------------------------

void eDevice::SetVertexShader(D3D9::eVertexShader9* shader) {
  if (!Caching()) {
    device_->SetVertexShader(shader);
    return;
  }
  // Besides choosing the shader, a non-null value here makes FlushStates hold back the transforms.
  pendingVertexShader_ = shader;
}

void eDevice::SetPixelShader(D3D9::ePixelShader9* shader) {
  if (!Caching()) {
    device_->SetPixelShader(shader);
    return;
  }
  // While this is null, FlushStates keeps changed pixel shader constants waiting.
  pendingPixelShader_ = shader;
}

void eDevice::SetFVF(uint32_t fvf) {
  if (!Caching()) {
    device_->SetFVF(fvf);
    return;
  }
  // On the device a vertex format and a declaration replace each other, so the cache keeps only
  // one of them pending. Forgetting the applied declaration matters too: after declaration A, then
  // a format, then A again, A must be sent a second time, and it would look unchanged if it were
  // still on record.
  pendingFVF_ = fvf;
  pendingDeclaration_ = nullptr;
  appliedDeclaration_ = nullptr;
}

void eDevice::SetVertexDeclaration(D3D9::eVertexDeclaration9* declaration) {
  if (!Caching()) {
    device_->SetVertexDeclaration(declaration);
    return;
  }
  // The mirror of SetFVF: clearing the applied format makes a later return to that same format
  // count as a change.
  pendingDeclaration_ = declaration;
  pendingFVF_ = 0;
  appliedFVF_ = 0;
}

void eDevice::SetTransform(uint32_t index, const Mat44& matrix) {
  // Indices past the cache's slots are dropped without a report, in both modes; the other indexed
  // state setters guard their arrays in the same way.
  if (index >= D3D9::TRANSFORM_STATE_SLOTS) return;
  if (!Caching()) {
    device_->SetTransform(index, ToMatrix(matrix));
    return;
  }
  transforms_.Set(index, matrix);
}

void eDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= D3D9::RENDER_STATE_SLOTS) return;
  if (!Caching()) {
    device_->SetRenderState(state, value);
    return;
  }
  renderStates_.Set(state, value);
}

void eDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= D3D9::MAX_TEXTURE_STAGES || type >= D3D9::TEXTURE_STAGE_STATE_SLOTS) return;
  if (!Caching()) {
    device_->SetTextureStageState(stage, type, value);
    return;
  }
  stageStates_[stage].Set(type, value);
}

void eDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  // Samplers share the limit of the texture stages, so settings for higher sampler numbers are
  // ignored.
  if (sampler >= D3D9::MAX_TEXTURE_STAGES || type >= D3D9::SAMPLER_STATE_SLOTS) return;
  if (!Caching()) {
    device_->SetSamplerState(sampler, type, value);
    return;
  }
  samplerStates_[sampler].Set(type, value);
}

void eDevice::SetTexture(uint32_t stage, D3D9::eBaseTexture9* texture) {
  if (stage >= D3D9::MAX_TEXTURE_STAGES) return;
  if (!Caching()) {
    device_->SetTexture(stage, texture);
    return;
  }
  textures_.Set(stage, texture);
}

void eDevice::LightEnable(uint32_t index, uint8_t enable) {
  if (index >= D3D9::MAX_LIGHTS) return;
  if (!Caching()) {
    device_->LightEnable(index, enable != 0);
    return;
  }
  lights_.Set(index, enable);
}

void eDevice::SetPixelShaderConstantF(uint32_t firstRegister, const float* data, uint32_t count) {
  if (!Caching()) {
    device_->SetPixelShaderConstantF(firstRegister, data, count);
    return;
  }
  // Each register takes four floats: with first register 2 and count 3, data[0] to data[3] go to
  // register 2, data[4] to data[7] to 3 and data[8] to data[11] to 4. Registers past the limit are
  // left out.
  for (uint32_t i = 0; i < count && firstRegister + i < D3D9::MAX_PIXEL_SHADER_CONSTANTS; ++i) {
    pixelConstants_.Set(firstRegister + i, {data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]});
  }
}

void eDevice::SetIndices(D3D9::eIndexBuffer9* indexBuffer, int32_t baseVertexIndex) {
  // Kept in both modes, because Direct3D 9 takes the base vertex as an argument of the indexed
  // draw and not with the index buffer.
  baseVertexIndex_ = baseVertexIndex;
  if (!Caching()) {
    device_->SetIndices(indexBuffer);
    return;
  }
  indexBuffer_ = indexBuffer;
}

void eDevice::SetStreamSource(D3D9::eVertexBuffer9* vertexBuffer, uint32_t stride, uint32_t stream) {
  // Two streams are supported: 0 is itself and any other number means stream 1, so 3 also lands in
  // slot 1.
  const uint32_t slot = stream == 0 ? 0 : 1;
  if (!Caching()) {
    device_->SetStreamSource(slot, vertexBuffer, 0, stride);
    return;
  }
  // Only stored here; BindStreams sends it with the next draw that reads from buffers.
  streams_[slot] = vertexBuffer;
  strides_[slot] = stride;
}

// --- Pass-throughs ----------------------------------------------------------------------------------

void eDevice::SetVertexShaderConstantF(uint32_t firstRegister, const float* data, uint32_t count) {
  // May arrive before the pending vertex shader does. That is harmless, since Direct3D 9 keeps
  // constant registers with the device and not with the shader.
  device_->SetVertexShaderConstantF(firstRegister, data, count);
}

void eDevice::SetMaterial(const D3D9::eMaterial& material) { device_->SetMaterial(material); }

void eDevice::SetRenderTargets(D3D9::eSurface9* colourSurface, D3D9::eSurface9* depthSurface) {
  // A null colour surface keeps the present target, while a null depth surface takes the depth
  // buffer away. Direct3D resets the viewport to the whole surface when target 0 changes, so a
  // smaller viewport must be set after this call.
  if (colourSurface) device_->SetRenderTarget(0, colourSurface);
  device_->SetDepthStencilSurface(depthSurface);
}

void eDevice::SetViewport(const D3D9::eViewport& viewport) { device_->SetViewport(viewport); }

void eDevice::EvictManagedResources() { device_->EvictManagedResources(); }

uint32_t eDevice::GetAvailableTextureMem() { return device_->GetAvailableTextureMem(); }

D3D9::eResult eDevice::CopySurfaceRect(D3D9::eSurface9* destination, const D3D9::ePoint& destinationPoint,
                                       D3D9::eSurface9* source, const D3D9::eRect& sourceRect) {
  // The destination takes its size from the source rectangle, so nothing is scaled: a source from
  // x 5 to 25 copied to x 10 ends at 10 + 25 - 5 = 30.
  const D3D9::eRect destinationRect{destinationPoint.x, destinationPoint.y,
                                    destinationPoint.x + sourceRect.right - sourceRect.left,
                                    destinationPoint.y + sourceRect.bottom - sourceRect.top};
  // The last argument, 0, turns colour keying off. The result goes back to the caller instead of
  // through the error check.
  return D3DX::LoadSurfaceFromSurface(destination, nullptr, &destinationRect, source, nullptr, &sourceRect,
                                      D3DX::FILTER_NONE, 0);
}

void eDevice::SetDepthBias(int level) {
  if (r_useDepthBias.GetInt() == 0) return;
  // Levels below 2 give a positive bias and levels above 2 a negative one. With a scale of 1,
  // level 0 gives 2 / 65535, about 0.00003, level 2 gives 0 and level 3 gives -1 / 65535.
  const float bias = static_cast<float>(2 - level) * r_scaleBias.GetFloat() / 65535.0f;
  uint32_t bits = 0;
  // Render state values are 32-bit integers, and Direct3D expects the float's bit pattern here; a
  // numeric conversion would turn these small fractions into 0.
  std::memcpy(&bits, &bias, sizeof bits);
  device_->SetRenderState(D3D9::RS_DEPTHBIAS, bits);
}

// --- Checked calls --------------------------------------------------------------------------------------

void eDevice::Clear(uint32_t count, const D3D9::eRect* rects, uint32_t flags, uint32_t colour, float z,
                    uint32_t stencil) {
  ERROR_CHECK_HRESULT(device_->Clear(count, rects, flags, colour, z, stencil));
}

void eDevice::ColorFill(D3D9::eSurface9* surface, const D3D9::eRect* rect, uint32_t colour) {
  ERROR_CHECK_HRESULT(device_->ColorFill(surface, rect, colour));
}

void eDevice::StretchRect(D3D9::eSurface9* source, const D3D9::eRect* sourceRect, D3D9::eSurface9* destination,
                          const D3D9::eRect* destinationRect, D3D9::eTextureFilter filter) {
  ERROR_CHECK_HRESULT(device_->StretchRect(source, sourceRect, destination, destinationRect, filter));
}

void eDevice::BeginScene() { ERROR_CHECK_HRESULT(device_->BeginScene()); }

void eDevice::EndScene() { ERROR_CHECK_HRESULT(device_->EndScene()); }

void eDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, D3D9::eFormat format, D3D9::ePool pool,
                                tRef<D3D9::eIndexBuffer9>& out) {
  ERROR_CHECK_HRESULT(device_->CreateIndexBuffer(length, usage, format, pool, out));
}

void eDevice::CreateVertexShader(const uint32_t* function, tRef<D3D9::eVertexShader9>& out) {
  ERROR_CHECK_HRESULT(device_->CreateVertexShader(function, out));
}

void eDevice::CreatePixelShader(const uint32_t* function, tRef<D3D9::ePixelShader9>& out) {
  ERROR_CHECK_HRESULT(device_->CreatePixelShader(function, out));
}

void eDevice::CreateVertexDeclaration(const D3D9::eVertexElement* elements, tRef<D3D9::eVertexDeclaration9>& out) {
  ERROR_CHECK_HRESULT(device_->CreateVertexDeclaration(elements, out));
}

void eDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3D9::eFormat format,
                                          tRef<D3D9::eSurface9>& out) {
  // Scratch surfaces lie in system memory and survive a device reset, but the device cannot draw
  // to them or texture from them.
  ERROR_CHECK_HRESULT(device_->CreateOffscreenPlainSurface(width, height, format, D3D9::POOL_SCRATCH, out));
}

template <class Create>
D3D9::eResult eDevice::WithRetry(Create create) {
  // Evicting managed resources frees the video memory of their copies, which Direct3D restores
  // from system memory when they are next used. There is one retry, and its result is the one
  // returned. The callable may run twice, so it must be repeatable.
  D3D9::eResult result = create();
  if (D3D9::Failed(result)) {
    device_->EvictManagedResources();
    result = create();
  }
  return result;
}

// The unnamed third parameter is ignored: the buffer is always made with format code 0.
void eDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, D3D9::ePool pool,
                                 tRef<D3D9::eVertexBuffer9>& out) {
  auto create = [&] { return device_->CreateVertexBuffer(length, usage, 0, pool, out); };
  // A default-pool buffer needs device memory as soon as it is made, so only that pool gets the
  // second try after evicting.
  ERROR_CHECK_HRESULT(pool == D3D9::POOL_DEFAULT ? WithRetry(create) : create());
}

// Depth surfaces, like the render targets below, always live in the default pool, so the retry
// needs no test of the pool.
void eDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3D9::eFormat format,
                                        D3D9::eMultiSampleType multiSample, tRef<D3D9::eSurface9>& out) {
  ERROR_CHECK_HRESULT(
      WithRetry([&] { return device_->CreateDepthStencilSurface(width, height, format, multiSample, 0, false, out); }));
}

void eDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3D9::eFormat format,
                                 D3D9::eMultiSampleType multiSample, bool lockable, tRef<D3D9::eSurface9>& out) {
  ERROR_CHECK_HRESULT(
      WithRetry([&] { return device_->CreateRenderTarget(width, height, format, multiSample, 0, lockable, out); }));
}

bool eDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3D9::eFormat format,
                            D3D9::ePool pool, tRef<D3D9::eTexture9>& out, bool mayFail) {
  auto create = [&] { return device_->CreateTexture(width, height, levels, usage, format, pool, out); };
  // Without mayFail the creation is retried for every pool, a failure goes to the error check and
  // the return value carries no news. With mayFail the caller must look at the result, and only
  // the default pool is retried.
  if (!mayFail) {
    ERROR_CHECK_HRESULT(WithRetry(create));
    return true;
  }
  return D3D9::Succeeded(pool == D3D9::POOL_DEFAULT ? WithRetry(create) : create());
}

// --- Draws ------------------------------------------------------------------------------------------------

void eDevice::BindStreams(bool indexed) {
  // With caching off, SetIndices and SetStreamSource have already reached the device, and the
  // stored values may be old.
  if (!Caching()) return;
  if (indexed) device_->SetIndices(indexBuffer_);
  // Both streams are sent at every draw without comparison. A null second stream therefore also
  // goes out and unbinds one left by an earlier draw.
  device_->SetStreamSource(0, streams_[0], 0, strides_[0]);
  device_->SetStreamSource(1, streams_[1], 0, strides_[1]);
}

void eDevice::DrawIndexedPrimitive(D3D9::ePrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t startIndex, uint32_t primitiveCount) {
  // Flushing comes first in every draw, because the settings recorded since the last one have not
  // reached the device yet.
  FlushStates();
  BindStreams(true);
  device_->DrawIndexedPrimitive(type, baseVertexIndex_, minIndex, vertexCount, startIndex, primitiveCount);
}

void eDevice::DrawPrimitive(D3D9::ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  FlushStates();
  BindStreams(false);
  device_->DrawPrimitive(type, startVertex, primitiveCount);
}

void eDevice::DrawPrimitiveUP(D3D9::ePrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) {
  FlushStates();
  // The vertices come from the caller's memory, so no streams are bound. Direct3D clears stream 0
  // after such a draw; with caching on, the next buffer draw binds it again through BindStreams.
  device_->DrawPrimitiveUP(type, primitiveCount, data, stride);
}

bool eDevice::ValidateDevice(uint32_t* passes) {
  FlushStates();
  // The format and shaders go again even when the device has them: some
  // drivers validate against what was sent last, not what is bound. Without
  // the cache every setter went straight through, so the device has them
  // already, and the pending values are stale.
  if (Caching()) {
    device_->SetVertexShader(pendingVertexShader_);
    if (pendingDeclaration_) {
      device_->SetVertexDeclaration(pendingDeclaration_);
    } else {
      device_->SetFVF(pendingFVF_);
    }
  }
  // Takes the pass count when the caller gives no place for it.
  uint32_t own = 0;
  return D3D9::Succeeded(device_->ValidateDevice(passes ? *passes : own));
}

// --- The cache --------------------------------------------------------------------------------------------

void eDevice::ResetStateCache() {
  // Nothing is sent from here. Identity transforms, zero constants, null textures and disabled
  // lights are the values a new Direct3D device starts with, so setting one of these right after a
  // reset causes no call.
  transforms_.Reset(Mat44::Identity);
  pixelConstants_.Reset({0.0f, 0.0f, 0.0f, 0.0f});
  // All bits set stands for an unknown value, so the first ordinary value given to a render state
  // differs from it and is sent. Stage and sampler states below rely on the same marker.
  renderStates_.Reset(0xFFFFFFFFu);
  textures_.Reset(nullptr);
  for (auto& stage : stageStates_) stage.Reset(0xFFFFFFFFu);
  for (auto& sampler : samplerStates_) sampler.Reset(0xFFFFFFFFu);
  lights_.Reset(0);
  pendingVertexShader_ = appliedVertexShader_ = nullptr;
  pendingPixelShader_ = appliedPixelShader_ = nullptr;
  pendingDeclaration_ = appliedDeclaration_ = nullptr;
  pendingFVF_ = appliedFVF_ = 0;
  indexBuffer_ = nullptr;
  streams_ = {};
  strides_ = {};
}

void eDevice::FlushStates() {
  if (!Caching()) {
    // A shader left pending from a time with caching on: start again from
    // unknown values, for when caching comes back.
    if (pendingVertexShader_) ResetStateCache();
    return;
  }
  // Only the fixed pipeline reads these transforms. Under a vertex shader the list and its count
  // stay as they are, so changes pile up and go out with the first draw that has no vertex shader.
  if (!pendingVertexShader_) {
    // Testing before the decrement lets the unsigned counter run down to 0 and stop without
    // wrapping round.
    for (uint32_t i = transforms_.count; i-- > 0;) {
      const uint16_t slot = transforms_.list[i];
      // Cleared even when the matrix proves equal, because the list is emptied below and marks and
      // list must agree.
      transforms_.dirty[slot] = false;
      if (std::memcmp(transforms_.pending[slot].m, transforms_.applied[slot].m, sizeof(Mat44::m)) != 0) {
        transforms_.applied[slot] = transforms_.pending[slot];
        device_->SetTransform(slot, ToMatrix(transforms_.applied[slot]));
      }
    }
    transforms_.count = 0;
  }
  // The constants wait for a pixel shader just as the transforms wait for the fixed pipeline;
  // their list survives draws without one.
  if (pendingPixelShader_) {
    for (uint32_t i = 0; i < pixelConstants_.count; ++i) {
      const uint16_t slot = pixelConstants_.list[i];
      pixelConstants_.dirty[slot] = false;
      const eVector4& pending = pixelConstants_.pending[slot];
      eVector4& applied = pixelConstants_.applied[slot];
      bool differs = false;
      for (int c = 0; c < 4; ++c) differs = differs || ComponentDiffers(pending[c], applied[c]);
      if (differs) {
        applied = pending;
        // Sends one register of four floats at a time, so unchanged neighbours are not sent with
        // it.
        device_->SetPixelShaderConstantF(slot, applied.data(), 1);
      }
    }
    pixelConstants_.count = 0;
  }
  // Shared by the caches whose values compare directly. It walks the changed slots, records each
  // new value as applied and passes it to the given sender.
  auto flush = [](auto& cache, auto send) {
    for (uint32_t i = 0; i < cache.count; ++i) {
      const uint16_t slot = cache.list[i];
      cache.dirty[slot] = false;
      // Only the value at the time of the draw counts: a state applied as 1, set to 0 and back to
      // 1 before the next draw causes no device call.
      if (cache.pending[slot] != cache.applied[slot]) {
        cache.applied[slot] = cache.pending[slot];
        send(slot, cache.applied[slot]);
      }
    }
    cache.count = 0;
  };
  flush(textures_, [this](uint32_t stage, D3D9::eBaseTexture9* texture) { device_->SetTexture(stage, texture); });
  flush(renderStates_, [this](uint32_t state, uint32_t value) { device_->SetRenderState(state, value); });
  // Runs from the last stage down to stage 0, sending each stage's own states before the sampler
  // states of the same number.
  for (uint32_t stage = D3D9::MAX_TEXTURE_STAGES; stage-- > 0;) {
    flush(stageStates_[stage],
          [this, stage](uint32_t type, uint32_t value) { device_->SetTextureStageState(stage, type, value); });
    flush(samplerStates_[stage],
          [this, stage](uint32_t type, uint32_t value) { device_->SetSamplerState(stage, type, value); });
  }
  flush(lights_, [this](uint32_t index, uint8_t enable) { device_->LightEnable(index, enable != 0); });
  // A pending declaration wins, and the format is compared only when there is none. The setters
  // clear each other's values, so the branch taken follows whichever was called last.
  if (pendingDeclaration_) {
    if (pendingDeclaration_ != appliedDeclaration_) {
      device_->SetVertexDeclaration(pendingDeclaration_);
      appliedDeclaration_ = pendingDeclaration_;
    }
  } else if (pendingFVF_ != appliedFVF_) {
    device_->SetFVF(pendingFVF_);
    appliedFVF_ = pendingFVF_;
  }
  // A change to null is sent as well; that is how drawing returns to the fixed pipeline after a
  // shader.
  if (pendingVertexShader_ != appliedVertexShader_) {
    device_->SetVertexShader(pendingVertexShader_);
    appliedVertexShader_ = pendingVertexShader_;
  }
  if (pendingPixelShader_ != appliedPixelShader_) {
    device_->SetPixelShader(pendingPixelShader_);
    appliedPixelShader_ = pendingPixelShader_;
  }
}

// --- Preloading -------------------------------------------------------------------------------------------

void eDevice::BeginPreload() { collecting_ = r_disablePreload.GetInt() == 0; }

void eDevice::PreloadVertexBuffer(D3D9::eVertexBuffer9* buffer) {
  // The pointer is the key, so a buffer named by many users is kept and preloaded once. Outside a
  // collection, or with r_disablePreload set, the call does nothing.
  if (collecting_ && buffer) preloadVertexBuffers_.try_emplace(buffer, buffer);
}

void eDevice::PreloadIndexBuffer(D3D9::eIndexBuffer9* buffer) {
  if (collecting_ && buffer) preloadIndexBuffers_.try_emplace(buffer, buffer);
}

void eDevice::PreloadTexture(D3D9::eBaseTexture9* texture) {
  if (collecting_ && texture) preloadTextures_.try_emplace(texture, texture);
}

void eDevice::EndPreload() {
  // Collecting stops before the loops, so a resource named while they run is not added to the maps
  // being walked.
  collecting_ = false;
  for (const auto& [buffer, held] : preloadVertexBuffers_) buffer->PreLoad();
  for (const auto& [buffer, held] : preloadIndexBuffers_) buffer->PreLoad();
  for (const auto& [texture, held] : preloadTextures_) texture->PreLoad();
  // Emptied so that the next collection starts afresh and does not preload these again.
  preloadVertexBuffers_.clear();
  preloadIndexBuffers_.clear();
  preloadTextures_.clear();
}

// --- The one device ------------------------------------------------------------------------------------------

eDevice* GetDevice() { return TheDevice().get(); }

eDevice& CreateDevice(D3D9::eDevice9* device) {
  // The new device is complete, memory probe included, before it replaces an earlier one. The
  // returned reference holds until the next CreateDevice or DeleteDevice.
  TheDevice() = std::make_unique<eDevice>(device);
  return *TheDevice();
}

// GetDevice returns null from here on, which its callers in this module test for.
void DeleteDevice() { TheDevice().reset(); }

namespace {
// The screen reaches the render device through its render services.
const Core::tBinding g_createDevice(Device::Services::Render().createDevice, [](D3D9::eDevice9* device) {
  // The caller receives the measured video memory in bytes, not the device itself.
  return CreateDevice(device).GetMeasuredVideoMemory();
});
const Core::tBinding g_deleteDevice(Device::Services::Render().deleteDevice, &DeleteDevice);
const Core::tBinding g_resetStateCache(Device::Services::Render().resetStateCache, [] {
  // The service may be called with no device made; then there is nothing to evict or reset.
  if (eDevice* device = GetDevice()) {
    device->EvictManagedResources();
    device->ResetStateCache();
  }
});
}  // namespace

// These free functions forward to the current device, so loading code needs no device pointer of
// its own; without a device the requests are dropped.
void BeginPreload() {
  if (eDevice* device = GetDevice()) device->BeginPreload();
}
void PreloadVertexBuffer(D3D9::eVertexBuffer9* buffer) {
  if (eDevice* device = GetDevice()) device->PreloadVertexBuffer(buffer);
}
void PreloadIndexBuffer(D3D9::eIndexBuffer9* buffer) {
  if (eDevice* device = GetDevice()) device->PreloadIndexBuffer(buffer);
}
void PreloadTexture(D3D9::eBaseTexture9* texture) {
  if (eDevice* device = GetDevice()) device->PreloadTexture(texture);
}
void EndPreload() {
  if (eDevice* device = GetDevice()) device->EndPreload();
}

}  // namespace Render
