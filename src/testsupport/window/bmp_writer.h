// Writes pictures as 24-bit .bmp files (bottom-up rows, padded to four
// bytes), the plainest form the window layer reads, for tests that need a
// picture on the disk.
#pragma once

#include <string>

#include "platform/window/bitmap.h"

namespace TestSupport {

std::string EncodeBmp24(const Platform::Window::eBitmap& bitmap);

}  // namespace TestSupport
