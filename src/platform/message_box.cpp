#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef KESTRAND_HAVE_SDL2
#include <SDL.h>
#endif

namespace Platform {
namespace {

struct eBoxState {
  std::mutex lock;
  eMessageBoxHandler handler;
};

eBoxState& State() {
  static eBoxState state;
  return state;
}

eAnswer HeadlessAnswer(const eMessageBoxRequest& request) {
  std::fprintf(stderr, "[%s]\n%s\n", request.caption.c_str(), request.text.c_str());
  std::fflush(stderr);
  switch (request.buttons) {
    case eButtons::RetryCancel: return eAnswer::Cancel;
    case eButtons::YesNo:
    case eButtons::YesNoCancel: return eAnswer::No;
    default: return eAnswer::Ok;
  }
}

#ifdef KESTRAND_HAVE_SDL2
eAnswer WindowAnswer(const eMessageBoxRequest& request) {
  struct eChoice {
    const char* label;
    eAnswer answer;
  };
  eChoice choices[3];
  int count = 0;
  switch (request.buttons) {
    case eButtons::Ok: choices[count++] = {"OK", eAnswer::Ok}; break;
    case eButtons::OkCancel:
      choices[count++] = {"OK", eAnswer::Ok};
      choices[count++] = {"Cancel", eAnswer::Cancel};
      break;
    case eButtons::RetryCancel:
      choices[count++] = {"Retry", eAnswer::Retry};
      choices[count++] = {"Cancel", eAnswer::Cancel};
      break;
    case eButtons::YesNo:
      choices[count++] = {"Yes", eAnswer::Yes};
      choices[count++] = {"No", eAnswer::No};
      break;
    case eButtons::YesNoCancel:
      choices[count++] = {"Yes", eAnswer::Yes};
      choices[count++] = {"No", eAnswer::No};
      choices[count++] = {"Cancel", eAnswer::Cancel};
      break;
  }
  SDL_MessageBoxButtonData buttons[3];
  for (int i = 0; i < count; ++i) {
    buttons[i] = SDL_MessageBoxButtonData{0, i, choices[i].label};
  }
  buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  buttons[count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, request.caption.c_str(),
                                request.text.c_str(), count, buttons, nullptr};
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0 || pressed >= count) {
    return HeadlessAnswer(request);
  }
  return choices[pressed].answer;
}
#endif

}  // namespace

bool IsHeadless() {
  const char* forced = std::getenv("KESTRAND_HEADLESS");
  if (forced && *forced && *forced != '0') return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x11 && *x11) && !(wayland && *wayland);
}

eAnswer MessageBox(const eMessageBoxRequest& request) {
  eMessageBoxHandler handler;
  {
    auto& state = State();
    std::lock_guard guard(state.lock);
    handler = state.handler;
  }
  if (handler) return handler(request);
#ifdef KESTRAND_HAVE_SDL2
  if (!IsHeadless()) return WindowAnswer(request);
#endif
  return HeadlessAnswer(request);
}

void SetMessageBoxHandler(eMessageBoxHandler handler) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.handler = std::move(handler);
}

}  // namespace Platform
