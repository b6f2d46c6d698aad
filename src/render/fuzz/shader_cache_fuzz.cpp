// libFuzzer target: arbitrary bytes as a shader cache file. The renderer
// reads cache files from the disk, where anything may have been left; a
// damaged one must only ever be stale or fail to assemble, never raise,
// crash or read outside the game tree. Each input is checked against an
// effect and an include held in memory, then assembled as the cache would
// assemble it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/storage.h"
#include "platform/d3dx/shader_assembly.h"
#include "render/shader_cache.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

const bool g_prepared = [] {
  CoreTests::PrepareFuzzRun("shader-cache");
  IoTests::PutMemoryFile("resource/shader/simple.fx", "#pragma vertex VS\n#include \"common.fxh\"\n");
  IoTests::PutMemoryFile("resource/shader/common.fxh", "#define SCALE 1.0\n");
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)Render::Shader::IsCacheCurrent(text, "/shader/simple.fx", nullptr);
  tRef<D3DX::eBuffer> function;
  tRef<D3DX::eBuffer> errors;
  (void)D3DX::AssembleShader(text.data(), static_cast<uint32_t>(text.size()), nullptr, nullptr, 0, function, &errors);
  return 0;
}
