/*
 * Reads shader includes whole from the resource tree into heap buffers, which the compiler borrows
 * between Open and Close.
 */
#include "render/shader_include.h"

#include <memory>
#include <string>

#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"

namespace Render::Shader {

D3DX::eResult eEffectIncludeHandler::Open(D3DX::eIncludeType, const char* fileName, const void*, const void** data,
                                          uint32_t* bytes) {
  const eResourceName name(std::string("/shader/") + (fileName ? fileName : ""));
  const std::unique_ptr<IO::eStream> stream =
      IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
  const int32_t length = stream->GetLength();
  // Owned by the unique_ptr until the read is done, so an exception from Read would not leak it;
  // release then leaves the freeing to Close.
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  stream->Read(buffer.get(), length);
  *data = buffer.release();
  *bytes = static_cast<uint32_t>(length);
  return 0;
}

D3DX::eResult eEffectIncludeHandler::Close(const void* data) {
  // Must match the new uint8_t[] in Open.
  delete[] static_cast<const uint8_t*>(data);
  return 0;
}

eEffectIncludeHandler& IncludeHandler() {
  static eEffectIncludeHandler handler;
  return handler;
}

}  // namespace Render::Shader
