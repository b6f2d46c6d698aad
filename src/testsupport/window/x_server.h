// A private X server for tests of SDL's X11 driver: an Xvfb started on a
// display number of its own, and what only a real server can tell, the
// pixels on its screen. Where Xvfb is not installed no server starts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct SDL_Window;

namespace TestSupport {

class eXServer {
 public:
  // One screen of the size in 24-bit colour. Returns once the server takes
  // clients (it says so itself), or knowing that it never will.
  eXServer(int width, int height);
  ~eXServer();
  eXServer(const eXServer&) = delete;
  eXServer& operator=(const eXServer&) = delete;

  // ":<n>"; empty when no server started.
  const std::string& Display() const { return display_; }

  // The colour (0xRRGGBB) on the screen at a point, read once the server
  // has carried out everything the connection behind the SDL window sent.
  // 0xFF000000 when it cannot be read.
  uint32_t ScreenPixel(SDL_Window* window, int x, int y) const;
  // Places the pointer at a point of the screen from a connection of its
  // own, as another program (xdotool) does: the server moves it without any
  // input device's motion. False when the server cannot be reached.
  bool WarpPointer(int x, int y) const;

  // What a window manager sends when the user closes a window (the
  // WM_DELETE_WINDOW message), sent to every top-level window that takes
  // it; how many were asked.
  int CloseTopLevelWindows() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace TestSupport
