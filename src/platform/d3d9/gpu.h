// The narrow interface under the core of the Direct3D layer. The core
// (core_device.h) owns the whole contract of the device: argument and
// capability checks, lost and reset states, the scene, the state record,
// bindings, resource descriptors, pool and lock rules, the CPU copies of
// lockable images and buffers, default-pool accounting. What only a GPU can
// do it asks of an eGpu: keep storage for images and buffers and move bytes
// in and out of it, compile stages, clear, copy between images, draw with the
// state the core prepared, present, and answer queries.
//
// Two GPUs implement it: the OpenGL back end's (gl/gl_gpu.h) and the null GPU
// of the recording back end (null_gpu.h), which keeps no storage of its own
// and does its pixel work on the core's CPU images, so that clears, fills and
// copies are real there too while nothing is drawn.
//
// The core calls a GPU on the thread that uses the device, never with
// arguments it has not checked: a GPU only translates.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/default_states.h"
#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/records.h"

namespace D3D9 {

struct eImage;

// The GPU's own objects, which the core holds for its resources.
class eGpuStorage {
 public:
  virtual ~eGpuStorage() = default;
};
class eGpuBuffer {
 public:
  virtual ~eGpuBuffer() = default;
};
// How a write into a buffer meets the draws already given that read it.
enum class eBufferWrite : uint8_t {
  Ordered,         // they read the bytes as they were: the write follows them
  Orphan,          // the whole buffer's old contents are done with (a discarding lock of a dynamic buffer)
  Unsynchronized,  // they read none of the written range (no-overwrite locks of a dynamic buffer)
};
class eGpuStage {
 public:
  virtual ~eGpuStage() = default;
};
class eGpuQuery {
 public:
  virtual ~eGpuQuery() = default;
};

// What an image storage is for: the three texture kinds (a render-target or
// depth texture says so in its usage), and the three kinds of surface of its
// own.
enum class eStorageKind : uint8_t { Flat, Cube, Volume, RenderTarget, DepthStencil, Plain };

struct eStorageSpec {
  eStorageKind kind = eStorageKind::Flat;
  eFormat format = FMT_UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t levels = 1;  // the levels callers see
  uint32_t usage = 0;
  eMultiSampleType multiSample = MULTISAMPLE_NONE;
  // The storage keeps a whole chain below its one visible level and makes
  // it again from level 0 whenever level 0 changes.
  bool autoMipmaps = false;
};

// One image of a resource as both sides hold it: the GPU's storage (null for
// a system-memory image), which face and level of it, and the core's CPU
// copy of the same image.
struct eImageRef {
  eGpuStorage* storage = nullptr;
  uint32_t face = 0, level = 0;
  eImage* cpu = nullptr;
  explicit operator bool() const { return storage != nullptr || cpu != nullptr; }
};

// A texture as a draw samples it.
struct eBoundTexture {
  eGpuStorage* storage = nullptr;
  eStorageKind kind = eStorageKind::Flat;
  eFormat format = FMT_UNKNOWN;
  // The texture is also the current render target (it is then not
  // sampled).
  bool drawnInto = false;
};

struct eBoundStream {
  eGpuBuffer* buffer = nullptr;
  uint32_t offset = 0, stride = 0;
  uint32_t bytes = 0;  // the buffer's size
};

// What changed since the GPU last drew; the GPU sends only these parts and
// clears them when it has.
enum eDirtyPart : uint32_t {
  DIRTY_VIEWPORT = 1u << 0,
  DIRTY_SCISSOR = 1u << 1,
  DIRTY_TRANSFORMS = 1u << 2,
  DIRTY_LIGHTS = 1u << 3,  // lights, their switches, the material
  DIRTY_CLIP_PLANES = 1u << 4,
  DIRTY_LAYOUT = 1u << 5,  // the declaration or the FVF code
  DIRTY_INDICES = 1u << 6,
  DIRTY_VERTEX_STAGE = 1u << 7,
  DIRTY_PIXEL_STAGE = 1u << 8,
  DIRTY_TARGETS = 1u << 9,
  DIRTY_ALL = 0xFFFFFFFFu,
};

// Everything a draw or a clear needs, kept by the core from call to call.
struct eDrawState {
  eDeviceStates states;
  eRect scissor{};
  std::array<eBoundTexture, MAX_TEXTURE_STAGES> textures{};
  std::array<eBoundStream, MAX_STREAMS> streams{};
  eGpuBuffer* indices = nullptr;
  uint32_t indexBytes = 0;
  bool wideIndices = false;
  // The vertex layout: the declaration's elements (with the end element) or
  // the FVF code when there is no declaration.
  const std::vector<eVertexElement>* declaration = nullptr;
  uint32_t fvf = 0;
  eGpuStage* vertexStage = nullptr;
  eGpuStage* pixelStage = nullptr;
  std::array<float, MAX_VERTEX_SHADER_CONSTANTS * 4> vertexConstants{};
  std::array<float, MAX_PIXEL_SHADER_CONSTANTS * 4> pixelConstants{};
  eImageRef colorTarget;
  eImageRef depthTarget;

  // Since the last draw:
  uint32_t dirty = DIRTY_ALL;
  std::bitset<RENDER_STATE_SLOTS> renderDirty;
  uint8_t stageDirty = 0xFF;    // a bit per texture stage's states
  uint8_t samplerDirty = 0xFF;  // a bit per sampler's states
  uint8_t textureDirty = 0xFF;  // a bit per bound texture
  uint16_t streamDirty = 0xFFFF;
  // The constant registers changed, as [low, high) (low == high: none).
  uint32_t vertexConstantsLow = 0, vertexConstantsHigh = MAX_VERTEX_SHADER_CONSTANTS;
  uint32_t pixelConstantsLow = 0, pixelConstantsHigh = MAX_PIXEL_SHADER_CONSTANTS;

  // Everything is to be sent again (after the GPU did work of its own that
  // disturbed what it had bound).
  void MarkAllDirty() {
    dirty = DIRTY_ALL;
    renderDirty.set();
    stageDirty = samplerDirty = textureDirty = 0xFF;
    streamDirty = 0xFFFF;
    vertexConstantsLow = 0;
    vertexConstantsHigh = MAX_VERTEX_SHADER_CONSTANTS;
    pixelConstantsLow = 0;
    pixelConstantsHigh = MAX_PIXEL_SHADER_CONSTANTS;
  }
  void ClearDirty() {
    dirty = 0;
    renderDirty.reset();
    stageDirty = samplerDirty = textureDirty = 0;
    streamDirty = 0;
    vertexConstantsLow = vertexConstantsHigh = 0;
    pixelConstantsLow = pixelConstantsHigh = 0;
  }
};

// One draw, checked: `vertices` is the count the primitive type and count
// make; an indexed draw reads `vertices` indices from `startIndex`, which
// name vertices `minIndex` to `minIndex + vertexCount - 1` past
// `baseVertex`; a draw of the caller's vertices (`upData`) reads them with
// `upStride`.
struct eDrawCall {
  ePrimitiveType type = PT_TRIANGLELIST;
  uint32_t primitiveCount = 0;
  uint32_t vertices = 0;
  bool indexed = false;
  int32_t baseVertex = 0;
  uint32_t startVertex = 0;
  uint32_t startIndex = 0;
  uint32_t minIndex = 0, vertexCount = 0;
  const void* upData = nullptr;
  uint32_t upStride = 0;
};

class eGpu {
 public:
  virtual ~eGpu() = default;

  // --- Storage -----------------------------------------------------------------
  // Null when the GPU cannot make it (the caller refuses the creation).
  virtual std::unique_ptr<eGpuStorage> MakeStorage(const eStorageSpec& spec) = 0;
  // The CPU image's box (whole slices of a volume) into the storage's image.
  virtual void Upload(const eImageRef& image, const eBox& box) = 0;
  // A rectangle of another CPU image of the same format into the storage's
  // image at a point.
  virtual void UploadFrom(const eImageRef& target, eImage& source, const eRect& from, const ePoint& at) = 0;
  // The storage's whole image into its CPU copy.
  virtual void ReadBack(const eImageRef& image) = 0;
  // Copies between two images with storage, scaling with linear filtering or
  // the nearest texel; false when the GPU cannot copy these two.
  virtual bool Blit(const eImageRef& from, const eRect& fromRect, const eImageRef& to, const eRect& toRect,
                    bool linear) = 0;
  // A colour image's rectangle set to a colour word.
  virtual void Fill(const eImageRef& image, const eRect& rect, uint32_t color) = 0;
  // The state's targets cleared in the rectangles (CLEAR_* flags), whatever
  // the write masks say.
  virtual void Clear(eDrawState& state, const std::vector<eRect>& areas, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) = 0;

  // --- Buffers -------------------------------------------------------------------
  virtual std::unique_ptr<eGpuBuffer> MakeBuffer(uint32_t bytes, bool index, bool dynamic) = 0;
  // Bytes into the buffer at an offset, meeting the draws already given as
  // `write` says.
  virtual void WriteBuffer(eGpuBuffer& buffer, uint32_t offset, uint32_t size, const void* data,
                           eBufferWrite write) = 0;

  // --- Stages ---------------------------------------------------------------------
  // A stage from a shader function (its tokens, end token included); null
  // and the compiler's words in `log` when it does not compile.
  virtual std::unique_ptr<eGpuStage> MakeStage(bool vertex, const uint32_t* function, size_t tokens,
                                               std::string& log) = 0;

  // --- Draws and presenting -------------------------------------------------------
  virtual void Draw(eDrawState& state, const eDrawCall& call) = 0;
  // The swap chain's parameters after a creation or a reset (the window's
  // size, waiting for the refresh).
  virtual void ConfigureSwapChain(const ePresentParameters& parameters) = 0;
  virtual void Present(const eImageRef& backBuffer) = 0;

  // --- Queries ---------------------------------------------------------------------
  virtual std::unique_ptr<eGpuQuery> MakeQuery(eQueryType type) = 0;
  // The query's begin (occlusion only) or end mark.
  virtual void Issue(eGpuQuery& query, bool begin) = 0;
  // Whether the answer of the last end mark is there, and then the answer.
  // `flush`: the commands before the mark are sent on their way first.
  virtual bool Poll(eGpuQuery& query, bool flush, uint32_t& answer) = 0;
};

}  // namespace D3D9
