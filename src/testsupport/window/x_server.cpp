#include "testsupport/window/x_server.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

eXServer::eXServer(int width, int height) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(ready[1]);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::close(ready[0]);
    // -displayfd: the server picks a free number and writes it there once
    // it accepts clients. -noreset: without it the server resets when its
    // last client leaves (a program that just quit), and a client that
    // connects meanwhile (the next xdotool call) is refused.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char c = 0;
  std::string number;
  while (pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  if (!number.empty()) display_ = ":" + number;
}

eXServer::~eXServer() {
  if (pid_ <= 0) return;
  // The server takes a terminate request as a flag its loop reads before it
  // waits for clients: a request landing between the read and the wait
  // sleeps until the wait times out, ten minutes on. So it is asked again
  // every 50 ms until it is gone, and killed after five seconds.
  for (int ask = 0; ask < 100; ++ask) {
    ::kill(pid_, SIGTERM);
    for (int poll = 0; poll < 10; ++poll) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      ::usleep(5000);
    }
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

uint32_t eXServer::ScreenPixel(SDL_Window* window, int x, int y) const {
  constexpr uint32_t kUnread = 0xFF000000u;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return kUnread;
  XSync(info.info.x11.display, False);
  ::Display* connection = XOpenDisplay(display_.c_str());
  if (!connection) return kUnread;
  uint32_t pixel = kUnread;
  if (XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, 1, 1, AllPlanes, ZPixmap)) {
    pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(connection);
  return pixel;
}

int eXServer::CloseTopLevelWindows() const {
  if (display_.empty()) return 0;
  ::Display* connection = XOpenDisplay(display_.c_str());
  if (!connection) return 0;
  const Atom protocols = XInternAtom(connection, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(connection, "WM_DELETE_WINDOW", False);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  int asked = 0;
  if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      Atom* taken = nullptr;
      int takenCount = 0;
      if (!XGetWMProtocols(connection, children[i], &taken, &takenCount)) continue;
      bool takesDelete = false;
      for (int k = 0; k < takenCount; ++k) takesDelete = takesDelete || taken[k] == deleteWindow;
      XFree(taken);
      if (!takesDelete) continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(connection, children[i], False, NoEventMask, &event);
      ++asked;
    }
    if (children) XFree(children);
  }
  XSync(connection, False);
  XCloseDisplay(connection);
  return asked;
}

bool eXServer::WarpPointer(int x, int y) const {
  ::Display* connection = display_.empty() ? nullptr : XOpenDisplay(display_.c_str());
  if (!connection) return false;
  XWarpPointer(connection, 0, DefaultRootWindow(connection), 0, 0, 0, 0, x, y);
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

}  // namespace TestSupport
