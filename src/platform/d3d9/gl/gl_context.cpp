#include "platform/d3d9/gl/gl_context.h"

#include <SDL.h>

#include <cstdio>

namespace D3D9::Gl {
namespace {

// An entry point that does nothing and answers zero.
template <class F>
struct tRefusedCall;
template <class R, class... A>
struct tRefusedCall<R (*)(A...)> {
  static R Call(A...) { return R(); }
};

eGlFunctions RefusedFunctions() {
  eGlFunctions functions;
#define KD_GL_REFUSE(type, name) functions.name = &tRefusedCall<type>::Call;
  KD_GL_FUNCTIONS(KD_GL_REFUSE)
#undef KD_GL_REFUSE
  return functions;
}

}  // namespace

thread_local const eGlContext* eGlContext::current_ = nullptr;

void NoteTo(const eGlHost& host, const std::string& line) {
  if (host.log) {
    host.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void UnderSdl(const eGlHost& host, const std::function<void()>& work) {
  if (host.sdl) {
    host.sdl(work);
  } else {
    work();
  }
}

bool KeepVideo(const eGlHost& host, std::string& error) {
  // SDL's video, and with it the OpenGL driver, stays loaded for the rest of
  // the run once a context was made: loading the driver again for every
  // device is slow, and its memory stays the driver's own.
  static bool kept = false;
  UnderSdl(host, [&error] {
    if (kept) return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return;
    }
    // One load of the OpenGL library of our own: windows and contexts made
    // and destroyed later never unload the driver.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return;
    }
    kept = true;
  });
  return kept;
}

std::shared_ptr<eGlContext> eGlContext::Create(const eGlHost& host, eWindowHandle window, uint32_t width,
                                               uint32_t height, std::string& error) {
  if (!KeepVideo(host, error)) return nullptr;
  std::shared_ptr<eGlContext> context(new eGlContext(host));
  context->programWindow_ = window;
  context->owner_ = std::this_thread::get_id();
  context->refused_ = RefusedFunctions();
  bool made = false;
  UnderSdl(host, [&] {
    SDL_Window* program = window && host.window ? host.window(window) : nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window of its own keeps SDL's other attributes as they are, as the
    // program's OpenGL windows do, so the context is current on either.
    const bool presents = program == nullptr;
    context->ownWindow_ =
        SDL_CreateWindow("", 0, 0, presents && width ? static_cast<int>(width) : 1,
                         presents && height ? static_cast<int>(height) : 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!context->ownWindow_) {
      error = SDL_GetError();
      return;
    }
    context->context_ = SDL_GL_CreateContext(program ? program : context->ownWindow_);
    if (!context->context_) {
      error = SDL_GetError();
      return;
    }
    if (SDL_GL_MakeCurrent(context->ownWindow_, context->context_) != 0) {
      error = SDL_GetError();
      return;
    }
    made = context->gl_.Load(error);
  });
  if (!made) return nullptr;
  current_ = context.get();
  return context;
}

eGlContext::~eGlContext() {
  UnderSdl(host_, [this] {
    if (context_) {
      if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(ownWindow_, nullptr);
      SDL_GL_DeleteContext(context_);
    }
    if (ownWindow_) SDL_DestroyWindow(ownWindow_);
  });
  if (current_ == this) current_ = nullptr;
}

const eGlFunctions& eGlContext::UseSlowly() {
  if (std::this_thread::get_id() != owner_) {
    if (!refusalNoted_) {
      refusalNoted_ = true;
      NoteTo(host_, "OpenGL device: used on a thread other than the one that made it; the work there is refused");
    }
    return refused_;
  }
  bool made = false;
  UnderSdl(host_, [this, &made] { made = SDL_GL_MakeCurrent(ownWindow_, context_) == 0; });
  if (!made) return refused_;
  current_ = this;
  return gl_;
}

SDL_Window* eGlContext::PresentWindow() const {
  if (!programWindow_) return ownWindow_;
  return host_.window ? host_.window(programWindow_) : nullptr;
}

SDL_Window* eGlContext::BeginPresent(int& width, int& height) {
  if (Use().GetError == refused_.GetError) return nullptr;
  SDL_Window* window = nullptr;
  UnderSdl(host_, [&] {
    window = PresentWindow();
    if (window && window != ownWindow_ && SDL_GL_MakeCurrent(window, context_) != 0) window = nullptr;
    if (!window) return;
    if (swapInterval_ != appliedSwapInterval_) {
      SDL_GL_SetSwapInterval(swapInterval_);
      appliedSwapInterval_ = swapInterval_;
    }
    SDL_GL_GetDrawableSize(window, &width, &height);
  });
  return window;
}

void eGlContext::EndPresent(SDL_Window* window, bool swap) {
  UnderSdl(host_, [&] {
    if (swap) SDL_GL_SwapWindow(window);
    if (window != ownWindow_) SDL_GL_MakeCurrent(ownWindow_, context_);
  });
}

void eGlContext::SizeOwnWindow(uint32_t width, uint32_t height) {
  if (programWindow_) return;
  UnderSdl(host_, [&] { SDL_SetWindowSize(ownWindow_, static_cast<int>(width), static_cast<int>(height)); });
}

}  // namespace D3D9::Gl
