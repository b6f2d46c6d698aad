#include "platform/d3d9/gl/gl_direct3d.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/back_end_facts.h"

namespace D3D9::Gl {
namespace {

eFormat FormatOfBits(int bits) { return bits == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8; }

eDisplayMode ModeOf(const SDL_DisplayMode& mode) {
  return {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), static_cast<uint32_t>(mode.refresh_rate),
          FormatOfBits(SDL_BITSPERPIXEL(mode.format))};
}

bool DisplayFormat(eFormat format) { return format == FMT_X8R8G8B8 || format == FMT_R5G6B5; }

bool BackBufferMatches(eFormat display, eFormat backBuffer) {
  return backBuffer == display || (display == FMT_X8R8G8B8 && backBuffer == FMT_A8R8G8B8);
}

}  // namespace

tRef<eDirect3D9> MakeGlDirect3D(eGlHost host, std::string& error) {
  // A context made once tells what the driver offers.
  std::shared_ptr<eGlContext> probe = eGlContext::Create(nullptr, 1, 1, error);
  if (!probe) return {};
  const eGlFunctions& gl = probe->Use();
  eAdapterIdentifier identifier;
  const auto text = [&gl](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(gl.GetString(name));
    return std::string(value ? value : "");
  };
  identifier.driver = "OpenGL " + text(GL_VERSION);
  identifier.description = text(GL_RENDERER);
  identifier.deviceName = text(GL_VENDOR);
  eCaps caps = StandardCaps(2, 0, 2, 0);
  GLint size = 4096, volume = 256, samples = 4;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  gl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &volume);
  gl.GetIntegerv(GL_MAX_SAMPLES, &samples);
  caps.maxTextureWidth = caps.maxTextureHeight = static_cast<uint32_t>(std::min(size, 8192));
  caps.maxVolumeExtent = static_cast<uint32_t>(std::min(volume, 2048));
  caps.maxUserClipPlanes = 1;  // clip plane 0
  if (!gl.anisotropy) {
    caps.maxAnisotropy = 1;
    caps.rasterCaps &= ~PRASTERCAPS_ANISOTROPY;
  }
  probe.reset();
  return tRef<eDirect3D9>(new eGlDirect3D(std::move(host), identifier, caps, static_cast<uint32_t>(samples)));
}

eGlDirect3D::eGlDirect3D(eGlHost host, eAdapterIdentifier identifier, const eCaps& caps, uint32_t maxSamples)
    : host_(std::move(host)), identifier_(std::move(identifier)), caps_(caps), maxSamples_(maxSamples) {
  std::string error;
  KeepVideo(error);
  SDL_DisplayMode desktop;
  desktop_ = {1024, 768, 60, FMT_X8R8G8B8};
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) desktop_ = ModeOf(desktop);
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    const eDisplayMode converted = ModeOf(mode);
    if (std::find(modes_.begin(), modes_.end(), converted) == modes_.end()) modes_.push_back(converted);
  }
  if (modes_.empty()) modes_.push_back(desktop_);
}

uint32_t eGlDirect3D::Release() {
  if (count_ == 0) return 0;
  const uint32_t left = --count_;
  if (left == 0) delete this;
  return left;
}

eResult eGlDirect3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, eAdapterIdentifier& identifier) {
  if (adapter != 0) return ERR_INVALIDCALL;
  identifier = identifier_;
  return OK;
}

uint32_t eGlDirect3D::GetAdapterModeCount(uint32_t adapter, eFormat format) {
  if (adapter != 0) return 0;
  return static_cast<uint32_t>(std::count_if(modes_.begin(), modes_.end(),
                                             [format](const eDisplayMode& mode) { return mode.format == format; }));
}

eResult eGlDirect3D::EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t index, eDisplayMode& displayMode) {
  if (adapter != 0) return ERR_INVALIDCALL;
  uint32_t seen = 0;
  for (const eDisplayMode& mode : modes_) {
    if (mode.format != format) continue;
    if (seen++ == index) {
      displayMode = mode;
      return OK;
    }
  }
  return ERR_INVALIDCALL;
}

eResult eGlDirect3D::GetAdapterDisplayMode(uint32_t adapter, eDisplayMode& mode) {
  if (adapter != 0) return ERR_INVALIDCALL;
  mode = desktop_;
  return OK;
}

eResult eGlDirect3D::CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat,
                                     eFormat backBufferFormat, bool) {
  if (!Known(adapter, type)) return ERR_INVALIDCALL;
  return DisplayFormat(displayFormat) && BackBufferMatches(displayFormat, backBufferFormat) ? OK : ERR_NOTAVAILABLE;
}

eResult eGlDirect3D::CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat, uint32_t usage,
                                       eResourceType resourceType, eFormat format) {
  if (!Known(adapter, type)) return ERR_INVALIDCALL;
  const eGlFormat gl = GlFormatOf(format, true);
  const eFormatLayout layout = GetFormatLayout(format);
  bool ok = gl.Offered() && !layout.index;
  if (usage & USAGE_DEPTHSTENCIL) {
    ok = gl.depth && (resourceType == RTYPE_SURFACE || format == FMT_D16 || format == FMT_D24X8 || format == FMT_D24S8);
  } else if (usage & USAGE_RENDERTARGET) {
    ok = ok && gl.renderable && !gl.depth && resourceType != RTYPE_VOLUMETEXTURE;
  } else if (gl.depth) {
    ok = false;
  }
  return ok ? OK : ERR_NOTAVAILABLE;
}

eResult eGlDirect3D::CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat, bool,
                                                eMultiSampleType multiSample, uint32_t* qualityLevels) {
  if (!Known(adapter, type)) return ERR_INVALIDCALL;
  const uint32_t samples = multiSample == MULTISAMPLE_NONMASKABLE ? 4 : static_cast<uint32_t>(multiSample);
  if (multiSample == MULTISAMPLE_NONE || (samples >= 2 && samples <= maxSamples_)) {
    if (qualityLevels) *qualityLevels = 1;
    return OK;
  }
  return ERR_NOTAVAILABLE;
}

eResult eGlDirect3D::CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat, eFormat,
                                            eFormat depthStencilFormat) {
  if (!Known(adapter, type)) return ERR_INVALIDCALL;
  return GlFormatOf(depthStencilFormat, false).depth ? OK : ERR_NOTAVAILABLE;
}

eResult eGlDirect3D::GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) {
  if (!Known(adapter, type)) return ERR_NOTAVAILABLE;
  caps = caps_;
  return OK;
}

eResult eGlDirect3D::CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow,
                                  uint32_t behaviourFlags, ePresentParameters& parameters, tRef<eDevice9>& device) {
  if (!Known(adapter, type)) return ERR_NOTAVAILABLE;
  const uint32_t processing = behaviourFlags & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING |
                                                CREATE_MIXED_VERTEXPROCESSING);
  if (processing != CREATE_SOFTWARE_VERTEXPROCESSING && processing != CREATE_HARDWARE_VERTEXPROCESSING &&
      processing != CREATE_MIXED_VERTEXPROCESSING) {
    return ERR_INVALIDCALL;
  }
  const eWindowHandle windowHandle = parameters.deviceWindow ? parameters.deviceWindow : focusWindow;
  SDL_Window* window = host_.window ? host_.window(windowHandle) : nullptr;
  if (parameters.backBufferCount == 0) parameters.backBufferCount = 1;
  if (parameters.windowed) {
    int width = 0, height = 0;
    if (window) SDL_GetWindowSize(window, &width, &height);
    if (parameters.backBufferWidth == 0) parameters.backBufferWidth = width > 0 ? uint32_t(width) : desktop_.width;
    if (parameters.backBufferHeight == 0) {
      parameters.backBufferHeight = height > 0 ? uint32_t(height) : desktop_.height;
    }
    if (parameters.backBufferFormat == FMT_UNKNOWN) parameters.backBufferFormat = desktop_.format;
  }
  const eGlFormat color = GlFormatOf(parameters.backBufferFormat, false);
  if (parameters.backBufferCount > 3 || parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0 ||
      !color.renderable || color.depth ||
      (parameters.enableAutoDepthStencil && !GlFormatOf(parameters.autoDepthStencilFormat, false).depth) ||
      (parameters.windowed && parameters.fullScreenRefreshRateInHz != 0) ||
      Failed(CheckDeviceMultiSampleType(adapter, type, parameters.backBufferFormat, parameters.windowed != 0,
                                        parameters.multiSampleType, nullptr))) {
    return ERR_INVALIDCALL;
  }
  std::string error;
  device = eGlDevice::Create(this, window, caps_, desktop_, parameters, host_, error);
  if (!device) {
    const std::string line = "OpenGL device: cannot be made (" + error + ")";
    if (host_.log) {
      host_.log(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    return ERR_NOTAVAILABLE;
  }
  return OK;
}

}  // namespace D3D9::Gl
