// SDL2 is loaded when the program first asks for it (a display check, a
// window, a message box), not when it starts: the library and what it needs
// (the sound servers' clients, Wayland, the direct rendering libraries, some
// forty in all) cost a start more CPU than the program's own work, and a
// headless run never uses them. The functions the program calls are defined
// here with SDL's own declarations, so the compiler holds each to the
// header; each finds its counterpart in the library on its first call.
//
// Where the library cannot be loaded, the calls fail as SDL's own say they
// failed (-1 for those that answer a number, a null pointer or false for
// the others, SDL_GetError saying why), and the program runs headless as on
// a machine without a display.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <string>

namespace {

// The library's name as every distribution installs SDL2.
constexpr const char* kSdl2LibraryName = "libSDL2-2.0.so.0";

struct eSdl2Library {
  void* handle = nullptr;
  std::string error;
};

std::atomic<bool> g_sdl2Asked{false};

const eSdl2Library& Sdl2Library() {
  static const eSdl2Library library = [] {
    eSdl2Library opened;
    // Never closed: SDL keeps threads and exit handlers of its own.
    opened.handle = ::dlopen(kSdl2LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
      const char* why = ::dlerror();
      opened.error = why ? why : std::string("cannot load ") + kSdl2LibraryName;
    }
    g_sdl2Asked.store(true, std::memory_order_release);
    return opened;
  }();
  return library;
}

// Whether the library was asked for (whether or not it could be loaded).
bool Sdl2Asked() { return g_sdl2Asked.load(std::memory_order_acquire); }

void* Sdl2Symbol(const char* name) {
  const eSdl2Library& library = Sdl2Library();
  return library.handle ? ::dlsym(library.handle, name) : nullptr;
}

}  // namespace

// Calls the library's function of the same name, found once; without it,
// returns `failed`.
#define KESTRAND_SDL2_FORWARD(name, failed, ...)                                 \
  static const auto real = reinterpret_cast<decltype(&name)>(Sdl2Symbol(#name)); \
  if (real == nullptr) return failed;                                            \
  return real(__VA_ARGS__)

extern "C" {

// Nothing is started before the library is loaded: asking does not load it.
Uint32 SDLCALL SDL_WasInit(Uint32 flags) {
  if (!Sdl2Asked()) return 0;
  KESTRAND_SDL2_FORWARD(SDL_WasInit, 0, flags);
}
void SDLCALL SDL_QuitSubSystem(Uint32 flags) {
  if (!Sdl2Asked()) return;
  KESTRAND_SDL2_FORWARD(SDL_QuitSubSystem, , flags);
}
const char* SDLCALL SDL_GetError(void) {
  if (!Sdl2Asked()) return "";
  const eSdl2Library& library = Sdl2Library();
  if (library.handle == nullptr) return library.error.c_str();
  KESTRAND_SDL2_FORWARD(SDL_GetError, "");
}

SDL_Cursor* SDLCALL SDL_CreateColorCursor(SDL_Surface* surface, int hot_x, int hot_y) {
  KESTRAND_SDL2_FORWARD(SDL_CreateColorCursor, {}, surface, hot_x, hot_y);
}
SDL_Surface* SDLCALL SDL_CreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int depth, int pitch,
                                                        Uint32 format) {
  KESTRAND_SDL2_FORWARD(SDL_CreateRGBSurfaceWithFormatFrom, {}, pixels, width, height, depth, pitch, format);
}
SDL_Window* SDLCALL SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  KESTRAND_SDL2_FORWARD(SDL_CreateWindow, {}, title, x, y, w, h, flags);
}
void SDLCALL SDL_DestroyWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_DestroyWindow, , window); }
void SDLCALL SDL_DisableScreenSaver(void) { KESTRAND_SDL2_FORWARD(SDL_DisableScreenSaver, ); }
void SDLCALL SDL_FreeCursor(SDL_Cursor* cursor) { KESTRAND_SDL2_FORWARD(SDL_FreeCursor, , cursor); }
void SDLCALL SDL_FreeSurface(SDL_Surface* surface) { KESTRAND_SDL2_FORWARD(SDL_FreeSurface, , surface); }
SDL_GLContext SDLCALL SDL_GL_CreateContext(SDL_Window* window) {
  KESTRAND_SDL2_FORWARD(SDL_GL_CreateContext, {}, window);
}
void SDLCALL SDL_GL_DeleteContext(SDL_GLContext context) { KESTRAND_SDL2_FORWARD(SDL_GL_DeleteContext, , context); }
SDL_GLContext SDLCALL SDL_GL_GetCurrentContext(void) { KESTRAND_SDL2_FORWARD(SDL_GL_GetCurrentContext, {}); }
SDL_Window* SDLCALL SDL_GL_GetCurrentWindow(void) { KESTRAND_SDL2_FORWARD(SDL_GL_GetCurrentWindow, {}); }
void SDLCALL SDL_GL_GetDrawableSize(SDL_Window* window, int* w, int* h) {
  KESTRAND_SDL2_FORWARD(SDL_GL_GetDrawableSize, , window, w, h);
}
void* SDLCALL SDL_GL_GetProcAddress(const char* proc) { KESTRAND_SDL2_FORWARD(SDL_GL_GetProcAddress, {}, proc); }
int SDLCALL SDL_GL_LoadLibrary(const char* path) { KESTRAND_SDL2_FORWARD(SDL_GL_LoadLibrary, -1, path); }
int SDLCALL SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context) {
  KESTRAND_SDL2_FORWARD(SDL_GL_MakeCurrent, -1, window, context);
}
int SDLCALL SDL_GL_SetAttribute(SDL_GLattr attr, int value) {
  KESTRAND_SDL2_FORWARD(SDL_GL_SetAttribute, -1, attr, value);
}
int SDLCALL SDL_GL_SetSwapInterval(int interval) { KESTRAND_SDL2_FORWARD(SDL_GL_SetSwapInterval, -1, interval); }
void SDLCALL SDL_GL_SwapWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_GL_SwapWindow, , window); }
char* SDLCALL SDL_GetClipboardText(void) { KESTRAND_SDL2_FORWARD(SDL_GetClipboardText, {}); }
const char* SDLCALL SDL_GetCurrentVideoDriver(void) { KESTRAND_SDL2_FORWARD(SDL_GetCurrentVideoDriver, {}); }
SDL_Cursor* SDLCALL SDL_GetDefaultCursor(void) { KESTRAND_SDL2_FORWARD(SDL_GetDefaultCursor, {}); }
int SDLCALL SDL_GetDesktopDisplayMode(int displayIndex, SDL_DisplayMode* mode) {
  KESTRAND_SDL2_FORWARD(SDL_GetDesktopDisplayMode, -1, displayIndex, mode);
}
int SDLCALL SDL_GetDisplayMode(int displayIndex, int modeIndex, SDL_DisplayMode* mode) {
  KESTRAND_SDL2_FORWARD(SDL_GetDisplayMode, -1, displayIndex, modeIndex, mode);
}
Uint32 SDLCALL SDL_GetGlobalMouseState(int* x, int* y) { KESTRAND_SDL2_FORWARD(SDL_GetGlobalMouseState, {}, x, y); }
const char* SDLCALL SDL_GetHint(const char* name) { KESTRAND_SDL2_FORWARD(SDL_GetHint, {}, name); }
SDL_Window* SDLCALL SDL_GetMouseFocus(void) { KESTRAND_SDL2_FORWARD(SDL_GetMouseFocus, {}); }
Uint32 SDLCALL SDL_GetMouseState(int* x, int* y) { KESTRAND_SDL2_FORWARD(SDL_GetMouseState, {}, x, y); }
int SDLCALL SDL_GetNumDisplayModes(int displayIndex) {
  KESTRAND_SDL2_FORWARD(SDL_GetNumDisplayModes, -1, displayIndex);
}
Uint32 SDLCALL SDL_GetWindowFlags(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_GetWindowFlags, {}, window); }
Uint32 SDLCALL SDL_GetWindowID(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_GetWindowID, {}, window); }
void SDLCALL SDL_GetWindowPosition(SDL_Window* window, int* x, int* y) {
  KESTRAND_SDL2_FORWARD(SDL_GetWindowPosition, , window, x, y);
}
SDL_Surface* SDLCALL SDL_GetWindowSurface(SDL_Window* window) {
  KESTRAND_SDL2_FORWARD(SDL_GetWindowSurface, {}, window);
}
SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  KESTRAND_SDL2_FORWARD(SDL_GetWindowWMInfo, {}, window, info);
}
SDL_bool SDLCALL SDL_HasClipboardText(void) { KESTRAND_SDL2_FORWARD(SDL_HasClipboardText, {}); }
void SDLCALL SDL_HideWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_HideWindow, , window); }
int SDLCALL SDL_InitSubSystem(Uint32 flags) { KESTRAND_SDL2_FORWARD(SDL_InitSubSystem, -1, flags); }
void SDLCALL SDL_MinimizeWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_MinimizeWindow, , window); }
int SDLCALL SDL_PeepEvents(SDL_Event* events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType) {
  KESTRAND_SDL2_FORWARD(SDL_PeepEvents, -1, events, numevents, action, minType, maxType);
}
void SDLCALL SDL_PumpEvents(void) { KESTRAND_SDL2_FORWARD(SDL_PumpEvents, ); }
int SDLCALL SDL_PushEvent(SDL_Event* event) { KESTRAND_SDL2_FORWARD(SDL_PushEvent, -1, event); }
void SDLCALL SDL_RaiseWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_RaiseWindow, , window); }
void SDLCALL SDL_RestoreWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_RestoreWindow, , window); }
int SDLCALL SDL_SetClipboardText(const char* text) { KESTRAND_SDL2_FORWARD(SDL_SetClipboardText, -1, text); }
void SDLCALL SDL_SetCursor(SDL_Cursor* cursor) { KESTRAND_SDL2_FORWARD(SDL_SetCursor, , cursor); }
SDL_bool SDLCALL SDL_SetHint(const char* name, const char* value) {
  KESTRAND_SDL2_FORWARD(SDL_SetHint, {}, name, value);
}
int SDLCALL SDL_SetSurfaceBlendMode(SDL_Surface* surface, SDL_BlendMode blendMode) {
  KESTRAND_SDL2_FORWARD(SDL_SetSurfaceBlendMode, -1, surface, blendMode);
}
void SDLCALL SDL_SetWindowPosition(SDL_Window* window, int x, int y) {
  KESTRAND_SDL2_FORWARD(SDL_SetWindowPosition, , window, x, y);
}
void SDLCALL SDL_SetWindowSize(SDL_Window* window, int w, int h) {
  KESTRAND_SDL2_FORWARD(SDL_SetWindowSize, , window, w, h);
}
int SDLCALL SDL_ShowCursor(int toggle) { KESTRAND_SDL2_FORWARD(SDL_ShowCursor, -1, toggle); }
int SDLCALL SDL_ShowMessageBox(const SDL_MessageBoxData* messageboxdata, int* buttonid) {
  KESTRAND_SDL2_FORWARD(SDL_ShowMessageBox, -1, messageboxdata, buttonid);
}
void SDLCALL SDL_ShowWindow(SDL_Window* window) { KESTRAND_SDL2_FORWARD(SDL_ShowWindow, , window); }
int SDLCALL SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int numrects) {
  KESTRAND_SDL2_FORWARD(SDL_UpdateWindowSurfaceRects, -1, window, rects, numrects);
}
int SDLCALL SDL_UpperBlit(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  KESTRAND_SDL2_FORWARD(SDL_UpperBlit, -1, src, srcrect, dst, dstrect);
}
int SDLCALL SDL_WarpMouseGlobal(int x, int y) { KESTRAND_SDL2_FORWARD(SDL_WarpMouseGlobal, -1, x, y); }
void SDLCALL SDL_free(void* mem) { KESTRAND_SDL2_FORWARD(SDL_free, , mem); }

}  // extern "C"
