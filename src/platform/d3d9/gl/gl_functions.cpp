/*
 * Fills the function table from the context that is current, stopping at the first entry point
 * that is absent, and then scans the extension list for the two optional features.
 */
#include "platform/d3d9/gl/gl_functions.h"

#include <SDL.h>

#include <cstring>

namespace D3D9::Gl {

bool eGlFunctions::Load(std::string& missing) {
#define KD_GL_LOAD(type, name)                                      \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (!name) {                                                      \
    missing = "gl" #name;                                           \
    return false;                                                   \
  }
  KD_GL_FUNCTIONS(KD_GL_LOAD)
#undef KD_GL_LOAD
  GLint count = 0;
  // Has to follow the loading, as this and GetStringi are themselves loaded pointers. The core
  // profile lists extensions one by one.
  GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (!name) continue;
    if (std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) s3tc = true;
    if (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0 ||
        std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0) {
      anisotropy = true;
    }
  }
  return true;
}

}  // namespace D3D9::Gl
