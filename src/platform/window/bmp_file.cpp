/*
 * Turns the bytes of an uncompressed .bmp into a 32-bit bitmap. LoadImage reads the whole file and
 * hands it to DecodeBmp, which takes the headers first, then the masks or the palette, then the
 * pixel rows. The reader's accessors do no checking, so a range has to be established with Has
 * before it is read. Rows are decoded into a local bitmap that replaces the caller's only at the
 * end, so a refusal at any stage leaves the caller's untouched.
 */
#include "platform/window/bmp_file.h"

#include <bit>
#include <vector>

#include "platform/posix_files.h"

namespace Platform::Window {
namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;

// Files beyond this are not pictures a window shows.
constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

// A view of the caller's bytes, which it does not own; they must outlive it.
class eReader {
 public:
  eReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Subtracting after the first test keeps huge values from wrapping. With size 100, offset 90 and
  // count 20 the test is 20 <= 10, so it fails.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint16_t U16(size_t offset) const { return static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8); }
  // Joins the bytes low end first, so neither the offset's alignment nor the machine's byte order
  // matters.
  uint32_t U32(size_t offset) const {
    return static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 |
           static_cast<uint32_t>(data_[offset + 2]) << 16 | static_cast<uint32_t>(data_[offset + 3]) << 24;
  }
  const uint8_t* At(size_t offset) const { return data_ + offset; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// One colour channel described by a mask: where its bits sit and how many.
struct eChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;

  // False for a mask whose bits are not contiguous.
  bool Set(uint32_t value) {
    mask = value;
    if (value == 0) return true;
    shift = std::countr_zero(value);
    const uint32_t bits = value >> shift;
    // A contiguous run shifted down is all ones, so adding 1 shares no bit with it: 0xF800 gives
    // 0x1F & 0x20 = 0. The mask 0x0A00 gives 5 & 6 = 4 and is refused.
    if ((bits & (bits + 1)) != 0) return false;
    maximum = bits;
    return true;
  }
  uint32_t Extract(uint32_t pixel) const {
    if (mask == 0) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    // Scales to 0-255 with rounding: 16 of 31 gives (4080 + 15) / 31 = 132. The product is 64 bits
    // wide because a wide mask times 255 would overflow 32. A mask accepted by Set and not 0 has a
    // maximum of at least 1, so the division is defined.
    return static_cast<uint32_t>((static_cast<uint64_t>(value) * 255 + maximum / 2) / maximum);
  }
};

uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue) { return 0xFF000000u | red << 16 | green << 8 | blue; }

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, eBitmap& bitmap) {
  const eReader in(data, size);
  if (!in.Has(0, 18) || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = in.U32(10);
  const uint32_t headerSize = in.U32(14);
  if (!in.Has(14, headerSize)) return false;

  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  uint32_t bits = 0;
  uint32_t compression = kCompressionNone;
  uint32_t colorsUsed = 0;
  size_t paletteEntrySize = 4;
  if (headerSize == 12) {
    width = in.U16(18);
    height = in.U16(20);
    planes = in.U16(22);
    bits = in.U16(24);
    paletteEntrySize = 3;
  } else if (headerSize >= 40) {
    // Width and height are signed in this header, and a negative height marks rows stored
    // top-down. Widening to 64 bits lets even the lowest 32-bit height be negated.
    width = static_cast<int32_t>(in.U32(18));
    height = static_cast<int32_t>(in.U32(22));
    planes = in.U16(26);
    bits = in.U16(28);
    compression = in.U32(30);
    colorsUsed = in.U32(46);
  } else {
    return false;
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  // Both factors fit in 32 bits, so the 64-bit product cannot overflow before it is compared.
  if (planes != 1 || width <= 0 || height <= 0 || width * height > kMaxBmpPixels) return false;

  // Masks: inside headers of 52 bytes and more, else right behind the header.
  size_t afterHeader = 14 + size_t{headerSize};
  eChannel red, green, blue;
  if (compression == kCompressionBitFields || compression == kCompressionAlphaBitFields) {
    if (bits != 16 && bits != 32) return false;
    size_t masks = 14 + 40;
    if (headerSize < 52) {
      const size_t count = compression == kCompressionAlphaBitFields ? 4 : 3;
      if (!in.Has(afterHeader, count * 4)) return false;
      afterHeader += count * 4;
    }
    if (!red.Set(in.U32(masks)) || !green.Set(in.U32(masks + 4)) || !blue.Set(in.U32(masks + 8))) return false;
  } else if (compression != kCompressionNone) {
    return false;
  } else if (bits == 16) {
    (void)red.Set(0x7C00);
    (void)green.Set(0x03E0);
    (void)blue.Set(0x001F);
  } else if (bits == 32) {
    (void)red.Set(0x00FF0000);
    (void)green.Set(0x0000FF00);
    (void)blue.Set(0x000000FF);
  }

  std::vector<uint32_t> palette;
  if (bits == 1 || bits == 4 || bits == 8) {
    // The palette always gets this many entries, 16 for 4 bits, so every index the pixel bits can
    // form is valid and the row loop needs no check.
    const uint32_t limit = 1u << bits;
    const uint32_t count = colorsUsed == 0 || colorsUsed > limit ? limit : colorsUsed;
    // A short palette is read as far as the file holds it; the rest is black.
    palette.assign(limit, Pack(0, 0, 0));
    for (uint32_t i = 0; i < count; ++i) {
      const size_t entry = afterHeader + i * paletteEntrySize;
      // Entries stop where the pixel data starts, so pixel bytes are never taken for colours.
      if (!in.Has(entry, 3) || entry + 3 > pixelOffset) break;
      const uint8_t* bgr = in.At(entry);
      palette[i] = Pack(bgr[2], bgr[1], bgr[0]);
    }
  } else if (bits != 16 && bits != 24 && bits != 32) {
    return false;
  }

  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31)
  // / 32 * 4 gives 16 bytes.
  const int64_t stride = ((width * bits + 31) / 32) * 4;
  // This one check covers all the rows, which is why the loops below read the source unchecked.
  if (!in.Has(pixelOffset, static_cast<size_t>(stride * height))) return false;

  eBitmap result(static_cast<int>(width), static_cast<int>(height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* source = in.At(pixelOffset + static_cast<size_t>(row * stride));
    // In a bottom-up picture of height 3 the first stored row lands at y = 2.
    const int y = static_cast<int>(topDown ? row : height - 1 - row);
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      switch (bits) {
        case 1:
          // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
          pixel = palette[(source[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          // An even x takes the high half of the byte, an odd x the low half.
          pixel = palette[(source[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
          break;
        case 8:
          pixel = palette[source[x]];
          break;
        case 24:
          pixel = Pack(source[x * 3 + 2], source[x * 3 + 1], source[x * 3]);
          break;
        case 16: {
          const uint32_t value = source[x * 2] | source[x * 2 + 1] << 8;
          pixel = Pack(red.Extract(value), green.Extract(value), blue.Extract(value));
          break;
        }
        default: {
          const uint8_t* p = source + x * 4;
          const uint32_t value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
          pixel = Pack(red.Extract(value), green.Extract(value), blue.Extract(value));
          break;
        }
      }
      result.At(x, y) = pixel;
    }
  }
  bitmap = std::move(result);
  return true;
}

std::shared_ptr<eBitmap> LoadImage(const std::string& path) {
  eFile file;
  if (!file.Open(path, eFile::Read)) return nullptr;
  const int64_t length = file.Length();
  // The length is checked before the buffer is allocated, so an oversized file costs no memory.
  if (length <= 0 || length > kMaxFileBytes) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (file.ReadAt(0, bytes.data(), length) != length) return nullptr;
  auto bitmap = std::make_shared<eBitmap>();
  if (!DecodeBmp(bytes.data(), bytes.size(), *bitmap)) return nullptr;
  return bitmap;
}

}  // namespace Platform::Window
