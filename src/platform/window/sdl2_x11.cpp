/*
 * Reaches X11 along two paths. The functions that take an SDL window borrow SDL's own display
 * connection through GetInfo, and do nothing or answer 0 when it fails. Activation and the layout
 * lookup need no SDL window, so each opens a connection of its own and closes it before returning.
 * Activation also swaps in an error handler that reports through the shared g_failed, so two
 * activations must not overlap.
 */
#include "platform/window/sdl2_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstring>

namespace Platform::Window {
namespace {

constexpr const char* kDefaultLayout = "00000409";

// The language of a keyboard group, from the start of the group's
// descriptive name, as the layout identifier the engine's key tree uses.
struct eLayoutName {
  // Lower case, because the group's name is lowered before the two are compared.
  const char* prefix;
  const char* layout;
};
// The first match wins, so a longer prefix must stand before the shorter one it contains: "English
// (UK)" gives 00000809, while "English (US)" passes that entry and gives 00000409.
constexpr eLayoutName kLayouts[] = {
    {"english (uk)", "00000809"}, {"english", "00000409"},  {"german", "00000407"},    {"french", "0000040C"},
    {"spanish", "0000040A"},      {"italian", "00000410"},  {"russian", "00000419"},   {"polish", "00000415"},
    {"czech", "00000405"},        {"slovak", "0000041B"},   {"ukrainian", "00000422"}, {"belarusian", "00000423"},
    {"portuguese", "00000816"},   {"dutch", "00000413"},    {"swedish", "0000041D"},   {"finnish", "0000040B"},
    {"norwegian", "00000414"},    {"danish", "00000406"},   {"hungarian", "0000040E"}, {"turkish", "0000041F"},
    {"greek", "00000408"},        {"japanese", "00000411"}, {"korean", "00000412"},    {"chinese", "00000804"},
};

bool GetInfo(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL reads the version to learn which layout of the structure the caller was built with, so it
  // must be set before the query.
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

// While a request of ours may name a window that is gone, its error must not
// reach the default handler, which would end the program.
bool g_failed = false;
// Xlib ignores the return value; what matters is that the handler returns and leaves the failure
// in g_failed.
int RecordError(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

}  // namespace

void SetSdl2WindowClass(SDL_Window* window, const std::string& className) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return;
  // XClassHint wants writable strings, hence the copy; it only has to live until XSetClassHint
  // returns.
  std::string name = className;
  XClassHint hint;
  hint.res_name = name.data();
  hint.res_class = name.data();
  XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
  XFlush(info.info.x11.display);
}

void SetSdl2WindowBlackBackground(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return;
  // Pixel 0 is black in every true-colour visual, the OpenGL window's too.
  XSetWindowBackground(info.info.x11.display, info.info.x11.window, 0);
  // A new background does not repaint what already shows, so the window is cleared with it at
  // once.
  XClearWindow(info.info.x11.display, info.info.x11.window);
  XFlush(info.info.x11.display);
}

uint32_t GetSdl2X11WindowId(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return 0;
  return static_cast<uint32_t>(info.info.x11.window);
}

bool ActivateX11Window(uint32_t windowId) {
  if (windowId == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSync(display, False);
  g_failed = false;
  // The handler belongs to the whole process, not to this connection, so the previous one must be
  // put back.
  const auto previous = XSetErrorHandler(&RecordError);
  XWindowAttributes attributes;
  bool found = XGetWindowAttributes(display, windowId, &attributes) != 0;
  XSync(display, False);
  found = found && !g_failed;
  if (found) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // asked for by the user, through another program
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XMapRaised(display, windowId);
    // Errors arrive later than the requests that cause them. The round trip brings them in before
    // g_failed is read, which also catches a window that went away after the check above.
    XSync(display, False);
    found = !g_failed;
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

std::string GetX11KeyboardLayoutName() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return kDefaultLayout;
  std::string result = kDefaultLayout;
  XkbStateRec state;
  XkbDescPtr keyboard = XkbAllocKeyboard();
  // The order of the tests matters: the group is checked against the array's size before it serves
  // as an index, and None marks a group without a name.
  if (keyboard && XkbGetState(display, XkbUseCoreKbd, &state) == Success &&
      XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names &&
      state.group < XkbNumKbdGroups && keyboard->names->groups[state.group] != None) {
    if (char* name = XGetAtomName(display, keyboard->names->groups[state.group])) {
      std::string lower = name;
      XFree(name);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const eLayoutName& entry : kLayouts) {
        // A name shorter than the prefix simply compares unequal.
        if (lower.compare(0, std::strlen(entry.prefix), entry.prefix) == 0) {
          result = entry.layout;
          break;
        }
      }
    }
  }
  if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
  XCloseDisplay(display);
  return result;
}

}  // namespace Platform::Window
