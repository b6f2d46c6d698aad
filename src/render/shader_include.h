// The include handler of shader and effect texts: every `#include` is read
// from the resource folder "/shader/", whatever the including file and the
// kind of include, so nested includes resolve alike. A missing file is the
// repository's fatal "File not found". The handler is one static object
// that holds no state.
#pragma once

#include <cstdint>

#include "platform/d3dx/include.h"

namespace Render::Shader {

class eEffectIncludeHandler final : public D3DX::eInclude {
 public:
  // A new buffer holding the whole file "/shader/" + the normalised name
  // (nothing added for a null name); 0.
  D3DX::eResult Open(D3DX::eIncludeType type, const char* fileName, const void* parentData, const void** data,
                     uint32_t* bytes) override;
  // Frees a buffer Open gave; 0.
  D3DX::eResult Close(const void* data) override;
};

eEffectIncludeHandler& IncludeHandler();

}  // namespace Render::Shader
