#include "platform/d3d9/gl/gl_context.h"

#include <SDL.h>

#include <cstdio>

namespace D3D9::Gl {

void NoteTo(const eGlHost& host, const std::string& line) {
  if (host.log) {
    host.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

bool KeepVideo(std::string& error) {
  // SDL's video, and with it the OpenGL driver, stays loaded for the rest of
  // the run once a context was made: loading the driver again for every
  // device is slow, and its memory stays the driver's own.
  static bool kept = false;
  if (kept) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // One load of the OpenGL library of our own: windows and contexts made and
  // destroyed later never unload the driver.
  if (SDL_GL_LoadLibrary(nullptr) != 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  kept = true;
  return true;
}

std::shared_ptr<eGlContext> eGlContext::Create(SDL_Window* window, uint32_t width, uint32_t height,
                                               std::string& error) {
  if (!KeepVideo(error)) return nullptr;
  std::shared_ptr<eGlContext> context(new eGlContext());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // Frames are drawn into framebuffer objects; the window's own buffer only
  // receives the finished frame.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (!window) {
    window = SDL_CreateWindow("", 0, 0, static_cast<int>(width ? width : 1), static_cast<int>(height ? height : 1),
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
      error = SDL_GetError();
      return nullptr;
    }
    context->ownWindow_ = true;
  }
  context->window_ = window;
  context->context_ = SDL_GL_CreateContext(window);
  if (!context->context_) {
    error = SDL_GetError();
    return nullptr;
  }
  if (SDL_GL_MakeCurrent(window, context->context_) != 0 || !context->gl_.Load(error)) {
    if (error.empty()) error = SDL_GetError();
    return nullptr;
  }
  return context;
}

eGlContext::~eGlContext() {
  if (context_) {
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  if (ownWindow_ && window_) SDL_DestroyWindow(window_);
}

const eGlFunctions& eGlContext::Use() {
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  return gl_;
}

}  // namespace D3D9::Gl
