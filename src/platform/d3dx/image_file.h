// Image files as D3DX reads them: DDS (every level of every face or slice,
// in the file's own format, pointing into the caller's bytes) and JPEG
// (decoded to X8R8G8B8). Every size, count and offset of a header is checked
// against the bytes present before anything is allocated from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3dx/constants.h"

namespace D3DX {

// One level of one face: all its slices.
struct eImageLevel {
  const uint8_t* bits = nullptr;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t pitch = 0;       // bytes between rows (of blocks)
  uint32_t slicePitch = 0;  // bytes between slices
};

struct eImageFile {
  eImageInfo info;
  uint32_t faces = 1;               // 6 for a cube map
  std::vector<eImageLevel> levels;  // face by face, each with info.mipLevels levels
  std::unique_ptr<uint8_t[]> decoded;  // pixels decoded from the file (JPEG)

  const eImageLevel& Level(uint32_t face, uint32_t level) const { return levels[face * info.mipLevels + level]; }
};

// The largest side of an image the layer reads; above it a file is refused.
constexpr uint32_t MAX_IMAGE_SIDE = 16384;

// Reads a file's header, and with `pixels` its pixels as well (a DDS file's
// are only located). ERR_INVALIDDATA for anything malformed, with the reason
// in LastError().
[[nodiscard]] eResult ReadImageFile(const void* data, size_t size, bool pixels, eImageFile& file);

[[nodiscard]] eResult ReadDdsFile(const uint8_t* data, size_t size, eImageFile& file);
[[nodiscard]] eResult ReadJpegFile(const uint8_t* data, size_t size, bool pixels, eImageFile& file);

}  // namespace D3DX
