// The screen: the Direct3D object and device, the adapters with their
// device types and the video modes the program accepts, the present
// parameters of the current mode, and the back-buffer and depth surfaces.
//
// Start-up enumerates the adapters and picks the start mode (Init). A mode is
// applied by SetMode: the desktop resolution is switched to it (also for a
// windowed device, whose borderless main window covers the desktop), event
// 103 goes out, the renderer shuts down, the device is created the first
// time and reset afterwards, the renderer starts again and event 104 goes
// out. Every frame CheckDevice re-applies the mode when the device was lost
// (waiting inside the reset until the device can be reset) or when the video
// options asked for it. Shut-down releases everything and puts the desktop's
// own mode back.
//
// One screen for the whole run; its operations are static. It is used by the
// thread that renders (the main thread, or the render worker with
// r_useThreading, the device then being created multithreaded); the GUI sets
// modes from the main thread. It takes no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace Device {

class eScreen {
 public:
  // One accepted video mode: seven 32-bit fields.
  struct eMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;  // 32 for X8R8G8B8, 8 for P8, 16 for any other format
    D3D9::eFormat format = D3D9::FMT_UNKNOWN;
    uint32_t behaviour = 0;  // device creation flags: 0x50, 0x40, 0x80 or 0x20
    int32_t reserved = 0;
    int32_t refresh = 0;  // Hz; 0 is the adapter's default
  };

  struct eDeviceType {
    D3D9::eDeviceType type = D3D9::DEVTYPE_NULLREF;  // 4 until filled
    D3D9::eCaps caps;
    const char* name = "";
    int32_t desktopFormatUsable = 0;
    std::vector<eMode> modes;
    int32_t currentMode = -1;
    int32_t desktopMode = -1;
    int32_t windowedAllowed = 0;
    uint64_t videoMemory = 0;  // bytes: measured, plus the frame buffers
    bool lowMemory = false;
    int32_t reserved = 0;
  };

  struct eAdapter {
    D3D9::eAdapterIdentifier identifier;
    D3D9::eDisplayMode desktop;
    int32_t deviceTypeCount = 0;
    std::array<eDeviceType, 5> deviceTypes;  // only the first two are used
    int32_t currentDeviceType = 0;
  };

  static constexpr size_t kMaxAdapters = 10;
  static constexpr size_t kMaxDisplayModes = 1000;  // per adapter; further ones are ignored

  // Flag bits.
  static constexpr uint8_t kWindowed = 0x1;
  static constexpr uint8_t kSoftwareVertexProcessing = 0x2;
  static constexpr uint8_t kResetRequested = 0x4;

  // Creates the Direct3D object (fatal "Cannot create Direct3D 9.0b object"
  // when it cannot), enumerates the adapters (fatal "No Compatible devices
  // found" without a usable one) and applies the start mode. Called once,
  // after the main window exists.
  static void Init();
  // Applies a mode of the current device type's table (negative: the current
  // one). False when nothing had to change or the display refused the mode.
  static bool SetMode(int32_t modeIndex, bool force);
  // Switches the desktop resolution to a mode (negative: the current one).
  // With wait, a refused change is tried again every 100 ms, at most 50
  // times. Without, a bad mode is tried once more at the default refresh.
  static bool ChangeResolution(int32_t modeIndex, bool wait);
  // The mode of at least 1024 x 768 and 16 bits nearest the request; the
  // current mode, with a warning, when none matches.
  static int32_t FindMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refresh);
  static bool CheckMultiSample(int32_t modeIndex, bool fullScreen, D3D9::eMultiSampleType type,
                               uint32_t* qualityLevels);
  // At the start of every frame.
  static void CheckDevice();
  static void Present();
  // The main window's pixels into an image file of the name's kind.
  [[nodiscard]] static bool SaveScreenshot(const std::string& fileName);
  // One pixel of the last drawn frame at a point of the main window's client
  // area, as 0x00BBGGRR (the colour pickers read the screen under the
  // mouse); empty outside the window or without a frame to read.
  [[nodiscard]] static std::optional<uint32_t> ReadScreenPixel(int32_t x, int32_t y);
  static std::pair<int32_t, int32_t> GetSize();
  static void Shutdown();

  // The depth format for a mode's format: the first of D24X8, D24S8,
  // D24X4S4, D32, D16, D15S1 that suits 16 bits of depth and no stencil and
  // that the device accepts with that format; D16 when none does.
  static D3D9::eFormat ChooseDepthFormat(uint32_t adapter, D3D9::eDeviceType type, D3D9::eFormat format);

  // --- What other parts of the renderer read -------------------------------------
  static uint8_t GetFlags();
  // Asks the next frame to apply the mode again (the video options do).
  static void RequestReset();
  static D3D9::eDevice9* GetDevice();
  static D3D9::eDirect3D9* GetDirect3D();
  static eDeviceType* GetCurrentDeviceType();
  static const D3D9::ePresentParameters& GetPresentParameters();
  // 0 before the first mode, then 32.
  static int32_t GetSurfaceDepth();
  static D3D9::eSurface9* GetBackBuffer();
  static D3D9::eSurface9* GetDepthSurface();
  static const std::vector<eAdapter>& GetAdapters();
  static int32_t GetCurrentAdapter();

  // For tests: waits go through this instead of sleeping (null: sleep).
  static void SetSleepForTests(std::function<void(int milliseconds)> sleep);
};

// Orders display modes: format descending (as signed numbers), then width,
// height and refresh ascending.
bool CompareDisplayModes(const D3D9::eDisplayMode& a, const D3D9::eDisplayMode& b);

// The multisample type at a position among the types the mode supports
// (none, nonmaskable, 2 to 16 samples; never "force"); none past the end.
D3D9::eMultiSampleType UnpackMultiSampleType(int32_t position, int32_t modeIndex, bool fullScreen);

}  // namespace Device
