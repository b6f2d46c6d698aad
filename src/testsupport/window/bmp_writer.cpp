#include "testsupport/window/bmp_writer.h"

#include <cstdint>

namespace TestSupport {
namespace {

void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::string EncodeBmp24(const Platform::Window::eBitmap& bitmap) {
  const uint32_t stride = (static_cast<uint32_t>(bitmap.Width()) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * static_cast<uint32_t>(bitmap.Height());
  std::string out;
  out += "BM";
  Put32(out, 54 + imageSize);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(bitmap.Width()));
  Put32(out, static_cast<uint32_t>(bitmap.Height()));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, imageSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t pixel = bitmap.At(x, y);
      out.push_back(static_cast<char>(pixel & 0xFF));
      out.push_back(static_cast<char>((pixel >> 8) & 0xFF));
      out.push_back(static_cast<char>((pixel >> 16) & 0xFF));
    }
    out.append(stride - static_cast<uint32_t>(bitmap.Width()) * 3, '\0');
  }
  return out;
}

}  // namespace TestSupport
