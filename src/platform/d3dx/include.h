// How the effect compiler and the shader assembler read the files a text
// includes: the caller hands in a handler that turns an include name into
// bytes it keeps alive until Close. The render area's handler reads them
// from the resource tree; tests serve them from memory.
#pragma once

#include <cstdint>

#include "platform/d3dx/constants.h"

namespace D3DX {

// `#include "name"` is local, `#include <name>` is a system include.
enum eIncludeType : uint32_t { INCLUDE_LOCAL = 0, INCLUDE_SYSTEM = 1 };

class eInclude {
 public:
  // The bytes of `fileName`; parentData is the data of the including file
  // (null for the top text). A failure makes the include a compile error.
  // Open may also raise (the program's handler does for a missing file):
  // the files open around that one are closed all the same.
  virtual eResult Open(eIncludeType type, const char* fileName, const void* parentData, const void** data,
                       uint32_t* bytes) = 0;
  // Called once for every successful Open, when its bytes are done with.
  virtual eResult Close(const void* data) = 0;

 protected:
  ~eInclude() = default;
};

}  // namespace D3DX
