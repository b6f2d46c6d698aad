// The device of the OpenGL back end. It draws into framebuffer objects (the
// back buffer is one) with row 0 at the top of the picture, and presents the
// back buffer to its window through the gamma ramp. Programs come from the
// bound shaders' text wrapped by gl_conventions.h; the Direct3D conventions
// are kept by the wrapping's uniforms: pixel centres on whole coordinates
// (half a pixel of shift), depth 0 to 1, the picture's top row first (clip
// space y is flipped, so the triangles' winding is too, and culling follows
// it), clip plane 0.
//
// OpenGL contexts are never lost: a lost device is only one whose Reset
// failed, which answers ERR_DEVICENOTRESET until a Reset succeeds.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_fixed_function.h"
#include "platform/d3d9/gl/gl_programs.h"
#include "platform/d3d9/gl/gl_resources.h"
#include "platform/d3d9/gl/gl_textures.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9::Gl {

class eGlPresenter;

// Every state the device keeps, as set: the fixed-function pipeline's record.
using eGlStates = eDeviceStates;

// A linked program's place in the cache: the user stages' serials (0 for a
// fixed stage) and the fixed-function key (all zeros without a fixed stage).
struct eProgramKey {
  uint64_t vertex = 0, pixel = 0;
  eFixedFunctionKey fixed;
  bool operator==(const eProgramKey&) const = default;
};

struct eProgramKeyHash {
  size_t operator()(const eProgramKey& key) const {
    return key.fixed.Hash() ^ (std::hash<uint64_t>()(key.vertex) * 31u) ^ (std::hash<uint64_t>()(key.pixel) * 131u);
  }
};

class eGlDevice final : public eDevice9 {
 public:
  // Null and the reason in `error` when the context or the swap chain
  // cannot be made.
  static tRef<eDevice9> Create(eDirect3D9* owner, SDL_Window* window, const eCaps& caps, const eDisplayMode& desktop,
                               const ePresentParameters& parameters, const eGlHost& host, std::string& error);

  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override;

  // --- For tests and the resources -------------------------------------------
  // The compiler's log of the last shader that failed to compile.
  const std::string& LastShaderLog() const { return shaderLog_; }
  // The colour word of a pixel of the window's frame last presented (row 0
  // at the top).
  uint32_t ReadPresentedPixel(uint32_t x, uint32_t y);
  SDL_Window* Window() const { return context_->Window(); }
  // A shader is gone: its linked programs go too.
  void ForgetStage(uint64_t serial);

  // --- The device ------------------------------------------------------------------
  eResult TestCooperativeLevel() override;
  uint32_t GetAvailableTextureMem() override;
  eResult EvictManagedResources() override { return OK; }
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
  eGlDevice(eDirect3D9* owner, std::shared_ptr<eGlContext> context, const eCaps& caps, const eDisplayMode& desktop,
            const ePresentParameters& parameters, const eGlHost& host);
  ~eGlDevice() override;

  const eGlFunctions& Gl() { return context_->Use(); }
  void Note(const std::string& line);
  eResult CreateSwapChain();
  void ReleaseBindings();
  void ResetStates();
  // Binds the draw framebuffer to the current targets.
  void BindTargets();
  // Sends the states to OpenGL (gl_device_states.cpp).
  void ApplyStates();
  void ApplySamplers();
  // The program of the bound stages (fixed-function stages where none is
  // bound), used and with its uniforms set; null when there is none to draw
  // with (gl_device_draws.cpp).
  eGlProgram* UseProgram();
  eGlProgram MakeProgram(const eProgramKey& key);
  // Sets up the vertex attributes from the streams (or the caller's vertices
  // at `upData`) for vertices from `firstVertex` on.
  bool BindVertexInput(const void* upData, uint32_t upStride, uint32_t upBytes);
  eResult Draw(ePrimitiveType type, uint32_t primitiveCount, int32_t baseVertex, uint32_t startVertex,
               uint32_t startIndex, const void* upData, uint32_t upStride);
  // Copies between two surfaces OpenGL holds.
  bool Blit(eGlSurface& from, const eRect& fromRect, eGlSurface& to, const eRect& toRect, GLenum filter);

  uint32_t count_ = 0;
  tRef<eDirect3D9> owner_;
  std::shared_ptr<eGlContext> context_;
  eCaps caps_;
  eDisplayMode desktop_;
  ePresentParameters parameters_;
  eGlHost host_;
  bool notReset_ = false;
  bool inScene_ = false;
  std::string shaderLog_;
  uint64_t nextSerial_ = 1;

  tRef<eGlSurface> backBuffer_;
  tRef<eGlSurface> autoDepth_;
  std::unique_ptr<eGlPresenter> presenter_;

  eGlStates states_;
  eRect scissor_{};
  std::array<float, MAX_VERTEX_SHADER_CONSTANTS * 4> vertexConstants_{};
  std::array<float, MAX_PIXEL_SHADER_CONSTANTS * 4> pixelConstants_{};
  uint64_t vertexConstantsVersion_ = 1, pixelConstantsVersion_ = 1;
  bool statesDirty_ = true;
  std::array<bool, MAX_TEXTURE_STAGES> samplersDirty_{};

  std::array<tRef<eBaseTexture9>, MAX_TEXTURE_STAGES> textures_;
  std::array<tRef<eVertexBuffer9>, MAX_STREAMS> streams_;
  std::array<uint32_t, MAX_STREAMS> offsets_{};
  std::array<uint32_t, MAX_STREAMS> strides_{};
  tRef<eIndexBuffer9> indices_;
  tRef<eGlDeclaration> declaration_;
  uint32_t fvf_ = 0;
  std::vector<eVertexElement> fvfElements_;
  tRef<eGlVertexShader> vertexShader_;
  tRef<eGlPixelShader> pixelShader_;
  tRef<eGlSurface> renderTarget_;
  tRef<eGlSurface> depthStencil_;
  bool targetsDirty_ = true;

  GLuint framebuffer_ = 0;
  GLuint vertexArray_ = 0;
  GLuint upBuffer_ = 0;
  std::array<GLuint, MAX_TEXTURE_STAGES> samplers_{};
  std::unordered_map<eProgramKey, eGlProgram, eProgramKeyHash> programs_;
};

}  // namespace D3D9::Gl
