/*
 * Builds a whole .bmp in one string: 54 bytes of headers, then the pixel rows. Sizes are worked
 * out first because the headers carry them.
 */
#include "testsupport/window/bmp_writer.h"

#include <cstdint>

#include "platform/little_endian.h"

namespace TestSupport {
std::string EncodeBmp24(const Platform::Window::eBitmap& bitmap) {
  // Rounds the row up to a multiple of four: width 5 gives 15 bytes and a stride of 16, width 4
  // gives 12 and no padding.
  const uint32_t stride = (static_cast<uint32_t>(bitmap.Width()) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * static_cast<uint32_t>(bitmap.Height());
  std::string out;
  out += "BM";
  Platform::AppendLe32(out, 54 + imageSize);
  Platform::AppendLe32(out, 0);
  Platform::AppendLe32(out, 54);
  Platform::AppendLe32(out, 40);
  Platform::AppendLe32(out, static_cast<uint32_t>(bitmap.Width()));
  Platform::AppendLe32(out, static_cast<uint32_t>(bitmap.Height()));
  Platform::AppendLe16(out, 1);
  Platform::AppendLe16(out, 24);
  Platform::AppendLe32(out, 0);
  Platform::AppendLe32(out, imageSize);
  Platform::AppendLe32(out, 2835);
  Platform::AppendLe32(out, 2835);
  Platform::AppendLe32(out, 0);
  Platform::AppendLe32(out, 0);
  // The positive height in the header means bottom-up rows, so the last row goes first.
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t pixel = bitmap.At(x, y);
      // Bytes go out as blue, green, red; the pixel's top byte is dropped.
      out.push_back(static_cast<char>(pixel & 0xFF));
      out.push_back(static_cast<char>((pixel >> 8) & 0xFF));
      out.push_back(static_cast<char>((pixel >> 16) & 0xFF));
    }
    out.append(stride - static_cast<uint32_t>(bitmap.Width()) * 3, '\0');
  }
  return out;
}

}  // namespace TestSupport
