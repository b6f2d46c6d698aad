// The renderer's one path to the Direct3D device. The screen creates the
// device and then one render device around it (Render::CreateDevice); every
// other part of the renderer sets states, binds resources, draws and creates
// resources through it.
//
// The state cache. Setters only note a pending value and put the slot on its
// category's dirty list; just before each draw FlushStates walks the dirty
// lists and sends the slots whose pending value differs from the one the
// device was last given. So a state set twice between draws is sent once,
// and one set back to what the device has is not sent at all. Transforms
// wait while a vertex shader is pending (shaders take their matrices as
// constants), and pixel-shader constants wait until a pixel shader is; their
// dirty lists keep them for a later draw. After a reset the applied values
// are "unknown" (identity, zeros, 0xFFFFFFFF, null), so everything set
// afterwards is sent. With r_stateOptimize 0 every setter goes straight to
// the device. Nothing here allocates while drawing.
//
// Creation: default-pool resources are tried a second time after the
// managed resources are evicted; a failure the caller cannot handle is a
// fatal error with the Direct3D result. At construction the device measures
// how much video memory it can really fill, in 4 MiB render targets. While a
// scene loads, the resources it uses are collected and preloaded at the end.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "math/mat44.h"
#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"

namespace Render {

class eDevice {
 public:
  // Keeps the device (not owned), resets the cache and measures memory.
  explicit eDevice(D3D9::eDevice9* device);
  ~eDevice();
  eDevice(const eDevice&) = delete;
  eDevice& operator=(const eDevice&) = delete;

  D3D9::eDevice9* GetDevice() const { return device_; }
  // Whole 4 MiB blocks of render targets the device could create, up to what
  // it reported as available.
  uint64_t GetMeasuredVideoMemory() const { return measuredVideoMemory_; }

  // --- Cached setters ------------------------------------------------------------
  void SetVertexShader(D3D9::eVertexShader9* shader);
  void SetPixelShader(D3D9::ePixelShader9* shader);
  // Also forgets the pending and applied declaration, so the code is sent.
  void SetFVF(uint32_t fvf);
  // Also forgets the pending and applied FVF code.
  void SetVertexDeclaration(D3D9::eVertexDeclaration9* declaration);
  void SetTransform(uint32_t index, const Mat44& matrix);
  void SetRenderState(uint32_t state, uint32_t value);
  void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  void SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  void SetTexture(uint32_t stage, D3D9::eBaseTexture9* texture);
  void LightEnable(uint32_t index, uint8_t enable);
  // Each of the `count` float4 registers is a slot of its own.
  void SetPixelShaderConstantF(uint32_t firstRegister, const float* data, uint32_t count);
  // The base vertex index is kept in both modes: every indexed draw uses it.
  void SetIndices(D3D9::eIndexBuffer9* indexBuffer, int32_t baseVertexIndex);
  // Stream 0 for 0, stream 1 for any other value; the offset is always 0.
  void SetStreamSource(D3D9::eVertexBuffer9* vertexBuffer, uint32_t stride, uint32_t stream);

  // --- Straight to the device, results not checked ---------------------------------
  void SetVertexShaderConstantF(uint32_t firstRegister, const float* data, uint32_t count);
  void SetMaterial(const D3D9::eMaterial& material);
  // Target 0 when the colour surface is given, then always the depth surface.
  void SetRenderTargets(D3D9::eSurface9* colourSurface, D3D9::eSurface9* depthSurface);
  void SetViewport(const D3D9::eViewport& viewport);
  void EvictManagedResources();
  uint32_t GetAvailableTextureMem();
  // The source rectangle copied, unfiltered and without colour key, to the
  // same-sized rectangle at the point of the destination; the copy's result.
  D3D9::eResult CopySurfaceRect(D3D9::eSurface9* destination, const D3D9::ePoint& destinationPoint,
                                D3D9::eSurface9* source, const D3D9::eRect& sourceRect);
  // With r_useDepthBias on, sends the depth bias of a level at once: (2 -
  // level) x r_scaleBias / 65535, so level 2 is none and lower levels pull
  // geometry towards the viewer.
  void SetDepthBias(int level);

  // --- Checked: a failure is fatal ---------------------------------------------------
  void Clear(uint32_t count, const D3D9::eRect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
  void ColorFill(D3D9::eSurface9* surface, const D3D9::eRect* rect, uint32_t colour);
  void StretchRect(D3D9::eSurface9* source, const D3D9::eRect* sourceRect, D3D9::eSurface9* destination,
                   const D3D9::eRect* destinationRect, D3D9::eTextureFilter filter);
  void BeginScene();
  void EndScene();
  void CreateIndexBuffer(uint32_t length, uint32_t usage, D3D9::eFormat format, D3D9::ePool pool,
                         tRef<D3D9::eIndexBuffer9>& out);
  void CreateVertexShader(const uint32_t* function, tRef<D3D9::eVertexShader9>& out);
  void CreatePixelShader(const uint32_t* function, tRef<D3D9::ePixelShader9>& out);
  void CreateVertexDeclaration(const D3D9::eVertexElement* elements, tRef<D3D9::eVertexDeclaration9>& out);
  // In the scratch pool.
  void CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3D9::eFormat format, tRef<D3D9::eSurface9>& out);
  // Default pool: a second try after eviction. Other pools: one try. The
  // vertex format goes nowhere: buffers are made without one.
  void CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3D9::ePool pool,
                          tRef<D3D9::eVertexBuffer9>& out);
  void CreateDepthStencilSurface(uint32_t width, uint32_t height, D3D9::eFormat format,
                                 D3D9::eMultiSampleType multiSample, tRef<D3D9::eSurface9>& out);
  void CreateRenderTarget(uint32_t width, uint32_t height, D3D9::eFormat format, D3D9::eMultiSampleType multiSample,
                          bool lockable, tRef<D3D9::eSurface9>& out);
  // mayFail false: a second try after eviction, then fatal; returns true.
  // mayFail true: the default pool gets its second try, other pools one; the
  // answer is whether the texture exists, and nothing is raised.
  bool CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3D9::eFormat format,
                     D3D9::ePool pool, tRef<D3D9::eTexture9>& out, bool mayFail);

  // --- Draws: each flushes first ----------------------------------------------------------
  void DrawIndexedPrimitive(D3D9::ePrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                            uint32_t primitiveCount);
  void DrawPrimitive(D3D9::ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
  void DrawPrimitiveUP(D3D9::ePrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride);
  // Whether the device accepts the current states; passes may be null.
  bool ValidateDevice(uint32_t* passes);

  // --- The cache -------------------------------------------------------------------------
  void FlushStates();
  void ResetStateCache();

  // --- Preloading (see Render::BeginPreload) -----------------------------------------------
  void BeginPreload();
  void PreloadVertexBuffer(D3D9::eVertexBuffer9* buffer);
  void PreloadIndexBuffer(D3D9::eIndexBuffer9* buffer);
  void PreloadTexture(D3D9::eBaseTexture9* texture);
  void EndPreload();

 private:
  // One category of cached values: what the device has, what was asked, and
  // the slots asked since the last flush, each listed once.
  template <class Value, size_t N>
  struct tCache {
    std::array<Value, N> applied{};
    std::array<Value, N> pending{};
    std::array<bool, N> dirty{};
    std::array<uint16_t, N> list{};
    uint32_t count = 0;

    void Set(size_t slot, const Value& value) {
      pending[slot] = value;
      if (!dirty[slot]) {
        dirty[slot] = true;
        list[count++] = static_cast<uint16_t>(slot);
      }
    }
    void Reset(const Value& unknown) {
      applied.fill(unknown);
      pending.fill(unknown);
      dirty.fill(false);
      count = 0;
    }
  };
  using eVector4 = std::array<float, 4>;

  bool Caching() const;
  void BindStreams(bool indexed);
  template <class Create>
  D3D9::eResult WithRetry(Create create);

  D3D9::eDevice9* device_;
  uint64_t measuredVideoMemory_ = 0;

  D3D9::eVertexShader9* pendingVertexShader_ = nullptr;
  D3D9::eVertexShader9* appliedVertexShader_ = nullptr;
  D3D9::ePixelShader9* pendingPixelShader_ = nullptr;
  D3D9::ePixelShader9* appliedPixelShader_ = nullptr;
  D3D9::eVertexDeclaration9* pendingDeclaration_ = nullptr;
  D3D9::eVertexDeclaration9* appliedDeclaration_ = nullptr;
  uint32_t pendingFVF_ = 0;
  uint32_t appliedFVF_ = 0;

  tCache<Mat44, D3D9::TRANSFORM_STATE_SLOTS> transforms_;
  tCache<eVector4, D3D9::MAX_PIXEL_SHADER_CONSTANTS> pixelConstants_;
  tCache<uint32_t, D3D9::RENDER_STATE_SLOTS> renderStates_;
  tCache<D3D9::eBaseTexture9*, D3D9::MAX_TEXTURE_STAGES> textures_;
  std::array<tCache<uint32_t, D3D9::TEXTURE_STAGE_STATE_SLOTS>, D3D9::MAX_TEXTURE_STAGES> stageStates_;
  std::array<tCache<uint32_t, D3D9::SAMPLER_STATE_SLOTS>, D3D9::MAX_TEXTURE_STAGES> samplerStates_;
  tCache<uint8_t, D3D9::MAX_LIGHTS> lights_;

  // Draw bindings, sent on every draw while caching.
  D3D9::eIndexBuffer9* indexBuffer_ = nullptr;
  std::array<D3D9::eVertexBuffer9*, 2> streams_{};
  std::array<uint32_t, 2> strides_{};
  int32_t baseVertexIndex_ = 0;

  // Preloading: one reference per distinct resource, keyed by its address.
  template <class T>
  using tPreloadSet = std::map<T*, tRef<T>>;
  bool collecting_ = false;
  tPreloadSet<D3D9::eVertexBuffer9> preloadVertexBuffers_;
  tPreloadSet<D3D9::eIndexBuffer9> preloadIndexBuffers_;
  tPreloadSet<D3D9::eBaseTexture9> preloadTextures_;
};

// The render device while the screen has a Direct3D device; null otherwise.
eDevice* GetDevice();
// The screen's calls: the render device around a new Direct3D device, and
// its end before the Direct3D device is released.
eDevice& CreateDevice(D3D9::eDevice9* device);
void DeleteDevice();

// Preloading around the restoring of a loaded scene: while collecting (and
// r_disablePreload is 0), the vertex buffers, index buffers and textures the
// scene's views use are gathered; EndPreload asks the device to bring them
// into video memory and lets them go. Without a render device these do
// nothing.
void BeginPreload();
void PreloadVertexBuffer(D3D9::eVertexBuffer9* buffer);
void PreloadIndexBuffer(D3D9::eIndexBuffer9* buffer);
void PreloadTexture(D3D9::eBaseTexture9* texture);
void EndPreload();

}  // namespace Render
