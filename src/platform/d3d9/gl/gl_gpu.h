// The GPU of the OpenGL back end (gpu.h): images in textures and render
// buffers, buffers in OpenGL buffers, stages compiled from the program text
// of their shader function (gl_conventions.h wraps it), draws into
// framebuffer objects with row 0 at the top of the picture, and the back
// buffer presented to the window through the gamma ramp.
//
// State is shadowed, not re-sent: the GPU keeps a record of what OpenGL has
// bound and enabled (gl_state_cache.h) and a draw sends only what differs
// from it, starting from the parts the core marked changed. Transforms and
// constants are uniforms: constants go up as the changed register range,
// the fixed-function stages' uniforms only when a state they read changed.
// Nothing on the draw path allocates once the programs exist.
//
// The Direct3D conventions kept by the stage wrapping's uniforms: pixel
// centres on whole coordinates (half a pixel of shift), depth 0 to 1, the
// picture's top row first (clip space y is flipped, so the triangles'
// winding is too, and culling follows it), clip plane 0 and the alpha test
// (each only in the variant of the stages compiled for draws whose states
// turn it on), and the device's fog blended after a pixel shader that reads
// the vertex fog factor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_fixed_function.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/gl/gl_programs.h"
#include "platform/d3d9/gl/gl_state_cache.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/gpu.h"

namespace D3D9::Gl {

class eGlPresenter;
class eGlGpu;

// The storage of a texture (its levels per face, a whole chain when
// mipmaps are made automatically) or of a surface of its own (a texture, or a
// render buffer for depth and multisampled images).
class eGlStorage final : public eGpuStorage {
 public:
  eGlStorage(eGlGpu& gpu, const eStorageSpec& spec);
  ~eGlStorage() override;

  // Where an image of it lives, for attaching it to a framebuffer.
  eGlAttachment AttachmentOf(uint32_t face, uint32_t level) const;

  eGlGpu& gpu;
  const eStorageSpec spec;
  eGlFormat format;
  GLenum target = GL_TEXTURE_2D;  // of a texture
  GLuint texture = 0;
  GLuint renderbuffer = 0;
  uint32_t samples = 0;
  uint32_t chainLevels = 1;  // the levels OpenGL holds
};

class eGlBuffer final : public eGpuBuffer {
 public:
  eGlBuffer(eGlGpu& gpu, uint32_t bytes, bool dynamic);
  ~eGlBuffer() override;
  eGlGpu& gpu;
  GLuint name = 0;
  uint32_t bytes;
  bool dynamic;
};

// A stage's program text, compiled in each variant of its kind a draw asked
// for (the one without the variant's work at once: it tells whether the
// text compiles). `serial` names it in the cache of linked programs, which
// forgets it when the stage goes.
class eGlStage final : public eGpuStage {
 public:
  eGlStage(eGlGpu& gpu, std::string text, uint64_t serial, bool vertex);
  ~eGlStage() override;
  // The bit of a program's variant that selects between this stage's two.
  uint8_t VariantBit() const { return vertex ? VARIANT_CLIP_PLANE : VARIANT_ALPHA_TEST; }
  eGlGpu& gpu;
  const std::string text;
  // Without and with the variant's work; 0 until compiled.
  std::array<GLuint, 2> shaders{};
  uint64_t serial;
  bool vertex;
  bool deviceFog = false;  // a pixel stage naming vFog
  uint32_t varyings = 0;   // the fixed varyings a vertex body writes (VaryingsWrittenBy)
  // The kind each sampler register is declared as.
  eSamplerDeclarations samplers{};
};

class eGlQuery final : public eGpuQuery {
 public:
  eGlQuery(eGlGpu& gpu, eQueryType type);
  ~eGlQuery() override;
  eGlGpu& gpu;
  eQueryType type;
  GLuint query = 0;
  GLsync fence = nullptr;  // after the end mark
  bool empty = false;      // ended without a begin: counts nothing
  bool cut = false;        // ended early in OpenGL by the begin of another
};

// A linked program's place in the cache: the user stages' serials (0 for a
// fixed stage), the fixed-function key (all zeros without a fixed stage)
// and the variant of the stages' wrapping (eStageVariant bits).
struct eProgramKey {
  uint64_t vertex = 0, pixel = 0;
  eFixedFunctionKey fixed;
  uint8_t variant = VARIANT_PLAIN;
  bool operator==(const eProgramKey&) const = default;
};

struct eProgramKeyHash {
  size_t operator()(const eProgramKey& key) const {
    return key.fixed.Hash() ^ (std::hash<uint64_t>()(key.vertex) * 31u) ^ (std::hash<uint64_t>()(key.pixel) * 131u) ^
           (static_cast<size_t>(key.variant) * 0x9E3779B97F4A7C15ull);
  }
};

class eGlGpu final : public eGpu {
 public:
  // Null and the reason when no context can be made.
  static std::unique_ptr<eGlGpu> Create(const eGlHost& host, eWindowHandle window, const ePresentParameters& parameters,
                                        std::string& error);
  ~eGlGpu() override;

  std::unique_ptr<eGpuStorage> MakeStorage(const eStorageSpec& spec) override;
  void Upload(const eImageRef& image, const eBox& box) override;
  void UploadFrom(const eImageRef& target, eImage& source, const eRect& from, const ePoint& at) override;
  void ReadBack(const eImageRef& image) override;
  bool Blit(const eImageRef& from, const eRect& fromRect, const eImageRef& to, const eRect& toRect,
            bool linear) override;
  void Fill(const eImageRef& image, const eRect& rect, uint32_t color) override;
  void Clear(eDrawState& state, const std::vector<eRect>& areas, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) override;
  std::unique_ptr<eGpuBuffer> MakeBuffer(uint32_t bytes, bool index, bool dynamic) override;
  void WriteBuffer(eGpuBuffer& buffer, uint32_t offset, uint32_t size, const void* data, eBufferWrite write) override;
  std::unique_ptr<eGpuStage> MakeStage(bool vertex, const uint32_t* function, size_t tokens, std::string& log) override;
  void Draw(eDrawState& state, const eDrawCall& call) override;
  void ConfigureSwapChain(const ePresentParameters& parameters) override;
  void Present(const eImageRef& backBuffer) override;
  std::unique_ptr<eGpuQuery> MakeQuery(eQueryType type) override;
  void Issue(eGpuQuery& query, bool begin) override;
  bool Poll(eGpuQuery& query, bool flush, uint32_t& answer) override;

  // --- For tests and the GPU's objects --------------------------------------------
  // The colour word of a pixel of the window's frame last presented (row 0
  // at the top).
  uint32_t ReadPresentedPixel(uint32_t x, uint32_t y);
  const eGlFunctions& Gl() { return context_->Use(); }
  eGlStateCache& Cache() { return cache_; }
  // A stage or a storage is gone: the programs linked with the stage go, and
  // the framebuffer lets go of the storage's images.
  void ForgetStage(uint64_t serial);
  void ForgetStorage(const eGlStorage& storage);
  // How many programs are linked and kept (tests: a state switched back and
  // forth links no new one).
  size_t LinkedPrograms() const { return programs_.size(); }
  void Note(const std::string& line);
  // The occlusion query between its marks (OpenGL counts one at a time).
  eGlQuery* activeOcclusion = nullptr;
  // Names of OpenGL query objects: queries made and released every frame
  // reuse them rather than make and delete objects each time.
  GLuint TakeQueryName();
  void KeepQueryName(GLuint name);
  size_t SpareQueries() const { return spareQueries_.size(); }

 private:
  explicit eGlGpu(std::shared_ptr<eGlContext> context);

  // --- Storage (gl_gpu.cpp) -------------------------------------------------------
  // A rectangle of box of a CPU image into a level of the storage at a place.
  void Send(eGlStorage& storage, uint32_t face, uint32_t level, eImage& source, const eBox& box, uint32_t x, uint32_t y,
            uint32_t z);
  // Attaches an image to one of the two scratch framebuffers (0 read, 1
  // draw), or detaches with an empty attachment.
  void AttachScratch(int which, const eGlAttachment& attachment);

  // --- Draws (gl_gpu_draws.cpp) ---------------------------------------------------
  // `all`: every part is checked against the cache, not only the parts the
  // core marked changed.
  void ApplyTargets(eDrawState& state);
  void ApplyRenderStates(const eDrawState& state, bool all);
  // The sampling states of a unit, as OpenGL takes them (compare: a depth
  // texture), and the sampler object made for them.
  struct eSamplerKey {
    std::array<uint32_t, 10> words{};
    bool operator==(const eSamplerKey&) const = default;
  };
  struct eSamplerKeyHash {
    size_t operator()(const eSamplerKey& key) const {
      size_t hash = 0;
      for (uint32_t word : key.words) hash = hash * 0x100000001B3ull ^ word;
      return hash;
    }
  };
  eSamplerKey SamplerKeyOf(uint32_t unit, const eDrawState& state, bool compare) const;
  GLuint SamplerFor(const eSamplerKey& key);
  void ApplyTextures(const eDrawState& state, bool all);
  void UpdateConventions(const eDrawState& state, bool all);
  // The program of the bound stages, in use; null when it cannot be made.
  eGlProgram* UseProgram(const eDrawState& state, bool& changed);
  eGlProgram MakeProgram(const eProgramKey& key, eGlStage* vertex, eGlStage* pixel);
  // The stage compiled in the variant (made on first use); 0, with the
  // compiler's log, when it does not compile.
  GLuint StageShader(eGlStage& stage, uint8_t variant, std::string& log);
  void SetUniforms(eGlProgram& program, const eDrawState& state, bool vertexChanged, bool pixelChanged);
  // The vertex array's attributes for the draw's layout and the program.
  void BindVertexInput(const eDrawState& state, const eDrawCall& call, bool all, const eGlProgram& program,
                       bool programChanged, uint32_t& firstVertex);
  void CheckSamplers(eGlProgram& program, const eDrawState& state);
  const std::vector<eVertexElement>& LayoutOf(const eDrawState& state);

  std::shared_ptr<eGlContext> context_;
  const eGlHost& host_;  // the context's
  eGlStateCache cache_;
  std::unique_ptr<eGlPresenter> presenter_;
  uint64_t nextSerial_ = 1;
  // Work of the GPU's own (copies, fills, presenting) changed states the
  // core's dirty marks do not know of: the next draw or clear checks all.
  bool disturbed_ = true;

  GLuint framebuffer_ = 0;
  GLuint scratch_[2] = {0, 0};
  GLuint vertexArray_ = 0;
  // The caller's vertices of DrawPrimitiveUP go into a ring, orphaned when
  // full, at whole vertices so that the attributes stay as they were.
  GLuint upBuffer_ = 0;
  uint32_t upBufferBytes_ = 0, upOffset_ = 0;
  // The stride the attributes were last made for from the ring; 0 when they
  // were made from the streams.
  uint32_t upAttributesStride_ = 0;
  // The locations the last layout fed from arrays (a bit each).
  uint32_t layoutAttributes_ = 0;
  static constexpr size_t kSpareQueries = 64;
  std::vector<GLuint> spareQueries_;
  static constexpr size_t kSamplerObjects = 256;
  std::unordered_map<eSamplerKey, GLuint, eSamplerKeyHash> samplerObjects_;
  std::unordered_map<eProgramKey, eGlProgram, eProgramKeyHash> programs_;
  eGlProgram* program_ = nullptr;  // the program of the last draw
  eProgramKey programKey_;
  std::vector<eVertexElement> fvfElements_;
  uint32_t fvfOfElements_ = UINT32_MAX;
  // Constants: a generation per change, and the registers below which any
  // was ever set.
  uint64_t vertexConstantsGeneration_ = 1, pixelConstantsGeneration_ = 1;
  uint32_t vertexConstantsUsed_ = 0, pixelConstantsUsed_ = 0;
  // The convention uniforms' values for the current states.
  eVec4 clipAdjust_{}, alphaTest_{}, clipPlane_{}, fog_{};
  // The fixed-function uniforms: their values for the current states and
  // key, and a generation per change.
  std::vector<eUniformValue> fixedValues_;
  size_t fixedCount_ = 0;
  uint64_t fixedGeneration_ = 1;
  bool fixedStale_ = true;
  // The attachments of the drawing framebuffer.
  eGlAttachment colorAttached_, depthAttached_;
};

}  // namespace D3D9::Gl
