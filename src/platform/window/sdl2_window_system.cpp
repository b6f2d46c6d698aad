#include "platform/window/sdl2_window_system.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/text_encoding.h"
#include "platform/window/sdl2_x11.h"

namespace Platform::Window {
namespace {

// How long the desktop's reports may trail a focus move of the program's own.
constexpr auto kActivationGrace = std::chrono::milliseconds(1000);

eDisplayMode ModeOf(const SDL_DisplayMode& mode) {
  const int bytes = SDL_BYTESPERPIXEL(mode.format);
  return {mode.w, mode.h, bytes >= 3 ? 32 : bytes * 8, mode.refresh_rate};
}

// The driver the environment's display names: what a user who sets DISPLAY
// (or only WAYLAND_DISPLAY) means SDL to open.
std::string DisplayDriverName() {
  const char* x11 = std::getenv("DISPLAY");
  if (x11 && *x11) return "x11";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return "wayland";
  return "the display's driver";
}

// Drivers that show nothing; SDL falls back to one when the display cannot be
// opened.
bool ShowsNothing(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// What one batch of the desktop's events asks of the layer, collected under
// the SDL lock and carried out after it is released.
struct eBatch {
  struct eGeometry {
    eHandle window;
    int x, y, width, height;
    bool moved, sized;
  };
  std::vector<std::pair<eHandle, bool>> focusEvents;
  std::vector<eHandle> exposed;
  std::vector<eHandle> closed;
  std::vector<eHandle> pointerOver;
  std::vector<eGeometry> geometry;
  std::vector<std::pair<eHandle, bool>> minimised;
  std::vector<SDL_Event> input;
  bool layoutChanged = false;
  bool pointerMoved = false;
  ePoint pointer;
};

}  // namespace

std::unique_ptr<eSdl2WindowSystem> eSdl2WindowSystem::Create(std::string& error) {
  // The terminal's interrupt is the program's own close request; SDL must not
  // turn it into events of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Painted pixels go through the window system's own framebuffer, so that a
  // window stays free for the GPU layer to draw into later.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The engine minimises its window itself when it loses the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // A display that cannot be opened (a DISPLAY left over from an ssh session)
  // makes SDL quietly take a driver that shows nothing: windows would open
  // on it and the GPU layer would fail on them. The run is a headless one
  // then. A driver asked for by name is taken as it is.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if ((!asked || !*asked) && ShowsNothing(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = DisplayDriverName() + " not available";
    return nullptr;
  }
  // The display check's connection is this layer's now: it was kept open
  // so that the X server never went without a client in between.
  Platform::ReleaseDisplayConnection();
  std::unique_ptr<eSdl2WindowSystem> system(new eSdl2WindowSystem());
  const char* driver = SDL_GetCurrentVideoDriver();
  system->x11_ = driver && std::strcmp(driver, "x11") == 0;

  SDL_DisplayMode desktop;
  eDisplayMode desktopMode{1024, 768, 32, 60};
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) desktopMode = ModeOf(desktop);
  std::vector<eDisplayMode> modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    const eDisplayMode converted = ModeOf(mode);
    if (std::find(modes.begin(), modes.end(), converted) == modes.end()) modes.push_back(converted);
  }
  system->SetDisplayModes(std::move(modes), desktopMode);
  // The program is watched, not typed at, for long stretches (a mission
  // simulated in place): the desktop's screen saver stays off while it runs.
  SDL_DisableScreenSaver();
  if (system->x11_) system->NotifyLayout(GetX11KeyboardLayoutName());
  return system;
}

eSdl2WindowSystem::eSdl2WindowSystem() = default;

eSdl2WindowSystem::~eSdl2WindowSystem() {
  {
    std::lock_guard guard(sdlLock_);
    for (const auto& [handle, window] : windows_) SDL_DestroyWindow(window);
    windows_.clear();
    for (const auto& [key, cursor] : colorCursors_) SDL_FreeCursor(cursor);
    colorCursors_.clear();
    bySdlId_.clear();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window* eSdl2WindowSystem::GetNativeWindow(eHandle window) const {
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

void eSdl2WindowSystem::WithSdl(const std::function<void()>& work) const {
  std::lock_guard guard(sdlLock_);
  work();
}

std::string eSdl2WindowSystem::GetDriverName() const {
  std::lock_guard guard(sdlLock_);
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver ? driver : "";
}

bool eSdl2WindowSystem::GetCursorPos(ePoint& point) const {
  std::lock_guard guard(sdlLock_);
  point = PointerPosition();
  return true;
}

ePoint eSdl2WindowSystem::PointerPosition() const {
  // Over one of the program's windows (or held by it while a button is
  // down) the pointer is where that window's last pointer event put it.
  // SDL's desktop-wide position is refreshed on X11 only by the input
  // devices' own motion, so a pointer placed by another client (a warp, as
  // automation and some remote desktops do) would stay where it was.
  ePoint point;
  if (SDL_Window* over = SDL_GetMouseFocus()) {
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(over, &left, &top);
    SDL_GetMouseState(&point.x, &point.y);
    point.x += left;
    point.y += top;
    return point;
  }
  SDL_GetGlobalMouseState(&point.x, &point.y);
  return point;
}

bool eSdl2WindowSystem::SetCursorPos(int x, int y) {
  std::lock_guard guard(sdlLock_);
  return SDL_WarpMouseGlobal(x, y) == 0;
}

uint32_t eSdl2WindowSystem::GetSystemId(eHandle window) const {
  if (!IsX11()) return eWindowCore::GetSystemId(window);
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  return it == windows_.end() ? 0 : GetSdl2X11WindowId(it->second);
}

bool eSdl2WindowSystem::ActivateSystemWindow(uint32_t systemId) {
  if (!IsX11()) return eWindowCore::ActivateSystemWindow(systemId);
  return ActivateX11Window(systemId);
}

bool eSdl2WindowSystem::NativeCreate(eHandle window, const std::string& className, const std::string& title,
                                     const eRect& rect) {
  const bool gpu = (ClassStyleOf(window) & kClassOwnDC) != 0;
  std::lock_guard guard(sdlLock_);
  // SDL takes UTF-8.
  uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (gpu) flags |= SDL_WINDOW_OPENGL;
  SDL_Window* native = SDL_CreateWindow(CodePageToUtf8(title).c_str(), rect.left, rect.top, std::max(rect.Width(), 1),
                                        std::max(rect.Height(), 1), flags);
  if (!native) return false;
  if (gpu) gpuWindows_.insert(window);
  if (x11_) SetSdl2WindowClass(native, className);
  if (x11_ && gpu) SetSdl2WindowBlackBackground(native);
  windows_[window] = native;
  bySdlId_[SDL_GetWindowID(native)] = window;
  return true;
}

void eSdl2WindowSystem::NativeDestroy(eHandle window) {
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  bySdlId_.erase(SDL_GetWindowID(it->second));
  gpuWindows_.erase(window);
  SDL_DestroyWindow(it->second);
  windows_.erase(it);
}

void eSdl2WindowSystem::NativeShow(eHandle window, eShow command) {
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  switch (command) {
    case eShow::Hide:
      SDL_HideWindow(it->second);
      break;
    case eShow::Minimize:
      SDL_ShowWindow(it->second);
      SDL_MinimizeWindow(it->second);
      break;
    case eShow::Normal:
    case eShow::Restore:
      SDL_ShowWindow(it->second);
      SDL_RestoreWindow(it->second);
      break;
  }
}

void eSdl2WindowSystem::NativeMove(eHandle window, const eRect& rect) {
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  SDL_SetWindowPosition(it->second, rect.left, rect.top);
  SDL_SetWindowSize(it->second, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
}

void eSdl2WindowSystem::NativeActivate(eHandle window) {
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  SDL_RaiseWindow(it->second);
  activated_ = window;
  activatedUntil_ = std::chrono::steady_clock::now() + kActivationGrace;
}

void eSdl2WindowSystem::NativePresent(eHandle window, const eBitmap& pixels, const eRect& rect) {
  std::lock_guard guard(sdlLock_);
  const auto it = windows_.find(window);
  if (it == windows_.end() || pixels.Width() == 0 || pixels.Height() == 0) return;
  // The GPU's frames are the picture of an OpenGL window.
  if (gpuWindows_.count(window)) return;
  SDL_Surface* screen = SDL_GetWindowSurface(it->second);
  if (!screen) return;
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.Pixels().data()), pixels.Width(), pixels.Height(),
                                         32, pixels.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect from{rect.left, rect.top, rect.Width(), rect.Height()};
  SDL_Rect to = from;
  SDL_BlitSurface(source, &from, screen, &to);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(it->second, &from, 1);
}

void eSdl2WindowSystem::NativeSetCursor(eCursor cursor) {
  std::lock_guard guard(sdlLock_);
  cursorKind_ = cursor;
  if (cursor != eCursor::None) {
    SDL_SetCursor(cursor == eCursor::Color && colorCursor_ ? colorCursor_ : SDL_GetDefaultCursor());
  }
  SDL_ShowCursor(cursor == eCursor::None ? SDL_DISABLE : SDL_ENABLE);
}

bool eSdl2WindowSystem::NativeSetColorCursor(uint64_t key, const eCursorImage* image) {
  std::lock_guard guard(sdlLock_);
  if (image) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image->pixels.data()), image->width, image->height, 32,
                                           image->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    SDL_Cursor* made = SDL_CreateColorCursor(surface, image->hotSpot.x, image->hotSpot.y);
    SDL_FreeSurface(surface);
    if (!made) return false;
    colorCursors_[key] = made;
  }
  const auto it = colorCursors_.find(key);
  if (it == colorCursors_.end()) return false;
  colorCursor_ = it->second;
  if (cursorKind_ == eCursor::Color) SDL_SetCursor(colorCursor_);
  return true;
}

void eSdl2WindowSystem::NativeClearColorCursors() {
  std::lock_guard guard(sdlLock_);
  if (colorCursor_) SDL_SetCursor(SDL_GetDefaultCursor());
  colorCursor_ = nullptr;
  for (const auto& [key, cursor] : colorCursors_) SDL_FreeCursor(cursor);
  colorCursors_.clear();
}

bool eSdl2WindowSystem::SetClipboardText(const std::string& text) {
  std::lock_guard guard(sdlLock_);
  return SDL_SetClipboardText(CodePageToUtf8(text).c_str()) == 0;
}

bool eSdl2WindowSystem::GetClipboardText(std::string& text) const {
  std::lock_guard guard(sdlLock_);
  text.clear();
  if (!SDL_HasClipboardText()) return false;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return false;
  text = Utf8ToCodePage(utf8);
  SDL_free(utf8);
  return true;
}

void eSdl2WindowSystem::NativePump() {
  eBatch batch;
  eHandle activated = 0;
  bool inGrace = false;
  std::shared_ptr<const eInputSink> sink;
  {
    std::lock_guard guard(sdlLock_);
    SDL_PumpEvents();
    SDL_Event events[64];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
      for (int i = 0; i < count; ++i) {
        const SDL_Event& event = events[i];
        if (event.type == SDL_KEYMAPCHANGED) {
          batch.layoutChanged = true;
          continue;
        }
        uint32_t sdlId = 0;
        if (event.type == SDL_WINDOWEVENT) {
          sdlId = event.window.windowID;
        } else if (event.type == SDL_MOUSEMOTION) {
          sdlId = event.motion.windowID;
          batch.input.push_back(event);
        } else {
          // Keys, buttons and wheels are the input devices' to read.
          if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_MOUSEBUTTONDOWN ||
              event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL) {
            batch.input.push_back(event);
          }
          continue;
        }
        const auto found = bySdlId_.find(sdlId);
        if (found == bySdlId_.end()) continue;
        const eHandle window = found->second;
        if (event.type == SDL_MOUSEMOTION) {
          batch.pointerOver.push_back(window);
          continue;
        }
        switch (event.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            batch.focusEvents.emplace_back(window, true);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            batch.focusEvents.emplace_back(window, false);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            batch.exposed.push_back(window);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            batch.closed.push_back(window);
            break;
          case SDL_WINDOWEVENT_ENTER:
            batch.pointerOver.push_back(window);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            batch.minimised.emplace_back(window, true);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            batch.minimised.emplace_back(window, false);
            break;
          case SDL_WINDOWEVENT_MOVED:
            batch.geometry.push_back({window, event.window.data1, event.window.data2, 0, 0, true, false});
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            batch.geometry.push_back({window, 0, 0, event.window.data1, event.window.data2, false, true});
            break;
          default:
            break;
        }
      }
    }
    if (!batch.pointerOver.empty()) {
      batch.pointer = PointerPosition();
      batch.pointerMoved = true;
    }
    activated = activated_;
    sink = inputSink_;
    inGrace = std::chrono::steady_clock::now() < activatedUntil_;
  }

  for (const eBatch::eGeometry& change : batch.geometry) {
    eRect rect;
    if (!GetWindowRect(change.window, rect)) continue;
    if (change.moved) rect = {change.x, change.y, change.x + rect.Width(), change.y + rect.Height()};
    if (change.sized) rect = {rect.left, rect.top, rect.left + change.width, rect.top + change.height};
    NotifyGeometry(change.window, rect);
  }
  for (const auto& [window, minimised] : batch.minimised) NotifyMinimised(window, minimised);
  for (const eHandle window : batch.exposed) NotifyExposed(window, nullptr);

  // Only where the focus ends up after the whole batch counts: a move
  // between two windows of the program arrives as a loss and a gain.
  if (!batch.focusEvents.empty()) {
    const eHandle current = GetForegroundWindow();
    eHandle focus = current;
    for (const auto& [window, gained] : batch.focusEvents) {
      if (gained) {
        focus = window;
      } else if (focus == window) {
        focus = 0;
      }
    }
    if (focus != current && !(inGrace && focus != activated)) NotifyFocus(focus);
  }
  for (const eHandle window : batch.closed) NotifyClose(window, kCloseByWindowManager);
  if (batch.pointerMoved) NotifyPointerPosition(batch.pointer);
  for (const eHandle window : batch.pointerOver) NotifyPointerOver(window);
  if (batch.layoutChanged) NotifyLayout(IsX11() ? GetX11KeyboardLayoutName() : GetKeyboardLayoutName());
  // After the focus changes of the batch: a key typed into a window that
  // just gained the focus counts for it.
  if (sink) {
    for (const SDL_Event& event : batch.input) (*sink)(event);
  }
}

void eSdl2WindowSystem::SetInputSink(eInputSink sink) {
  std::lock_guard guard(sdlLock_);
  inputSink_ = sink ? std::make_shared<const eInputSink>(std::move(sink)) : nullptr;
}

}  // namespace Platform::Window
