// Built in place of the OpenGL back end when SDL2 is not found: there is no
// OpenGL context to draw with, and the program keeps the recording back end.
#include "platform/d3d9/gl_back_end.h"

namespace D3D9::Gl {

tRef<eDirect3D9> MakeGlDirect3D(eGlHost, std::string& error) {
  error = "the program was built without SDL2";
  return {};
}

bool IsGlDirect3D(const eDirect3D9*) { return false; }

bool IsGlDevice(const eDevice9*) { return false; }

}  // namespace D3D9::Gl
