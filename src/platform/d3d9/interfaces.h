// The abstract Direct3D 9 layer: the Direct3D object (adapters, modes,
// checks, device creation), the device (resources, states, draws, present,
// reset) and its resources. Every back end implements these classes; the
// screen and the render device are the only callers that hold the device,
// everything else of the renderer reaches it through them.
//
// Conventions kept from the platform the engine was written for, because the
// renderer's arithmetic relies on them: matrices are row-major and used with
// row vectors; a colour word stores blue, green, red, alpha from the lowest
// byte up; depth runs from 0 (near) to 1 (far); managed resources survive a
// reset, default-pool ones (and the back buffers and depth surface the
// caller fetched) must all be released before Reset succeeds; render-target
// and depth textures cannot be locked; a lost device answers ERR_DEVICELOST
// until it can be reset, then ERR_DEVICENOTRESET until Reset succeeds.
//
// Objects are counted: AddRef and Release, and the last Release deletes.
// Callers keep them in tRef handles; methods that create hand out one
// reference through a tRef out-parameter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/counted_ref.h"
#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/records.h"

namespace D3D9 {

class eDevice9;

class eObject9 {
 public:
  virtual uint32_t AddRef() = 0;
  // The count left; 0 means the object is gone.
  virtual uint32_t Release() = 0;

 protected:
  virtual ~eObject9() = default;
};

class eResource9 : public eObject9 {
 public:
  virtual eResourceType GetType() const = 0;
  // Asks for the resource to be brought into video memory now.
  virtual void PreLoad() = 0;
  virtual ePool GetPool() const = 0;
  // The device that made the resource, with a reference for the caller: what
  // image helpers need to stage copies of surfaces the CPU cannot map.
  virtual eResult GetDevice(tRef<eDevice9>& device) = 0;
};

class eSurface9 : public eResource9 {
 public:
  virtual eResult GetDesc(eSurfaceDesc& desc) const = 0;
  // rect null: the whole surface.
  [[nodiscard]] virtual eResult LockRect(eLockedRect& locked, const eRect* rect, uint32_t flags) = 0;
  virtual eResult UnlockRect() = 0;
};

class eVolume9 : public eObject9 {
 public:
  virtual eResult GetDesc(eVolumeDesc& desc) const = 0;
  [[nodiscard]] virtual eResult LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) = 0;
  virtual eResult UnlockBox() = 0;
};

class eBaseTexture9 : public eResource9 {
 public:
  virtual uint32_t GetLevelCount() const = 0;
};

class eTexture9 : public eBaseTexture9 {
 public:
  virtual eResult GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const = 0;
  [[nodiscard]] virtual eResult GetSurfaceLevel(uint32_t level, tRef<eSurface9>& surface) = 0;
  [[nodiscard]] virtual eResult LockRect(uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) = 0;
  virtual eResult UnlockRect(uint32_t level) = 0;
};

class eCubeTexture9 : public eBaseTexture9 {
 public:
  virtual eResult GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const = 0;
  [[nodiscard]] virtual eResult GetCubeMapSurface(eCubeFace face, uint32_t level, tRef<eSurface9>& surface) = 0;
  [[nodiscard]] virtual eResult LockRect(eCubeFace face, uint32_t level, eLockedRect& locked, const eRect* rect,
                                         uint32_t flags) = 0;
  virtual eResult UnlockRect(eCubeFace face, uint32_t level) = 0;
};

class eVolumeTexture9 : public eBaseTexture9 {
 public:
  virtual eResult GetLevelDesc(uint32_t level, eVolumeDesc& desc) const = 0;
  [[nodiscard]] virtual eResult GetVolumeLevel(uint32_t level, tRef<eVolume9>& volume) = 0;
  [[nodiscard]] virtual eResult LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) = 0;
  virtual eResult UnlockBox(uint32_t level) = 0;
};

class eVertexBuffer9 : public eResource9 {
 public:
  virtual eResult GetDesc(eVertexBufferDesc& desc) const = 0;
  // size 0 maps from offset to the end.
  [[nodiscard]] virtual eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) = 0;
  virtual eResult Unlock() = 0;
};

class eIndexBuffer9 : public eResource9 {
 public:
  virtual eResult GetDesc(eIndexBufferDesc& desc) const = 0;
  [[nodiscard]] virtual eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) = 0;
  virtual eResult Unlock() = 0;
};

// A shader keeps the function it was created from. GetFunction with a null
// buffer gives the size in bytes; otherwise it copies at most `size` bytes.
class eVertexShader9 : public eObject9 {
 public:
  virtual eResult GetFunction(void* data, uint32_t& size) const = 0;
};

class ePixelShader9 : public eObject9 {
 public:
  virtual eResult GetFunction(void* data, uint32_t& size) const = 0;
};

class eVertexDeclaration9 : public eObject9 {
 public:
  // elements null: only the count (with the end element).
  virtual eResult GetDeclaration(eVertexElement* elements, uint32_t& count) const = 0;
};

// Event queries answer a 32-bit true once the commands before their end mark
// are done; occlusion queries the 32-bit count of samples that passed the
// depth test between their begin and end marks. GetData answers S_FALSE while
// the result is not ready.
class eQuery9 : public eObject9 {
 public:
  virtual eQueryType GetType() const = 0;
  virtual uint32_t GetDataSize() const = 0;
  virtual eResult Issue(uint32_t flags) = 0;
  [[nodiscard]] virtual eResult GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

class eDirect3D9;

class eDevice9 : public eObject9 {
 public:
  // --- The device --------------------------------------------------------------
  [[nodiscard]] virtual eResult TestCooperativeLevel() = 0;
  virtual uint32_t GetAvailableTextureMem() = 0;
  virtual eResult EvictManagedResources() = 0;
  virtual eResult GetDeviceCaps(eCaps& caps) = 0;
  virtual eResult GetDisplayMode(uint32_t swapChain, eDisplayMode& mode) = 0;
  [[nodiscard]] virtual eResult Reset(ePresentParameters& parameters) = 0;
  // Source and destination rectangles, window override and dirty region are
  // not used by the engine: all null.
  virtual eResult Present(const eRect* source, const eRect* destination, eWindowHandle window) = 0;
  [[nodiscard]] virtual eResult GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType type,
                                              tRef<eSurface9>& surface) = 0;

  // --- Resources -----------------------------------------------------------------
  // levels 0: the whole chain down to 1 x 1.
  [[nodiscard]] virtual eResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                              eFormat format, ePool pool, tRef<eTexture9>& texture) = 0;
  [[nodiscard]] virtual eResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                                    uint32_t usage, eFormat format, ePool pool,
                                                    tRef<eVolumeTexture9>& texture) = 0;
  [[nodiscard]] virtual eResult CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, eFormat format,
                                                  ePool pool, tRef<eCubeTexture9>& texture) = 0;
  [[nodiscard]] virtual eResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                                   tRef<eVertexBuffer9>& buffer) = 0;
  [[nodiscard]] virtual eResult CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                                  tRef<eIndexBuffer9>& buffer) = 0;
  [[nodiscard]] virtual eResult CreateRenderTarget(uint32_t width, uint32_t height, eFormat format,
                                                   eMultiSampleType multiSample, uint32_t multiSampleQuality,
                                                   bool lockable, tRef<eSurface9>& surface) = 0;
  [[nodiscard]] virtual eResult CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                                          eMultiSampleType multiSample, uint32_t multiSampleQuality,
                                                          bool discard, tRef<eSurface9>& surface) = 0;
  [[nodiscard]] virtual eResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                                            tRef<eSurface9>& surface) = 0;
  [[nodiscard]] virtual eResult CreateVertexDeclaration(const eVertexElement* elements,
                                                        tRef<eVertexDeclaration9>& declaration) = 0;
  [[nodiscard]] virtual eResult CreateVertexShader(const uint32_t* function, tRef<eVertexShader9>& shader) = 0;
  [[nodiscard]] virtual eResult CreatePixelShader(const uint32_t* function, tRef<ePixelShader9>& shader) = 0;
  // ERR_NOTAVAILABLE when the device has no queries of that type.
  [[nodiscard]] virtual eResult CreateQuery(eQueryType type, tRef<eQuery9>& query) = 0;

  // --- Copies between surfaces ---------------------------------------------------
  // A system-memory surface into a default-pool one, same format, no scaling.
  virtual eResult UpdateSurface(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                                const ePoint* destinationPoint) = 0;
  virtual eResult UpdateTexture(eBaseTexture9* source, eBaseTexture9* destination) = 0;
  // A render target into a system-memory surface of the same size and format.
  virtual eResult GetRenderTargetData(eSurface9* renderTarget, eSurface9* destination) = 0;
  // Between default-pool surfaces, scaling with the filter.
  virtual eResult StretchRect(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                              const eRect* destinationRect, eTextureFilter filter) = 0;
  // A default-pool surface's rectangle (null: all of it) set to a colour.
  virtual eResult ColorFill(eSurface9* surface, const eRect* rect, uint32_t color) = 0;

  // --- Targets and the scene ------------------------------------------------------
  virtual eResult SetRenderTarget(uint32_t index, eSurface9* surface) = 0;
  [[nodiscard]] virtual eResult GetRenderTarget(uint32_t index, tRef<eSurface9>& surface) = 0;
  virtual eResult SetDepthStencilSurface(eSurface9* surface) = 0;
  [[nodiscard]] virtual eResult GetDepthStencilSurface(tRef<eSurface9>& surface) = 0;
  virtual eResult BeginScene() = 0;
  virtual eResult EndScene() = 0;
  // rects null (count 0): the whole viewport.
  virtual eResult Clear(uint32_t count, const eRect* rects, uint32_t flags, uint32_t color, float z,
                        uint32_t stencil) = 0;
  virtual eResult SetViewport(const eViewport& viewport) = 0;
  virtual eResult GetViewport(eViewport& viewport) = 0;
  virtual eResult SetScissorRect(const eRect& rect) = 0;

  // --- States ---------------------------------------------------------------------
  virtual eResult SetTransform(uint32_t state, const eMatrix& matrix) = 0;
  virtual eResult GetTransform(uint32_t state, eMatrix& matrix) = 0;
  virtual eResult SetMaterial(const eMaterial& material) = 0;
  virtual eResult SetLight(uint32_t index, const eLight& light) = 0;
  virtual eResult LightEnable(uint32_t index, bool enable) = 0;
  virtual eResult SetClipPlane(uint32_t index, const float plane[4]) = 0;
  virtual eResult SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual eResult GetRenderState(uint32_t state, uint32_t& value) = 0;
  virtual eResult SetTexture(uint32_t stage, eBaseTexture9* texture) = 0;
  virtual eResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual eResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) = 0;
  virtual eResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
  virtual eResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) = 0;
  // Whether the current states can be drawn in one pass (passes: how many).
  virtual eResult ValidateDevice(uint32_t& passes) = 0;

  // --- Vertex input and shaders --------------------------------------------------
  virtual eResult SetVertexDeclaration(eVertexDeclaration9* declaration) = 0;
  virtual eResult SetFVF(uint32_t fvf) = 0;
  virtual eResult SetStreamSource(uint32_t stream, eVertexBuffer9* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual eResult SetIndices(eIndexBuffer9* buffer) = 0;
  virtual eResult SetVertexShader(eVertexShader9* shader) = 0;
  virtual eResult SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) = 0;
  virtual eResult SetPixelShader(ePixelShader9* shader) = 0;
  virtual eResult SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) = 0;

  // --- Draws ------------------------------------------------------------------------
  virtual eResult DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual eResult DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                       uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
  virtual eResult DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                  uint32_t stride) = 0;
};

class eDirect3D9 : public eObject9 {
 public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual eResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, eAdapterIdentifier& identifier) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, eFormat format) = 0;
  virtual eResult EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t mode, eDisplayMode& displayMode) = 0;
  virtual eResult GetAdapterDisplayMode(uint32_t adapter, eDisplayMode& mode) = 0;
  [[nodiscard]] virtual eResult CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat,
                                                eFormat backBufferFormat, bool windowed) = 0;
  [[nodiscard]] virtual eResult CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                                  uint32_t usage, eResourceType resourceType, eFormat format) = 0;
  // qualityLevels may be null.
  [[nodiscard]] virtual eResult CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat surfaceFormat,
                                                           bool windowed, eMultiSampleType multiSample,
                                                           uint32_t* qualityLevels) = 0;
  [[nodiscard]] virtual eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                                       eFormat renderTargetFormat, eFormat depthStencilFormat) = 0;
  virtual eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) = 0;
  // The parameters may be adjusted (a zero back-buffer count becomes 1).
  [[nodiscard]] virtual eResult CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow,
                                             uint32_t behaviourFlags, ePresentParameters& parameters,
                                             tRef<eDevice9>& device) = 0;
};

}  // namespace D3D9
