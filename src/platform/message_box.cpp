/*
 * Answers a message box request from the first source that can: an installed handler, then an SDL2
 * window if there is a display, then a fixed answer with the text on standard error. The handler
 * is shared by the whole process and guarded by a lock.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/sdl2_desktop.h"
#include "platform/text_encoding.h"

namespace Platform {
namespace {

struct eBoxState {
  std::mutex lock;
  eMessageBoxHandler handler;
};

eBoxState& BoxState() {
  static eBoxState state;
  return state;
}

// Also used when SDL2 fails to show the box. Ok and OkCancel both fall to the default.
eAnswer HeadlessAnswer(const eMessageBoxRequest& request) {
  std::fprintf(stderr, "[%s]\n%s\n", CodePageToUtf8(request.caption).c_str(), CodePageToUtf8(request.text).c_str());
  std::fflush(stderr);
  switch (request.buttons) {
    case eButtons::RetryCancel:
      return eAnswer::Cancel;
    case eButtons::YesNo:
    case eButtons::YesNoCancel:
      return eAnswer::No;
    default:
      return eAnswer::Ok;
  }
}

}  // namespace

bool IsHeadless() {
  const char* forced = std::getenv("KESTRAND_HEADLESS");
  // Empty or starting with '0' does not force headless mode.
  if (forced && *forced && *forced != '0') return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x11 && *x11) && !(wayland && *wayland);
}

eAnswer MessageBox(const eMessageBoxRequest& request) {
  // Copied under the lock but called outside it, so a handler may itself call MessageBox or
  // SetMessageBoxHandler without deadlock.
  eMessageBoxHandler handler;
  {
    auto& state = BoxState();
    std::lock_guard guard(state.lock);
    handler = state.handler;
  }
  if (handler) return handler(request);
  eAnswer answer = eAnswer::Ok;
  if (!IsHeadless() && Sdl2ShowMessageBox(request, answer)) return answer;
  return HeadlessAnswer(request);
}

void SetMessageBoxHandler(eMessageBoxHandler handler) {
  auto& state = BoxState();
  std::lock_guard guard(state.lock);
  state.handler = std::move(handler);
}

}  // namespace Platform
