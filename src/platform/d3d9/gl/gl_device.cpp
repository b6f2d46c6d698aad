/*
 * Carries out Direct3D 9 device calls with OpenGL: it checks arguments, makes resources on one
 * shared context, and turns copies, clears and target changes into framebuffer work. Setters
 * mostly record values and raise dirty flags; BindTargets attaches the recorded targets when their
 * flag is up. Work that changes OpenGL state directly, such as Blit, Clear and ColorFill, raises
 * flags again because the recorded state no longer matches. The device holds the back buffer and
 * automatic depth surface; Reset replaces them, and after a refused Reset Present fails and Clear
 * draws nothing until one succeeds.
 */
#include "platform/d3d9/gl/gl_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_presenter.h"
#include "platform/d3d9/shader_text.h"
#include "platform/d3d9/shader_tokens.h"

namespace D3D9::Gl {
namespace {

// What the device reports free when it cannot ask the driver: the share of
// video memory the engine's budget is written for.
constexpr uint64_t kVideoMemory = 512ull * 1024 * 1024;

// The cast gives null both for a null surface and for one of another class, so callers cover both
// cases with one test.
eGlSurface* AsSurface(eSurface9* surface) { return dynamic_cast<eGlSurface*>(surface); }

// A null rectangle means the whole image. Any other is refused, not clipped, when it is empty,
// inverted or reaches outside: for a 64 x 64 image {0, 0, 64, 64} passes and {0, 0, 65, 64} fails.
// The sign tests come first, so the unsigned casts never see a negative number.
bool Resolve(uint32_t width, uint32_t height, const eRect* rect, eRect& out) {
  if (!rect) {
    out = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
  }
  out = *rect;
  return out.left >= 0 && out.top >= 0 && out.right > out.left && out.bottom > out.top &&
         static_cast<uint32_t>(out.right) <= width && static_cast<uint32_t>(out.bottom) <= height;
}

// The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF0000 gives red
// 1, green and blue 0, and alpha 128 / 255.
void ClearColorOf(const eGlFunctions& gl, uint32_t color) {
  gl.ClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
}

}  // namespace

// --- Creation -----------------------------------------------------------------------------

tRef<eDevice9> eGlDevice::Create(eDirect3D9* owner, SDL_Window* window, const eCaps& caps, const eDisplayMode& desktop,
                                 const ePresentParameters& parameters, const eGlHost& host, std::string& error) {
  std::shared_ptr<eGlContext> context =
      eGlContext::Create(window, parameters.backBufferWidth, parameters.backBufferHeight, error);
  if (!context) return {};
  tRef<eDevice9> device(new eGlDevice(owner, context, caps, desktop, parameters, host));
  auto* made = static_cast<eGlDevice*>(device.Get());
  if (Failed(made->CreateSwapChain())) {
    error = "the swap chain cannot be made";
    return {};
  }
  // Must follow CreateSwapChain, since it binds the back buffer and the automatic depth surface as
  // the first targets.
  made->ResetStates();
  return device;
}

eGlDevice::eGlDevice(eDirect3D9* owner, std::shared_ptr<eGlContext> context, const eCaps& caps,
                     const eDisplayMode& desktop, const ePresentParameters& parameters, const eGlHost& host)
    : owner_(owner),
      context_(std::move(context)),
      caps_(caps),
      desktop_(desktop),
      parameters_(parameters),
      host_(host) {
  // The context is shared and may outlive the device, so the destructor has to clear this pointer
  // again.
  context_->device = this;
  const eGlFunctions& gl = Gl();
  gl.GenFramebuffers(1, &framebuffer_);
  gl.GenVertexArrays(1, &vertexArray_);
  gl.GenBuffers(1, &upBuffer_);
  gl.GenSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
  // New sampler objects hold OpenGL's defaults, not the recorded sampler states, so all of them
  // count as out of date.
  samplersDirty_.fill(true);
}

// Bound objects, the swap chain's surfaces and the presenter go first, while the device's own
// OpenGL objects still exist. The context's pointer to the device is cleared last, so whatever is
// released here still finds it set.
eGlDevice::~eGlDevice() {
  ReleaseBindings();
  backBuffer_.Reset();
  autoDepth_.Reset();
  presenter_.reset();
  const eGlFunctions& gl = Gl();
  // Linked programs belong to the device rather than to the shaders they were linked from, so they
  // are deleted here.
  for (auto& [key, program] : programs_) gl.DeleteProgram(program.program);
  gl.DeleteFramebuffers(1, &framebuffer_);
  gl.DeleteVertexArrays(1, &vertexArray_);
  gl.DeleteBuffers(1, &upBuffer_);
  gl.DeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
  context_->device = nullptr;
}

uint32_t eGlDevice::Release() {
  // A count already at zero stays there instead of wrapping round to a huge number.
  if (count_ == 0) return 0;
  const uint32_t left = --count_;
  if (left == 0) delete this;
  return left;
}

void eGlDevice::Note(const std::string& line) {
  if (host_.log) {
    host_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Reads everything from parameters_, so Create and Reset must have that filled in before calling.
// A failure at the depth format leaves a back buffer without its depth surface; Create then gives
// up the device and Reset marks it as not reset.
eResult eGlDevice::CreateSwapChain() {
  const eGlFormat color = GlFormatOf(parameters_.backBufferFormat, false);
  if (!color.renderable || color.depth) return ERR_INVALIDCALL;
  backBuffer_ = tRef<eGlSurface>(new eGlSurface(context_, parameters_.backBufferFormat, parameters_.backBufferWidth,
                                                parameters_.backBufferHeight, POOL_DEFAULT, USAGE_RENDERTARGET,
                                                parameters_.multiSampleType, parameters_.multiSampleQuality,
                                                (parameters_.flags & PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0));
  // This mark is what Reset looks for: any default-pool object without it makes the reset fail.
  backBuffer_->swapChain = true;
  if (parameters_.enableAutoDepthStencil) {
    if (!GlFormatOf(parameters_.autoDepthStencilFormat, false).depth) return ERR_INVALIDCALL;
    autoDepth_ = tRef<eGlSurface>(new eGlSurface(
        context_, parameters_.autoDepthStencilFormat, parameters_.backBufferWidth, parameters_.backBufferHeight,
        POOL_DEFAULT, USAGE_DEPTHSTENCIL, parameters_.multiSampleType, parameters_.multiSampleQuality, false));
    autoDepth_->swapChain = true;
  }
  // Frames wait for the display's refresh unless the caller asks otherwise.
  context_->Use();
  // SDL applies the interval to the current context, hence the Use just before.
  SDL_GL_SetSwapInterval(parameters_.presentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  // Only the context's own window follows the back buffer's size; a window of the program's is
  // left as it is.
  if (context_->OwnsWindow()) {
    SDL_SetWindowSize(context_->Window(), static_cast<int>(parameters_.backBufferWidth),
                      static_cast<int>(parameters_.backBufferHeight));
  }
  return OK;
}

// Leaves the device with no render target at all, so a caller that goes on drawing must bind one,
// as ResetStates does. Strides, offsets and the vertex format are not touched here.
void eGlDevice::ReleaseBindings() {
  for (auto& texture : textures_) texture.Reset();
  for (auto& stream : streams_) stream.Reset();
  indices_.Reset();
  declaration_.Reset();
  vertexShader_.Reset();
  pixelShader_.Reset();
  renderTarget_.Reset();
  depthStencil_.Reset();
  targetsDirty_ = true;
}

void eGlDevice::ResetStates() {
  SetDefaultStates(states_, parameters_);
  ReleaseBindings();
  strides_.fill(0);
  offsets_.fill(0);
  fvf_ = 0;
  fvfElements_.clear();
  // Both targets come from the swap chain. Without an automatic depth surface depthStencil_
  // becomes null, and Clear then refuses depth and stencil flags.
  renderTarget_ = backBuffer_;
  depthStencil_ = autoDepth_;
  scissor_ = {0, 0, static_cast<int32_t>(parameters_.backBufferWidth),
              static_cast<int32_t>(parameters_.backBufferHeight)};
  inScene_ = false;
  // No OpenGL call is made here; the flags mark all recorded state as still to be applied.
  statesDirty_ = true;
  samplersDirty_.fill(true);
  targetsDirty_ = true;
}

// --- The device ------------------------------------------------------------------------------

eResult eGlDevice::TestCooperativeLevel() { return notReset_ ? ERR_DEVICENOTRESET : OK; }

// An estimate, not a question to the driver: the fixed budget less the context's defaultBytes.
// With 100 MiB counted it answers 412 MiB, and at or above the budget it answers 0 rather than
// wrapping round.
uint32_t eGlDevice::GetAvailableTextureMem() {
  const uint64_t used = context_->defaultBytes;
  return static_cast<uint32_t>(kVideoMemory > used ? kVideoMemory - used : 0);
}

eResult eGlDevice::GetDeviceCaps(eCaps& caps) {
  caps = caps_;
  return OK;
}

// In a window the answer is the desktop's mode as given at creation; in full screen it is put
// together from the back buffer's parameters.
eResult eGlDevice::GetDisplayMode(uint32_t, eDisplayMode& mode) {
  if (parameters_.windowed) {
    mode = desktop_;
  } else {
    mode = {parameters_.backBufferWidth, parameters_.backBufferHeight, parameters_.fullScreenRefreshRateInHz,
            parameters_.backBufferFormat};
  }
  return OK;
}

// Missing values are filled in in the caller's own structure, so the caller sees the sizes chosen,
// even when the reset is refused afterwards. The checks all run before the old swap chain is
// dropped, so a refusal by them keeps the back buffer, though the bindings are already gone.
eResult eGlDevice::Reset(ePresentParameters& parameters) {
  if (parameters.backBufferCount == 0) parameters.backBufferCount = 1;
  if (parameters.windowed) {
    int width = 0, height = 0;
    // A zero size takes the drawable size of the program's window. With a window of the context's
    // own, or a drawable size of 0, the desktop's size is used instead.
    if (!context_->OwnsWindow()) SDL_GL_GetDrawableSize(context_->Window(), &width, &height);
    if (parameters.backBufferWidth == 0) parameters.backBufferWidth = width > 0 ? uint32_t(width) : desktop_.width;
    if (parameters.backBufferHeight == 0) {
      parameters.backBufferHeight = height > 0 ? uint32_t(height) : desktop_.height;
    }
    if (parameters.backBufferFormat == FMT_UNKNOWN) parameters.backBufferFormat = desktop_.format;
  }
  // The device lets go of what is bound; the caller must have released every
  // default-pool object (the back buffer and depth surface it fetched too).
  ReleaseBindings();
  const eGlFormat color = GlFormatOf(parameters.backBufferFormat, false);
  bool refused = parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0 ||
                 parameters.backBufferCount > 3 || !color.renderable || color.depth ||
                 (parameters.enableAutoDepthStencil && !GlFormatOf(parameters.autoDepthStencilFormat, false).depth);
  // Only the swap chain's surfaces may remain, and each held by the device alone: a count above 1
  // means a caller still has a reference. This depends on ReleaseBindings having run, as
  // renderTarget_ and depthStencil_ would otherwise hold second references to them.
  for (eObject9* object : context_->defaultPool) {
    auto* surface = dynamic_cast<eGlSurface*>(object);
    if (!surface || !surface->swapChain || surface->Count() > 1) refused = true;
  }
  if (refused) {
    notReset_ = true;
    return ERR_INVALIDCALL;
  }
  backBuffer_.Reset();
  autoDepth_.Reset();
  // CreateSwapChain reads parameters_, so the new values must be stored before it runs.
  parameters_ = parameters;
  if (Failed(CreateSwapChain())) {
    // The old surfaces are gone by now, so there may be no back buffer. The flag makes Present
    // return before it would use one.
    notReset_ = true;
    return ERR_INVALIDCALL;
  }
  ResetStates();
  notReset_ = false;
  return OK;
}

eResult eGlDevice::Present(const eRect*, const eRect*, eWindowHandle) {
  // Also guards the use of backBuffer_ below, which a failed Reset can leave empty.
  if (notReset_) return ERR_DEVICELOST;
  if (inScene_) return ERR_INVALIDCALL;
  if (!presenter_) presenter_ = std::make_unique<eGlPresenter>(*context_);
  std::array<uint16_t, 768> ramp{};
  // The presenter gets a ramp only when the host has the callback and it answers true; otherwise
  // it gets null.
  const bool hasRamp = host_.gammaRamp && host_.gammaRamp(ramp);
  presenter_->Present(*backBuffer_, hasRamp ? &ramp : nullptr);
  SDL_GL_SwapWindow(context_->Window());
  // After the presenter has run, none of the recorded state is taken to hold in OpenGL any more,
  // so states, samplers and targets are all marked.
  statesDirty_ = true;
  samplersDirty_.fill(true);
  targetsDirty_ = true;
  return OK;
}

uint32_t eGlDevice::ReadPresentedPixel(uint32_t x, uint32_t y) {
  const eGlFunctions& gl = Gl();
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(context_->Window(), &width, &height);
  // Framebuffer 0 is the window itself, and its front buffer holds the frame last swapped in.
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl.ReadBuffer(GL_FRONT);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  uint32_t value = 0;
  // The caller counts rows from the top and OpenGL from the bottom: at height 480, y = 0 reads row
  // 479. The bytes come as blue, green, red, alpha, which a little-endian machine reads as
  // 0xAARRGGBB.
  gl.ReadPixels(static_cast<GLint>(x), height - 1 - static_cast<GLint>(y), 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &value);
  gl.ReadBuffer(GL_BACK);
  return value;
}

eResult eGlDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType, tRef<eSurface9>& surface) {
  if (swapChain != 0 || index >= parameters_.backBufferCount || !backBuffer_) return ERR_INVALIDCALL;
  // The swap chain's buffers take turns behind one surface: a flip exchanges
  // pixels, not surfaces.
  surface = tRef<eSurface9>(backBuffer_.Get());
  return OK;
}

// --- Resources --------------------------------------------------------------------------------

eResult eGlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                                 ePool pool, tRef<eTexture9>& texture) {
  const eFormatLayout layout = GetFormatLayout(format);
  const eGlFormat gl = GlFormatOf(format, Gl().s3tc);
  const uint32_t full = FullMipLevelCount(width, height);
  // A level count of 0 passes this test and is resolved further down; only a count beyond the full
  // chain is refused, such as 10 for a 256 x 256 texture, whose chain has 9.
  if (width == 0 || height == 0 || !gl.Offered() || levels > full || pool > POOL_SCRATCH ||
      width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
    return ERR_INVALIDCALL;
  }
  if (usage & USAGE_RENDERTARGET) {
    // Render targets and depth textures must be in the default pool, and each needs a format of
    // its own kind: renderable colour here, depth in the next branch.
    if (pool != POOL_DEFAULT || !gl.renderable || gl.depth) return ERR_INVALIDCALL;
  } else if (usage & USAGE_DEPTHSTENCIL) {
    if (pool != POOL_DEFAULT || !gl.depth) return ERR_INVALIDCALL;
  } else if (layout.depth) {
    // A depth format is accepted only together with the depth-stencil usage.
    return ERR_INVALIDCALL;
  }
  if ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED) return ERR_INVALIDCALL;
  // With generated mipmaps the texture is made with a single level; otherwise 0 asks for the whole
  // chain.
  if (levels == 0) levels = (usage & USAGE_AUTOGENMIPMAP) ? 1 : full;
  texture = tRef<eTexture9>(new eGlTexture(context_, width, height, levels, usage, format, pool));
  return OK;
}

eResult eGlDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                       eFormat format, ePool pool, tRef<eVolumeTexture9>& texture) {
  const eFormatLayout layout = GetFormatLayout(format);
  const uint32_t full = FullMipLevelCount(width, height, depth);
  // The format is looked up without S3TC here, unlike for flat and cube textures, and neither
  // target usage is allowed.
  if (width == 0 || height == 0 || depth == 0 || !GlFormatOf(format, false).Offered() || layout.depth ||
      levels > full || (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) || pool > POOL_SCRATCH) {
    return ERR_INVALIDCALL;
  }
  if (levels == 0) levels = full;
  texture = tRef<eVolumeTexture9>(new eGlVolumeTexture(context_, width, height, depth, levels, usage, format, pool));
  return OK;
}

eResult eGlDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                                     tRef<eCubeTexture9>& texture) {
  const eGlFormat gl = GlFormatOf(format, Gl().s3tc);
  const uint32_t full = FullMipLevelCount(edgeLength, edgeLength);
  // Cube textures take no depth formats and no depth-stencil usage at all; a render target cube
  // has the pool and format conditions of a flat one.
  if (edgeLength == 0 || !gl.Offered() || gl.depth || levels > full || pool > POOL_SCRATCH ||
      (usage & USAGE_DEPTHSTENCIL)) {
    return ERR_INVALIDCALL;
  }
  if ((usage & USAGE_RENDERTARGET) && (pool != POOL_DEFAULT || !gl.renderable)) return ERR_INVALIDCALL;
  if (levels == 0) levels = full;
  texture = tRef<eCubeTexture9>(new eGlCubeTexture(context_, edgeLength, levels, usage, format, pool));
  return OK;
}

eResult eGlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                      tRef<eVertexBuffer9>& buffer) {
  // The comparison is >= where the texture calls have >, so buffers refuse the scratch pool itself
  // as well as values beyond it.
  if (length == 0 || pool >= POOL_SCRATCH || ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED)) {
    return ERR_INVALIDCALL;
  }
  buffer = tRef<eVertexBuffer9>(new eGlVertexBuffer(context_, length, usage, fvf, pool));
  return OK;
}

eResult eGlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                     tRef<eIndexBuffer9>& buffer) {
  if (length == 0 || pool >= POOL_SCRATCH || (format != FMT_INDEX16 && format != FMT_INDEX32) ||
      ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED)) {
    return ERR_INVALIDCALL;
  }
  buffer = tRef<eIndexBuffer9>(new eGlIndexBuffer(context_, length, usage, format, pool));
  return OK;
}

eResult eGlDevice::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultiSampleType multiSample,
                                      uint32_t multiSampleQuality, bool lockable, tRef<eSurface9>& surface) {
  const eGlFormat gl = GlFormatOf(format, false);
  // A surface cannot be both lockable and multisampled.
  if (width == 0 || height == 0 || !gl.renderable || gl.depth || (lockable && multiSample != MULTISAMPLE_NONE) ||
      width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
    return ERR_INVALIDCALL;
  }
  surface = tRef<eSurface9>(new eGlSurface(context_, format, width, height, POOL_DEFAULT, USAGE_RENDERTARGET,
                                           multiSample, multiSampleQuality, lockable));
  return OK;
}

eResult eGlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                             eMultiSampleType multiSample, uint32_t multiSampleQuality, bool,
                                             tRef<eSurface9>& surface) {
  if (width == 0 || height == 0 || !GlFormatOf(format, false).depth) return ERR_INVALIDCALL;
  // The caller's wish for discarding is ignored, and the surface is made as not lockable.
  surface = tRef<eSurface9>(new eGlSurface(context_, format, width, height, POOL_DEFAULT, USAGE_DEPTHSTENCIL,
                                           multiSample, multiSampleQuality, false));
  return OK;
}

eResult eGlDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                               tRef<eSurface9>& surface) {
  const eFormatLayout layout = GetFormatLayout(format);
  // Outside the default pool the format only needs a known memory layout; OpenGL has to offer it
  // only for the default pool. Index and depth formats and the managed pool are refused in every
  // case.
  if (width == 0 || height == 0 || !layout.Known() || layout.index || layout.depth || pool == POOL_MANAGED ||
      pool > POOL_SCRATCH || (pool == POOL_DEFAULT && !GlFormatOf(format, Gl().s3tc).Offered())) {
    return ERR_INVALIDCALL;
  }
  surface = tRef<eSurface9>(new eGlSurface(context_, format, width, height, pool, 0, MULTISAMPLE_NONE, 0, true));
  return OK;
}

// The caller's array carries no length, so it is read up to its end marker. At most 65 entries are
// looked at, 64 elements and the marker, and a list without a marker by then is refused.
eResult eGlDevice::CreateVertexDeclaration(const eVertexElement* elements, tRef<eVertexDeclaration9>& declaration) {
  if (!elements) return ERR_INVALIDCALL;
  std::vector<eVertexElement> list;
  for (size_t i = 0; i <= 64; ++i) {
    list.push_back(elements[i]);
    // Tested before the range checks, because the end marker itself has the unused type and would
    // fail them.
    if (elements[i] == DECL_END) {
      declaration = tRef<eVertexDeclaration9>(new eGlDeclaration(context_, std::move(list)));
      return OK;
    }
    if (elements[i].type >= DECLTYPE_UNUSED || elements[i].usage > DECLUSAGE_SAMPLE ||
        elements[i].stream >= MAX_STREAMS) {
      return ERR_INVALIDCALL;
    }
  }
  return ERR_INVALIDCALL;
}

namespace {

// The compiled stage of a function, or why there is none.
eResult CompileFunction(const eGlFunctions& gl, const uint32_t* function, bool vertex, uint32_t highestMajor,
                        uint64_t serial, eGlStage& stage, std::string& log) {
  const size_t tokens = function ? ShaderFunctionTokens(function, vertex) : 0;
  // Null functions arrive here as 0 tokens, so this test must come before function[0] is read.
  if (tokens == 0 || ShaderVersionMajor(function[0]) > highestMajor) return ERR_INVALIDCALL;
  const std::optional<std::string> text = ShaderFunctionText(function, tokens);
  if (!text) {
    // Gives the caller a message for a failure that no compiler run would explain.
    log = "the shader function holds no program text";
    return ERR_INVALIDCALL;
  }
  const std::string source = vertex ? VertexStageSource(*text) : PixelStageSource(*text);
  stage.shader = CompileStage(gl, vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source, log);
  if (!stage.shader) return ERR_INVALIDCALL;
  // The stage is filled in only once it has compiled. The tokens are copied, so the caller's array
  // need not outlive this call.
  stage.function.assign(function, function + tokens);
  stage.body = *text;
  stage.serial = serial;
  return OK;
}

}  // namespace

eResult eGlDevice::CreateVertexShader(const uint32_t* function, tRef<eVertexShader9>& shader) {
  eGlStage stage;
  std::string log;
  const eResult result =
      CompileFunction(Gl(), function, true, ShaderVersionMajor(caps_.vertexShaderVersion), nextSerial_, stage, log);
  if (Failed(result)) {
    // Some failures bring no message, such as a null function; the text of an earlier failure then
    // stays in shaderLog_.
    if (!log.empty()) shaderLog_ = log;
    NoteShaderTextMessages(log);
    return result;
  }
  // Advances only when a shader is made, so each one gets its own serial, by which programs_ is
  // keyed and ForgetStage searches.
  ++nextSerial_;
  shader = tRef<eVertexShader9>(new eGlVertexShader(context_, std::move(stage)));
  return OK;
}

eResult eGlDevice::CreatePixelShader(const uint32_t* function, tRef<ePixelShader9>& shader) {
  eGlStage stage;
  std::string log;
  const eResult result =
      CompileFunction(Gl(), function, false, ShaderVersionMajor(caps_.pixelShaderVersion), nextSerial_, stage, log);
  if (Failed(result)) {
    if (!log.empty()) shaderLog_ = log;
    NoteShaderTextMessages(log);
    return result;
  }
  // Vertex and pixel shaders draw from the same counter, so a serial names one shader of either
  // kind and ForgetStage can compare it with both halves of a key.
  ++nextSerial_;
  shader = tRef<ePixelShader9>(new eGlPixelShader(context_, std::move(stage)));
  return OK;
}

eResult eGlDevice::CreateQuery(eQueryType type, tRef<eQuery9>& query) {
  if (type != QUERYTYPE_EVENT && type != QUERYTYPE_OCCLUSION) return ERR_NOTAVAILABLE;
  query = tRef<eQuery9>(new eGlQuery(context_, type));
  return OK;
}

void eGlDevice::ForgetStage(uint64_t serial) {
  const eGlFunctions& gl = Gl();
  // One stage can be part of many linked programs, so the whole map is walked. Erasing already
  // gives the next entry, which is why the loop steps forward only in the other branch.
  for (auto it = programs_.begin(); it != programs_.end();) {
    if (it->first.vertex == serial || it->first.pixel == serial) {
      gl.DeleteProgram(it->second.program);
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- Copies -------------------------------------------------------------------------------------

bool eGlDevice::Blit(eGlSurface& from, const eRect& fromRect, eGlSurface& to, const eRect& toRect, GLenum filter) {
  // Both refusals come before any OpenGL state changes; StretchRect turns them into an invalid
  // call. Colour and depth images cannot be copied into each other.
  if (!from.OnGpu() || !to.OnGpu()) return false;
  const bool depth = from.Attachment().depth;
  if (depth != to.Attachment().depth) return false;
  const eGlFunctions& gl = Gl();
  // Stencil is copied only when both images have it; otherwise the depth alone moves.
  const GLbitfield mask =
      depth ? (GL_DEPTH_BUFFER_BIT | (from.Attachment().stencil && to.Attachment().stencil ? GL_STENCIL_BUFFER_BIT : 0))
            : GL_COLOR_BUFFER_BIT;
  const GLenum point =
      depth ? (from.Attachment().stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
  const GLenum toPoint =
      depth ? (to.Attachment().stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
  const bool scaled = fromRect.right - fromRect.left != toRect.right - toRect.left ||
                      fromRect.bottom - fromRect.top != toRect.bottom - toRect.top;
  // A multisampled image is resolved at its own size before any scaling.
  GLuint resolved = 0;
  eGlAttachment source = from.Attachment();
  // OpenGL refuses to read a multisampled framebuffer into a rectangle of another size. Copying
  // 800 x 600 with 4 samples to 400 x 300 thus takes two steps: a resolve of the whole image into
  // a temporary renderbuffer, then the scaled copy from that.
  if (source.samples > 0 && scaled && !depth) {
    eSurfaceDesc desc;
    from.GetDesc(desc);
    gl.GenRenderbuffers(1, &resolved);
    gl.BindRenderbuffer(GL_RENDERBUFFER, resolved);
    // A sample count of 0 makes an ordinary single-sample renderbuffer, in the source's own
    // internal format.
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, from.GlFormat().internal, static_cast<GLsizei>(desc.width),
                                      static_cast<GLsizei>(desc.height));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, context_->Scratch(0));
    Attach(gl, GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->Scratch(1));
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolved);
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
    // Blits obey the scissor test, so one left on by earlier drawing would cut the copy off.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BlitFramebuffer(0, 0, static_cast<GLint>(desc.width), static_cast<GLint>(desc.height), 0, 0,
                       static_cast<GLint>(desc.width), static_cast<GLint>(desc.height), GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    // From here on the resolved copy is the source. Emptying the attachment first drops the old
    // sample count and texture.
    source = {};
    source.renderbuffer = resolved;
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, context_->Scratch(0));
  // No depth image may stay beside the colour one: with another sample count it would make the
  // framebuffer incomplete and the blit fail.
  if (!depth) gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  Attach(gl, GL_READ_FRAMEBUFFER, point, source);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->Scratch(1));
  Attach(gl, GL_DRAW_FRAMEBUFFER, toPoint, to.Attachment());
  if (!depth) {
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
  }
  gl.Disable(GL_SCISSOR_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthMask(GL_TRUE);
  gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  // OpenGL accepts only nearest filtering when depth or stencil is copied, so the caller's filter
  // counts for colour alone.
  gl.BlitFramebuffer(fromRect.left, fromRect.top, fromRect.right, fromRect.bottom, toRect.left, toRect.top,
                     toRect.right, toRect.bottom, mask, depth ? GL_NEAREST : filter);
  // Leave the scratch framebuffers empty, so no image stays attached.
  Attach(gl, GL_READ_FRAMEBUFFER, point, {});
  Attach(gl, GL_DRAW_FRAMEBUFFER, toPoint, {});
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (resolved) gl.DeleteRenderbuffers(1, &resolved);
  // The scissor test, the write masks and the framebuffer bindings now differ from what the device
  // recorded.
  statesDirty_ = true;
  targetsDirty_ = true;
  return true;
}

eResult eGlDevice::UpdateSurface(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                                 const ePoint* destinationPoint) {
  eGlSurface* from = AsSurface(source);
  eGlSurface* to = AsSurface(destination);
  // The destination must be a texture's image, since the upload goes through TexSubImage2D; one
  // backed by a renderbuffer is refused.
  if (!from || !to || from->GetPool() != POOL_SYSTEMMEM || to->GetPool() != POOL_DEFAULT ||
      from->Image().format != to->Image().format || !to->OnGpu() || to->Attachment().renderbuffer) {
    return ERR_INVALIDCALL;
  }
  eRect rect;
  if (!Resolve(from->Image().width, from->Image().height, sourceRect, rect)) return ERR_INVALIDCALL;
  const ePoint point = destinationPoint ? *destinationPoint : ePoint{};
  // The destination rectangle has the source's size, and Resolve refuses it when it sticks out: 64
  // x 64 texels put at x = 32 in a surface 64 wide would end at 96.
  const eRect target{point.x, point.y, point.x + rect.right - rect.left, point.y + rect.bottom - rect.top};
  eRect checked;
  if (!Resolve(to->Image().width, to->Image().height, &target, checked)) return ERR_INVALIDCALL;
  const eGlFormat& format = to->GlFormat();
  const eGlFunctions& gl = Gl();
  eGlImage& image = from->Image();
  const eGlAttachment& attachment = to->Attachment();
  // A cube face is bound through the cube map target, while the upload calls below name the face
  // itself.
  const GLenum bindTarget = attachment.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  gl.BindTexture(bindTarget, attachment.texture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto w = static_cast<GLsizei>(rect.right - rect.left), h = static_cast<GLsizei>(rect.bottom - rect.top);
  // For these formats even a rectangle or point that covers the whole level is refused; both must
  // be null and the sizes equal.
  if (format.compressed || format.decoded) {
    // Blocks move as whole levels.
    if (sourceRect || destinationPoint || image.width != to->Image().width || image.height != to->Image().height) {
      gl.BindTexture(bindTarget, 0);
      return ERR_INVALIDCALL;
    }
    if (format.compressed) {
      gl.CompressedTexSubImage2D(attachment.target, attachment.level, 0, 0, w, h, format.internal,
                                 static_cast<GLsizei>(image.Size()), image.Data());
    } else {
      // Blocks the driver does not take are expanded in memory and uploaded as four-byte texels.
      const std::vector<uint8_t> texels =
          DecodeBlocks(image.format, image.Data(), image.pitch, image.width, image.height);
      gl.TexSubImage2D(attachment.target, attachment.level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    }
  } else {
    const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
    // OpenGL counts the row length in texels, not bytes: a pitch of 1024 with 4-byte texels gives
    // 256. This lets a narrow rectangle be taken out of a wider image.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.pitch / bytes));
    gl.TexSubImage2D(attachment.target, attachment.level, point.x, point.y, w, h, format.format, format.type,
                     image.At(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top)));
    // Pixel store settings last across calls, so a row length left here would skew later uploads.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  gl.BindTexture(bindTarget, 0);
  return OK;
}

eResult eGlDevice::UpdateTexture(eBaseTexture9* source, eBaseTexture9* destination) {
  eGlTextureStore* from = source ? StoreOf(source) : nullptr;
  eGlTextureStore* to = destination ? StoreOf(destination) : nullptr;
  if (!from || !to || from->pool != POOL_SYSTEMMEM || to->pool != POOL_DEFAULT || from->format != to->format ||
      from->Target() != to->Target()) {
    return ERR_INVALIDCALL;
  }
  // Levels are matched by size: the destination may start lower in the chain.
  for (uint32_t face = 0; face < to->Faces(); ++face) {
    for (uint32_t level = 0; level < to->Levels(); ++level) {
      eGlImage* target = to->Level(face, level);
      // A 256 x 256 source with its full chain fills a 128 x 128 destination from its level 1 on.
      // A destination level without a source level of its size is left as it was, and the call
      // still succeeds.
      for (uint32_t candidate = 0; candidate < from->Levels(); ++candidate) {
        eGlImage* image = from->Level(face, candidate);
        if (image->width == target->width && image->height == target->height && image->depth == target->depth) {
          // Where the destination keeps a copy in memory, it is updated along with the OpenGL
          // image so the two agree.
          if (to->HasCpuCopy()) std::memcpy(target->Data(), image->Data(), image->Size());
          to->Upload(face, level, image);
          break;
        }
      }
    }
  }
  return OK;
}

eResult eGlDevice::GetRenderTargetData(eSurface9* renderTarget, eSurface9* destination) {
  eGlSurface* from = AsSurface(renderTarget);
  eGlSurface* to = AsSurface(destination);
  // Format and size must match exactly because the pixels are read without conversion or scaling.
  // Multisampled targets are refused, as OpenGL cannot read pixels from them directly.
  if (!from || !to || !(from->Usage() & USAGE_RENDERTARGET) || to->GetPool() != POOL_SYSTEMMEM ||
      from->Image().format != to->Image().format || from->Image().width != to->Image().width ||
      from->Image().height != to->Image().height || from->MultiSample() != MULTISAMPLE_NONE || !from->OnGpu()) {
    return ERR_INVALIDCALL;
  }
  const eGlFunctions& gl = Gl();
  const eGlFormat& format = from->GlFormat();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, context_->Scratch(0));
  Attach(gl, GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, from->Attachment());
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  // Rows are written one right after another, without OpenGL's default rounding to 4 bytes.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  eGlImage& image = to->Image();
  gl.ReadPixels(0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), format.format, format.type,
                image.Data());
  Attach(gl, GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, {});
  // Only the read framebuffer was used, so the draw targets still hold and no dirty flag is
  // raised.
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return OK;
}

eResult eGlDevice::StretchRect(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                               const eRect* destinationRect, eTextureFilter filter) {
  eGlSurface* from = AsSurface(source);
  eGlSurface* to = AsSurface(destination);
  // The destination must be a render target or a depth surface, so a plain offscreen surface can
  // be the source but not the destination.
  if (!from || !to || from == to || from->GetPool() != POOL_DEFAULT || to->GetPool() != POOL_DEFAULT ||
      (!(to->Usage() & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)))) {
    return ERR_INVALIDCALL;
  }
  eRect fromRect, toRect;
  if (!Resolve(from->Image().width, from->Image().height, sourceRect, fromRect) ||
      !Resolve(to->Image().width, to->Image().height, destinationRect, toRect)) {
    return ERR_INVALIDCALL;
  }
  // Every filter other than point and none is treated as linear.
  return Blit(*from, fromRect, *to, toRect, filter == TEXF_POINT || filter == TEXF_NONE ? GL_NEAREST : GL_LINEAR)
             ? OK
             : ERR_INVALIDCALL;
}

eResult eGlDevice::ColorFill(eSurface9* surface, const eRect* rect, uint32_t color) {
  eGlSurface* target = AsSurface(surface);
  // Surfaces that belong to a texture need the render target usage, while stand-alone colour
  // surfaces in the default pool do not.
  if (!target || target->GetPool() != POOL_DEFAULT || (target->Usage() & USAGE_DEPTHSTENCIL) ||
      (target->Container() && !(target->Usage() & USAGE_RENDERTARGET)) || !target->OnGpu() ||
      !target->GlFormat().renderable) {
    return ERR_INVALIDCALL;
  }
  eRect area;
  if (!Resolve(target->Image().width, target->Image().height, rect, area)) return ERR_INVALIDCALL;
  const eGlFunctions& gl = Gl();
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->Scratch(1));
  Attach(gl, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target->Attachment());
  gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
  // A clear ignores the viewport and would fill the whole image, so the scissor rectangle is what
  // limits it to the area.
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ClearColorOf(gl, color);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  Attach(gl, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, {});
  statesDirty_ = true;
  targetsDirty_ = true;
  return OK;
}

// --- Targets and the scene ----------------------------------------------------------------------

void eGlDevice::BindTargets() {
  const eGlFunctions& gl = Gl();
  // Bound on every call, because copies and fills leave other framebuffers bound; the attachments
  // are renewed only when the targets changed.
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  if (!targetsDirty_) return;
  targetsDirty_ = false;
  Attach(gl, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, renderTarget_ ? renderTarget_->Attachment() : eGlAttachment{});
  // Without a colour target the draw buffer must be none, so that depth can still be drawn alone.
  gl.DrawBuffer(renderTarget_ ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  const eGlAttachment depth = depthStencil_ ? depthStencil_->Attachment() : eGlAttachment{};
  // The combined point is emptied first. Going from a depth-stencil image to one with depth only
  // would otherwise leave the old stencil attached.
  Attach(gl, GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, {});
  Attach(gl, GL_DRAW_FRAMEBUFFER, depth.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth);
}

eResult eGlDevice::SetRenderTarget(uint32_t index, eSurface9* surface) {
  eGlSurface* target = AsSurface(surface);
  // Index 0 stays valid even if the capabilities name no targets, and it cannot be set to null.
  if (index >= std::max(caps_.numSimultaneousRTs, 1u) || (index == 0 && !target) ||
      (target && !(target->Usage() & USAGE_RENDERTARGET))) {
    return ERR_INVALIDCALL;
  }
  if (index == 0) {
    renderTarget_ = tRef<eGlSurface>(target);
    // A new target sets the viewport and scissor rectangle to its full size, so a caller wanting
    // smaller ones must set them after the target, not before.
    states_.viewport = {0, 0, target->Image().width, target->Image().height, 0.0f, 1.0f};
    scissor_ = {0, 0, static_cast<int32_t>(target->Image().width), static_cast<int32_t>(target->Image().height)};
    targetsDirty_ = true;
    statesDirty_ = true;
  }
  return OK;
}

eResult eGlDevice::GetRenderTarget(uint32_t index, tRef<eSurface9>& surface) {
  if (index != 0 || !renderTarget_) return ERR_NOTFOUND;
  surface = tRef<eSurface9>(renderTarget_.Get());
  return OK;
}

eResult eGlDevice::SetDepthStencilSurface(eSurface9* surface) {
  eGlSurface* depth = AsSurface(surface);
  // Null is accepted and takes the depth surface away; a surface that is not null must be this
  // back end's and have the depth usage.
  if (surface && (!depth || !(depth->Usage() & USAGE_DEPTHSTENCIL))) return ERR_INVALIDCALL;
  depthStencil_ = tRef<eGlSurface>(depth);
  targetsDirty_ = true;
  return OK;
}

eResult eGlDevice::GetDepthStencilSurface(tRef<eSurface9>& surface) {
  if (!depthStencil_) return ERR_NOTFOUND;
  surface = tRef<eSurface9>(depthStencil_.Get());
  return OK;
}

eResult eGlDevice::BeginScene() {
  // Scenes do not nest, and Present is refused while one is open.
  if (inScene_) return ERR_INVALIDCALL;
  inScene_ = true;
  return OK;
}

eResult eGlDevice::EndScene() {
  if (!inScene_) return ERR_INVALIDCALL;
  inScene_ = false;
  return OK;
}

eResult eGlDevice::Clear(uint32_t count, const eRect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) {
  // A count without rectangles and rectangles without a count are both refused.
  if ((count != 0) != (rects != nullptr)) return ERR_INVALIDCALL;
  // Must come before the stencil test, which reads depthStencil_ without checking it.
  if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depthStencil_) return ERR_INVALIDCALL;
  if ((flags & CLEAR_STENCIL) && !depthStencil_->Attachment().stencil) return ERR_INVALIDCALL;
  // While the device waits for a reset, a valid clear reports success and draws nothing; bad
  // arguments are still reported above.
  if (notReset_) return OK;
  const eViewport& viewport = states_.viewport;
  const eRect whole{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                    static_cast<int32_t>(viewport.x + viewport.width),
                    static_cast<int32_t>(viewport.y + viewport.height)};
  std::vector<eRect> areas;
  if (count == 0) {
    areas.push_back(whole);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      // Rectangles are cut to the viewport: 0 to 200 in a viewport from 100 to 300 leaves 100 to
      // 200. Those wholly outside are dropped, and if none is left the call succeeds without
      // clearing anything.
      const eRect area{std::max(rects[i].left, whole.left), std::max(rects[i].top, whole.top),
                       std::min(rects[i].right, whole.right), std::min(rects[i].bottom, whole.bottom)};
      if (area.right > area.left && area.bottom > area.top) areas.push_back(area);
    }
  }
  BindTargets();
  const eGlFunctions& gl = Gl();
  GLbitfield mask = 0;
  if ((flags & CLEAR_TARGET) && renderTarget_) mask |= GL_COLOR_BUFFER_BIT;
  if (flags & CLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
  if (flags & CLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
  // Clears write whole pixels whatever the write masks say.
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthMask(GL_TRUE);
  gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  ClearColorOf(gl, color);
  gl.ClearDepth(std::clamp(static_cast<double>(z), 0.0, 1.0));
  // Only the low 8 bits count: 0x1FF clears to 0xFF.
  gl.ClearStencil(static_cast<GLint>(stencil & 0xFF));
  gl.Enable(GL_SCISSOR_TEST);
  for (const eRect& area : areas) {
    // The top goes over as y without a flip, since these images keep their top row as OpenGL's row
    // 0; uploads and GetRenderTargetData work the same way.
    gl.Scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    gl.Clear(mask);
  }
  statesDirty_ = true;
  return OK;
}

eResult eGlDevice::SetViewport(const eViewport& viewport) {
  // The viewport must lie wholly within the bound render target; a larger one is refused, not cut
  // down.
  if (viewport.width == 0 || viewport.height == 0 ||
      (renderTarget_ && (viewport.x + viewport.width > renderTarget_->Image().width ||
                         viewport.y + viewport.height > renderTarget_->Image().height))) {
    return ERR_INVALIDCALL;
  }
  states_.viewport = viewport;
  statesDirty_ = true;
  return OK;
}

eResult eGlDevice::GetViewport(eViewport& viewport) {
  viewport = states_.viewport;
  return OK;
}

eResult eGlDevice::SetScissorRect(const eRect& rect) {
  // Stored as given, without a check against the target; the next SetRenderTarget for index 0
  // replaces it.
  scissor_ = rect;
  statesDirty_ = true;
  return OK;
}

}  // namespace D3D9::Gl
