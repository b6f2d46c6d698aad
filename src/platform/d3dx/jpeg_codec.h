// JPEG decoding and encoding on libjpeg-turbo, for the D3DX layer's files.
// Malformed data is refused, warnings included (a truncated or corrupt
// stream is not shown half grey); sizes are checked before the pixels are
// allocated, and the decoder's own memory and scan count are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx/color_image.h"

namespace D3DX {

// The most pixels a JPEG may have: 32 Mi (128 MiB decoded); neither side may
// be longer than the layer's largest (MAX_IMAGE_SIDE).
constexpr uint64_t MAX_JPEG_PIXELS = uint64_t(1) << 25;

// Reads the header, which must describe grey, YCbCr or RGB colours (CMYK
// and YCCK pictures are refused there); with `pixels` non-null also the
// pixels, as X8R8G8B8 words row by row (left uninitialised until decoded: a
// header that claims a large image costs nothing before its data runs out).
// False with the reason in `error`.
bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, std::unique_ptr<uint8_t[]>* pixels,
                std::string& error);

// Encodes the colours (alpha ignored) at a quality of 1 to 100.
bool EncodeJpeg(const eColorImage& image, int quality, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace D3DX
