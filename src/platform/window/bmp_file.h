// Reading .bmp pictures for the window layer (the splash picture is one):
// the file kinds the desktop's own picture loader accepts, uncompressed, with
// 1, 4, 8, 16, 24 or 32 bits per pixel, palettes, bit-field masks, and rows
// stored bottom-up or top-down. Run-length compressed files and anything the
// header does not describe consistently are refused; a refused file is no
// picture, never a partial one.
//
// The bytes come from outside the program, so every size and offset is
// checked against the data before it is used, and pictures larger than
// kMaxBmpPixels are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/bitmap.h"

namespace Platform::Window {

inline constexpr int64_t kMaxBmpPixels = int64_t{1} << 26;

// Decodes a whole file's bytes into the bitmap; false leaves it untouched.
[[nodiscard]] bool DecodeBmp(const uint8_t* data, size_t size, eBitmap& bitmap);

// Reads a .bmp file from the disk (the path as given, not through the
// resource tree); null when it is missing, unreadable or refused.
std::shared_ptr<eBitmap> LoadImage(const std::string& path);

}  // namespace Platform::Window
