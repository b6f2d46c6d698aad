// The views' path: 1,000 poly views of one 12-triangle mesh (a cube with
// normals), each with its own world matrix, drawn every frame through the
// frame core (the views submit into a main render context, whose layers
// sort and draw them with the simple material of the sample game folder's
// shaders), the render device and the Direct3D layer's OpenGL back end;
// beside a hand-written OpenGL 3.3 core renderer drawing the same meshes
// with one uniform update per draw (the world matrix's three rows; the
// view-projection once a frame).
//
// Both draw into a 256 x 256 target with depth on SDL's offscreen driver
// (llvmpipe on a machine without a GPU), the cubes in a grid of 40 x 25 seen
// from above, each turned its own way. The peer's vertex stage does what the
// simple material's does with the position (the world rows, then the
// view-projection's, as dot products) and ends with the device's
// conventions (half a pixel right and down, y flipped, depth onto -1 to 1),
// so both cover the same pixels. It lights as the simple material lights a
// rigid mesh, from the light's own settings: the ambient plus the sun's
// diffuse times the cosine of the sun and the normal as the vertex holds
// it (the material lights in the frame of the vertex data and turns the
// sun only for the vertex modes that ask), the sum doubled (the material's
// modulation of a lit texture-less surface) and clamped by the target.
// After each benchmark's frames its target is read back and compared with
// the other side's: every pixel's colour must be the same; a difference
// fails the run.
//
// The shadows are off (the peer draws none). The figure is the thread's CPU
// time per view (`cpu_per_view`); a frame is waited for outside the timing.
// llvmpipe rasterises in a thread of its own (LP_NUM_THREADS=1 unless the
// environment says otherwise: pinned to one core it would rasterise in the
// caller's), so the figure is what each side costs to hand its draws over,
// not the pixels. The repetitions run interleaved in random order.
//
//   taskset -c 2 build/bench/view_draw_bench --benchmark_repetitions=9
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/console.h"
#include "gl_peer_program.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "math/mat34.h"
#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/interfaces.h"
#include "platform/posix_files.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/shadow/shadow_map.h"
#include "sample_data.h"
#include "side_by_side.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tests/ply_writer.h"

namespace {

using D3D9::Gl::eGlFunctions;

constexpr uint32_t kTargetSize = 256;
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kViews = kColumns * kRows;
constexpr float kSpacing = 3.0f;

// --- What both draw ---------------------------------------------------------------------------------

struct eVertex {
  float position[3];
  float normal[3];
};

// A cube from -1 to 1: four vertices and two triangles per face.
struct eCube {
  std::vector<eVertex> vertices;
  std::vector<uint16_t> indices;
};

const eCube& Cube() {
  static const eCube cube = [] {
    eCube made;
    for (int axis = 0; axis < 3; ++axis) {
      for (const float side : {1.0f, -1.0f}) {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const auto first = static_cast<uint16_t>(made.vertices.size());
        for (const float a : {-1.0f, 1.0f}) {
          for (const float b : {-1.0f, 1.0f}) {
            eVertex vertex{};
            vertex.position[axis] = side;
            vertex.position[u] = a;
            vertex.position[v] = b;
            vertex.normal[axis] = side;
            made.vertices.push_back(vertex);
          }
        }
        for (const uint16_t corner : {0, 1, 2, 2, 1, 3}) made.indices.push_back(static_cast<uint16_t>(first + corner));
      }
    }
    return made;
  }();
  return cube;
}

// The cube as a ".ply" file: bounds, one sub-mesh of 12 lit triangles,
// positions and normals, the indices.
std::string CubeFile() {
  const eCube& cube = Cube();
  ViewTests::ePlyWriter w;
  constexpr uint32_t kFormatXyzNormal = 0x12;  // D3DFVF_XYZ | D3DFVF_NORMAL
  w.Bounds(-1, -1, -1, 1, 1, 1)
      .Mesh(kFormatXyzNormal, 0, static_cast<uint32_t>(cube.indices.size() / 3), 0x5)
      .Vert(static_cast<uint32_t>(cube.vertices.size()), sizeof(eVertex), 0);
  for (const eVertex& v : cube.vertices) {
    w.Position(v.position[0], v.position[1], v.position[2]).F32(v.normal[0]).F32(v.normal[1]).F32(v.normal[2]);
  }
  w.Tag("INDX").U32(static_cast<uint32_t>(cube.indices.size()));
  for (const uint16_t index : cube.indices) w.U16(index);
  return w.Bytes();
}

// View i's world: its place in the grid, turned about z and tipped about x.
const std::vector<Mat34>& Worlds() {
  static const std::vector<Mat34> worlds = [] {
    std::vector<Mat34> made;
    for (int i = 0; i < kViews; ++i) {
      const float turn = 0.37f * static_cast<float>(i);
      const float tip = 0.23f * static_cast<float>(i % 7);
      const float c = std::cos(turn), s = std::sin(turn), ct = std::cos(tip), st = std::sin(tip);
      Mat34 m = Mat34::Identity;
      // Rows of the rotation: Rz(turn) * Rx(tip).
      m.R0 = Vec3(c, s, 0.0f);
      m.R1 = Vec3(-s * ct, c * ct, st);
      m.R2 = Vec3(s * st, -c * st, ct);
      m.T = Vec3(static_cast<float>(i % kColumns) * kSpacing, static_cast<float>(i / kColumns) * kSpacing, 0.0f);
      made.push_back(m);
    }
    return made;
  }();
  return worlds;
}

// The perspective camera over the target, seeing the whole grid.
void AimCamera() {
  eCamera& camera = eCamera::Perspective();
  camera.SetViewport(Vec2(static_cast<float>(kTargetSize), static_cast<float>(kTargetSize)));
  camera.SetFieldOfView(0.8f);
  const Vec3 centre((kColumns - 1) * kSpacing * 0.5f, (kRows - 1) * kSpacing * 0.5f, 0.0f);
  camera.SetLookAt(Vec3(centre.x, centre.y - 40.0f, 150.0f), centre, 0, false);
}

// A target read back, top row first: each pixel's colour as 0xRRGGBB; a
// pixel is covered when it is not the clear colour, black.
using eCoverage = std::vector<uint32_t>;

// The sun both sides light with: its direction (from the sun), diffuse and
// ambient colours.
const Vec3 kSunDirection(-0.3f, -0.5f, -0.8f);
constexpr uint32_t kSunDiffuse = 0xFFFFFFFF;
constexpr uint32_t kSunAmbient = 0xFF202020;

// --- The views -----------------------------------------------------------------------------------------

// The simple material without a texture: the lit colour shows as it is.
class eUntexturedMaterial final : public Render::eMaterial {
 public:
  int GetTextureCount() const override { return 0; }
};

class eViewsRig {
 public:
  static eViewsRig* Get(std::string& error) {
    static std::string why;
    static std::unique_ptr<eViewsRig> rig = [] {
      auto made = std::make_unique<eViewsRig>();
      return made->Make(why) ? std::move(made) : nullptr;
    }();
    error = why;
    return rig.get();
  }

  void Prepare() {
    SDL_GL_MakeCurrent(window_, context_);
    AimCamera();
  }

  void Frame() {
    const std::vector<Mat34>& worlds = Worlds();
    for (int i = 0; i < kViews; ++i) views_[i]->Draw(*renderContext_, worlds[i]);
    renderContext_->BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    renderContext_->Draw(true);
  }

  void Finish() {
    if (!event_ || event_->Issue(D3D9::ISSUE_END) != D3D9::OK) return;
    uint32_t done = 0;
    while (event_->GetData(&done, sizeof done, D3D9::GETDATA_FLUSH) == D3D9::S_FALSE) {
    }
  }

  eCoverage ReadTarget() {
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
    eCoverage coverage(kTargetSize * kTargetSize);
    for (uint32_t y = 0; y < kTargetSize; ++y) {
      for (uint32_t x = 0; x < kTargetSize; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
        coverage[y * kTargetSize + x] = pixel & 0xFFFFFFu;
      }
    }
    (void)copy->UnlockRect();
    return coverage;
  }

 private:
  bool Make(std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    direct3d_ = D3D9::Gl::MakeGlDirect3D({}, error);
    if (!direct3d_) return false;
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = parameters.backBufferHeight = kTargetSize;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24S8;
    if (direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_) !=
        D3D9::OK) {
      error = "the device cannot be made";
      return false;
    }
    window_ = SDL_GL_GetCurrentWindow();
    context_ = SDL_GL_GetCurrentContext();
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer, depth;
    if (device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer) != D3D9::OK ||
        device_->GetDepthStencilSurface(depth) != D3D9::OK) {
      error = "the device's screen surfaces cannot be had";
      return false;
    }
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    // Nothing is written into the sample folder.
    if (Core::eConsoleVariable* caching = Core::FindVariable("r_cacheGeneratedShaders")) caching->SetBool(false);
    IO::Repository::Clear();
    if (!Platform::SetCurrentDirectory(Bench::SampleDataFolder())) {
      error = "the sample game folder cannot be entered";
      return false;
    }
    IO::Repository::Mount("resource/", "resource/");
    Render::Caps().vsVersion = Render::Caps().psVersion = 20;
    Render::eMaterial::DeviceNotify(false);
    // No shadows: the peer draws none, and a receiver's shader would sample
    // a shadow map that nothing drew.
    Render::Shadow::SetType(0);
    // A white sun from above and behind, a dim ambient: a covered pixel is
    // never black.
    Render::InitLights();
    Render::SetLightDiffuse(kSunDiffuse);
    Render::SetLightAmbient(kSunAmbient);
    Render::SetMainLightDirection(kSunDirection);

    std::string file = CubeFile();
    IO::eBufferStream stream(file.data(), static_cast<int32_t>(file.size()));
    stream.SetFlags(IO::eStream::Strict);
    stream.Skip(4);
    mesh_ = tRef<ePolyMesh>(new ePolyMesh(), kAdoptRef);
    mesh_->LoadPly(stream);
    if (mesh_->subMeshes.size() != 1) {
      error = "the cube does not load";
      return false;
    }
    mesh_->subMeshes[0].material = tRef<Render::eMaterial>(new eUntexturedMaterial(), kAdoptRef);
    mesh_->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    for (auto& view : views_) {
      view = tRef<ePolyView>(new ePolyView(), kAdoptRef);
      view->SetMesh(tRef<eMultiMesh>(mesh_.Get()));
    }
    renderContext_ = std::make_unique<Render::eContext>();
    renderContext_->Init(true);
    if (device_->CreateQuery(D3D9::QUERYTYPE_EVENT, event_) != D3D9::OK) {
      error = "no event query";
      return false;
    }
    return true;
  }

  tRef<D3D9::eDirect3D9> direct3d_;
  tRef<D3D9::eDevice9> device_;
  tRef<D3D9::eQuery9> event_;
  tRef<ePolyMesh> mesh_;
  std::array<tRef<ePolyView>, kViews> views_;
  std::unique_ptr<Render::eContext> renderContext_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

// --- The peer: OpenGL by hand ---------------------------------------------------------------------------

// The simple material's position arithmetic, then the device's conventions.
constexpr const char* kPeerVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aNormal;
uniform vec4 uWorld[3];
uniform vec4 uViewProjection[4];
uniform vec4 uLight;
uniform vec4 uAmbient;
uniform vec4 uDiffuse;
out vec4 vDiffuse;
const vec4 kAdjust = vec4(1.0 / 256.0, -1.0 / 256.0, -1.0, 0.0);
void main() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec4 world = vec4(dot(position, uWorld[0]), dot(position, uWorld[1]), dot(position, uWorld[2]), 1.0);
  vec4 p = vec4(dot(world, uViewProjection[0]), dot(world, uViewProjection[1]), dot(world, uViewProjection[2]),
                dot(world, uViewProjection[3]));
  gl_Position = vec4(p.x + kAdjust.x * p.w, (p.y + kAdjust.y * p.w) * kAdjust.z, 2.0 * p.z - p.w, p.w);
  vDiffuse = vec4(uAmbient.rgb + uDiffuse.rgb * max(dot(normalize(aNormal.xyz), uLight.xyz), 0.0), 1.0);
}
)";
constexpr const char* kPeerPixel = R"(#version 330 core
in vec4 vDiffuse;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(vDiffuse.rgb * 2.0, 1.0); }
)";
static_assert(kTargetSize == 256, "the conventions above are for a 256 x 256 target");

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

  void Prepare() {
    SDL_GL_MakeCurrent(window_, context_);
    AimCamera();
  }

  void Frame() {
    const eGlFunctions& gl = gl_;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.Viewport(0, 0, kTargetSize, kTargetSize);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    // The cube's sub-mesh asks for no culling.
    gl.Disable(GL_CULL_FACE);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(program_);
    gl.BindVertexArray(array_);
    // The view-projection's rows as the simple material's registers hold
    // them, once a frame.
    const float* m = eCamera::Perspective().GetViewProjection().m;
    const float rows[16] = {m[0], m[4], m[8],  m[12], m[1], m[5], m[9],  m[13],
                            m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
    gl.Uniform4fv(viewProjection_, 4, rows);
    const auto indices = static_cast<GLsizei>(Cube().indices.size());
    for (const Mat34& world : Worlds()) {
      const float constants[12] = {world.R0.x, world.R1.x, world.R2.x, world.T.x,  //
                                   world.R0.y, world.R1.y, world.R2.y, world.T.y,  //
                                   world.R0.z, world.R1.z, world.R2.z, world.T.z};
      gl.Uniform4fv(world_, 3, constants);
      gl.DrawElementsBaseVertex(GL_TRIANGLES, indices, GL_UNSIGNED_SHORT, nullptr, 0);
    }
  }

  void Finish() { gl_.Finish(); }

  eCoverage ReadTarget() {
    SDL_GL_MakeCurrent(window_, context_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    std::vector<uint32_t> pixels(kTargetSize * kTargetSize);
    gl_.ReadPixels(0, 0, kTargetSize, kTargetSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    if (gl_.GetError() != GL_NO_ERROR) return {};
    eCoverage coverage(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) coverage[i] = pixels[i] & 0xFFFFFFu;
    return coverage;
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
    window_ = SDL_CreateWindow("", 0, 0, kTargetSize, kTargetSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0 || !gl_.Load(error)) {
      if (error.empty()) error = SDL_GetError();
      return false;
    }
    const eGlFunctions& gl = gl_;

    // The target: a colour texture and a depth buffer in a framebuffer.
    gl.GenTextures(1, &target_);
    gl.BindTexture(GL_TEXTURE_2D, target_);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSize, kTargetSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GLuint depth = 0;
    gl.GenRenderbuffers(1, &depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH24_STENCIL8, kTargetSize, kTargetSize);
    gl.GenFramebuffers(1, &framebuffer_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the peer's framebuffer is incomplete";
      return false;
    }

    program_ = Bench::LinkGlProgram(gl_, kPeerVertex, kPeerPixel, error);
    if (!program_) return false;
    world_ = gl.GetUniformLocation(program_, "uWorld");
    viewProjection_ = gl.GetUniformLocation(program_, "uViewProjection");
    gl.UseProgram(program_);
    // Towards the sun, and its colours as the channels' bytes give them.
    const float length = std::sqrt(kSunDirection.x * kSunDirection.x + kSunDirection.y * kSunDirection.y +
                                   kSunDirection.z * kSunDirection.z);
    gl.Uniform4f(gl.GetUniformLocation(program_, "uLight"), -kSunDirection.x / length, -kSunDirection.y / length,
                 -kSunDirection.z / length, 0.0f);
    auto uniformColour = [&](const char* name, uint32_t argb) {
      gl.Uniform4f(gl.GetUniformLocation(program_, name), static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f, 1.0f);
    };
    uniformColour("uAmbient", kSunAmbient);
    uniformColour("uDiffuse", kSunDiffuse);

    const eCube& cube = Cube();
    GLuint buffers[2] = {};
    gl.GenBuffers(2, buffers);
    gl.GenVertexArrays(1, &array_);
    gl.BindVertexArray(array_);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.vertices.size() * sizeof(eVertex)),
                  cube.vertices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.indices.size() * sizeof(uint16_t)),
                  cube.indices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(eVertex), nullptr);
    gl.EnableVertexAttribArray(3);
    gl.VertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(eVertex), reinterpret_cast<void*>(3 * sizeof(float)));
    if (gl.GetError() != GL_NO_ERROR) {
      error = "the peer's set-up raised an OpenGL error";
      return false;
    }
    return true;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  eGlFunctions gl_;
  GLuint target_ = 0, framebuffer_ = 0, program_ = 0, array_ = 0;
  GLint world_ = -1, viewProjection_ = -1;
};

// --- Benchmarks ---------------------------------------------------------------------------------------------

// The coverage each side drew last (0: the views, 1: the peer).
std::array<eCoverage, 2>& Coverages() {
  static std::array<eCoverage, 2> coverages;
  return coverages;
}

std::string CompareWithOtherSide(int side, eCoverage coverage) {
  if (coverage.empty()) return "the target cannot be read back";
  Coverages()[side] = std::move(coverage);
  const eCoverage& views = Coverages()[0];
  const eCoverage& peer = Coverages()[1];
  if (views.empty() || peer.empty()) return {};
  int differing = 0, covered = 0;
  size_t first = 0;
  for (size_t i = views.size(); i-- > 0;) {
    covered += views[i] != 0;
    if (views[i] == peer[i]) continue;
    ++differing;
    first = i;
  }
  if (covered == 0) return "the views covered no pixel";
  if (differing == 0) return {};
  char text[200];
  std::snprintf(text, sizeof text,
                "the views and OpenGL drew different pixels: %d of %d differ, the first at (%zu, %zu): %06x, not %06x",
                differing, covered, first % kTargetSize, first / kTargetSize, views[first], peer[first]);
  return text;
}

template <class Rig>
[[gnu::noinline]] void MeasuredFrame(Rig& rig) {
  rig.Frame();
}

template <class Rig>
void RunFrames(benchmark::State& state) {
  std::string error;
  Rig* rig = Rig::Get(error);
  if (!rig) {
    state.SkipWithError(("no OpenGL here: " + error).c_str());
    return;
  }
  rig->Prepare();
  // A frame first: shaders compiled, buffers settled.
  rig->Frame();
  rig->Finish();
  for (auto _ : state) {
    MeasuredFrame(*rig);
    state.PauseTiming();
    rig->Finish();
    state.ResumeTiming();
  }
  const std::string difference = CompareWithOtherSide(std::is_same_v<Rig, eViewsRig> ? 0 : 1, rig->ReadTarget());
  if (!difference.empty()) {
    state.SkipWithError(difference.c_str());
    return;
  }
  state.counters["cpu_per_view"] = benchmark::Counter(static_cast<double>(state.iterations()) * kViews,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Views(benchmark::State& state) { RunFrames<eViewsRig>(state); }
void OpenGl(benchmark::State& state) { RunFrames<ePeerRig>(state); }

BENCHMARK(Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenGl)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // llvmpipe's blocks of each frame stay with the program (see the draw
  // benchmark): the heap's top is not handed back every frame.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  setenv("LP_NUM_THREADS", "1", 0);
  return Bench::RunSideBySide(argc, argv, {{"views / OpenGL, per view", "Views", "OpenGl", 3.0}}, "cpu_per_view");
}
