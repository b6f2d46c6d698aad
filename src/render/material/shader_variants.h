// What the material kinds with shaders of their own share: a table of
// shaders indexed by variant number, filled at the first use of a variant
// and emptied when the device is lost, and the compile of one entry of an
// effect with a macro list. A variant that does not compile is remembered
// too, so its warning is given once per device life. Tables belong to the
// thread that renders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"
#include "render/material/simple_shaders.h"

namespace Render {

template <class Shader, size_t Size>
class tShaderVariants {
 public:
  static constexpr size_t kSize = Size;

  // The shader of a variant, built by `build` (a call returning
  // tRef<Shader>) on the first lookup; null past the table or when it does
  // not compile.
  template <class Build>
  Shader* Get(size_t variant, Build&& build) {
    if (variant >= Size) return nullptr;
    if (!tried_[variant]) {
      tried_[variant] = true;
      ++count_;
      shaders_[variant] = build();
    }
    return shaders_[variant].Get();
  }
  void Clear() {
    for (size_t i = 0; i < Size; ++i) {
      shaders_[i].Reset();
      tried_[i] = false;
    }
    count_ = 0;
  }
  // How many variants were looked up (compiled or failed) since the last
  // Clear.
  size_t Count() const { return count_; }

 private:
  std::array<tRef<Shader>, Size> shaders_;
  std::array<bool, Size> tried_{};
  size_t count_ = 0;
};

// The entry of the effect compiled with the macros, in the given order.
tRef<D3D9::eVertexShader9> CompileVertexVariant(const char* effect, const char* entry,
                                                const SimpleShaders::eMacroList& macros);
tRef<D3D9::ePixelShader9> CompilePixelVariant(const char* effect, const char* entry,
                                              const SimpleShaders::eMacroList& macros);

}  // namespace Render
