/*
 * Builds the Direct3D object of the OpenGL back end and reports what the driver can do. A
 * short-lived context is made first, and the standard facts are narrowed by the driver's limits,
 * formats and display modes. The object keeps those facts and the host for its lifetime, and
 * creates a GPU back end for each device from them. The type checks at the end tell callers
 * whether an interface belongs to this back end.
 */
#include "platform/d3d9/gl/gl_direct3d.h"

#include <SDL.h>

#include <algorithm>

#include "platform/d3d9/core_device.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/gl/gl_gpu.h"

namespace D3D9::Gl {
namespace {

// What the device reports as video memory: the share the engine's budget is
// written for (OpenGL does not say how much there is).
constexpr uint64_t kVideoMemory = 512ull * 1024 * 1024;

// A 16-bit desktop is reported as R5G6B5 and every other depth as X8R8G8B8, so modes that differ
// only in their SDL pixel format can become equal.
eDisplayMode ModeOf(const SDL_DisplayMode& mode) {
  return {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), static_cast<uint32_t>(mode.refresh_rate),
          SDL_BITSPERPIXEL(mode.format) == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8};
}

// The formats of a list the driver offers in that use.
std::vector<eFormat> Offered(const std::vector<eFormat>& formats, bool s3tc, bool (*use)(const eGlFormat&)) {
  std::vector<eFormat> offered;
  // The order of the list is kept, so a format that came first still does if it is offered.
  for (eFormat format : formats) {
    if (use(GlFormatOf(format, s3tc))) offered.push_back(format);
  }
  return offered;
}

// The facts of this driver: the standard facts (the formats and limits of an
// OpenGL 3.3 context) narrowed to what it offers.
std::unique_ptr<eBackEndFacts> ReadFacts(const eGlHost& host, const eGlFunctions& gl) {
  auto facts = std::make_unique<eBackEndFacts>(eBackEndFacts::Standard());
  facts->videoMemory = kVideoMemory;
  eAdapterFacts& adapter = facts->adapters.front();
  const auto text = [&gl](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(gl.GetString(name));
    // GetString returns null on an error, and a std::string must not be built from null.
    return std::string(value ? value : "");
  };
  adapter.identifier.driver = "OpenGL " + text(GL_VERSION);
  adapter.identifier.description = text(GL_RENDERER);
  adapter.identifier.deviceName = text(GL_VENDOR);
  std::vector<eDisplayMode> modes;
  UnderSdl(host, [&] {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) adapter.desktop = ModeOf(desktop);
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
      const eDisplayMode converted = ModeOf(mode);
      // Modes that became equal in ModeOf are listed once.
      if (std::find(modes.begin(), modes.end(), converted) == modes.end()) modes.push_back(converted);
    }
  });
  // If SDL lists no mode, or fails to, the desktop mode stands in so that the list is not empty.
  if (modes.empty()) modes.push_back(adapter.desktop);
  adapter.modes = modes;
  // One hardware device type: there is no reference rasteriser here.
  eCaps caps = adapter.deviceTypes.front();
  // These values stay in place if a query fails, since OpenGL then writes nothing.
  GLint size = 4096, volume = 256, samples = 4;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  gl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &volume);
  gl.GetIntegerv(GL_MAX_SAMPLES, &samples);
  // A driver can lower a standard limit but not raise it: 2048 against a standard 4096 gives 2048,
  // and 16384 leaves 4096.
  caps.maxTextureWidth = std::min(caps.maxTextureWidth, static_cast<uint32_t>(size));
  caps.maxTextureHeight = std::min(caps.maxTextureHeight, static_cast<uint32_t>(size));
  caps.maxVolumeExtent = std::min(caps.maxVolumeExtent, static_cast<uint32_t>(volume));
  // ApplySamplers sends no anisotropy without the extension, so the caps must not promise it.
  if (!gl.anisotropy) {
    caps.maxAnisotropy = 1;
    caps.rasterCaps &= ~PRASTERCAPS_ANISOTROPY;
  }
  adapter.deviceTypes = {caps};
  const bool s3tc = gl.s3tc;
  facts->textureFormats = Offered(facts->textureFormats, s3tc, [](const eGlFormat& f) { return f.Offered(); });
  facts->volumeFormats = Offered(facts->volumeFormats, false, [](const eGlFormat& f) { return f.Offered(); });
  facts->renderTargetFormats =
      Offered(facts->renderTargetFormats, s3tc, [](const eGlFormat& f) { return f.renderable && !f.depth; });
  facts->depthFormats = Offered(facts->depthFormats, false, [](const eGlFormat& f) { return f.depth; });
  facts->depthTextureFormats = Offered(facts->depthTextureFormats, false, [](const eGlFormat& f) { return f.depth; });
  // A maskable type's number is its sample count, while the non-maskable type is counted as 4.
  // With a driver limit of 4, type 8 is removed and 4 stays; "none" is kept whatever the limit.
  std::erase_if(facts->multiSamples, [samples](const auto& offered) {
    const uint32_t wanted = offered.first == MULTISAMPLE_NONMASKABLE ? 4 : static_cast<uint32_t>(offered.first);
    return offered.first != MULTISAMPLE_NONE && wanted > static_cast<uint32_t>(samples);
  });
  return facts;
}

}  // namespace

tRef<eDirect3D9> MakeGlDirect3D(eGlHost host, std::string& error) {
  // A context made once tells what the driver offers.
  std::shared_ptr<eGlContext> probe = eGlContext::Create(host, 0, 1, 1, error);
  // On failure the reference is empty and the error text has been handed to the context's creation
  // to fill.
  if (!probe) return {};
  std::unique_ptr<eBackEndFacts> facts = ReadFacts(host, probe->Use());
  // The facts are plain data by now, so the probe context can go before any device makes its own.
  probe.reset();
  // The new object already carries one reference, which is adopted rather than added to.
  return tRef<eDirect3D9>(new eGlDirect3D(std::move(facts), std::move(host)), kAdoptRef);
}

eGlDirect3D::eGlDirect3D(std::unique_ptr<eBackEndFacts> facts, eGlHost host)
    : eCoreDirect3D(facts.get(), nullptr), facts_(std::move(facts)), host_(std::move(host)) {}

eGlDirect3D::~eGlDirect3D() = default;

std::unique_ptr<eGpu> eGlDirect3D::MakeGpu(eWindowHandle window, const ePresentParameters& parameters,
                                           std::string& error) {
  return eGlGpu::Create(host_, window, parameters, error);
}

bool eGlDirect3D::WindowSize(eWindowHandle window, uint32_t& width, uint32_t& height) {
  int w = 0, h = 0;
  UnderSdl(host_, [&] {
    // Both the host's lookup function and the handle may be empty; the size then stays 0 and the
    // call fails.
    SDL_Window* target = host_.window && window ? host_.window(window) : nullptr;
    // The drawable size is in pixels, which on a high-density display can exceed the window's size
    // in SDL units.
    if (target) SDL_GL_GetDrawableSize(target, &w, &h);
  });
  // The outputs are written only on success, so a caller's earlier values survive a failure.
  if (w <= 0 || h <= 0) return false;
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  return true;
}

void eGlDirect3D::Note(const std::string& line) { NoteTo(host_, line); }

// Null gives false, as the cast of a null pointer is null.
bool IsGlDirect3D(const eDirect3D9* direct3d) { return dynamic_cast<const eGlDirect3D*>(direct3d) != nullptr; }

bool IsGlDevice(const eDevice9* device) {
  // The device class is shared between back ends, so its type alone does not decide; the GPU
  // object behind it does. Null and devices of another class give false.
  auto* core = dynamic_cast<const eCoreDevice*>(device);
  return core && dynamic_cast<const eGlGpu*>(&core->Gpu()) != nullptr;
}

}  // namespace D3D9::Gl
