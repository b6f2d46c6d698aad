#include "platform/d3d9/recording_direct3d.h"

#include <algorithm>

#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/recording_device.h"

namespace D3D9 {
namespace {

// A back-buffer format goes with a display format when it is the same or
// the same layout with alpha.
bool BackBufferMatches(eFormat display, eFormat backBuffer) {
  if (backBuffer == display) return true;
  return (display == FMT_X8R8G8B8 && backBuffer == FMT_A8R8G8B8) ||
         (display == FMT_X1R5G5B5 && backBuffer == FMT_A1R5G5B5);
}

}  // namespace

eRecordingDirect3D::eRecordingDirect3D(eRecordingScript script)
    : script_(std::move(script)), log_(std::make_shared<eCallLog>()) {}

eRecordingDirect3D::~eRecordingDirect3D() = default;

uint32_t eRecordingDirect3D::Release() {
  const uint32_t left = --count_;
  if (left == 0) delete this;
  return left;
}

const eCaps* eRecordingDirect3D::FindType(uint32_t adapter, eDeviceType type) const {
  if (adapter >= script_.adapters.size()) return nullptr;
  for (const eCaps& caps : script_.adapters[adapter].deviceTypes) {
    if (caps.deviceType == type) return &caps;
  }
  return nullptr;
}

uint32_t eRecordingDirect3D::GetAdapterCount() {
  log_->Enter("GetAdapterCount");
  return static_cast<uint32_t>(script_.adapters.size());
}

eResult eRecordingDirect3D::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, eAdapterIdentifier& identifier) {
  if (eResult injected = log_->Enter("GetAdapterIdentifier", {adapter, flags}); Failed(injected)) return injected;
  if (adapter >= script_.adapters.size()) return log_->Leave(ERR_INVALIDCALL);
  identifier = script_.adapters[adapter].identifier;
  return log_->Leave(OK);
}

uint32_t eRecordingDirect3D::GetAdapterModeCount(uint32_t adapter, eFormat format) {
  log_->Enter("GetAdapterModeCount", {adapter, format});
  if (adapter >= script_.adapters.size()) return 0;
  const auto& modes = script_.adapters[adapter].modes;
  return static_cast<uint32_t>(
      std::count_if(modes.begin(), modes.end(), [format](const eDisplayMode& mode) { return mode.format == format; }));
}

eResult eRecordingDirect3D::EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t index,
                                             eDisplayMode& displayMode) {
  if (eResult injected = log_->Enter("EnumAdapterModes", {adapter, format, index}); Failed(injected)) {
    return injected;
  }
  if (adapter >= script_.adapters.size()) return log_->Leave(ERR_INVALIDCALL);
  uint32_t seen = 0;
  for (const eDisplayMode& mode : script_.adapters[adapter].modes) {
    if (mode.format != format) continue;
    if (seen++ == index) {
      displayMode = mode;
      return log_->Leave(OK);
    }
  }
  return log_->Leave(ERR_INVALIDCALL);
}

eResult eRecordingDirect3D::GetAdapterDisplayMode(uint32_t adapter, eDisplayMode& mode) {
  if (eResult injected = log_->Enter("GetAdapterDisplayMode", {adapter}); Failed(injected)) return injected;
  if (adapter >= script_.adapters.size()) return log_->Leave(ERR_INVALIDCALL);
  mode = script_.adapters[adapter].desktop;
  return log_->Leave(OK);
}

eResult eRecordingDirect3D::CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat,
                                            eFormat backBufferFormat, bool windowed) {
  if (eResult injected = log_->Enter("CheckDeviceType",
                                     {adapter, type, displayFormat, backBufferFormat, static_cast<uint64_t>(windowed)});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return log_->Leave(ERR_INVALIDCALL);
  const bool ok = FormatListed(script_.adapters[adapter].displayFormats, displayFormat) &&
                  BackBufferMatches(displayFormat, backBufferFormat);
  return log_->Leave(ok ? OK : ERR_NOTAVAILABLE);
}

eResult eRecordingDirect3D::CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat adapterFormat, uint32_t usage,
                                              eResourceType resourceType, eFormat format) {
  if (eResult injected = log_->Enter("CheckDeviceFormat", {adapter, type, adapterFormat, usage, resourceType, format});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return log_->Leave(ERR_INVALIDCALL);
  const eFormatLayout layout = GetFormatLayout(format);
  bool ok = layout.Known() && !layout.index;
  if (usage & USAGE_DEPTHSTENCIL) {
    ok = resourceType == RTYPE_SURFACE ? FormatListed(script_.depthFormats, format)
                                       : FormatListed(script_.depthTextureFormats, format);
  } else if (usage & USAGE_RENDERTARGET) {
    ok = FormatListed(script_.renderTargetFormats, format);
  } else if (layout.depth) {
    ok = false;
  }
  return log_->Leave(ok ? OK : ERR_NOTAVAILABLE);
}

eResult eRecordingDirect3D::CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat surfaceFormat,
                                                       bool windowed, eMultiSampleType multiSample,
                                                       uint32_t* qualityLevels) {
  if (eResult injected = log_->Enter("CheckDeviceMultiSampleType",
                                     {adapter, type, surfaceFormat, static_cast<uint64_t>(windowed), multiSample});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return log_->Leave(ERR_INVALIDCALL);
  for (const auto& [kind, levels] : script_.multiSamples) {
    if (kind == multiSample) {
      if (qualityLevels) *qualityLevels = levels;
      return log_->Leave(OK);
    }
  }
  return log_->Leave(ERR_NOTAVAILABLE);
}

eResult eRecordingDirect3D::CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                                   eFormat renderTargetFormat, eFormat depthStencilFormat) {
  if (eResult injected =
          log_->Enter("CheckDepthStencilMatch", {adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat});
      Failed(injected)) {
    return injected;
  }
  if (!FindType(adapter, type)) return log_->Leave(ERR_INVALIDCALL);
  return log_->Leave(FormatListed(script_.depthFormats, depthStencilFormat) ? OK : ERR_NOTAVAILABLE);
}

eResult eRecordingDirect3D::GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) {
  if (eResult injected = log_->Enter("GetDeviceCaps", {adapter, type}); Failed(injected)) return injected;
  const eCaps* found = FindType(adapter, type);
  if (!found) return log_->Leave(ERR_NOTAVAILABLE);
  caps = *found;
  caps.adapterOrdinal = adapter;
  return log_->Leave(OK);
}

eResult eRecordingDirect3D::CheckParameters(uint32_t adapter, eDeviceType type, ePresentParameters& parameters) {
  const eRecordingAdapter& record = script_.adapters[adapter];
  if (parameters.backBufferCount == 0) parameters.backBufferCount = 1;
  if (parameters.windowed) {
    if (parameters.backBufferWidth == 0) parameters.backBufferWidth = record.desktop.width;
    if (parameters.backBufferHeight == 0) parameters.backBufferHeight = record.desktop.height;
    if (parameters.backBufferFormat == FMT_UNKNOWN) parameters.backBufferFormat = record.desktop.format;
  }
  if (parameters.backBufferCount > 3 || parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0) {
    return ERR_INVALIDCALL;
  }
  const eFormat display = parameters.windowed ? record.desktop.format : parameters.backBufferFormat;
  const eFormat displayOfBackBuffer =
      parameters.backBufferFormat == FMT_A8R8G8B8 ? FMT_X8R8G8B8 : parameters.backBufferFormat;
  if (!FormatListed(record.displayFormats, parameters.windowed ? display : displayOfBackBuffer)) return ERR_INVALIDCALL;
  if (parameters.multiSampleType != MULTISAMPLE_NONE) {
    uint32_t levels = 0;
    log_->SetRecording(false);
    const eResult checked = CheckDeviceMultiSampleType(adapter, type, parameters.backBufferFormat,
                                                       parameters.windowed != 0, parameters.multiSampleType, &levels);
    log_->SetRecording(true);
    if (Failed(checked) || parameters.multiSampleQuality >= levels || parameters.swapEffect != SWAPEFFECT_DISCARD) {
      return ERR_INVALIDCALL;
    }
  }
  if (parameters.enableAutoDepthStencil && !FormatListed(script_.depthFormats, parameters.autoDepthStencilFormat)) {
    return ERR_INVALIDCALL;
  }
  if (parameters.windowed && parameters.fullScreenRefreshRateInHz != 0) return ERR_INVALIDCALL;
  return OK;
}

eResult eRecordingDirect3D::CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow,
                                         uint32_t behaviourFlags, ePresentParameters& parameters,
                                         tRef<eDevice9>& device) {
  if (eResult injected =
          log_->Enter("CreateDevice", {adapter, type, focusWindow, behaviourFlags, parameters.backBufferWidth,
                                       parameters.backBufferHeight, parameters.backBufferFormat,
                                       parameters.backBufferCount, static_cast<uint32_t>(parameters.windowed)});
      Failed(injected)) {
    return injected;
  }
  const eCaps* caps = FindType(adapter, type);
  if (!caps) return log_->Leave(ERR_NOTAVAILABLE);
  const uint32_t processing = behaviourFlags & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING |
                                                CREATE_MIXED_VERTEXPROCESSING);
  if (processing != CREATE_SOFTWARE_VERTEXPROCESSING && processing != CREATE_HARDWARE_VERTEXPROCESSING &&
      processing != CREATE_MIXED_VERTEXPROCESSING) {
    return log_->Leave(ERR_INVALIDCALL);
  }
  if ((processing != CREATE_SOFTWARE_VERTEXPROCESSING && !(caps->devCaps & DEVCAPS_HWTRANSFORMANDLIGHT)) ||
      ((behaviourFlags & CREATE_PUREDEVICE) && !(caps->devCaps & DEVCAPS_PUREDEVICE))) {
    return log_->Leave(ERR_INVALIDCALL);
  }
  if (Failed(CheckParameters(adapter, type, parameters))) return log_->Leave(ERR_INVALIDCALL);
  eCaps deviceCaps = *caps;
  deviceCaps.adapterOrdinal = adapter;
  device = tRef<eDevice9>(
      new eRecordingDevice(this, deviceCaps, script_.adapters[adapter].desktop, behaviourFlags, parameters));
  return log_->Leave(OK);
}

}  // namespace D3D9
