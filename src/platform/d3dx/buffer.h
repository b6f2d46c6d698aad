// A counted block of bytes that a D3DX call hands out (an encoded file); the
// caller reads it and lets its handle go.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/interfaces.h"

namespace D3DX {

class eBuffer final : public D3D9::eObject9 {
 public:
  explicit eBuffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override;

  void* GetBufferPointer() { return bytes_.data(); }
  uint32_t GetBufferSize() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  ~eBuffer() override = default;

  std::vector<uint8_t> bytes_;
  uint32_t references_ = 0;
};

}  // namespace D3DX
