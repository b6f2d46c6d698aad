// The device of the Direct3D layer, once for every back end. It owns the
// whole contract of the device: every argument and capability check (against
// the back end's facts, back_end_facts.h), the lost and reset states and the
// scene, the record of every state and binding (in counted handles of its
// own), the resources with their pools, locks and CPU copies, and the video
// memory that default-pool and resident managed resources share. What only a
// GPU can do it hands to its eGpu (gpu.h) with arguments already checked:
// the OpenGL back end's GPU draws, the recording back end's draws nothing.
//
// Every entry point of the device and its resources reports to the call log
// when the back end keeps one (the recording back end does), before it does
// anything: the log records the call and may inject a failure the test
// asked for, which the call then returns without doing anything else. The
// program's back end keeps none, and the entry points cost nothing for it.
//
// A lost device answers ERR_DEVICELOST and then ERR_DEVICENOTRESET until
// Reset succeeds; only a test or a failed Reset loses it (no GPU here loses
// its context). Draws and clears on a lost device succeed without effect, as
// the platform's do.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/back_end_facts.h"
#include "platform/d3d9/call_log.h"
#include "platform/d3d9/core_resources.h"
#include "platform/d3d9/gpu.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9 {

class eCoreDirect3D;

class eCoreDevice final : public tCoreObject<eDevice9> {
 public:
  // Holds a reference to the Direct3D object that made it, as the platform's
  // devices do; `log` may be null.
  eCoreDevice(eCoreDirect3D* owner, std::unique_ptr<eGpu> gpu, const eCaps& caps, const eDisplayMode& desktop,
              uint32_t behaviour, const ePresentParameters& parameters, eCallLog* log);
  ~eCoreDevice() override;
  // The caller's last release also lets go of the bindings and the swap
  // chain, which would otherwise keep the device alive through their own
  // hold on it.
  uint32_t Release() override;

  // --- For tests ---------------------------------------------------------------
  // The device is lost: the next `lostAnswers` calls of TestCooperativeLevel
  // (and of Reset) answer ERR_DEVICELOST, the later ones ERR_DEVICENOTRESET
  // until a Reset succeeds.
  void LoseDevice(uint32_t lostAnswers = 1);
  bool IsLost() const { return state_ != eState::Operational; }
  const ePresentParameters& Parameters() const { return parameters_; }
  uint32_t BehaviourFlags() const { return behaviour_; }
  uint64_t UsedVideoMemory() const { return defaultBytes_ + residentBytes_; }
  // Objects of the pool that callers still hold.
  size_t LiveResources(ePool pool) const;
  uint32_t RenderStateValue(uint32_t state) const { return draw_.states.renderStates[state % RENDER_STATE_SLOTS]; }
  eBaseTexture9* BoundTexture(uint32_t stage) const { return textures_[stage % MAX_TEXTURE_STAGES].Get(); }
  eSurface9* BoundRenderTarget() const { return renderTarget_.Get(); }
  eSurface9* BoundDepthStencil() const { return depthStencil_.Get(); }
  uint32_t PresentCount() const { return presents_; }
  // The compiler's words about the last shader that did not compile.
  const std::string& LastShaderLog() const { return shaderLog_; }

  // --- For the core's resources ---------------------------------------------------
  eGpu& Gpu() { return *gpu_; }
  const eGpu& Gpu() const { return *gpu_; }
  // The call log's entry and exit of an entry point (no log: nothing).
  eResult Enter(const char* method, std::initializer_list<uint64_t> args = {}) {
    return log_ ? log_->Enter(method, args) : OK;
  }
  eResult Leave(eResult result) { return log_ ? log_->Leave(result) : result; }
  // Video memory: default-pool bytes must fit beside the resident managed
  // ones; managed bytes always come in (the evictable part of the memory).
  eResult ChargeDefault(uint64_t bytes);
  void RefundDefault(uint64_t bytes);
  void ChargeResident(uint64_t bytes) { residentBytes_ += bytes; }
  void RefundResident(uint64_t bytes) { residentBytes_ -= bytes <= residentBytes_ ? bytes : residentBytes_; }
  void Track(eCoreObject* object, ePool pool);
  void Untrack(eCoreObject* object);
  uint64_t EvictionCount() const { return evictions_; }
  const eBackEndFacts& Facts() const;

  // --- The device ---------------------------------------------------------------------
  eResult TestCooperativeLevel() override;
  uint32_t GetAvailableTextureMem() override;
  eResult EvictManagedResources() override;
  eResult GetDeviceCaps(eCaps& caps) override;
  eResult GetDisplayMode(uint32_t swapChain, eDisplayMode& mode) override;
  eResult Reset(ePresentParameters& parameters) override;
  eResult Present(const eRect* source, const eRect* destination, eWindowHandle window) override;
  eResult GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType type, tRef<eSurface9>& surface) override;

  eResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                        tRef<eTexture9>& texture) override;
  eResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                              eFormat format, ePool pool, tRef<eVolumeTexture9>& texture) override;
  eResult CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                            tRef<eCubeTexture9>& texture) override;
  eResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                             tRef<eVertexBuffer9>& buffer) override;
  eResult CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                            tRef<eIndexBuffer9>& buffer) override;
  eResult CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultiSampleType multiSample,
                             uint32_t multiSampleQuality, bool lockable, tRef<eSurface9>& surface) override;
  eResult CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format, eMultiSampleType multiSample,
                                    uint32_t multiSampleQuality, bool discard, tRef<eSurface9>& surface) override;
  eResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                      tRef<eSurface9>& surface) override;
  eResult CreateVertexDeclaration(const eVertexElement* elements, tRef<eVertexDeclaration9>& declaration) override;
  eResult CreateVertexShader(const uint32_t* function, tRef<eVertexShader9>& shader) override;
  eResult CreatePixelShader(const uint32_t* function, tRef<ePixelShader9>& shader) override;
  eResult CreateQuery(eQueryType type, tRef<eQuery9>& query) override;

  eResult UpdateSurface(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                        const ePoint* destinationPoint) override;
  eResult UpdateTexture(eBaseTexture9* source, eBaseTexture9* destination) override;
  eResult GetRenderTargetData(eSurface9* renderTarget, eSurface9* destination) override;
  eResult StretchRect(eSurface9* source, const eRect* sourceRect, eSurface9* destination, const eRect* destinationRect,
                      eTextureFilter filter) override;
  eResult ColorFill(eSurface9* surface, const eRect* rect, uint32_t color) override;

  eResult SetRenderTarget(uint32_t index, eSurface9* surface) override;
  eResult GetRenderTarget(uint32_t index, tRef<eSurface9>& surface) override;
  eResult SetDepthStencilSurface(eSurface9* surface) override;
  eResult GetDepthStencilSurface(tRef<eSurface9>& surface) override;
  eResult BeginScene() override;
  eResult EndScene() override;
  eResult Clear(uint32_t count, const eRect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  eResult SetViewport(const eViewport& viewport) override;
  eResult GetViewport(eViewport& viewport) override;
  eResult SetScissorRect(const eRect& rect) override;

  eResult SetTransform(uint32_t state, const eMatrix& matrix) override;
  eResult GetTransform(uint32_t state, eMatrix& matrix) override;
  eResult SetMaterial(const eMaterial& material) override;
  eResult SetLight(uint32_t index, const eLight& light) override;
  eResult LightEnable(uint32_t index, bool enable) override;
  eResult SetClipPlane(uint32_t index, const float plane[4]) override;
  eResult SetRenderState(uint32_t state, uint32_t value) override;
  eResult GetRenderState(uint32_t state, uint32_t& value) override;
  eResult SetTexture(uint32_t stage, eBaseTexture9* texture) override;
  eResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  eResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) override;
  eResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
  eResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) override;
  eResult ValidateDevice(uint32_t& passes) override;

  eResult SetVertexDeclaration(eVertexDeclaration9* declaration) override;
  eResult SetFVF(uint32_t fvf) override;
  eResult SetStreamSource(uint32_t stream, eVertexBuffer9* buffer, uint32_t offset, uint32_t stride) override;
  eResult SetIndices(eIndexBuffer9* buffer) override;
  eResult SetVertexShader(eVertexShader9* shader) override;
  eResult SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) override;
  eResult SetPixelShader(ePixelShader9* shader) override;
  eResult SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) override;

  eResult DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
  eResult DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex, uint32_t vertexCount,
                               uint32_t startIndex, uint32_t primitiveCount) override;
  eResult DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                          uint32_t stride) override;

 private:
  enum class eState { Operational, Lost, NotReset };

  // A binding: the device holds what is bound (a hold of the core's, which
  // does not count as the caller's reference).
  template <class T>
  class tHeld {
   public:
    tHeld() = default;
    tHeld(const tHeld&) = delete;
    tHeld& operator=(const tHeld&) = delete;
    ~tHeld() { Set(nullptr); }
    void Set(T* object);
    T* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

   private:
    T* object_ = nullptr;
    eCoreObject* core_ = nullptr;  // the core's side of `object_`, which the binding holds
  };

  eResult Lost() const;
  eResult SetShaderConstants(const char* method, uint32_t startRegister, const float* data, uint32_t count,
                             float* registers, uint32_t registerCount, uint32_t& changedLow, uint32_t& changedHigh);
  eResult MakeTextureStorage(const eStorageSpec& spec, uint32_t faces, ePool pool,
                             std::unique_ptr<eGpuStorage>& storage);
  eResult CheckDraw(const eDrawCall& call) const;
  eResult Draw(eDrawCall& call);
  void MakeBoundResident();
  // The declaration or the FVF code changed: the bytes each stream's
  // vertices are read to are worked out again.
  void LayoutChanged();
  bool CreateSwapChain();
  void ReleaseSwapChain();
  void ResetStates();
  void ReleaseBindings();
  // The bindings' GPU sides into the draw state.
  void BindTexture(uint32_t stage);
  void BindTargets();
  eResult CheckTextureArguments(eStorageKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t& levels,
                                uint32_t usage, eFormat format, ePool pool) const;

  tRef<eCoreDirect3D> owner_;
  std::unique_ptr<eGpu> gpu_;
  eCallLog* log_;
  eCaps caps_;
  eDisplayMode desktop_;
  uint32_t behaviour_;
  ePresentParameters parameters_;
  eState state_ = eState::Operational;
  uint32_t lostAnswers_ = 0;
  std::string shaderLog_;

  std::set<std::pair<eCoreObject*, ePool>> resources_;
  uint64_t defaultBytes_ = 0;
  uint64_t residentBytes_ = 0;
  uint64_t evictions_ = 0;
  uint32_t presents_ = 0;
  bool inScene_ = false;

  std::vector<eCoreSurface*> backBuffers_;  // held by the device
  eCoreSurface* autoDepth_ = nullptr;

  eDrawState draw_;
  std::array<tHeld<eBaseTexture9>, MAX_TEXTURE_STAGES> textures_;
  std::array<tHeld<eVertexBuffer9>, MAX_STREAMS> streams_;
  tHeld<eIndexBuffer9> indices_;
  tHeld<eVertexDeclaration9> declaration_;
  tHeld<eVertexShader9> vertexShader_;
  tHeld<ePixelShader9> pixelShader_;
  std::vector<eVertexElement> fvfLayout_;  // the declaration the FVF code stands for
  // The bytes from a vertex's start the layout reads of each stream (0:
  // none), kept so that a draw's check does not walk the layout per stream.
  std::array<uint32_t, MAX_STREAMS> readExtents_{};
  // The bindings a draw is still to make resident: a bit per texture stage,
  // then one per stream (RESIDENT_STREAMS on), then the indices. Every other
  // binding was made resident at `residentEpoch_` evictions.
  static constexpr uint32_t RESIDENT_STREAMS = MAX_TEXTURE_STAGES;
  static constexpr uint32_t RESIDENT_INDICES = 1u << (RESIDENT_STREAMS + MAX_STREAMS);
  static constexpr uint32_t RESIDENT_ALL = RESIDENT_INDICES | (RESIDENT_INDICES - 1);
  uint32_t residentPending_ = RESIDENT_ALL;
  uint64_t residentEpoch_ = 0;
  tHeld<eSurface9> renderTarget_;
  tHeld<eSurface9> depthStencil_;
};

}  // namespace D3D9
