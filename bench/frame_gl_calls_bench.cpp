// The OpenGL calls of a frame of the sample level (data/, "valley:patrol"
// opened for editing as `scripts/run.sh` opens it, seen as the level's own
// pixel test sees it) drawn and presented through the Direct3D layer's
// OpenGL back end, beside a raw replay of the same draws.
//
// A thunk in front of every entry of the back end's function table counts
// the calls of each frame by entry point. At each draw and clear of one
// frame the bench also takes down, through OpenGL's own queries, everything
// the call depends on: the program and its uniforms' values, the vertex
// array's attributes, the element buffer, the textures and sampler objects
// of each unit, the framebuffer, the viewport, scissor, depth, stencil,
// blending, culling and colour mask, the clear values. The raw replay is a
// client that knows those draws in advance: on the same context, frame
// after frame, it sends each state when it differs from the draw before
// (the first draw's from the last of the frame before), draws, and presents
// with one framebuffer copy. Its picture (the back buffer after the draws)
// must be the device's, pixel for pixel, or the benchmark fails.
//
// The table's row is the device's calls per frame over the replay's: both
// are exact counts (the counter "gl_calls"; the table reads "figure", the
// same count scaled to show as it is), not times. The per-entry counts of
// each side's frame are printed once, largest first.
//
//   build/bench/frame_gl_calls_bench
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "entity/files/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/interfaces.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/frame.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/video_options.h"
#include "sample_data.h"
#include "scene/tests/level_opening.h"
#include "scene/scene_object.h"
#include "side_by_side.h"
#include "startup/command_line.h"
#include "startup/services.h"

namespace {

using D3D9::Gl::eGlFunctions;

constexpr uint32_t kSize = 512;

// The program draws the loaded level beneath the desktop, in the scene's
// own layers of the main context, when the GUI asks game control's scene
// view for its frame. This bench links no GUI: its frame's draw list is
// that scene view's frame alone.
void DrawSceneView() {
  if (eScene* scene = Scene::GetCurrent()) scene->Draw(Render::GetMainContext());
}

// --- Counting ---------------------------------------------------------------------------------------

// Calls per entry point while counting is on.
std::map<std::string, uint64_t>& Calls() {
  static std::map<std::string, uint64_t> calls;
  return calls;
}
bool g_counting = false;

// A draw or a clear of the device's frame, as called.
struct eCall {
  enum eKind { kElements, kArrays, kClear } kind = kArrays;
  GLenum mode = 0, indexType = 0;
  GLsizei count = 0;
  uintptr_t offset = 0;
  GLint base = 0, first = 0;
  GLbitfield mask = 0;
};
// Called before each draw and clear of the device's frame while the draws
// are taken down.
void (*g_onDraw)(const eCall&) = nullptr;

// Whether two entries of the table are the same one.
template <auto A, auto B>
constexpr bool SameEntry() {
  if constexpr (std::is_same_v<decltype(A), decltype(B)>) {
    return A == B;
  } else {
    return false;
  }
}

template <class Table>
struct tCountingTable {
  static inline Table original{};
  template <auto Entry, class F>
  struct tThunk;
  template <auto Entry, class R, class... A>
  struct tThunk<Entry, R (*)(A...)> {
    static inline const char* name = nullptr;
    static R Call(A... args) {
      if (g_counting) ++Calls()[name];
      if (g_onDraw) Note(args...);
      return (original.*Entry)(args...);
    }
    static void Note(A... args) {
      eCall call;
      if constexpr (SameEntry<Entry, &eGlFunctions::DrawElementsBaseVertex>()) {
        const auto all = std::make_tuple(args...);
        call.kind = eCall::kElements;
        call.mode = std::get<0>(all);
        call.count = std::get<1>(all);
        call.indexType = std::get<2>(all);
        call.offset = reinterpret_cast<uintptr_t>(std::get<3>(all));
        call.base = std::get<4>(all);
        g_onDraw(call);
      } else if constexpr (SameEntry<Entry, &eGlFunctions::DrawArrays>()) {
        std::tie(call.mode, call.first, call.count) = std::make_tuple(args...);
        call.kind = eCall::kArrays;
        g_onDraw(call);
      } else if constexpr (SameEntry<Entry, &eGlFunctions::Clear>()) {
        call.kind = eCall::kClear;
        call.mask = std::get<0>(std::make_tuple(args...));
        g_onDraw(call);
      }
    }
  };
};

void CountCalls(eGlFunctions& gl) {
  using tCounting = tCountingTable<eGlFunctions>;
  tCounting::original = gl;
#define KD_BENCH_COUNT(type, entry)                                           \
  tCounting::template tThunk<&eGlFunctions::entry, type>::name = "gl" #entry; \
  gl.entry = &tCounting::template tThunk<&eGlFunctions::entry, type>::Call;
  KD_GL_FUNCTIONS(KD_BENCH_COUNT)
#undef KD_BENCH_COUNT
}

uint64_t TotalCalls() {
  uint64_t total = 0;
  for (const auto& [name, count] : Calls()) total += count;
  return total;
}

// --- What a draw depends on -------------------------------------------------------------------------

// Entry points the replay needs beyond the back end's list, loaded from the
// same context.
struct eMore {
  PFNGLGETVERTEXATTRIBIVPROC GetVertexAttribiv = nullptr;
  PFNGLGETVERTEXATTRIBPOINTERVPROC GetVertexAttribPointerv = nullptr;
  PFNGLGETVERTEXATTRIBFVPROC GetVertexAttribfv = nullptr;
  PFNGLGETUNIFORMFVPROC GetUniformfv = nullptr;
  PFNGLGETUNIFORMIVPROC GetUniformiv = nullptr;
  PFNGLISENABLEDPROC IsEnabled = nullptr;
  PFNGLGETBOOLEANVPROC GetBooleanv = nullptr;
  PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC GetFramebufferAttachmentParameteriv = nullptr;
  PFNGLGETSAMPLERPARAMETERIVPROC GetSamplerParameteriv = nullptr;
  PFNGLUNIFORM4FVPROC Uniform4fv = nullptr;
  PFNGLUNIFORM1IVPROC Uniform1iv = nullptr;
  PFNGLVERTEXATTRIBIPOINTERPROC VertexAttribIPointer = nullptr;
  bool Load() {
    auto load = [](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(SDL_GL_GetProcAddress(name));
      return entry != nullptr;
    };
    return load(GetVertexAttribiv, "glGetVertexAttribiv") &&
           load(GetVertexAttribPointerv, "glGetVertexAttribPointerv") &&
           load(GetVertexAttribfv, "glGetVertexAttribfv") && load(GetUniformfv, "glGetUniformfv") &&
           load(GetUniformiv, "glGetUniformiv") && load(IsEnabled, "glIsEnabled") &&
           load(GetBooleanv, "glGetBooleanv") &&
           load(GetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv") &&
           load(GetSamplerParameteriv, "glGetSamplerParameteriv") && load(Uniform4fv, "glUniform4fv") &&
           load(Uniform1iv, "glUniform1iv") && load(VertexAttribIPointer, "glVertexAttribIPointer");
  }
};

constexpr int kUnits = 16;
constexpr int kAttributes = 16;
constexpr GLenum kCapabilities[] = {GL_DEPTH_TEST,       GL_STENCIL_TEST,   GL_BLEND,
                                    GL_CULL_FACE,        GL_SCISSOR_TEST,   GL_POLYGON_OFFSET_FILL,
                                    GL_FRAMEBUFFER_SRGB, GL_CLIP_DISTANCE0, GL_PROGRAM_POINT_SIZE};

struct eAttributeState {
  GLint enabled = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0, buffer = 0, integer = 0;
  void* pointer = nullptr;
  float constant[4] = {0, 0, 0, 1};
  bool operator==(const eAttributeState& o) const {
    return enabled == o.enabled &&
           (!enabled || (size == o.size && type == o.type && normalized == o.normalized && stride == o.stride &&
                         buffer == o.buffer && integer == o.integer && pointer == o.pointer)) &&
           (enabled || std::memcmp(constant, o.constant, sizeof constant) == 0);
  }
};

struct eUniformState {
  GLint location = -1;
  GLenum type = 0;
  GLint count = 0;
  std::vector<float> floats;
  std::vector<GLint> ints;
};

// Everything one draw depends on, as OpenGL had it at the draw.
struct eDrawCapture {
  eCall call;
  GLfloat clearColour[4] = {};
  GLfloat clearDepth = 1;
  GLint clearStencil = 0;
  // State.
  GLint program = 0, vertexArray = 0, elementBuffer = 0, framebuffer = 0;
  GLint colour = 0, depth = 0;  // the draw framebuffer's attachments (texture names)
  GLint viewport[4] = {}, scissor[4] = {};
  GLfloat depthRange[2] = {};
  std::vector<GLboolean> capabilities;
  GLint depthFunc = 0, cullFace = 0, frontFace = 0;
  GLboolean depthMask = 0, colourMask[4] = {};
  GLint blend[4] = {}, blendEquation[2] = {};
  GLint stencil[12] = {};
  GLfloat offset2[2] = {};
  GLint textures[kUnits] = {}, samplers[kUnits] = {};
  GLint textureTargets[kUnits] = {};
  eAttributeState attributes[kAttributes];
  std::vector<eUniformState> uniforms;
};

struct eReplay {
  std::vector<eDrawCapture> draws;
};

GLint Integer(const eGlFunctions& gl, GLenum what) {
  GLint value = 0;
  gl.GetIntegerv(what, &value);
  return value;
}

eDrawCapture Capture(const eGlFunctions& gl, const eMore& more, const eCall& call) {
  eDrawCapture c;
  c.call = call;
  gl.GetFloatv(GL_COLOR_CLEAR_VALUE, c.clearColour);
  gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &c.clearDepth);
  c.clearStencil = Integer(gl, GL_STENCIL_CLEAR_VALUE);
  c.program = Integer(gl, GL_CURRENT_PROGRAM);
  c.vertexArray = Integer(gl, GL_VERTEX_ARRAY_BINDING);
  c.elementBuffer = Integer(gl, GL_ELEMENT_ARRAY_BUFFER_BINDING);
  c.framebuffer = Integer(gl, GL_DRAW_FRAMEBUFFER_BINDING);
  if (c.framebuffer != 0) {
    GLint kind = 0;
    more.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
    if (kind == GL_TEXTURE) {
      more.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &c.colour);
    }
    more.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
    if (kind == GL_TEXTURE || kind == GL_RENDERBUFFER) {
      more.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &c.depth);
    }
  }
  gl.GetIntegerv(GL_VIEWPORT, c.viewport);
  gl.GetIntegerv(GL_SCISSOR_BOX, c.scissor);
  gl.GetFloatv(GL_DEPTH_RANGE, c.depthRange);
  for (GLenum capability : kCapabilities) c.capabilities.push_back(more.IsEnabled(capability));
  c.depthFunc = Integer(gl, GL_DEPTH_FUNC);
  c.cullFace = Integer(gl, GL_CULL_FACE_MODE);
  c.frontFace = Integer(gl, GL_FRONT_FACE);
  more.GetBooleanv(GL_DEPTH_WRITEMASK, &c.depthMask);
  more.GetBooleanv(GL_COLOR_WRITEMASK, c.colourMask);
  const GLenum blends[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
  for (int i = 0; i < 4; ++i) c.blend[i] = Integer(gl, blends[i]);
  c.blendEquation[0] = Integer(gl, GL_BLEND_EQUATION_RGB);
  c.blendEquation[1] = Integer(gl, GL_BLEND_EQUATION_ALPHA);
  const GLenum stencils[12] = {GL_STENCIL_FUNC,
                               GL_STENCIL_REF,
                               GL_STENCIL_VALUE_MASK,
                               GL_STENCIL_FAIL,
                               GL_STENCIL_PASS_DEPTH_FAIL,
                               GL_STENCIL_PASS_DEPTH_PASS,
                               GL_STENCIL_WRITEMASK,
                               GL_STENCIL_BACK_FUNC,
                               GL_STENCIL_BACK_REF,
                               GL_STENCIL_BACK_FAIL,
                               GL_STENCIL_BACK_PASS_DEPTH_PASS,
                               GL_STENCIL_BACK_WRITEMASK};
  for (int i = 0; i < 12; ++i) c.stencil[i] = Integer(gl, stencils[i]);
  gl.GetFloatv(GL_POLYGON_OFFSET_FACTOR, &c.offset2[0]);
  gl.GetFloatv(GL_POLYGON_OFFSET_UNITS, &c.offset2[1]);
  const GLint active = Integer(gl, GL_ACTIVE_TEXTURE);
  for (int unit = 0; unit < kUnits; ++unit) {
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    for (const auto& [binding, target] :
         {std::pair{GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D}, std::pair{GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_CUBE_MAP},
          std::pair{GL_TEXTURE_BINDING_3D, GL_TEXTURE_3D}}) {
      const GLint name = Integer(gl, binding);
      if (name != 0) {
        c.textures[unit] = name;
        c.textureTargets[unit] = static_cast<GLint>(target);
      }
    }
    c.samplers[unit] = Integer(gl, GL_SAMPLER_BINDING);
  }
  gl.ActiveTexture(static_cast<GLenum>(active));
  for (GLuint a = 0; a < kAttributes; ++a) {
    eAttributeState& s = c.attributes[a];
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.enabled);
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.size);
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.type);
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.normalized);
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.stride);
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &s.buffer);
    more.GetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &s.integer);
    more.GetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &s.pointer);
    more.GetVertexAttribfv(a, GL_CURRENT_VERTEX_ATTRIB, s.constant);
  }
  const auto program = static_cast<GLuint>(c.program);
  GLint uniforms = 0;
  gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint index = 0; index < uniforms; ++index) {
    char name[64] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(program, static_cast<GLuint>(index), sizeof name, &length, &size, &type, name);
    eUniformState u;
    u.location = gl.GetUniformLocation(program, name);
    if (u.location < 0) continue;
    u.type = type;
    u.count = size;
    const bool sampler =
        type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE || type == GL_SAMPLER_3D || type == GL_SAMPLER_2D_SHADOW;
    for (GLint element = 0; element < size; ++element) {
      if (sampler || type == GL_INT) {
        GLint value = 0;
        more.GetUniformiv(program, u.location + element, &value);
        u.ints.push_back(value);
      } else {
        GLfloat value[16] = {};
        more.GetUniformfv(program, u.location + element, value);
        u.floats.insert(u.floats.end(), value, value + 4);
      }
    }
    c.uniforms.push_back(std::move(u));
  }
  return c;
}

// --- The rig ----------------------------------------------------------------------------------------

class eFrameRig {
 public:
  static eFrameRig* Get(std::string& error) {
    static std::string why;
    static std::unique_ptr<eFrameRig> rig = [] {
      auto made = std::make_unique<eFrameRig>();
      if (!made->Make(why)) made.reset();
      return made;
    }();
    error = why;
    return rig.get();
  }

  // One frame as the program draws and presents it; the device's calls.
  uint64_t Frame() {
    Calls().clear();
    g_counting = true;
    Core::GuiCalls().collectDrawList();
    Render::DrawFrame();
    (void)device_->Present(nullptr, nullptr, 0);
    g_counting = false;
    return TotalCalls();
  }

  // One frame with its draws taken down, and the picture it drew.
  void TakeDown() {
    replay_ = {};
    static eFrameRig* self = nullptr;
    self = this;
    g_onDraw = [](const eCall& call) { self->replay_.draws.push_back(Capture(self->Original(), self->more_, call)); };
    Core::GuiCalls().collectDrawList();
    Render::DrawFrame();
    g_onDraw = nullptr;
    picture_ = ReadPicture();
  }

  const eGlFunctions& Original() const { return tCountingTable<eGlFunctions>::original; }

  // The replay of the taken-down draws as one frame of a loop of them; its
  // calls. Each state is sent when it differs from the draw before, the
  // first draw's from the last of the frame before (the first frame of the
  // loop, not counted, sends all).
  uint64_t Replay(bool first = false) {
    const eGlFunctions& gl = gpu_->Gl();  // counted
    Calls().clear();
    g_counting = !first;
    if (first) {
      activeUnit_ = -1;
      arrayBuffer_ = -1;
    }
    const eDrawCapture* last = first || replay_.draws.empty() ? nullptr : &replay_.draws.back();
    // The draw before, for what only draws read: a clear's capture holds
    // what the device's presenting left, which the replay never sent.
    const eDrawCapture* lastDraw = nullptr;
    if (!first) {
      for (const eDrawCapture& d : replay_.draws) {
        if (d.call.kind != eCall::kClear) lastDraw = &d;
      }
    }
    const eDrawCapture* lastClear = nullptr;
    if (!first) {
      for (const eDrawCapture& d : replay_.draws) {
        if (d.call.kind == eCall::kClear) lastClear = &d;
      }
    }
    for (const eDrawCapture& d : replay_.draws) {
      // The frame before ended presenting into the window's framebuffer.
      if (!last || last->framebuffer != d.framebuffer || &d == &replay_.draws.front()) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(d.framebuffer));
      }
      const eCall& call = d.call;
      if (call.kind == eCall::kClear) {
        // What a clear reads: the target, the masks, the scissor and the
        // values.
        SendTargetStates(gl, last, d);
        if ((call.mask & GL_COLOR_BUFFER_BIT) &&
            (!lastClear || std::memcmp(lastClear->clearColour, d.clearColour, sizeof d.clearColour) != 0)) {
          gl.ClearColor(d.clearColour[0], d.clearColour[1], d.clearColour[2], d.clearColour[3]);
        }
        if ((call.mask & GL_DEPTH_BUFFER_BIT) && (!lastClear || lastClear->clearDepth != d.clearDepth)) {
          gl.ClearDepth(d.clearDepth);
        }
        if ((call.mask & GL_STENCIL_BUFFER_BIT) && (!lastClear || lastClear->clearStencil != d.clearStencil)) {
          gl.ClearStencil(d.clearStencil);
        }
        gl.Clear(call.mask);
        lastClear = &d;
      } else {
        SendTargetStates(gl, last, d);
        SendDifferences(gl, lastDraw, d);
        lastDraw = &d;
        if (call.kind == eCall::kElements) {
          gl.DrawElementsBaseVertex(call.mode, call.count, call.indexType, reinterpret_cast<const void*>(call.offset),
                                    call.base);
        } else {
          gl.DrawArrays(call.mode, call.first, call.count);
        }
      }
      last = &d;
    }
    // Presenting: the picture copied into the window's framebuffer.
    if (!replay_.draws.empty()) {
      gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(replay_.draws.back().framebuffer));
      gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      gl.BlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    g_counting = false;
    return TotalCalls();
  }

  // The last draw's target as the picture.
  std::vector<uint32_t> ReadPicture() {
    std::vector<uint32_t> pixels(kSize * kSize);
    if (replay_.draws.empty()) return pixels;
    const eGlFunctions& gl = Original();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(replay_.draws.back().framebuffer));
    gl.ReadPixels(0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  size_t Draws() const { return replay_.draws.size(); }

 private:
  bool Make(std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    direct3d_ = D3D9::Gl::MakeGlDirect3D({}, error);
    if (!direct3d_) return false;
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = parameters.backBufferHeight = kSize;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24S8;
    if (direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_) !=
        D3D9::OK) {
      error = "the device cannot be made";
      return false;
    }
    auto* core = dynamic_cast<D3D9::eCoreDevice*>(device_.Get());
    gpu_ = core ? dynamic_cast<D3D9::Gl::eGlGpu*>(&core->Gpu()) : nullptr;
    if (!gpu_) {
      error = "the device's OpenGL functions cannot be reached";
      return false;
    }
    gpu_->Gl();
    if (!more_.Load()) {
      error = "OpenGL's query functions cannot be loaded";
      return false;
    }
    CountCalls(const_cast<eGlFunctions&>(gpu_->Gl()));
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer;
    tRef<D3D9::eSurface9> depth;
    (void)device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer);
    (void)device_->GetDepthStencilSurface(depth);
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    Core::FindVariable("r_cacheGeneratedShaders")->SetBool(false);  // nothing is written into the sample folder
    std::filesystem::current_path(Bench::SampleDataFolder());
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
    Render::Caps().vsVersion = Render::Caps().psVersion = 20;
    Render::eMaterial::DeviceNotify(false);
    Render::InitMainContext();
    eCamera::Perspective().SetViewport(Vec2(kSize, kSize));
    eCamera::Perspective().SetFieldOfView(0.8f);
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "hut";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "hut";
    Render::ApplyGrassOption();
    Core::GuiCalls().collectDrawList.Bind(&DrawSceneView);
    // The level as the start flow opens it for editing; the pages
    // themselves are GUI, which this bench does not link.
    SceneTests::OpenLevelForEditing("valley:patrol");
    if (!Scene::GetCurrent()) {
      error = "the sample level was not loaded";
      return false;
    }
    // Frames until what is made on first use is made.
    for (int i = 0; i < 3; ++i) (void)Frame();
    return true;
  }

  // What draws and clears both read.
  void SendTargetStates(const eGlFunctions& gl, const eDrawCapture* last, const eDrawCapture& d) {
    const auto differs = [&](auto member) { return !last || !(last->*member == d.*member); };
    if (!last || std::memcmp(last->viewport, d.viewport, sizeof d.viewport) != 0) {
      gl.Viewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
    }
    if (!last || std::memcmp(last->depthRange, d.depthRange, sizeof d.depthRange) != 0) {
      gl.DepthRange(d.depthRange[0], d.depthRange[1]);
    }
    for (size_t i = 0; i < d.capabilities.size(); ++i) {
      if (last && last->capabilities[i] == d.capabilities[i]) continue;
      if (d.capabilities[i]) {
        gl.Enable(kCapabilities[i]);
      } else {
        gl.Disable(kCapabilities[i]);
      }
    }
    if (d.capabilities[4] && (!last || std::memcmp(last->scissor, d.scissor, sizeof d.scissor) != 0)) {
      gl.Scissor(d.scissor[0], d.scissor[1], d.scissor[2], d.scissor[3]);
    }
    if (differs(&eDrawCapture::depthMask)) gl.DepthMask(d.depthMask);
    if (!last || std::memcmp(last->colourMask, d.colourMask, sizeof d.colourMask) != 0) {
      gl.ColorMask(d.colourMask[0], d.colourMask[1], d.colourMask[2], d.colourMask[3]);
    }
  }

  void SendDifferences(const eGlFunctions& gl, const eDrawCapture* last, const eDrawCapture& d) {
    const auto differs = [&](auto member) { return !last || !(last->*member == d.*member); };
    if (differs(&eDrawCapture::program)) gl.UseProgram(static_cast<GLuint>(d.program));
    if (differs(&eDrawCapture::depthFunc)) gl.DepthFunc(static_cast<GLenum>(d.depthFunc));
    if (differs(&eDrawCapture::cullFace)) gl.CullFace(static_cast<GLenum>(d.cullFace));
    if (differs(&eDrawCapture::frontFace)) gl.FrontFace(static_cast<GLenum>(d.frontFace));
    if (d.capabilities[2] && (!last || std::memcmp(last->blend, d.blend, sizeof d.blend) != 0)) {
      gl.BlendFuncSeparate(static_cast<GLenum>(d.blend[0]), static_cast<GLenum>(d.blend[1]),
                           static_cast<GLenum>(d.blend[2]), static_cast<GLenum>(d.blend[3]));
    }
    if (d.capabilities[2] && (!last || std::memcmp(last->blendEquation, d.blendEquation, sizeof d.blendEquation))) {
      gl.BlendEquationSeparate(static_cast<GLenum>(d.blendEquation[0]), static_cast<GLenum>(d.blendEquation[1]));
    }
    if (d.capabilities[5] && (!last || std::memcmp(last->offset2, d.offset2, sizeof d.offset2) != 0)) {
      gl.PolygonOffset(d.offset2[0], d.offset2[1]);
    }
    if (d.capabilities[1] && (!last || std::memcmp(last->stencil, d.stencil, sizeof d.stencil) != 0)) {
      gl.StencilFuncSeparate(GL_FRONT, static_cast<GLenum>(d.stencil[0]), d.stencil[1],
                             static_cast<GLuint>(d.stencil[2]));
      gl.StencilOpSeparate(GL_FRONT, static_cast<GLenum>(d.stencil[3]), static_cast<GLenum>(d.stencil[4]),
                           static_cast<GLenum>(d.stencil[5]));
      gl.StencilMaskSeparate(GL_FRONT, static_cast<GLuint>(d.stencil[6]));
    }
    // Textures and samplers the program samples: every unit that changed.
    for (int unit = 0; unit < kUnits; ++unit) {
      const bool texture =
          !last || last->textures[unit] != d.textures[unit] || last->textureTargets[unit] != d.textureTargets[unit];
      const bool sampler = !last || last->samplers[unit] != d.samplers[unit];
      if (!texture && !sampler) continue;
      if (d.textures[unit] == 0 && (!last || last->textures[unit] == 0) && d.samplers[unit] == 0) continue;
      if (texture) {
        if (activeUnit_ != unit) gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        activeUnit_ = unit;
        if (d.textures[unit] != 0) {
          gl.BindTexture(static_cast<GLenum>(d.textureTargets[unit]), static_cast<GLuint>(d.textures[unit]));
        } else if (last) {
          gl.BindTexture(static_cast<GLenum>(last->textureTargets[unit]), 0);
        }
      }
      if (sampler) gl.BindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(d.samplers[unit]));
    }
    if (differs(&eDrawCapture::vertexArray)) gl.BindVertexArray(static_cast<GLuint>(d.vertexArray));
    for (GLuint a = 0; a < kAttributes; ++a) {
      const eAttributeState& s = d.attributes[a];
      if (last && last->attributes[a] == s) continue;
      const bool wasOn = last && last->attributes[a].enabled;
      if (s.enabled) {
        if (!wasOn) gl.EnableVertexAttribArray(a);
        const eAttributeState* before = last ? &last->attributes[a] : nullptr;
        if (!before || before->buffer != s.buffer || before->size != s.size || before->type != s.type ||
            before->stride != s.stride || before->pointer != s.pointer || before->normalized != s.normalized) {
          if (arrayBuffer_ != s.buffer) gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.buffer));
          arrayBuffer_ = s.buffer;
          gl.VertexAttribPointer(a, s.size, static_cast<GLenum>(s.type), static_cast<GLboolean>(s.normalized), s.stride,
                                 s.pointer);
        }
      } else {
        if (wasOn) gl.DisableVertexAttribArray(a);
        gl.VertexAttrib4f(a, s.constant[0], s.constant[1], s.constant[2], s.constant[3]);
      }
    }
    if (differs(&eDrawCapture::elementBuffer)) {
      gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(d.elementBuffer));
    }
    // Uniforms: those whose values differ from the same program's last
    // draw (a program keeps its uniforms).
    const eDrawCapture* before = nullptr;
    if (last) {
      // Back from the draw before, round into the frame before.
      const size_t count = replay_.draws.size();
      size_t at = static_cast<size_t>(last - replay_.draws.data());
      for (size_t step = 0; step < count; ++step, at = (at + count - 1) % count) {
        if (replay_.draws[at].call.kind != eCall::kClear && replay_.draws[at].program == d.program) {
          before = &replay_.draws[at];
          break;
        }
      }
    }
    for (const eUniformState& u : d.uniforms) {
      const eUniformState* old = nullptr;
      if (before) {
        for (const eUniformState& candidate : before->uniforms) {
          if (candidate.location == u.location) old = &candidate;
        }
      }
      if (old && old->floats == u.floats && old->ints == u.ints) continue;
      if (!u.ints.empty()) {
        more_.Uniform1iv(u.location, static_cast<GLsizei>(u.ints.size()), u.ints.data());
        ++Calls()["glUniform1iv"];
      } else if (!u.floats.empty()) {
        more_.Uniform4fv(u.location, static_cast<GLsizei>(u.floats.size() / 4), u.floats.data());
        ++Calls()["glUniform4fv"];
      }
    }
  }

 public:
  std::vector<uint32_t> picture_;

 private:
  tRef<D3D9::eDirect3D9> direct3d_;
  tRef<D3D9::eDevice9> device_;
  D3D9::Gl::eGlGpu* gpu_ = nullptr;
  eMore more_;
  eReplay replay_;
  // What the replay bound last of what no draw's capture holds.
  int activeUnit_ = -1;
  GLint arrayBuffer_ = -1;
};

// The calls of the last frame counted by entry point, largest first, once
// per side.
void PrintCalls(const char* side) {
  static std::map<std::string, bool> printed;
  if (printed[side]) return;
  printed[side] = true;
  std::vector<std::pair<uint64_t, std::string>> byEntry;
  for (const auto& [name, count] : Calls()) byEntry.emplace_back(count, name);
  std::sort(byEntry.rbegin(), byEntry.rend());
  std::printf("%s", side);
  for (const auto& [count, name] : byEntry)
    std::printf(" %s %llu", name.c_str(), static_cast<unsigned long long>(count));
  std::printf("\n");
}

void BM_DeviceFrame(benchmark::State& state) {
  std::string error;
  eFrameRig* rig = eFrameRig::Get(error);
  if (!rig) {
    state.SkipWithError(("no OpenGL here: " + error).c_str());
    return;
  }
  uint64_t calls = 0;
  for (auto _ : state) calls = rig->Frame();
  PrintCalls("the device's calls in a frame:");
  state.counters["gl_calls"] = static_cast<double>(calls);
  state.counters["figure"] = static_cast<double>(calls) * 1e-9;  // the table shows it as is
}
BENCHMARK(BM_DeviceFrame)->Iterations(20);

void BM_RawReplay(benchmark::State& state) {
  std::string error;
  eFrameRig* rig = eFrameRig::Get(error);
  if (!rig) {
    state.SkipWithError(("no OpenGL here: " + error).c_str());
    return;
  }
  rig->TakeDown();
  (void)rig->Replay(true);
  uint64_t calls = 0;
  for (auto _ : state) calls = rig->Replay();
  PrintCalls("the replay's calls in a frame:");
  state.counters["gl_calls"] = static_cast<double>(calls);
  state.counters["figure"] = static_cast<double>(calls) * 1e-9;
  state.counters["draws"] = static_cast<double>(rig->Draws());
  const std::vector<uint32_t> replayed = rig->ReadPicture();
  size_t differ = 0;
  size_t first = 0;
  for (size_t i = replayed.size(); i-- > 0;) {
    if ((replayed[i] & 0xFFFFFFu) == (rig->picture_[i] & 0xFFFFFFu)) continue;
    ++differ;
    first = i;
  }
  if (differ != 0) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the replay drew another picture: %zu pixels differ, the first at (%zu, %zu): %06x, %06x", differ,
                  first % kSize, first / kSize, replayed[first] & 0xFFFFFFu, rig->picture_[first] & 0xFFFFFFu);
    state.SkipWithError(text);
  }
}
BENCHMARK(BM_RawReplay)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"GL calls of a frame: device / raw replay", "BM_DeviceFrame", "BM_RawReplay", 1.5}}, "figure");
}
