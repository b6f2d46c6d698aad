/*
 * Answers questions about adapters, formats and modes by looking them up in the back end's facts,
 * and makes devices checked against the same facts. The public queries report to Enter first, and
 * those that return a result code hand back an injected failure before touching their outputs.
 * FindType then guards the lookups that need a device type, so a bad adapter number never indexes
 * the list. CreateDevice runs in stages: behaviour flags against the caps, CheckParameters to fill
 * in and check the presentation parameters, MakeGpu, and last the device itself, which keeps a
 * reference to this object.
 */
#include "platform/d3d9/core_direct3d.h"

#include <algorithm>

#include "platform/d3d9/core_device.h"
#include "platform/d3d9/format_layout.h"

namespace D3D9 {
namespace {

// A back-buffer format goes with a display format when it is the same or
// the same layout with alpha.
bool BackBufferMatches(eFormat display, eFormat backBuffer) {
  if (backBuffer == display) return true;
  // The match goes one way: an X8R8G8B8 display takes an A8R8G8B8 back buffer, but an A8R8G8B8
  // display takes only its own format.
  return (display == FMT_X8R8G8B8 && backBuffer == FMT_A8R8G8B8) ||
         (display == FMT_X1R5G5B5 && backBuffer == FMT_A1R5G5B5);
}

}  // namespace

eCoreDirect3D::eCoreDirect3D(eBackEndFacts* facts, std::shared_ptr<eCallLog> log)
    : facts_(facts), log_(std::move(log)) {}

eCoreDirect3D::~eCoreDirect3D() = default;

uint32_t eCoreDirect3D::Release() {
  // A release at count zero answers 0 and does not delete a second time.
  if (count_ == 0) return 0;
  // The count is copied to a local because the member is gone once the object has deleted itself.
  const uint32_t left = --count_;
  if (left == 0) delete this;
  return left;
}

// Null means either an adapter out of range or a type the adapter lacks, so a caller that got a
// non-null answer may index the adapter list directly. The pointer leads into the shared facts:
// copy the caps before changing them.
const eCaps* eCoreDirect3D::FindType(uint32_t adapter, eDeviceType type) const {
  if (adapter >= facts_->adapters.size()) return nullptr;
  for (const eCaps& caps : facts_->adapters[adapter].deviceTypes) {
    if (caps.deviceType == type) return &caps;
  }
  return nullptr;
}

uint32_t eCoreDirect3D::GetAdapterCount() {
  // The method returns a count and has no way to pass on an injected failure, so the result of
  // Enter is dropped.
  Enter("GetAdapterCount");
  return static_cast<uint32_t>(facts_->adapters.size());
}

eResult eCoreDirect3D::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, eAdapterIdentifier& identifier) {
  if (eResult injected = Enter("GetAdapterIdentifier", {adapter, flags}); Failed(injected)) return injected;
  if (adapter >= facts_->adapters.size()) return Leave(ERR_INVALIDCALL);
  identifier = facts_->adapters[adapter].identifier;
  return Leave(OK);
}

// The count for a format is the bound for the index of EnumAdapterModes with the same format; an
// unknown adapter has 0 modes.
uint32_t eCoreDirect3D::GetAdapterModeCount(uint32_t adapter, eFormat format) {
  Enter("GetAdapterModeCount", {adapter, format});
  if (adapter >= facts_->adapters.size()) return 0;
  const auto& modes = facts_->adapters[adapter].modes;
  return static_cast<uint32_t>(
      std::count_if(modes.begin(), modes.end(), [format](const eDisplayMode& mode) { return mode.format == format; }));
}

eResult eCoreDirect3D::EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t index, eDisplayMode& displayMode) {
  if (eResult injected = Enter("EnumAdapterModes", {adapter, format, index}); Failed(injected)) return injected;
  if (adapter >= facts_->adapters.size()) return Leave(ERR_INVALIDCALL);
  uint32_t seen = 0;
  for (const eDisplayMode& mode : facts_->adapters[adapter].modes) {
    if (mode.format != format) continue;
    // The index counts only modes of the asked format. With formats X8R8G8B8, R5G6B5, X8R8G8B8 and
    // index 1, the first entry raises `seen` to 1, the second is skipped and the third is
    // returned.
    if (seen++ == index) {
      displayMode = mode;
      return Leave(OK);
    }
  }
  return Leave(ERR_INVALIDCALL);
}

eResult eCoreDirect3D::GetAdapterDisplayMode(uint32_t adapter, eDisplayMode& mode) {
  if (eResult injected = Enter("GetAdapterDisplayMode", {adapter}); Failed(injected)) return injected;
  if (adapter >= facts_->adapters.size()) return Leave(ERR_INVALIDCALL);
  mode = facts_->adapters[adapter].desktop;
  return Leave(OK);
}

eResult eCoreDirect3D::CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat,
                                       eFormat backBufferFormat, bool windowed) {
  if (eResult injected =
          Enter("CheckDeviceType", {adapter, type, displayFormat, backBufferFormat, static_cast<uint64_t>(windowed)});
      Failed(injected)) {
    return injected;
  }
  // An unknown adapter or type is an invalid call, while a known one that lacks the formats is
  // merely not available. The windowed flag is logged but does not change the answer.
  if (!FindType(adapter, type)) return Leave(ERR_INVALIDCALL);
  const bool ok = FormatListed(facts_->adapters[adapter].displayFormats, displayFormat) &&
                  BackBufferMatches(displayFormat, backBufferFormat);
  return Leave(ok ? OK : ERR_NOTAVAILABLE);
}

eResult eCoreDirect3D::CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat adapterFormat, uint32_t usage,
                                         eResourceType resourceType, eFormat format) {
  if (eResult injected = Enter("CheckDeviceFormat", {adapter, type, adapterFormat, usage, resourceType, format});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return Leave(ERR_INVALIDCALL);
  bool ok = false;
  // Depth-stencil usage is tested first, so it decides when both usage bits are set. Depth
  // surfaces and depth textures have separate lists, and other resource types are refused. The
  // adapter format plays no part.
  if (usage & USAGE_DEPTHSTENCIL) {
    ok = resourceType == RTYPE_SURFACE
             ? FormatListed(facts_->depthFormats, format)
             : resourceType == RTYPE_TEXTURE && FormatListed(facts_->depthTextureFormats, format);
  } else if (usage & USAGE_RENDERTARGET) {
    ok = resourceType != RTYPE_VOLUMETEXTURE && FormatListed(facts_->renderTargetFormats, format);
  } else if (resourceType == RTYPE_VOLUMETEXTURE) {
    ok = FormatListed(facts_->volumeFormats, format);
  } else {
    // Whatever is left, cube textures and plain surfaces included, is judged by the texture list.
    ok = FormatListed(facts_->textureFormats, format);
  }
  return Leave(ok ? OK : ERR_NOTAVAILABLE);
}

// `qualityLevels` may be null and is written only when the type is found. It is a count, so the
// valid qualities run from 0 to one less.
bool eCoreDirect3D::OffersMultiSample(eMultiSampleType multiSample, uint32_t* qualityLevels) const {
  for (const auto& [kind, levels] : facts_->multiSamples) {
    if (kind == multiSample) {
      if (qualityLevels) *qualityLevels = levels;
      return true;
    }
  }
  return false;
}

eResult eCoreDirect3D::CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat surfaceFormat,
                                                  bool windowed, eMultiSampleType multiSample,
                                                  uint32_t* qualityLevels) {
  if (eResult injected = Enter("CheckDeviceMultiSampleType",
                               {adapter, type, surfaceFormat, static_cast<uint64_t>(windowed), multiSample});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return Leave(ERR_INVALIDCALL);
  // The answer depends on the sample type alone; the surface format and windowed flag are only
  // logged.
  return Leave(OffersMultiSample(multiSample, qualityLevels) ? OK : ERR_NOTAVAILABLE);
}

eResult eCoreDirect3D::CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                              eFormat renderTargetFormat, eFormat depthStencilFormat) {
  if (eResult injected =
          Enter("CheckDepthStencilMatch", {adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return Leave(ERR_INVALIDCALL);
  // Every listed depth format goes with every render target format here, so only the depth format
  // is looked up.
  return Leave(FormatListed(facts_->depthFormats, depthStencilFormat) ? OK : ERR_NOTAVAILABLE);
}

eResult eCoreDirect3D::GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) {
  if (eResult injected = Enter("GetDeviceCaps", {adapter, type}); Failed(injected)) return injected;
  const eCaps* found = FindType(adapter, type);
  if (!found) return Leave(ERR_NOTAVAILABLE);
  caps = *found;
  // Set on the caller's copy, so the ordinal is the adapter asked for whatever the facts hold.
  caps.adapterOrdinal = adapter;
  return Leave(OK);
}

// The adapter must already be checked, as it is indexed at once. Defaults are written into the
// caller's structure, and they stay there even when a later check refuses the parameters.
eResult eCoreDirect3D::CheckParameters(uint32_t adapter, eDeviceType, eWindowHandle window,
                                       ePresentParameters& parameters) {
  const eAdapterFacts& record = facts_->adapters[adapter];
  if (parameters.backBufferCount == 0) parameters.backBufferCount = 1;
  if (parameters.windowed) {
    // Windowed defaults come from the window's size, or from the desktop's when there is no window
    // or either side is zero. Each side is filled in separately: a width of 800 and height of 0 in
    // a 1024 by 768 window give 800 by 768.
    uint32_t width = record.desktop.width, height = record.desktop.height;
    uint32_t windowWidth = 0, windowHeight = 0;
    if (window && WindowSize(window, windowWidth, windowHeight) && windowWidth > 0 && windowHeight > 0) {
      width = windowWidth;
      height = windowHeight;
    }
    if (parameters.backBufferWidth == 0) parameters.backBufferWidth = width;
    if (parameters.backBufferHeight == 0) parameters.backBufferHeight = height;
    if (parameters.backBufferFormat == FMT_UNKNOWN) parameters.backBufferFormat = record.desktop.format;
  }
  // Full-screen parameters got no default size above, so a zero width or height is refused here.
  if (parameters.backBufferCount > 3 || parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0) {
    return ERR_INVALIDCALL;
  }
  const eFormat display = parameters.windowed ? record.desktop.format : parameters.backBufferFormat;
  // Displays are listed without alpha, so a full-screen A8R8G8B8 back buffer is looked up as
  // X8R8G8B8. In a window the desktop's format is looked up instead.
  const eFormat displayOfBackBuffer =
      parameters.backBufferFormat == FMT_A8R8G8B8 ? FMT_X8R8G8B8 : parameters.backBufferFormat;
  if (!FormatListed(record.displayFormats, parameters.windowed ? display : displayOfBackBuffer)) return ERR_INVALIDCALL;
  if (!FormatListed(facts_->renderTargetFormats, parameters.backBufferFormat)) return ERR_INVALIDCALL;
  if (parameters.multiSampleType != MULTISAMPLE_NONE) {
    uint32_t levels = 0;
    // Quality is an index below the level count: 4 levels allow 0 to 3. As on the platform,
    // multisampling needs the discard swap effect.
    if (!OffersMultiSample(parameters.multiSampleType, &levels) || parameters.multiSampleQuality >= levels ||
        parameters.swapEffect != SWAPEFFECT_DISCARD) {
      return ERR_INVALIDCALL;
    }
  }
  if (parameters.enableAutoDepthStencil && !FormatListed(facts_->depthFormats, parameters.autoDepthStencilFormat)) {
    return ERR_INVALIDCALL;
  }
  // A window runs at the desktop's refresh rate, so it may not ask for one.
  if (parameters.windowed && parameters.fullScreenRefreshRateInHz != 0) return ERR_INVALIDCALL;
  return OK;
}

eResult eCoreDirect3D::CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow,
                                    uint32_t behaviourFlags, ePresentParameters& parameters, tRef<eDevice9>& device) {
  if (eResult injected =
          Enter("CreateDevice",
                {adapter, type, focusWindow, behaviourFlags, parameters.backBufferWidth, parameters.backBufferHeight,
                 parameters.backBufferFormat, parameters.backBufferCount, static_cast<uint32_t>(parameters.windowed)});
      Failed(injected)) {
    return injected;
  }
  const eCaps* caps = FindType(adapter, type);
  if (!caps) return Leave(ERR_NOTAVAILABLE);
  const uint32_t processing = behaviourFlags & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING |
                                                CREATE_MIXED_VERTEXPROCESSING);
  // Exactly one processing flag must be set: none leaves 0 and two leave a combined value, and
  // neither equals a single flag.
  if (processing != CREATE_SOFTWARE_VERTEXPROCESSING && processing != CREATE_HARDWARE_VERTEXPROCESSING &&
      processing != CREATE_MIXED_VERTEXPROCESSING) {
    return Leave(ERR_INVALIDCALL);
  }
  // Mixed processing needs hardware transform and lighting just as hardware processing does.
  if ((processing != CREATE_SOFTWARE_VERTEXPROCESSING && !(caps->devCaps & DEVCAPS_HWTRANSFORMANDLIGHT)) ||
      ((behaviourFlags & CREATE_PUREDEVICE) && !(caps->devCaps & DEVCAPS_PUREDEVICE))) {
    return Leave(ERR_INVALIDCALL);
  }
  const eWindowHandle window = parameters.deviceWindow ? parameters.deviceWindow : focusWindow;
  // This must come before MakeGpu, so that the GPU and the device get the completed sizes and
  // formats instead of zeros.
  if (Failed(CheckParameters(adapter, type, window, parameters))) return Leave(ERR_INVALIDCALL);
  std::string error;
  std::unique_ptr<eGpu> gpu = MakeGpu(window, parameters, error);
  if (!gpu) {
    Note("Direct3D device: cannot be made (" + error + ")");
    return Leave(ERR_NOTAVAILABLE);
  }
  eCaps deviceCaps = *caps;
  deviceCaps.adapterOrdinal = adapter;
  // The log is passed as a plain pointer; it stays valid because the device holds a reference to
  // this object, which shares ownership of the log.
  auto* made = new eCoreDevice(this, std::move(gpu), deviceCaps, facts_->adapters[adapter].desktop, behaviourFlags,
                               parameters, log_.get());
  device = tRef<eDevice9>(made);
  // A constructor cannot return a failure, so a missing render target is the sign of one. The
  // Reset below is the handle's, not the device's: it leaves the caller with an empty handle.
  if (made->BoundRenderTarget() == nullptr) {
    // The GPU could not make the swap chain.
    device.Reset();
    return Leave(ERR_NOTAVAILABLE);
  }
  return Leave(OK);
}

}  // namespace D3D9
