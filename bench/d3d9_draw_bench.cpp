// Draw submission through the Direct3D layer's OpenGL back end, beside a
// hand-written OpenGL 3.3 core renderer doing the same work in the same run.
//
// Both draw into a 64 x 64 target on SDL's offscreen driver (llvmpipe on a
// machine without a GPU): 1,000 draws of one small quad (two triangles, 4 x 4
// pixels) per frame, so that what is measured is the CPU's cost of handing
// each draw over, not the pixels. The workloads:
// - static_buffers: managed vertex and index buffers written once, a user
//   vertex and pixel shader, a 4 x 4 matrix of vertex constants per draw,
//   then an indexed draw (the peer: glUniformMatrix4fv, glDrawElements);
// - texture_switch: the same with one of two textures bound per draw (the
//   peer: glBindTexture);
// - fixed_function: no shaders, position and colour vertices, the world
//   transform set per draw (the peer: a program of its own doing the same
//   transform, the world matrix per draw);
// - dynamic_append: a dynamic write-only vertex buffer appended to with
//   no-overwrite locks (a discarding lock when full), then a draw of the
//   appended quad (the peer: glMapBufferRange, unsynchronised, invalidating
//   the range; the whole buffer when full);
// - draw_up: the caller's four vertices per draw (the peer: glBufferSubData
//   into a streaming buffer orphaned when full).
//
// Both sides must draw the same picture. The peer's vertex stages end with
// what the device's OpenGL back end appends to every vertex stage: half a
// pixel right and down (the platform's pixel centres on whole coordinates),
// y flipped so that row 0 is the picture's top, and depth from 0 to 1 mapped
// to OpenGL's -1 to 1. After each benchmark's frames its side's target is
// read back (the device's through a system-memory copy, as the program reads
// a frame, the peer's with glReadPixels) and compared with the other side's
// of the same workload, pixel by pixel; a difference fails the benchmark and
// the run.
//
// Beside the CPU time per draw (`cpu_per_draw`, the thread's CPU time: the
// waits for llvmpipe's own threads are not in it) every benchmark reports the
// OpenGL entry points called per draw (`gl_calls_per_draw`), counted by
// thunks put in front of each entry of the function table: the device's
// (reached through its GPU) and the peer's own. That count does not depend on
// the machine. A frame is waited for (an event query, glFinish) outside the
// timing and the count. At the end a table gives the medians side by side
// with the ratio of device to peer.
//
// Two things keep the figures about the draws rather than the machine. The
// repetitions of all benchmarks run interleaved in random order (unless the
// command line says otherwise), so a busy spell of the machine falls on
// device and peer alike. And the C library keeps the memory it is given back:
// llvmpipe records a frame in 64 KiB blocks and frees them when the frame is
// waited for, and a heap that hands its top back to the system each time
// faults every block in again on the next frame. Whether it does depends on
// where other allocations happen to lie, not on the draws; when it does, a
// draw that changes the texture (llvmpipe takes a new block for nearly each)
// costs some 55 µs instead of 3 on both sides.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "gl_peer_program.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/interfaces.h"
#include "platform/d3d9/shader_text.h"

namespace {

using D3D9::Gl::eGlFunctions;

constexpr uint32_t kTargetSize = 64;
constexpr int kDraws = 1000;
constexpr uint32_t kTextureSize = 16;
// The dynamic vertex buffer holds about 800 quads: a discarding lock every
// 0.8 frames.
constexpr uint32_t kDynamicBytes = 1u << 16;
// The peer's streaming buffer for the caller's vertices (the device's ring
// starts at the same size).
constexpr uint32_t kStreamBytes = 1u << 20;

// --- Counting OpenGL calls ----------------------------------------------------------------------------

struct eDeviceCalls {};
struct ePeerCalls {};

template <class Tag>
struct tGlCalls {
  static inline uint64_t count = 0;
};

// Each entry of a function table replaced by a thunk that counts the call
// under `Tag` and calls the entry it replaced.
template <class Table, class Tag>
struct tCountingTable {
  static inline Table original{};
  template <auto Entry, class F>
  struct tThunk;
  template <auto Entry, class R, class... A>
  struct tThunk<Entry, R (*)(A...)> {
    static R Call(A... args) {
      ++tGlCalls<Tag>::count;
      return (original.*Entry)(args...);
    }
  };
};

// The entry points the peer needs beyond the back end's list.
#define KD_BENCH_PEER_FUNCTIONS(X)               \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) \
  X(PFNGLTEXSTORAGE2DPROC, TexStorage2D)

struct ePeerFunctions {
#define KD_BENCH_MEMBER(type, name) type name = nullptr;
  KD_BENCH_PEER_FUNCTIONS(KD_BENCH_MEMBER)
#undef KD_BENCH_MEMBER
};

template <class Tag>
void CountCalls(eGlFunctions& gl) {
  using tCounting = tCountingTable<eGlFunctions, Tag>;
  tCounting::original = gl;
#define KD_BENCH_COUNT(type, name) gl.name = &tCounting::template tThunk<&eGlFunctions::name, type>::Call;
  KD_GL_FUNCTIONS(KD_BENCH_COUNT)
#undef KD_BENCH_COUNT
}

template <class Tag>
void CountCalls(ePeerFunctions& gl) {
  using tCounting = tCountingTable<ePeerFunctions, Tag>;
  tCounting::original = gl;
#define KD_BENCH_COUNT(type, name) gl.name = &tCounting::template tThunk<&ePeerFunctions::name, type>::Call;
  KD_BENCH_PEER_FUNCTIONS(KD_BENCH_COUNT)
#undef KD_BENCH_COUNT
}

// --- What both draw ---------------------------------------------------------------------------------------

enum eWorkload : int { STATIC_BUFFERS, TEXTURE_SWITCH, FIXED_FUNCTION, DYNAMIC_APPEND, DRAW_UP, WORKLOADS };
constexpr const char* kWorkloadNames[WORKLOADS] = {"static_buffers", "texture_switch", "fixed_function",
                                                   "dynamic_append", "draw_up"};
// The most device CPU time per draw, in peer draws.
constexpr double kGoals[WORKLOADS] = {1.5, 1.5, 2.0, 1.5, 1.5};

struct eTexturedVertex {
  float x, y, z, u, v;
};
struct eColouredVertex {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kQuadBytes = kQuadVertices * sizeof(eTexturedVertex);

constexpr eTexturedVertex kUnitQuad[kQuadVertices] = {
    {0, 0, 0.5f, 0, 0}, {1, 0, 0.5f, 1, 0}, {0, 1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 1}};
constexpr eColouredVertex kColouredQuad[kQuadVertices] = {
    {0, 0, 0.5f, 0xFFFF0000u}, {1, 0, 0.5f, 0xFF00FF00u}, {0, 1, 0.5f, 0xFF0000FFu}, {1, 1, 0.5f, 0xFFFFFFFFu}};
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// Draw i's place: one of 16 x 16 cells of 4 x 4 pixels, so that each draw's
// transform differs from the one before.
void CellOf(int draw, float& x, float& y) {
  const int cell = draw % 256;
  constexpr float kStep = 2.0f / 16.0f;
  x = -1.0f + static_cast<float>(cell % 16) * kStep;
  y = -1.0f + static_cast<float>(cell / 16) * kStep;
}

// The unit quad scaled to a cell and moved to draw i's: as a matrix for row
// vectors (`rows`, what SetTransform takes) and as the four constant
// registers a shader dots the position with (`columns`).
struct eTransforms {
  std::vector<D3D9::eMatrix> rows;
  std::vector<std::array<float, 16>> columns;
};

const eTransforms& Transforms() {
  static const eTransforms transforms = [] {
    eTransforms t;
    for (int i = 0; i < kDraws; ++i) {
      float x = 0, y = 0;
      CellOf(i, x, y);
      D3D9::eMatrix m = D3D9::eMatrix::Identity();
      m.m[0][0] = m.m[1][1] = 2.0f / 16.0f;
      m.m[3][0] = x;
      m.m[3][1] = y;
      t.rows.push_back(m);
      std::array<float, 16> c{};
      for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) c[r * 4 + k] = m.m[k][r];
      }
      t.columns.push_back(c);
    }
    return t;
  }();
  return transforms;
}

// Each draw's four vertices already in place, for the appends and the
// caller's vertices.
const std::vector<eTexturedVertex>& PlacedQuads() {
  static const std::vector<eTexturedVertex> quads = [] {
    std::vector<eTexturedVertex> all;
    for (int i = 0; i < kDraws; ++i) {
      float x = 0, y = 0;
      CellOf(i, x, y);
      for (const eTexturedVertex& v : kUnitQuad) all.push_back({x + v.x / 8.0f, y + v.y / 8.0f, v.z, v.u, v.v});
    }
    return all;
  }();
  return quads;
}

// A texture's texels: a checker of two colours.
std::vector<uint32_t> Texels(uint32_t a, uint32_t b) {
  std::vector<uint32_t> texels(kTextureSize * kTextureSize);
  for (uint32_t y = 0; y < kTextureSize; ++y) {
    for (uint32_t x = 0; x < kTextureSize; ++x) texels[y * kTextureSize + x] = ((x ^ y) & 1) ? a : b;
  }
  return texels;
}

// A target read back: 64 x 64 pixels, top row first, X8R8G8B8 (alpha left
// out).
using ePicture = std::vector<uint32_t>;

// The figures of one benchmark's run.
struct eFrameCount {
  uint64_t calls = 0;
  int64_t draws = 0;
};

void Report(benchmark::State& state, const eFrameCount& count) {
  state.counters["cpu_per_draw"] =
      benchmark::Counter(static_cast<double>(count.draws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["gl_calls_per_draw"] = static_cast<double>(count.calls) / static_cast<double>(count.draws);
}

// --- The device ---------------------------------------------------------------------------------------------

constexpr const char* kVertexBody =
    "VARYING vec4 vTexCoord0;\n"
    "void main() {\n"
    "  gl_Position = aPosition * mat4(vc[0], vc[1], vc[2], vc[3]);\n"
    "  vTexCoord0 = aTexCoord0;\n"
    "}\n";
constexpr const char* kPixelBody =
    "uniform sampler2D s0;\n"
    "VARYING vec4 vTexCoord0;\n"
    "void main() { oColor = texture(s0, vTexCoord0.xy); }\n";

// Puts the counting thunks in front of the device's OpenGL functions and
// gives its GPU; null for a device of another back end.
D3D9::Gl::eGlGpu* CountDeviceCalls(D3D9::eDevice9& device) {
  auto* core = dynamic_cast<D3D9::eCoreDevice*>(&device);
  auto* gpu = core ? dynamic_cast<D3D9::Gl::eGlGpu*>(&core->Gpu()) : nullptr;
  if (gpu) CountCalls<eDeviceCalls>(const_cast<eGlFunctions&>(gpu->Gl()));
  return gpu;
}

// Whether OpenGL raised no error since the last look.
bool NoGlError(const eGlFunctions& gl) {
  bool clean = true;
  for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) clean = false;
  return clean;
}

class eDeviceRig {
 public:
  // The rig of the run, made on first use; null, with the reason, when there
  // is no OpenGL here.
  static eDeviceRig* Get(std::string& error) {
    static std::string why;
    static std::unique_ptr<eDeviceRig> rig = [] {
      auto made = std::make_unique<eDeviceRig>();
      return made->Make(why) ? std::move(made) : nullptr;
    }();
    error = why;
    return rig.get();
  }

  void Prepare(eWorkload workload) {
    // The device takes its context as the only one its thread uses: the
    // peer's, made current since, gives way.
    SDL_GL_MakeCurrent(window_, context_);
    D3D9::eDevice9& d = *device_;
    d.SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
    d.SetRenderState(D3D9::RS_ZENABLE, 0);
    d.SetRenderState(D3D9::RS_LIGHTING, 0);
    const bool fixed = workload == FIXED_FUNCTION;
    d.SetVertexShader(fixed ? nullptr : vertexShader_.Get());
    d.SetPixelShader(fixed ? nullptr : pixelShader_.Get());
    d.SetTexture(0, fixed ? nullptr : textures_[0].Get());
    d.SetFVF(fixed ? D3D9::FVF_XYZ | D3D9::FVF_DIFFUSE : D3D9::FVF_XYZ | D3D9::FVF_TEX1);
    if (fixed) {
      d.SetTransform(D3D9::TS_VIEW, D3D9::eMatrix::Identity());
      d.SetTransform(D3D9::TS_PROJECTION, D3D9::eMatrix::Identity());
      d.SetStreamSource(0, colouredVertices_.Get(), 0, sizeof(eColouredVertex));
    } else if (workload == DYNAMIC_APPEND) {
      d.SetStreamSource(0, dynamicVertices_.Get(), 0, sizeof(eTexturedVertex));
    } else {
      d.SetStreamSource(0, vertices_.Get(), 0, sizeof(eTexturedVertex));
    }
    d.SetIndices(fixed ? colouredIndices_.Get() : indices_.Get());
    if (workload == DYNAMIC_APPEND || workload == DRAW_UP) {
      // The vertices are in place already.
      const D3D9::eMatrix identity = D3D9::eMatrix::Identity();
      d.SetVertexShaderConstantF(0, &identity.m[0][0], 4);
    }
  }

  // One frame of the workload; the calls it made are added to `count`.
  void Frame(eWorkload workload, eFrameCount& count) {
    D3D9::eDevice9& d = *device_;
    const eTransforms& transforms = Transforms();
    const uint64_t before = tGlCalls<eDeviceCalls>::count;
    d.BeginScene();
    switch (workload) {
      case STATIC_BUFFERS:
        for (int i = 0; i < kDraws; ++i) {
          d.SetVertexShaderConstantF(0, transforms.columns[i].data(), 4);
          d.DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, 0, 0, kQuadVertices, 0, 2);
        }
        break;
      case TEXTURE_SWITCH:
        for (int i = 0; i < kDraws; ++i) {
          d.SetTexture(0, textures_[i & 1].Get());
          d.SetVertexShaderConstantF(0, transforms.columns[i].data(), 4);
          d.DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, 0, 0, kQuadVertices, 0, 2);
        }
        break;
      case FIXED_FUNCTION:
        for (int i = 0; i < kDraws; ++i) {
          d.SetTransform(D3D9::TS_WORLD, transforms.rows[i]);
          d.DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, 0, 0, kQuadVertices, 0, 2);
        }
        break;
      case DYNAMIC_APPEND: {
        const eTexturedVertex* quads = PlacedQuads().data();
        for (int i = 0; i < kDraws; ++i) {
          uint32_t flags = D3D9::LOCK_NOOVERWRITE;
          if (dynamicOffset_ + kQuadBytes > kDynamicBytes) {
            dynamicOffset_ = 0;
            flags = D3D9::LOCK_DISCARD;
          }
          void* data = nullptr;
          if (dynamicVertices_->Lock(dynamicOffset_, kQuadBytes, data, flags) != D3D9::OK) break;
          std::memcpy(data, quads + i * kQuadVertices, kQuadBytes);
          dynamicVertices_->Unlock();
          d.DrawPrimitive(D3D9::PT_TRIANGLESTRIP, dynamicOffset_ / sizeof(eTexturedVertex), 2);
          dynamicOffset_ += kQuadBytes;
        }
        break;
      }
      case DRAW_UP: {
        const eTexturedVertex* quads = PlacedQuads().data();
        for (int i = 0; i < kDraws; ++i) {
          d.DrawPrimitiveUP(D3D9::PT_TRIANGLESTRIP, 2, quads + i * kQuadVertices, sizeof(eTexturedVertex));
        }
        break;
      }
      default:
        break;
    }
    d.EndScene();
    count.calls += tGlCalls<eDeviceCalls>::count - before;
    count.draws += kDraws;
  }

  // Waits until the GPU has drawn what it was given.
  bool DrewCleanly() { return NoGlError(gpu_->Gl()); }

  // The back buffer through a system-memory copy; empty when it cannot be
  // read.
  ePicture ReadTarget() {
    D3D9::eDevice9& d = *device_;
    tRef<D3D9::eSurface9> back, copy;
    D3D9::eLockedRect locked;
    if (d.GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, back) != D3D9::OK ||
        d.CreateOffscreenPlainSurface(kTargetSize, kTargetSize, D3D9::FMT_X8R8G8B8, D3D9::POOL_SYSTEMMEM, copy) !=
            D3D9::OK ||
        d.GetRenderTargetData(back.Get(), copy.Get()) != D3D9::OK ||
        copy->LockRect(locked, nullptr, D3D9::LOCK_READONLY) != D3D9::OK) {
      return {};
    }
    ePicture picture(kTargetSize * kTargetSize);
    for (uint32_t y = 0; y < kTargetSize; ++y) {
      std::memcpy(&picture[y * kTargetSize], static_cast<const uint8_t*>(locked.bits) + y * locked.pitch,
                  kTargetSize * 4);
    }
    (void)copy->UnlockRect();
    for (uint32_t& pixel : picture) pixel &= 0xFFFFFFu;
    return picture;
  }

  void Finish() {
    if (!event_ || event_->Issue(D3D9::ISSUE_END) != D3D9::OK) return;
    uint32_t done = 0;
    while (event_->GetData(&done, sizeof done, D3D9::GETDATA_FLUSH) == D3D9::S_FALSE) {
    }
  }

 private:
  bool Make(std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // What the program itself asks for: no sampler checks.
    direct3d_ = D3D9::Gl::MakeGlDirect3D({}, error);
    if (!direct3d_) return false;
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = parameters.backBufferHeight = kTargetSize;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    if (direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_) !=
        D3D9::OK) {
      error = "the device cannot be made";
      return false;
    }
    gpu_ = CountDeviceCalls(*device_);
    if (!gpu_) {
      error = "the device's OpenGL functions cannot be reached";
      return false;
    }
    gpu_->Gl();
    window_ = SDL_GL_GetCurrentWindow();
    context_ = SDL_GL_GetCurrentContext();
    D3D9::eDevice9& d = *device_;
    bool made = d.CreateVertexShader(D3D9::MakeShaderFunction(D3D9::VS_VERSION(2, 0), kVertexBody).data(),
                                     vertexShader_) == D3D9::OK &&
                d.CreatePixelShader(D3D9::MakeShaderFunction(D3D9::PS_VERSION(2, 0), kPixelBody).data(),
                                    pixelShader_) == D3D9::OK;
    made = made && Fill(vertices_, kUnitQuad, sizeof kUnitQuad) &&
           Fill(colouredVertices_, kColouredQuad, sizeof kColouredQuad);
    made = made && Fill(indices_) && Fill(colouredIndices_);
    const uint32_t colours[2][2] = {{0xFFFF8000u, 0xFF0080FFu}, {0xFF20C020u, 0xFFC020C0u}};
    for (int t = 0; made && t < 2; ++t) {
      made = d.CreateTexture(kTextureSize, kTextureSize, 1, 0, D3D9::FMT_A8R8G8B8, D3D9::POOL_MANAGED, textures_[t]) ==
             D3D9::OK;
      D3D9::eLockedRect locked;
      made = made && textures_[t]->LockRect(0, locked, nullptr, 0) == D3D9::OK;
      if (!made) break;
      const std::vector<uint32_t> texels = Texels(colours[t][0], colours[t][1]);
      for (uint32_t y = 0; y < kTextureSize; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, texels.data() + y * kTextureSize,
                    kTextureSize * 4);
      }
      textures_[t]->UnlockRect(0);
    }
    made = made && d.CreateVertexBuffer(kDynamicBytes, D3D9::USAGE_DYNAMIC | D3D9::USAGE_WRITEONLY, 0,
                                        D3D9::POOL_DEFAULT, dynamicVertices_) == D3D9::OK;
    made = made && d.CreateQuery(D3D9::QUERYTYPE_EVENT, event_) == D3D9::OK;
    if (!made) error = "the device's resources cannot be made";
    return made;
  }

  bool Fill(tRef<D3D9::eVertexBuffer9>& buffer, const void* data, uint32_t bytes) {
    void* locked = nullptr;
    if (device_->CreateVertexBuffer(bytes, D3D9::USAGE_WRITEONLY, 0, D3D9::POOL_MANAGED, buffer) != D3D9::OK ||
        buffer->Lock(0, 0, locked, 0) != D3D9::OK) {
      return false;
    }
    std::memcpy(locked, data, bytes);
    return buffer->Unlock() == D3D9::OK;
  }

  bool Fill(tRef<D3D9::eIndexBuffer9>& buffer) {
    void* locked = nullptr;
    if (device_->CreateIndexBuffer(sizeof kQuadIndices, D3D9::USAGE_WRITEONLY, D3D9::FMT_INDEX16, D3D9::POOL_MANAGED,
                                   buffer) != D3D9::OK ||
        buffer->Lock(0, 0, locked, 0) != D3D9::OK) {
      return false;
    }
    std::memcpy(locked, kQuadIndices, sizeof kQuadIndices);
    return buffer->Unlock() == D3D9::OK;
  }

  tRef<D3D9::eDirect3D9> direct3d_;
  tRef<D3D9::eDevice9> device_;
  tRef<D3D9::eVertexShader9> vertexShader_;
  tRef<D3D9::ePixelShader9> pixelShader_;
  tRef<D3D9::eVertexBuffer9> vertices_, colouredVertices_, dynamicVertices_;
  tRef<D3D9::eIndexBuffer9> indices_, colouredIndices_;
  std::array<tRef<D3D9::eTexture9>, 2> textures_;
  tRef<D3D9::eQuery9> event_;
  D3D9::Gl::eGlGpu* gpu_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  uint32_t dynamicOffset_ = 0;
};

// --- The peer: OpenGL by hand --------------------------------------------------------------------------

// What the device's back end appends to every vertex stage, in the same
// arithmetic (kd_ClipAdjust is (1 / width, -1 / height, -1, 0) there): half a
// pixel right and down, y flipped, depth 0 to 1 onto -1 to 1.
#define KD_BENCH_CONVENTIONS                                                                           \
  "const vec4 kAdjust = vec4(1.0 / 64.0, -1.0 / 64.0, -1.0, 0.0);\n"                                   \
  "vec4 Conventions(vec4 p) {\n"                                                                       \
  "  return vec4(p.x + kAdjust.x * p.w, (p.y + kAdjust.y * p.w) * kAdjust.z, 2.0 * p.z - p.w, p.w);\n" \
  "}\n"
static_assert(kTargetSize == 64, "the conventions above are for a 64 x 64 target");

constexpr const char* kPeerVertex = "#version 330 core\n" KD_BENCH_CONVENTIONS R"(
layout(location = 0) in vec4 aPosition;
layout(location = 6) in vec4 aTexCoord0;
uniform mat4 uTransform;
out vec2 vTexCoord;
void main() {
  gl_Position = Conventions(aPosition * uTransform);
  vTexCoord = aTexCoord0.xy;
}
)";
constexpr const char* kPeerPixel = R"(#version 330 core
uniform sampler2D uTexture;
in vec2 vTexCoord;
layout(location = 0) out vec4 oColor;
void main() { oColor = texture(uTexture, vTexCoord); }
)";
// What the fixed-function stages do here: the world and then the view and
// projection, the vertex colour passed on.
constexpr const char* kPeerFixedVertex = "#version 330 core\n" KD_BENCH_CONVENTIONS R"(
layout(location = 0) in vec4 aPosition;
layout(location = 4) in vec4 aColor0;
uniform mat4 uWorld;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
  gl_Position = Conventions(uViewProjection * (uWorld * aPosition));
  vColor = aColor0;
}
)";
constexpr const char* kPeerFixedPixel = R"(#version 330 core
in vec4 vColor;
layout(location = 0) out vec4 oColor;
void main() { oColor = vColor; }
)";

class ePeerRig {
 public:
  static ePeerRig* Get(std::string& error) {
    static std::string why;
    static std::unique_ptr<ePeerRig> rig = [] {
      auto made = std::make_unique<ePeerRig>();
      return made->Make(why) ? std::move(made) : nullptr;
    }();
    error = why;
    return rig.get();
  }

  ~ePeerRig() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
  }

  void Prepare(eWorkload workload) {
    SDL_GL_MakeCurrent(window_, context_);
    const eGlFunctions& gl = gl_;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.Viewport(0, 0, kTargetSize, kTargetSize);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, textures_[0]);
    const bool fixed = workload == FIXED_FUNCTION;
    gl.UseProgram(fixed ? fixedProgram_ : program_);
    gl.BindVertexArray(workload == FIXED_FUNCTION   ? colouredArray_
                       : workload == DYNAMIC_APPEND ? dynamicArray_
                       : workload == DRAW_UP        ? streamArray_
                                                    : staticArray_);
    gl.BindBuffer(GL_ARRAY_BUFFER, workload == DYNAMIC_APPEND ? dynamic_ : stream_);
    if (workload == DYNAMIC_APPEND || workload == DRAW_UP) {
      const D3D9::eMatrix identity = D3D9::eMatrix::Identity();
      more_.UniformMatrix4fv(transform_, 1, GL_FALSE, &identity.m[0][0]);
    }
  }

  void Frame(eWorkload workload, eFrameCount& count) {
    const eGlFunctions& gl = gl_;
    const ePeerFunctions& more = more_;
    const eTransforms& transforms = Transforms();
    const uint64_t before = tGlCalls<ePeerCalls>::count;
    switch (workload) {
      case STATIC_BUFFERS:
        for (int i = 0; i < kDraws; ++i) {
          more.UniformMatrix4fv(transform_, 1, GL_FALSE, transforms.columns[i].data());
          gl.DrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 0);
        }
        break;
      case TEXTURE_SWITCH:
        for (int i = 0; i < kDraws; ++i) {
          gl.BindTexture(GL_TEXTURE_2D, textures_[i & 1]);
          more.UniformMatrix4fv(transform_, 1, GL_FALSE, transforms.columns[i].data());
          gl.DrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 0);
        }
        break;
      case FIXED_FUNCTION:
        for (int i = 0; i < kDraws; ++i) {
          more.UniformMatrix4fv(world_, 1, GL_FALSE, &transforms.rows[i].m[0][0]);
          gl.DrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 0);
        }
        break;
      case DYNAMIC_APPEND: {
        const eTexturedVertex* quads = PlacedQuads().data();
        for (int i = 0; i < kDraws; ++i) {
          GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
          if (dynamicOffset_ + kQuadBytes > kDynamicBytes) {
            dynamicOffset_ = 0;
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
          }
          void* data = gl.MapBufferRange(GL_ARRAY_BUFFER, dynamicOffset_, kQuadBytes, access);
          std::memcpy(data, quads + i * kQuadVertices, kQuadBytes);
          gl.UnmapBuffer(GL_ARRAY_BUFFER);
          gl.DrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(dynamicOffset_ / sizeof(eTexturedVertex)), kQuadVertices);
          dynamicOffset_ += kQuadBytes;
        }
        break;
      }
      case DRAW_UP: {
        const eTexturedVertex* quads = PlacedQuads().data();
        for (int i = 0; i < kDraws; ++i) {
          if (streamOffset_ + kQuadBytes > kStreamBytes) {
            gl.BufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
            streamOffset_ = 0;
          }
          gl.BufferSubData(GL_ARRAY_BUFFER, streamOffset_, kQuadBytes, quads + i * kQuadVertices);
          gl.DrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(streamOffset_ / sizeof(eTexturedVertex)), kQuadVertices);
          streamOffset_ += kQuadBytes;
        }
        break;
      }
      default:
        break;
    }
    count.calls += tGlCalls<ePeerCalls>::count - before;
    count.draws += kDraws;
  }

  bool DrewCleanly() { return NoGlError(gl_); }

  void Finish() { gl_.Finish(); }

  // The target with glReadPixels. The conventions put the picture's top row
  // at OpenGL's bottom, which glReadPixels reads first.
  ePicture ReadTarget() {
    SDL_GL_MakeCurrent(window_, context_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    ePicture picture(kTargetSize * kTargetSize);
    gl_.ReadPixels(0, 0, kTargetSize, kTargetSize, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
    if (gl_.GetError() != GL_NO_ERROR) return {};
    for (uint32_t& pixel : picture) pixel &= 0xFFFFFFu;
    return picture;
  }

 private:
  bool Make(std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    window_ = SDL_CreateWindow("", 0, 0, kTargetSize, kTargetSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0 || !gl_.Load(error)) {
      if (error.empty()) error = SDL_GetError();
      return false;
    }
#define KD_BENCH_LOAD(type, name)                                         \
  more_.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (!more_.name) {                                                      \
    error = "no gl" #name;                                                \
    return false;                                                         \
  }
    KD_BENCH_PEER_FUNCTIONS(KD_BENCH_LOAD)
#undef KD_BENCH_LOAD
    CountCalls<ePeerCalls>(gl_);
    CountCalls<ePeerCalls>(more_);
    const eGlFunctions& gl = gl_;

    // The target: a 64 x 64 colour texture in a framebuffer.
    gl.GenTextures(1, &target_);
    gl.BindTexture(GL_TEXTURE_2D, target_);
    more_.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kTargetSize, kTargetSize);
    gl.GenFramebuffers(1, &framebuffer_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the peer's framebuffer is incomplete";
      return false;
    }

    const uint32_t colours[2][2] = {{0xFFFF8000u, 0xFF0080FFu}, {0xFF20C020u, 0xFFC020C0u}};
    gl.GenTextures(2, textures_.data());
    for (int t = 0; t < 2; ++t) {
      gl.BindTexture(GL_TEXTURE_2D, textures_[t]);
      const std::vector<uint32_t> texels = Texels(colours[t][0], colours[t][1]);
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    texels.data());
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }

    program_ = Bench::LinkGlProgram(gl_, kPeerVertex, kPeerPixel, error);
    fixedProgram_ = program_ ? Bench::LinkGlProgram(gl_, kPeerFixedVertex, kPeerFixedPixel, error) : 0;
    if (!program_ || !fixedProgram_) return false;
    transform_ = gl.GetUniformLocation(program_, "uTransform");
    world_ = gl.GetUniformLocation(fixedProgram_, "uWorld");
    gl.UseProgram(program_);
    gl.Uniform1i(gl.GetUniformLocation(program_, "uTexture"), 0);
    gl.UseProgram(fixedProgram_);
    const D3D9::eMatrix identity = D3D9::eMatrix::Identity();
    more_.UniformMatrix4fv(gl.GetUniformLocation(fixedProgram_, "uViewProjection"), 1, GL_FALSE, &identity.m[0][0]);

    // One vertex array per layout, each set up once.
    GLuint buffers[6] = {};
    gl.GenBuffers(6, buffers);
    const auto staticBuffer = [&gl](GLenum target, GLuint name, const void* data, GLsizeiptr bytes) {
      gl.BindBuffer(target, name);
      gl.BufferData(target, bytes, data, GL_STATIC_DRAW);
    };
    const auto textured = [&gl](GLintptr offset) {
      gl.EnableVertexAttribArray(0);
      gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(eTexturedVertex), reinterpret_cast<void*>(offset));
      gl.EnableVertexAttribArray(6);
      gl.VertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, sizeof(eTexturedVertex),
                             reinterpret_cast<void*>(offset + 3 * sizeof(float)));
    };
    GLuint arrays[4] = {};
    gl.GenVertexArrays(4, arrays);
    staticArray_ = arrays[0];
    colouredArray_ = arrays[1];
    dynamicArray_ = arrays[2];
    streamArray_ = arrays[3];

    gl.BindVertexArray(staticArray_);
    staticBuffer(GL_ARRAY_BUFFER, buffers[0], kUnitQuad, sizeof kUnitQuad);
    staticBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1], kQuadIndices, sizeof kQuadIndices);
    textured(0);

    gl.BindVertexArray(colouredArray_);
    staticBuffer(GL_ARRAY_BUFFER, buffers[2], kColouredQuad, sizeof kColouredQuad);
    staticBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3], kQuadIndices, sizeof kQuadIndices);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(eColouredVertex), nullptr);
    gl.EnableVertexAttribArray(4);
    gl.VertexAttribPointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(eColouredVertex),
                           reinterpret_cast<void*>(3 * sizeof(float)));

    dynamic_ = buffers[4];
    gl.BindVertexArray(dynamicArray_);
    gl.BindBuffer(GL_ARRAY_BUFFER, dynamic_);
    gl.BufferData(GL_ARRAY_BUFFER, kDynamicBytes, nullptr, GL_DYNAMIC_DRAW);
    textured(0);

    stream_ = buffers[5];
    gl.BindVertexArray(streamArray_);
    gl.BindBuffer(GL_ARRAY_BUFFER, stream_);
    gl.BufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
    textured(0);
    if (gl.GetError() != GL_NO_ERROR) {
      error = "the peer's set-up raised an OpenGL error";
      return false;
    }
    return true;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  eGlFunctions gl_;
  ePeerFunctions more_;
  GLuint target_ = 0, framebuffer_ = 0;
  std::array<GLuint, 2> textures_{};
  GLuint program_ = 0, fixedProgram_ = 0;
  GLint transform_ = -1, world_ = -1;
  GLuint staticArray_ = 0, colouredArray_ = 0, dynamicArray_ = 0, streamArray_ = 0;
  GLuint dynamic_ = 0, stream_ = 0;
  uint32_t dynamicOffset_ = 0, streamOffset_ = 0;
};

// --- Benchmarks -------------------------------------------------------------------------------------------------

// A measured frame, in a function of its own so that a profiler can take the
// measured frames alone (valgrind --tool=callgrind
// --toggle-collect='*MeasuredFrame*' counts the instructions of each side
// without the first frame's shader compiling).
template <class Rig>
[[gnu::noinline]] void MeasuredFrame(Rig& rig, eWorkload workload, eFrameCount& count) {
  rig.Frame(workload, count);
}

// The pictures each side drew last, by workload (0: the device, 1: the peer).
std::map<int, std::array<ePicture, 2>>& Pictures() {
  static std::map<int, std::array<ePicture, 2>> pictures;
  return pictures;
}

// Keeps the side's picture and compares it with the other side's of the same
// workload, when that one has run; empty when they agree or only one ran.
std::string CompareWithOtherSide(eWorkload workload, int side, ePicture picture) {
  if (picture.empty()) return "the target cannot be read back";
  std::array<ePicture, 2>& pictures = Pictures()[workload];
  pictures[side] = std::move(picture);
  const ePicture& device = pictures[0];
  const ePicture& peer = pictures[1];
  if (device.empty() || peer.empty()) return {};
  int differing = 0;
  size_t first = 0;
  for (size_t i = device.size(); i-- > 0;) {
    if (device[i] == peer[i]) continue;
    ++differing;
    first = i;
  }
  if (differing == 0) return {};
  char text[160];
  std::snprintf(text, sizeof text,
                "the device and OpenGL drew different pictures: %d pixels differ, the first at (%zu, %zu): "
                "device %06x, OpenGL %06x",
                differing, first % kTargetSize, first / kTargetSize, device[first], peer[first]);
  return text;
}

template <class Rig>
void RunWorkload(benchmark::State& state, eWorkload workload) {
  std::string error;
  Rig* rig = Rig::Get(error);
  if (!rig) {
    state.SkipWithError(("no OpenGL here: " + error).c_str());
    return;
  }
  rig->Prepare(workload);
  // A frame first: programs linked, buffers and bindings settled.
  eFrameCount count;
  rig->Frame(workload, count);
  rig->Finish();
  if (!rig->DrewCleanly()) {
    state.SkipWithError("OpenGL raised an error");
    return;
  }
  count = {};
  for (auto _ : state) {
    MeasuredFrame(*rig, workload, count);
    state.PauseTiming();
    rig->Finish();
    state.ResumeTiming();
  }
  if (!rig->DrewCleanly()) {
    state.SkipWithError("OpenGL raised an error");
    return;
  }
  const std::string difference =
      CompareWithOtherSide(workload, std::is_same_v<Rig, eDeviceRig> ? 0 : 1, rig->ReadTarget());
  if (!difference.empty()) {
    state.SkipWithError(difference.c_str());
    return;
  }
  Report(state, count);
}

// The console's report, and then the medians (or the single runs) of device
// and peer side by side.
class eSideBySide : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      eFigures& figures = figures_[run.run_name.function_name];
      if (figures.median && !median) continue;
      figures.median = median;
      figures.nanoseconds = run.counters.at("cpu_per_draw").value * 1e9;
      figures.calls = run.counters.at("gl_calls_per_draw").value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %12s %12s %7s %6s %14s %14s\n", "per draw", "device ns", "OpenGL ns", "ratio", "goal",
                "device calls", "OpenGL calls");
    for (int w = 0; w < WORKLOADS; ++w) {
      const auto device = figures_.find(std::string("device/") + kWorkloadNames[w]);
      const auto peer = figures_.find(std::string("opengl/") + kWorkloadNames[w]);
      if (device == figures_.end() || peer == figures_.end()) continue;
      const double ratio = device->second.nanoseconds / peer->second.nanoseconds;
      std::printf("%-16s %12.1f %12.1f %7.2f %6.1f %14.2f %14.2f%s\n", kWorkloadNames[w], device->second.nanoseconds,
                  peer->second.nanoseconds, ratio, kGoals[w], device->second.calls, peer->second.calls,
                  ratio > kGoals[w] ? "  over the goal" : "");
    }
  }

  // Whether a benchmark failed (an OpenGL error, different pictures).
  bool Failed() const { return failed_; }

 private:
  struct eFigures {
    double nanoseconds = 0, calls = 0;
    bool median = false;
  };
  std::map<std::string, eFigures> figures_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  bool ordered = false;
  for (int i = 1; i < argc; ++i) ordered = ordered || std::strstr(argv[i], "random_interleaving") != nullptr;
  if (!ordered) arguments.insert(arguments.begin() + 1, interleaving.data());
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  for (int w = 0; w < WORKLOADS; ++w) {
    const auto workload = static_cast<eWorkload>(w);
    benchmark::RegisterBenchmark((std::string("device/") + kWorkloadNames[w]).c_str(), RunWorkload<eDeviceRig>,
                                 workload);
    benchmark::RegisterBenchmark((std::string("opengl/") + kWorkloadNames[w]).c_str(), RunWorkload<ePeerRig>, workload);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  eSideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.Failed() ? 2 : 0;
}
