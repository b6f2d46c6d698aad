/*
 * Tells DDS from JPEG by the leading bytes, not by a file name, and fills an eImageFile through
 * the matching reader.
 */
#include "platform/d3dx/image_file.h"

#include <string>

#include "platform/d3dx/jpeg_codec.h"
#include "platform/d3dx/last_error.h"

namespace D3DX {

eResult ReadJpegFile(const uint8_t* data, size_t size, bool pixels, eImageFile& file) {
  uint32_t width = 0, height = 0;
  std::string error;
  file.decoded.reset();
  if (!DecodeJpeg(data, size, width, height, pixels ? &file.decoded : nullptr, error)) {
    return Fail(ERR_INVALIDDATA, error);
  }
  file.info = {};
  file.info.width = width;
  file.info.height = height;
  file.info.format = D3D9::FMT_X8R8G8B8;
  file.info.imageFileFormat = IFF_JPG;
  file.faces = 1;
  file.levels.clear();
  if (pixels) {
    eImageLevel level;
    // The level borrows the pixels that file.decoded owns, so it holds good until they are reset.
    level.bits = file.decoded.get();
    level.width = width;
    level.height = height;
    // DecodeJpeg has bounded the sizes, so 32 bits are enough: at most 16384 * 4 = 65536 bytes a
    // row and 2^25 * 4 = 134217728 bytes in all.
    level.pitch = width * 4;
    level.slicePitch = level.pitch * height;
    file.levels.push_back(level);
  }
  return D3D9::OK;
}

eResult ReadImageFile(const void* data, size_t size, bool pixels, eImageFile& file) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes || size == 0) return Fail(D3D9::ERR_INVALIDCALL, "no file data");
  if (size >= 4 && bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S' && bytes[3] == ' ') {
    return ReadDdsFile(bytes, size, file);
  }
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return ReadJpegFile(bytes, size, pixels, file);
  }
  return Fail(ERR_INVALIDDATA, "not a DDS or JPEG file");
}

}  // namespace D3DX
