/*
 * Owns the Direct3D object, the device, its back and depth buffers and the table of adapters and
 * modes, all in one static state that the functions here share. Init fills the table and makes the
 * device through SetMode, which also handles each later change: it switches the display, has the
 * renderer let go of its resources, creates or resets the device and starts the renderer again.
 * CheckDevice repeats SetMode when the device is lost or a reset was requested, and Present shows
 * the frame. Screenshots and pixel reads copy the back buffer into a memory context. Shutdown
 * undoes it all and restores the desktop's mode.
 */
#include "device/screen.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <thread>
#include <typeinfo>

#include "core/console.h"
#include "core/core_services.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "dda/option_enumerations.h"
#include "dda/parameter_accessor.h"
#include "dda/value.h"
#include "device/keyboard.h"
#include "device/render_services.h"
#include "device/services.h"
#include "device/window_main.h"
#include "device/window_system.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/message_box.h"
#include "platform/window/device_context.h"
#include "startup/services.h"

namespace Device {
namespace {

using D3D9::BACKBUFFER_TYPE_MONO;
using D3D9::CREATE_HARDWARE_VERTEXPROCESSING;
using D3D9::CREATE_MIXED_VERTEXPROCESSING;
using D3D9::CREATE_MULTITHREADED;
using D3D9::CREATE_SOFTWARE_VERTEXPROCESSING;
using D3D9::DEVCAPS_HWTRANSFORMANDLIGHT;
using D3D9::DEVCAPS_PUREDEVICE;
using D3D9::DEVTYPE_HAL;
using D3D9::DEVTYPE_REF;
using D3D9::ERR_DEVICELOST;
using D3D9::ERR_DEVICENOTRESET;
using D3D9::FMT_D15S1;
using D3D9::FMT_D16;
using D3D9::FMT_D24S8;
using D3D9::FMT_D24X4S4;
using D3D9::FMT_D24X8;
using D3D9::FMT_D32;
using D3D9::FMT_P8;
using D3D9::FMT_R5G6B5;
using D3D9::FMT_UNKNOWN;
using D3D9::FMT_X8R8G8B8;
using D3D9::LOCK_READONLY;
using D3D9::MULTISAMPLE_16_SAMPLES;
using D3D9::MULTISAMPLE_NONE;
using D3D9::MULTISAMPLE_NONMASKABLE;
using D3D9::OK;
using D3D9::POOL_SYSTEMMEM;
using D3D9::PRESENT_INTERVAL_DEFAULT;
using D3D9::PRESENT_INTERVAL_IMMEDIATE;
using D3D9::RTYPE_SURFACE;
using D3D9::SDK_VERSION;
using D3D9::SWAPEFFECT_DISCARD;
using D3D9::TEXF_POINT;
using D3D9::USAGE_DEPTHSTENCIL;

using D3D9::Direct3DCreate9;
using D3D9::Failed;
using D3D9::GetFormatLayout;
using D3D9::HasPixelCodec;
using D3D9::ReadPixel;
using D3D9::ShaderVersionMajor;
using D3D9::Succeeded;

using D3D9::eCaps;
using D3D9::eDevice9;
using D3D9::eDeviceType;
using D3D9::eDirect3D9;
using D3D9::eDisplayMode;
using D3D9::eLockedRect;
using D3D9::eMultiSampleType;
using D3D9::ePresentParameters;
using D3D9::eResult;
using D3D9::eSurface9;
using D3D9::eSurfaceDesc;
using D3D9::eWindowHandle;

// SetMode clamps this to 1-3 in a window and 2-3 in full screen, so the default of 1 becomes 2 in
// full screen.
Core::eConsoleVariable r_backBufferCount("r_backBufferCount", 1);
// Counted in units of 1,000,000 bytes; 0 turns the low-memory restriction off.
Core::eConsoleVariable r_lowMemoryThresholdMB("r_lowMemoryThresholdMB", 40);
// Any value but 0 adds CREATE_MULTITHREADED when the device is created. Init sets it back to 0 on
// the OpenGL back end.
Core::eConsoleVariable r_useThreading("r_useThreading", 0);

// Event ids: SetMode sends the first before it takes the old mode down and the second once the
// renderer runs in the new one. A SetMode that returns false sends neither.
constexpr int kVideoModeChanging = 103;
constexpr int kVideoModeChanged = 104;
// Used when ChangeResolution is told to wait: the first attempt is immediate, so 50 attempts sleep
// 49 times, about 4.9 seconds at most.
constexpr int kResolutionAttempts = 50;
constexpr int kRetryMs = 100;

struct eState {
  tRef<eDirect3D9> direct3d;
  tRef<eDevice9> device;
  tRef<eSurface9> backBuffer;
  tRef<eSurface9> depthSurface;
  // Bits of eScreen: kWindowed, kSoftwareVertexProcessing and kResetRequested.
  uint8_t flags = 0;
  // Size of the mode last set. Shutdown leaves it as it is, unlike parameters and surfaceDepth.
  int32_t width = 0;
  int32_t height = 0;
  std::vector<eScreen::eAdapter> adapters;
  int32_t currentAdapter = 0;
  ePresentParameters parameters;
  // 32 from the first mode change on, whatever the mode's own bits; 0 again after Shutdown.
  int32_t surfaceDepth = 0;
  // When set, it is called in place of the real wait, so tests of the retry loops need not take
  // their time.
  std::function<void(int)> sleep;
};

// Built on first use and kept for the life of the program. Shutdown empties the references it
// holds, so the device goes at a known moment and not during static destruction.
eState& State() {
  static eState state;
  return state;
}

// The back buffer as the device last drew it, in a memory context; null
// without a device or when the back buffer cannot be read.
std::unique_ptr<Platform::Window::eDC> FrameContext() {
  eState& state = State();
  if (!state.device || !state.backBuffer) return nullptr;
  eSurfaceDesc desc;
  // ReadPixel below needs a codec for the format, so a format without one is refused before
  // anything is copied.
  if (Failed(state.backBuffer->GetDesc(desc)) || !HasPixelCodec(desc.format)) return nullptr;
  tRef<eSurface9> source = state.backBuffer;
  if (desc.multiSampleType != MULTISAMPLE_NONE) {
    // A multisampled target is resolved before it can be read.
    tRef<eSurface9> resolved;
    if (Failed(state.device->CreateRenderTarget(desc.width, desc.height, desc.format, MULTISAMPLE_NONE, 0, false,
                                                resolved)) ||
        Failed(state.device->StretchRect(source.Get(), nullptr, resolved.Get(), nullptr, TEXF_POINT))) {
      return nullptr;
    }
    source = resolved;
  }
  // The back buffer lives in video memory. GetRenderTargetData copies it into a system-memory
  // surface, which must have the same size and format and can then be locked for reading.
  tRef<eSurface9> copy;
  if (Failed(state.device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, POOL_SYSTEMMEM, copy)) ||
      Failed(state.device->GetRenderTargetData(source.Get(), copy.Get()))) {
    return nullptr;
  }
  eLockedRect locked;
  if (Failed(copy->LockRect(locked, nullptr, LOCK_READONLY))) return nullptr;
  const uint32_t pixelBytes = GetFormatLayout(desc.format).bitsPerPixel / 8;
  auto picture =
      std::make_shared<Platform::Window::eBitmap>(static_cast<int>(desc.width), static_cast<int>(desc.height));
  for (uint32_t y = 0; y < desc.height; ++y) {
    // Rows are stepped by the pitch, which may be larger than width * pixelBytes because the
    // driver can pad them.
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (uint32_t x = 0; x < desc.width; ++x) {
      // The alpha byte is forced to 255, so the picture is opaque whatever the back buffer held
      // there.
      picture->At(static_cast<int>(x), static_cast<int>(y)) =
          0xFF000000u | ReadPixel(desc.format, row + x * pixelBytes);
    }
  }
  (void)copy->UnlockRect();
  std::unique_ptr<Platform::Window::eDC> dc = Platform::Window::eDC::CreateCompatibleDC();
  dc->SelectBitmap(std::move(picture));
  return dc;
}

// Both retry loops, in ResetDevice and ChangeResolution, wait through this function.
void Sleep(int milliseconds) {
  if (State().sleep) {
    State().sleep(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void Send(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

// Anything other than X8R8G8B8 and P8 counts as 16 bits, FMT_UNKNOWN included.
int32_t BitsOf(D3D9::eFormat format) { return format == FMT_X8R8G8B8 ? 32 : format == FMT_P8 ? 8 : 16; }

// Picks the fastest vertex processing the caps allow. Hardware transform with vertex shaders 1 or
// later runs in hardware, with the extra bit 0x10 when the caps also report a pure device;
// hardware transform without such shaders gives mixed processing; no hardware transform gives
// software.
uint32_t BehaviourOf(const eCaps& caps) {
  const bool hardware = (caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  const bool shaders = ShaderVersionMajor(caps.vertexShaderVersion) >= 1;
  if (hardware && shaders && (caps.devCaps & DEVCAPS_PUREDEVICE)) return CREATE_HARDWARE_VERTEXPROCESSING | 0x10;
  if (hardware && shaders) return CREATE_HARDWARE_VERTEXPROCESSING;
  if (hardware) return CREATE_MIXED_VERTEXPROCESSING;
  return CREATE_SOFTWARE_VERTEXPROCESSING;
}

// Null while the table is empty, as before Init. The pointer leads into the adapters vector, so it
// is good only until the adapters are enumerated again.
eScreen::eAdapter* CurrentAdapter() {
  eState& state = State();
  if (state.currentAdapter < 0 || static_cast<size_t>(state.currentAdapter) >= state.adapters.size()) return nullptr;
  return &state.adapters[state.currentAdapter];
}

// The four options of the screen, from the current user option set; their
// defaults while there is none.
struct eScreenOptions {
  // These defaults mean a window, immediate presentation and no multisampling; they hold when no
  // option server is bound or current.
  bool verticalSync = false;
  bool fullScreen = false;
  int32_t antialiasing = 0;
  int32_t antialiasingQuality = 0;
};

eScreenOptions ReadOptions() {
  eScreenOptions options;
  // The service may be unbound early in the start-up, so that is tested before it is called; a
  // bound one may still return null.
  auto& current = Startup::Menus().currentOptions;
  DDA::eServer* server = current.IsBound() ? current() : nullptr;
  if (!server) return options;
  options.verticalSync = DDA::eParameter<bool>(server, "video/vertical_sync").Get();
  options.fullScreen = DDA::eParameter<bool>(server, "video/full_screen").Get();
  // The multisample type's position among the types offered, as the
  // enumerated option gives it.
  DDA::eValue antialiasing;
  if (!DDA::Get(*server, DDA::ePath("video/antialiasing"), antialiasing, &typeid(_D3DMULTISAMPLE_TYPE))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", *server, "video/antialiasing").c_str());
  }
  int position = 0;
  // A value that does not convert counts as position 0, the first type UnpackMultiSampleType finds
  // supported.
  options.antialiasing = antialiasing.Get<int>(position) ? position : 0;
  // The quality is an option only while the type is "nonmaskable", the one
  // type it applies to.
  DDA::eValue quality;
  // Unlike the antialiasing option, a missing quality is not reported: it is normal for every type
  // but "nonmaskable", and the level stays 0.
  if (DDA::Get(*server, DDA::ePath("video/antialiasing_quality"), quality, &typeid(int32_t))) {
    int32_t level = 0;
    options.antialiasingQuality = quality.Get<int32_t>(level) ? level : 0;
  }
  return options;
}

// The renderer drops its surfaces first, then the references held here go. Direct3D 9 refuses to
// reset a device while its back buffer or another default-pool resource is still referenced, so
// this has to come before ResetDevice. With neither surface held, the renderer is not called, and
// a second call does nothing.
void ReleaseSurfaces() {
  eState& state = State();
  if (state.backBuffer || state.depthSurface) Services::Render().releaseSurfaces();
  state.backBuffer.Reset();
  state.depthSurface.Reset();
}

// Resets the device, waiting while it cannot be reset yet. Any other
// failure is fatal: going on with a device in an unknown state would only
// fail later where nobody can tell why.
void ResetDevice(ePresentParameters& parameters, bool checked) {
  eState& state = State();
  // Direct3D 9 can change the floating-point control state of the calling thread; it is saved here
  // and put back after the last attempt, so the program's own arithmetic keeps its rounding and
  // precision.
  std::fenv_t environment;
  std::fegetenv(&environment);
  eResult result = state.device->Reset(parameters);
  // There is no limit on the attempts: while another program holds the display in full screen, the
  // call stays here and tries again every 100 ms.
  while (result == ERR_DEVICELOST || result == ERR_DEVICENOTRESET) {
    Sleep(kRetryMs);
    result = state.device->Reset(parameters);
  }
  std::fesetenv(&environment);
  // With checked false a failure is left alone; SetMode asks for that on its second reset when
  // leaving full screen.
  if (checked && Failed(result)) ERROR_RAISE_HRESULT(result);
}

void LogVideoMemory(eScreen::eDeviceType& type, uint32_t available) {
  Core::eLogMessage(Core::eLogMessage::Debug) << "Total video memory reported: " << available << "\n";
  Core::eLogMessage(Core::eLogMessage::Debug) << "Local video memory detected: " << type.videoMemory << "\n";
  const int threshold = r_lowMemoryThresholdMB.GetInt();
  // Decided by the memory measured for the type, not by the reported total, which is only logged.
  // With the threshold at 40, a type with 39,999,999 bytes is low and one with 40,000,000 is not.
  type.lowMemory = threshold != 0 && type.videoMemory < static_cast<uint64_t>(threshold) * 1000000u;
  if (type.lowMemory) ERROR_WARNING("Low video memory restrictions applied");
}

// The program cannot draw at all: it says so and ends with exit code 1.
[[noreturn]] void DeviceNotAvailable() {
  Platform::eMessageBoxRequest request;
  request.caption = "Error";
  request.text = "Error initializing Direct3D! Device is not available.";
  Platform::MessageBox(request);
  Error::Terminate();
}

// Needs a current adapter with at least one device type, which SetMode has checked, and
// state.parameters already filled for the mode. It returns only with a device: a failure ends the
// program.
void CreateDevice(const eScreen::eMode& mode) {
  eState& state = State();
  eScreen::eAdapter& adapter = *CurrentAdapter();
  eScreen::eDeviceType& type = adapter.deviceTypes[adapter.currentDeviceType];
  // The old bit is cleared before the new one is set, so the flag follows the mode just used and
  // not an earlier one.
  state.flags = static_cast<uint8_t>(
      (state.flags & ~eScreen::kSoftwareVertexProcessing) |
      ((mode.behaviour & CREATE_SOFTWARE_VERTEXPROCESSING) ? eScreen::kSoftwareVertexProcessing : 0));
  const uint32_t behaviour = mode.behaviour | (r_useThreading.GetInt() != 0 ? CREATE_MULTITHREADED : 0u);
  const eWindowHandle window = static_cast<eWindowHandle>(GetMainWindowHandle());
  const eResult result = state.direct3d->CreateDevice(static_cast<uint32_t>(state.currentAdapter), type.type, window,
                                                      behaviour, state.parameters, state.device);
  if (Failed(result)) DeviceNotAvailable();
  const uint64_t measured = Services::Render().createDevice(state.device.Get());
  // Adds bits / 8 + 2 bytes per pixel of the mode to what the renderer measured: at 1024x768 and
  // 32 bits that is 6 * 786,432 = 4,718,592 bytes.
  type.videoMemory = measured + static_cast<uint64_t>(mode.bits / 8 + 2) * static_cast<uint64_t>(mode.width) *
                                    static_cast<uint64_t>(mode.height);
  LogVideoMemory(type, state.device->GetAvailableTextureMem());
}

// Fills the next adapter record from the Direct3D adapter of that ordinal;
// false when the adapter keeps no device type.
bool EnumerateAdapter(uint32_t ordinal, eScreen::eAdapter& record) {
  eState& state = State();
  eDirect3D9& direct3d = *state.direct3d;
  direct3d.GetAdapterIdentifier(ordinal, 0, record.identifier);
  direct3d.GetAdapterDisplayMode(ordinal, record.desktop);
  record.deviceTypeCount = 0;
  record.currentDeviceType = 0;

  std::vector<eDisplayMode> modes;
  // Starts with the desktop's format, so that format is tested below even when no listed mode uses
  // it; windowed drawing depends on the answer.
  std::vector<D3D9::eFormat> formats{record.desktop.format};
  for (D3D9::eFormat format : {FMT_R5G6B5, FMT_X8R8G8B8}) {
    const uint32_t count = direct3d.GetAdapterModeCount(ordinal, format);
    // The limit is shared by both formats, and R5G6B5 is read first, so a long list of its modes
    // leaves less room for X8R8G8B8.
    for (uint32_t i = 0; i < count && modes.size() < eScreen::kMaxDisplayModes; ++i) {
      eDisplayMode mode;
      if (Failed(direct3d.EnumAdapterModes(ordinal, format, i, mode))) continue;
      // 1024x768 is the smallest size offered; FindMode raises smaller requests to the same
      // limits.
      if (mode.width < 1024 || mode.height < 768) continue;
      modes.push_back(mode);
      if (std::find(formats.begin(), formats.end(), mode.format) == formats.end()) formats.push_back(mode.format);
    }
  }
  std::sort(modes.begin(), modes.end(), CompareDisplayModes);

  const std::pair<eDeviceType, const char*> kinds[] = {{DEVTYPE_HAL, "HAL"}, {DEVTYPE_REF, "REF"}};
  for (const auto& [kind, name] : kinds) {
    // The slot is filled before it is counted. If HAL fails its caps check, the count stays at 0
    // and REF is written into the same slot.
    eScreen::eDeviceType& type = record.deviceTypes[record.deviceTypeCount];
    type = eScreen::eDeviceType{};
    type.type = kind;
    if (Failed(direct3d.GetDeviceCaps(ordinal, kind, type.caps))) {
      type = eScreen::eDeviceType{};
      continue;
    }
    type.name = name;
    std::vector<std::pair<D3D9::eFormat, uint32_t>> usable;
    for (D3D9::eFormat format : formats) {
      // The same format serves as display and back buffer, and the last argument asks about full
      // screen. The behaviour flags are kept with the format, so each mode can be given them
      // below.
      if (Succeeded(direct3d.CheckDeviceType(ordinal, kind, format, format, false))) {
        usable.push_back({format, BehaviourOf(type.caps)});
      }
    }
    auto usableBehaviour = [&usable](D3D9::eFormat format) -> const uint32_t* {
      for (const auto& [candidate, behaviour] : usable) {
        if (candidate == format) return &behaviour;
      }
      return nullptr;
    };
    for (const eDisplayMode& mode : modes) {
      // A mode whose format the device type cannot draw in is left out of its table.
      if (const uint32_t* behaviour = usableBehaviour(mode.format)) {
        type.modes.push_back({static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height), BitsOf(mode.format),
                              mode.format, *behaviour, 0, static_cast<int32_t>(mode.refreshRate)});
      }
    }
    const eDisplayMode& desktop = record.desktop;
    auto same = [&desktop](const eScreen::eMode& mode, bool refreshToo) {
      return mode.width == static_cast<int32_t>(desktop.width) && mode.height == static_cast<int32_t>(desktop.height) &&
             mode.format == desktop.format &&
             (!refreshToo || mode.refresh == static_cast<int32_t>(desktop.refreshRate));
    };
    // The desktop's mode is looked up in three steps: with its refresh rate, then by size and
    // format alone, and last by adding it to the table. The index found is what Shutdown returns
    // to.
    auto exact = std::find_if(type.modes.begin(), type.modes.end(), [&](const auto& m) { return same(m, true); });
    auto close = std::find_if(type.modes.begin(), type.modes.end(), [&](const auto& m) { return same(m, false); });
    if (exact != type.modes.end()) {
      type.currentMode = type.desktopMode = static_cast<int32_t>(exact - type.modes.begin());
    } else if (close != type.modes.end()) {
      // Copied by value because push_back may move the table's memory and leave the iterator
      // dangling. The copy takes the refresh rate the window system reports, and the listed mode
      // stays unchanged.
      eScreen::eMode copy = *close;
      Platform::Window::eDisplayMode current;
      if (WindowSystem().EnumDisplaySettings(Platform::Window::kCurrentSettings, current))
        copy.refresh = current.refresh;
      type.modes.push_back(copy);
      type.currentMode = type.desktopMode = static_cast<int32_t>(type.modes.size() - 1);
    } else {
      // No listed mode fits the desktop, so two entries are added: the desktop as it is, to return
      // to at shutdown, and a working mode to start in.
      const eScreen::eMode desktopMode{static_cast<int32_t>(desktop.width),
                                       static_cast<int32_t>(desktop.height),
                                       BitsOf(desktop.format),
                                       desktop.format,
                                       CREATE_SOFTWARE_VERTEXPROCESSING,
                                       0,
                                       static_cast<int32_t>(desktop.refreshRate)};
      type.modes.push_back(desktopMode);
      type.desktopMode = static_cast<int32_t>(type.modes.size() - 1);
      eScreen::eMode working = desktopMode;
      if (working.format == FMT_P8 || working.format == FMT_UNKNOWN) {
        working.format = FMT_R5G6B5;
        working.bits = BitsOf(working.format);
      }
      // An 800x600 desktop gives a working mode of 1024x768, while desktopMode still holds
      // 800x600.
      working.width = std::max(working.width, 1024);
      working.height = std::max(working.height, 768);
      // FindMode accepts a mode with refresh 0 for any rate asked for.
      if (working.refresh < 25) working.refresh = 0;
      type.modes.push_back(working);
      type.currentMode = static_cast<int32_t>(type.modes.size() - 1);
    }
    // Windowed drawing shares the desktop's format, so it is allowed only when the device type can
    // draw in that format.
    if (usableBehaviour(desktop.format)) type.desktopFormatUsable = type.windowedAllowed = 1;
    if (!type.modes.empty()) ++record.deviceTypeCount;
  }
  return record.deviceTypeCount > 0;
}

// Rebuilds the table from nothing, which invalidates pointers to adapters, device types and modes
// taken earlier.
void EnumerateAdapters() {
  eState& state = State();
  state.adapters.clear();
  const uint32_t count = state.direct3d->GetAdapterCount();
  for (uint32_t ordinal = 0; ordinal < count && state.adapters.size() < eScreen::kMaxAdapters; ++ordinal) {
    eScreen::eAdapter record;
    if (EnumerateAdapter(ordinal, record)) state.adapters.push_back(std::move(record));
  }
  if (state.adapters.empty()) ERROR_REPORT("No Compatible devices found");
  state.currentAdapter = 0;
  for (eScreen::eAdapter& adapter : state.adapters) {
    for (int32_t i = 0; i < adapter.deviceTypeCount; ++i) {
      // One device type that can draw in a window is enough to set the flag. SetMode then sees a
      // windowed state at its first call and skips the steps for leaving full screen.
      if (adapter.deviceTypes[i].windowedAllowed) state.flags |= eScreen::kWindowed;
      // HAL is preferred wherever the adapter has it; otherwise the index stays 0, which is then
      // REF.
      if (adapter.deviceTypes[i].type == DEVTYPE_HAL) adapter.currentDeviceType = i;
    }
  }
}

// Made during static initialisation: these bind the screen's functions to the service entries,
// through which the start-up and core code call them without including this module.
const Core::tBinding g_init(Startup::Devices().initScreen, &eScreen::Init);
const Core::tBinding g_screenShutdown(Startup::Devices().shutdownScreen, &eScreen::Shutdown);
const Core::tBinding g_checkDevice(Core::DeviceCalls().checkDevice, &eScreen::CheckDevice);
const Core::tBinding g_present(Core::DeviceCalls().present, &eScreen::Present);
const Core::tBinding g_saveScreenshot(Core::DeviceCalls().saveScreenshot,
                                      [](const std::string& name) { (void)eScreen::SaveScreenshot(name); });

}  // namespace

// --- Start-up and modes ------------------------------------------------------------------

void eScreen::Init() {
  eState& state = State();
  state.adapters.clear();
  state.flags = 0;
  state.direct3d = Direct3DCreate9(SDK_VERSION);
  if (!state.direct3d) ERROR_REPORT("Cannot create Direct3D 9.0b object");
  // The OpenGL back end's device draws on the thread that made it only: no
  // render worker may draw with it.
  if (r_useThreading.GetInt() != 0 && D3D9::Gl::IsGlDirect3D(state.direct3d.Get())) {
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "r_useThreading is set to 0: the OpenGL device draws on one thread\n";
    r_useThreading.SetInt(0);
  }
  EnumerateAdapters();
  eDeviceType* type = GetCurrentDeviceType();
  // Copied, because FindMode needs the start mode's values after currentMode has been cleared.
  const eMode start = type->modes[type->currentMode];
  // With -1 as the current mode, ChangeResolution sees any index as new and really switches the
  // display. If FindMode finds nothing it returns this -1, SetMode then fails, and the program
  // ends with the message.
  type->currentMode = -1;
  // Without a first mode there is no device: running on would draw nothing
  // and never say why.
  if (!SetMode(FindMode(start.width, start.height, start.bits, start.refresh), true)) DeviceNotAvailable();
}

// A negative index means the current mode. False comes back when there is nothing to do as well as
// when the index is invalid or the display refuses the mode; in those cases the device is left as
// it was.
bool eScreen::SetMode(int32_t modeIndex, bool force) {
  eState& state = State();
  eDeviceType* type = GetCurrentDeviceType();
  if (!type) return false;
  const eScreenOptions options = ReadOptions();
  const int32_t index = modeIndex < 0 ? type->currentMode : modeIndex;
  if (index < 0 || static_cast<size_t>(index) >= type->modes.size()) return false;
  const eMode mode = type->modes[index];
  const bool windowed = !options.fullScreen;

  const int32_t backBuffers = std::clamp(r_backBufferCount.GetInt(), windowed ? 1 : 2, 3);
  ePresentParameters parameters;
  parameters.backBufferWidth = static_cast<uint32_t>(mode.width);
  parameters.backBufferHeight = static_cast<uint32_t>(mode.height);
  parameters.backBufferFormat = mode.format;
  parameters.backBufferCount = static_cast<uint32_t>(backBuffers);
  // The option holds a position among the supported types, so it is worked out again for this
  // mode's format and for windowed or full-screen use.
  parameters.multiSampleType = UnpackMultiSampleType(options.antialiasing, index, options.fullScreen);
  parameters.multiSampleQuality =
      parameters.multiSampleType == MULTISAMPLE_NONMASKABLE ? static_cast<uint32_t>(options.antialiasingQuality) : 0;
  parameters.swapEffect = SWAPEFFECT_DISCARD;
  parameters.deviceWindow = static_cast<eWindowHandle>(GetMainWindowHandle());
  parameters.windowed = windowed ? 1 : 0;
  parameters.enableAutoDepthStencil = 1;
  parameters.autoDepthStencilFormat =
      ChooseDepthFormat(static_cast<uint32_t>(state.currentAdapter), type->type, mode.format);
  parameters.flags = 0;
  // Direct3D 9 requires 0 here for a windowed device.
  parameters.fullScreenRefreshRateInHz = windowed ? 0 : static_cast<uint32_t>(mode.refresh);
  parameters.presentationInterval = options.verticalSync ? PRESENT_INTERVAL_DEFAULT : PRESENT_INTERVAL_IMMEDIATE;

  // The refresh rate is compared on its own because the parameters hold 0 for it in a window: two
  // windowed modes that differ only in their rate would look equal. With force, the whole test is
  // skipped.
  if (!force && state.device && parameters == state.parameters && type->currentMode >= 0 &&
      mode.refresh == type->modes[type->currentMode].refresh) {
    return false;
  }
  // Done before anything is taken down, so a refused mode leaves the running device and renderer
  // untouched. On success currentMode is already the new index.
  if (!ChangeResolution(index, false)) return false;

  Send(kVideoModeChanging);
  state.parameters = parameters;
  // Keys held now get their release events before the change, so none stays down across it.
  Input::Keyboard().Reset();
  state.surfaceDepth = 32;
  // The renderer shuts down and the surfaces are released before the reset, which fails while
  // default-pool resources remain.
  Services::Render().shutdown();
  ReleaseSurfaces();

  if (state.device) {
    ResetDevice(state.parameters, true);
  } else {
    CreateDevice(mode);
  }
  // The flag still describes the previous mode here; it is updated only after this block, so
  // moving that line up would lose the change from full screen to window.
  if (!(state.flags & kWindowed) && windowed) {
    // Leaving exclusive full screen puts the desktop's resolution back, so it
    // is switched again and the device reset over it.
    type->currentMode = -1;
    (void)ChangeResolution(index, false);
    ResetDevice(state.parameters, false);
  }
  state.flags = static_cast<uint8_t>(windowed ? (state.flags | kWindowed) : (state.flags & ~kWindowed));
  Services::Render().resetStateCache();
  state.width = mode.width;
  state.height = mode.height;
  Services::Render().setViewportSize(mode.width, mode.height);

  // A surface that cannot be fetched becomes null instead of keeping an old reference; the
  // renderer is handed whatever was obtained.
  if (Failed(state.device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, state.backBuffer))) state.backBuffer.Reset();
  if (Failed(state.device->GetDepthStencilSurface(state.depthSurface))) state.depthSurface.Reset();
  Services::Render().acquireSurfaces(state.backBuffer.Get(), state.depthSurface.Get());
  Services::Render().startup();
  Send(kVideoModeChanged);
  return true;
}

// With wait, the switch is retried until accepted or the attempts run out; without it, one refusal
// is enough, apart from a retry without the refresh rate. An index that is already current or
// outside the table switches nothing, but the window is still fitted and true returned.
bool eScreen::ChangeResolution(int32_t modeIndex, bool wait) {
  eDeviceType* type = GetCurrentDeviceType();
  if (!type) return false;
  const int32_t index = modeIndex < 0 ? type->currentMode : modeIndex;
  if (index != type->currentMode && index >= 0 && static_cast<size_t>(index) < type->modes.size()) {
    const int32_t previous = type->currentMode;
    type->currentMode = index;
    const eMode& mode = type->modes[index];
    Platform::Window::eDisplayMode display{mode.width, mode.height, mode.bits, mode.refresh};
    Platform::Window::eWindowSystem& windows = WindowSystem();
    // Restart counts as success although the change takes effect only after the system restarts.
    auto accepted = [](Platform::Window::eDisplayChange change) {
      return change == Platform::Window::eDisplayChange::Successful ||
             change == Platform::Window::eDisplayChange::Restart;
    };
    bool done = false;
    if (wait) {
      for (int attempt = 0; attempt < kResolutionAttempts && !done; ++attempt) {
        if (attempt > 0) Sleep(kRetryMs);
        done = accepted(windows.ChangeDisplaySettings(&display));
      }
      if (!done) {
        ERROR_WARNING_FMT(::eFormat("Can't restore video mode : %1%x%2%") << mode.width << mode.height);
      }
    } else {
      Platform::Window::eDisplayChange change = windows.ChangeDisplaySettings(&display);
      if (change == Platform::Window::eDisplayChange::BadMode) {
        // A refresh rate of 0 asks for the display's default rate, so a mode refused for its rate
        // alone can still be set.
        display.refresh = 0;
        change = windows.ChangeDisplaySettings(&display);
      }
      done = accepted(change);
    }
    if (!done) {
      // The display kept its mode: so does the table.
      type->currentMode = previous;
      return false;
    }
  }
  MainWindow().FitToDesktop();
  return true;
}

// Sizes below 1024x768 are raised first, so 1280x720 is searched as 1280x768. Depths of 24 and 32
// look for X8R8G8B8, any other depth for R5G6B5.
int32_t eScreen::FindMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refresh) {
  eDeviceType* type = GetCurrentDeviceType();
  if (!type) return -1;
  width = std::max(width, 1024);
  height = std::max(height, 768);
  bitsPerPixel = std::max(bitsPerPixel, 16);
  const D3D9::eFormat format = bitsPerPixel == 24 || bitsPerPixel == 32 ? FMT_X8R8G8B8 : FMT_R5G6B5;
  int32_t found = -1;
  for (size_t i = 0; i < type->modes.size(); ++i) {
    const eMode& mode = type->modes[i];
    if (mode.width != width || mode.height != height || mode.format != format) continue;
    // With a rate given, the first mode of that rate, or of unknown rate 0, wins. Without one, the
    // highest rate wins: of 60, 75 and 85 Hz the mode with 85 is returned.
    if (refresh != 0) {
      if (mode.refresh == 0 || mode.refresh == refresh) return static_cast<int32_t>(i);
    } else if (found < 0 || mode.refresh > type->modes[found].refresh) {
      found = static_cast<int32_t>(i);
    }
  }
  if (found >= 0) return found;
  ERROR_WARNING_FMT(::eFormat("Can't find video mode : %1%x%2%,%3%hz,%4%bpp")
                    << width << height << refresh << bitsPerPixel);
  // No match keeps the current mode, which is -1 while Init runs; SetMode then returns false.
  return type->currentMode;
}

bool eScreen::CheckMultiSample(int32_t modeIndex, bool fullScreen, eMultiSampleType type, uint32_t* qualityLevels) {
  eState& state = State();
  eDeviceType* deviceType = GetCurrentDeviceType();
  if (!deviceType || !state.direct3d) return false;
  const int32_t index = modeIndex < 0 ? deviceType->currentMode : modeIndex;
  if (index < 0 || static_cast<size_t>(index) >= deviceType->modes.size()) return false;
  // Direct3D asks whether the device is windowed, so fullScreen is negated. UnpackMultiSampleType
  // passes null for qualityLevels, as it needs only the yes or no.
  return Succeeded(state.direct3d->CheckDeviceMultiSampleType(static_cast<uint32_t>(state.currentAdapter),
                                                              deviceType->type, deviceType->modes[index].format,
                                                              !fullScreen, type, qualityLevels));
}

D3D9::eFormat eScreen::ChooseDepthFormat(uint32_t adapter, D3D9::eDeviceType type, D3D9::eFormat format) {
  eState& state = State();
  // 16 bits of depth and no stencil are wanted; the list runs best first.
  constexpr uint32_t kDepth = 16, kStencil = 0;
  // With 16 and 0, every candidate suits except D15S1, whose 15 bits of depth are too few, so
  // D24X8 is tried first.
  const struct {
    D3D9::eFormat format;
    bool suits;
  } candidates[] = {
      {FMT_D24X8, kDepth <= 24 && kStencil == 0},   {FMT_D24S8, kDepth <= 24 && kStencil <= 8},
      {FMT_D24X4S4, kDepth <= 24 && kStencil <= 4}, {FMT_D32, kDepth <= 32 && kStencil == 0},
      {FMT_D16, kDepth <= 16 && kStencil == 0},     {FMT_D15S1, kDepth <= 15 && kStencil <= 1},
  };
  for (const auto& candidate : candidates) {
    if (!candidate.suits || !state.direct3d) continue;
    // Two tests are needed: the adapter must offer the format as a depth surface, and that surface
    // must work together with a render target of the mode's format.
    if (Succeeded(state.direct3d->CheckDeviceFormat(adapter, type, format, USAGE_DEPTHSTENCIL, RTYPE_SURFACE,
                                                    candidate.format)) &&
        Succeeded(state.direct3d->CheckDepthStencilMatch(adapter, type, format, format, candidate.format))) {
      return candidate.format;
    }
  }
  // Without a depth format the device could not be made at all; D16 is
  // what every device offers.
  return FMT_D16;
}

// --- Every frame ------------------------------------------------------------------------------

void eScreen::CheckDevice() {
  eState& state = State();
  if (!state.device) return;
  // Beyond a lost device this also serves RequestReset. SetMode reads the options afresh, so
  // option changes take effect here.
  if (state.device->TestCooperativeLevel() != OK || (state.flags & kResetRequested)) {
    // Forced, because the parameters are often the same as before and an unforced call would then
    // return without resetting the device.
    SetMode(-1, true);
    state.flags &= static_cast<uint8_t>(~kResetRequested);
  }
}

void eScreen::Present() {
  // Not checked: a lost device is found by the next CheckDevice.
  if (State().device) State().device->Present(nullptr, nullptr, 0);
}

bool eScreen::SaveScreenshot(const std::string& fileName) {
  eState& state = State();
  // The frame is read from the device: the window's own picture need not
  // hold it (an OpenGL window presents past it). Without a device there is
  // no frame, and the window's picture is all there is.
  std::unique_ptr<Platform::Window::eDC> dc = FrameContext();
  if (!dc) dc = WindowSystem().GetDC(GetMainWindowHandle());
  if (!dc) return false;
  return Services::Render().storeScreenshot(fileName, *dc, state.width, state.height);
}

std::optional<uint32_t> eScreen::ReadScreenPixel(int32_t x, int32_t y) {
  // The same copy of the back buffer the screenshots read; without a device
  // there is no drawn frame, and nothing is read.
  const std::unique_ptr<Platform::Window::eDC> dc = FrameContext();
  if (!dc) return std::nullopt;
  const Platform::Window::eBitmap& bitmap = dc->Bitmap();
  if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return std::nullopt;
  const uint32_t argb = bitmap.At(x, y);
  // The bitmap holds 0xAARRGGBB; the result has red in the low byte and no alpha, so 0xFF112233
  // becomes 0x332211.
  return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

std::pair<int32_t, int32_t> eScreen::GetSize() { return {State().width, State().height}; }

void eScreen::Shutdown() {
  eState& state = State();
  // The order matters: surfaces and renderer resources go first, the renderer drops its device
  // while the Direct3D device still exists, and the Direct3D object goes last.
  ReleaseSurfaces();
  Services::Render().shutdown();
  if (state.device) Services::Render().deleteDevice();
  state.device.Reset();
  // Waits and retries, since a refusal would leave the desktop in the program's resolution. If the
  // desktop's mode is already current, only the window is fitted. After a Shutdown the Direct3D
  // object is null, so a second call skips this.
  if (eDeviceType* type = GetCurrentDeviceType(); type && state.direct3d)
    (void)ChangeResolution(type->desktopMode, true);
  state.direct3d.Reset();
  // No mode is current any more: what the renderer reads of the screen goes
  // back to its values before the first one.
  state.parameters = {};
  state.surfaceDepth = 0;
}

// --- Readers -----------------------------------------------------------------------------------

uint8_t eScreen::GetFlags() { return State().flags; }
// Only marks the request, so it can be called in the middle of a frame; the reset itself happens
// in the next CheckDevice.
void eScreen::RequestReset() { State().flags |= kResetRequested; }
// The state keeps the reference: callers must not release the pointer, which is null before Init
// and after Shutdown.
eDevice9* eScreen::GetDevice() { return State().device.Get(); }
eDirect3D9* eScreen::GetDirect3D() { return State().direct3d.Get(); }

// Callers may change the record, as Init and ChangeResolution do with currentMode. Null when there
// is no adapter.
eScreen::eDeviceType* eScreen::GetCurrentDeviceType() {
  eAdapter* adapter = CurrentAdapter();
  if (!adapter || adapter->deviceTypeCount == 0) return nullptr;
  return &adapter->deviceTypes[adapter->currentDeviceType];
}

const ePresentParameters& eScreen::GetPresentParameters() { return State().parameters; }
int32_t eScreen::GetSurfaceDepth() { return State().surfaceDepth; }
// Borrowed like the device, but for a shorter time: SetMode releases both surfaces and fetches new
// ones, so neither pointer may be kept across a mode change.
eSurface9* eScreen::GetBackBuffer() { return State().backBuffer.Get(); }
eSurface9* eScreen::GetDepthSurface() { return State().depthSurface.Get(); }
const std::vector<eScreen::eAdapter>& eScreen::GetAdapters() { return State().adapters; }
int32_t eScreen::GetCurrentAdapter() { return State().currentAdapter; }
void eScreen::SetSleepForTests(std::function<void(int)> sleep) { State().sleep = std::move(sleep); }

// --- Free functions --------------------------------------------------------------------------------

bool CompareDisplayModes(const eDisplayMode& a, const eDisplayMode& b) {
  // Strict ordering for std::sort: higher format numbers first, so modes of one format stand
  // together, then rising width, height and refresh rate. Equal modes give false both ways, as
  // std::sort requires.
  const int32_t formatA = static_cast<int32_t>(a.format), formatB = static_cast<int32_t>(b.format);
  if (formatA != formatB) return formatA > formatB;
  if (a.width != b.width) return a.width < b.width;
  if (a.height != b.height) return a.height < b.height;
  return a.refreshRate < b.refreshRate;
}

// Counts only the types the mode supports. If none, 2 samples and 4 samples are supported,
// position 0 gives none, 1 gives 2 samples and 2 gives 4. A position past the last supported type,
// or a negative one, gives MULTISAMPLE_NONE, so an option saved for another mode still yields a
// usable value.
eMultiSampleType UnpackMultiSampleType(int32_t position, int32_t modeIndex, bool fullScreen) {
  int32_t seen = 0;
  for (uint32_t type = MULTISAMPLE_NONE; type <= MULTISAMPLE_16_SAMPLES; ++type) {
    const auto kind = static_cast<eMultiSampleType>(type);
    if (!eScreen::CheckMultiSample(modeIndex, fullScreen, kind, nullptr)) continue;
    if (seen++ == position) return kind;
  }
  return MULTISAMPLE_NONE;
}

}  // namespace Device
