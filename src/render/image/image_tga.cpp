// TGA files: colour-mapped (types 1, 9), truecolour (2, 10) and grey (3, 11)
// pictures, raw or run-length encoded, stored bottom-up unless the
// descriptor's top-to-bottom bit is set, optionally interleaved. The
// decoder checks what a damaged file could make it do: colour-map indices
// must name loaded entries and a packet may not run past the picture.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/stream.h"
#include "platform/window/device_context.h"
#include "render/image/image.h"
#include "render/image/surface_pixels.h"
#include "render/surface.h"

namespace Bitmap {

class eImageTGA : public eImage {
 public:
  tPoint2<int> GetSize() const override { return {header_.width, header_.height}; }
  void Load(Render::eSurface& surface, const Rect& rect) override;
  bool StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) override;
  bool Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) override;

 protected:
  void ReadHeader() override;

 private:
  struct eHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t descriptor = 0;
  };

  // The decoder's cursor over the pixel data in memory.
  struct eCursor {
    const uint8_t* at;
    const uint8_t* end;
  };

  // Uncompressed truecolour and grey rows, one row at a time from the file
  // into the surface.
  void LoadRows(Render::eSurface& surface, const Rect& rect);
  void ReadColorMap(eCursor& data);
  uint32_t ReadPixel(eCursor& data);
  uint32_t MapEntry(uint32_t index) const;
  const uint8_t* Take(eCursor& data, size_t n) const;
  void WriteHeader(int32_t width, int32_t height, uint32_t depth);

  eHeader header_;
  bool topToBottom_ = false;
  uint8_t interleave_ = 0;
  bool rle_ = false;
  bool mapped_ = false;
};

namespace {

const eImageKind g_tgaKind(".tga", [] { return std::unique_ptr<eImage>(new eImageTGA()); });

// The colour map shared by every TGA reader.
constexpr uint32_t kColorMapEntries = 16384;
constexpr uint32_t kLargestColorMapEnd = 16382;
std::array<uint32_t, kColorMapEntries>& TgaColorMap() {
  static std::array<uint32_t, kColorMapEntries> map{};
  return map;
}

uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }

// Two bytes of 15/16-bit colour: blue in bits 0-4, green 5-9, red 10-14.
uint32_t TgaColor16(uint32_t word) {
  return 0xFF000000u | Widen5((word >> 10) & 0x1F) << 16 | Widen5((word >> 5) & 0x1F) << 8 | Widen5(word & 0x1F);
}

bool KnownDepth(uint32_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// One stored row of n pixels of the depth as 0xAARRGGBB words, each stored
// as its bytes blue, green, red, alpha; 32-bit rows are those bytes already.
void ExpandTgaRow(const uint8_t* p, uint32_t depth, int32_t n, uint8_t* out) {
  const auto put = [&out](int32_t x, uint32_t argb) { std::memcpy(out + 4 * static_cast<size_t>(x), &argb, 4); };
  switch (depth) {
    case 8:
      for (int32_t x = 0; x < n; ++x) put(x, 0xFF000000u | p[x] * 0x010101u);
      break;
    case 15:
    case 16:
      for (int32_t x = 0; x < n; ++x, p += 2) put(x, TgaColor16(p[0] | p[1] << 8));
      break;
    case 24:
      for (int32_t x = 0; x < n; ++x, p += 3) put(x, 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]);
      break;
    default:
      std::memcpy(out, p, static_cast<size_t>(n) * 4);
      break;
  }
}

// Whether any of the n words of the row has a non-zero alpha byte.
bool AnyAlpha(const uint8_t* row, int32_t n) {
  uint32_t all = 0;
  for (int32_t x = 0; x < n; ++x) {
    uint32_t word = 0;
    std::memcpy(&word, row + 4 * static_cast<size_t>(x), 4);
    all |= word;
  }
  return (all >> 24) != 0;
}

}  // namespace

void eImageTGA::ReadHeader() {
  uint8_t bytes[18];
  ReadBytes(bytes, sizeof bytes);
  header_.idLength = bytes[0];
  header_.colorMapType = bytes[1];
  header_.imageType = bytes[2];
  header_.colorMapFirst = static_cast<uint16_t>(bytes[3] | bytes[4] << 8);
  header_.colorMapLength = static_cast<uint16_t>(bytes[5] | bytes[6] << 8);
  header_.colorMapEntrySize = bytes[7];
  header_.width = static_cast<uint16_t>(bytes[12] | bytes[13] << 8);
  header_.height = static_cast<uint16_t>(bytes[14] | bytes[15] << 8);
  header_.pixelDepth = bytes[16];
  header_.descriptor = bytes[17];
  switch (header_.imageType) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
      break;
    default:
      IMAGE_REFUSE("Unknown Targa image type");
  }
  if (header_.width == 0 || header_.height == 0) IMAGE_REFUSE("Empty Targa image");
  topToBottom_ = (header_.descriptor & 0x20) != 0;
  interleave_ = static_cast<uint8_t>(header_.descriptor >> 6);
  rle_ = header_.imageType >= 9;
  mapped_ = header_.imageType == 1 || header_.imageType == 9;
  std::vector<uint8_t> id(header_.idLength);
  ReadBytes(id.data(), header_.idLength);
}

const uint8_t* eImageTGA::Take(eCursor& data, size_t n) const {
  if (static_cast<size_t>(data.end - data.at) < n) IMAGE_REFUSE("Image file is truncated");
  const uint8_t* at = data.at;
  data.at += n;
  return at;
}

void eImageTGA::ReadColorMap(eCursor& data) {
  const uint32_t first = header_.colorMapFirst;
  const uint32_t length = header_.colorMapLength;
  if (first + length > kLargestColorMapEnd) IMAGE_REFUSE("Too many colors in colormap");
  std::array<uint32_t, kColorMapEntries>& map = TgaColorMap();
  for (uint32_t i = first; i < first + length; ++i) {
    switch (header_.colorMapEntrySize) {
      case 8:
        map[i] = 0xFF000000u | *Take(data, 1) * 0x010101u;
        break;
      case 15:
      case 16: {
        const uint8_t* p = Take(data, 2);
        map[i] = TgaColor16(p[0] | p[1] << 8);
        break;
      }
      case 24: {
        const uint8_t* p = Take(data, 3);
        map[i] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
        break;
      }
      case 32: {
        const uint8_t* p = Take(data, 4);
        map[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        break;
      }
      default:
        IMAGE_REFUSE("Unknown colormap pixel size");
    }
  }
}

uint32_t eImageTGA::MapEntry(uint32_t index) const {
  // Only the entries this file loaded: others hold another file's colours.
  if (index < header_.colorMapFirst || index >= uint32_t{header_.colorMapFirst} + header_.colorMapLength) {
    IMAGE_REFUSE(eFormat("Colormap index %1% outside the colormap") << index);
  }
  return TgaColorMap()[index];
}

uint32_t eImageTGA::ReadPixel(eCursor& data) {
  switch (header_.pixelDepth) {
    case 8: {
      const uint8_t value = *Take(data, 1);
      return mapped_ ? MapEntry(value) : 0xFF000000u | value * 0x010101u;
    }
    case 15:
    case 16: {
      const uint8_t* p = Take(data, 2);
      const uint32_t word = p[0] | p[1] << 8;
      return mapped_ ? MapEntry(word) : TgaColor16(word);
    }
    case 24: {
      const uint8_t* p = Take(data, 3);
      return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
    }
    case 32: {
      const uint8_t* p = Take(data, 4);
      return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    default:
      IMAGE_REFUSE("Unknown pixel size");
  }
}

void eImageTGA::Load(Render::eSurface& surface, const Rect& rect) {
  if (mapped_) {
    if (header_.colorMapType != 1) IMAGE_REFUSE("Mapped image with bad color map type");
    if (!KnownDepth(header_.colorMapEntrySize)) IMAGE_REFUSE("Unknown colormap pixel size");
  } else if (!KnownDepth(header_.pixelDepth)) {
    IMAGE_REFUSE("Unknown pixel size");
  }
  const int32_t width = header_.width;
  const int32_t height = header_.height;
  if (rect.right - rect.left < width || rect.bottom - rect.top < height) {
    IMAGE_REFUSE("Image is larger than its rectangle");
  }
  if (!rle_ && !mapped_ && interleave_ == 0 && header_.colorMapType == 0) {
    LoadRows(surface, rect);
    return;
  }
  // Runs, colour maps and interleaved rows go through the decoder over the
  // whole rest of the file.
  const int32_t start = stream_->GetPosition();
  const auto size = static_cast<size_t>(std::max(stream_->GetLength() - start, 0));
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  ReadBytes(bytes.get(), static_cast<int32_t>(size));
  eCursor data{bytes.get(), bytes.get() + size};
  if (header_.colorMapType != 0) ReadColorMap(data);

  // The stored rows in the order of the file: with interleaving, passes
  // over every second (fourth) row, each pass one row further down.
  const int32_t step = interleave_ == 1 ? 2 : interleave_ == 2 ? 4 : 1;
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(height));
  for (int32_t pass = 0; pass < step; ++pass) {
    for (int32_t r = pass; r < height; r += step) rows.push_back(topToBottom_ ? r : height - 1 - r);
  }

  eSurfacePixels pixels(surface, Rect(rect.left, rect.top, rect.left + width, rect.top + height), name_);
  uint32_t left = 0;  // pixels left in the current packet
  bool run = false;
  uint32_t runPixel = 0;
  uint32_t remaining = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  for (int32_t y : rows) {
    for (int32_t x = 0; x < width; ++x, --remaining) {
      uint32_t colour = 0;
      if (rle_) {
        if (left == 0) {
          const uint8_t packet = *Take(data, 1);
          left = (packet & 0x7Fu) + 1;
          if (left > remaining) IMAGE_REFUSE("Targa packet runs past the image");
          run = (packet & 0x80) != 0;
          if (run) runPixel = ReadPixel(data);
        }
        colour = run ? runPixel : ReadPixel(data);
        --left;
      } else {
        colour = ReadPixel(data);
      }
      if (colour >> 24) hasAlpha_ = true;
      pixels.Put(x, y, colour);
    }
  }
}

void eImageTGA::LoadRows(Render::eSurface& surface, const Rect& rect) {
  const int32_t width = header_.width;
  const int32_t height = header_.height;
  const uint32_t depth = header_.pixelDepth;
  const auto rowBytes = static_cast<int32_t>(width * ((depth + 7) / 8));
  // The whole picture must be there before a pixel is written.
  if (stream_->GetLength() - stream_->GetPosition() < int64_t{rowBytes} * height) {
    IMAGE_REFUSE("Image file is truncated");
  }
  eSurfacePixels pixels(surface, Rect(rect.left, rect.top, rect.left + width, rect.top + height), name_);
  eRowReader rows(*this, rowBytes, height);
  // Rows are widened straight into a 32-bit ARGB surface, or into `words`
  // for a surface of another layout.
  std::vector<uint8_t> words(pixels.IsDirect() ? 0 : static_cast<size_t>(width) * 4);
  // Only 32-bit pixels carry alpha; the others are opaque.
  hasAlpha_ = hasAlpha_ || depth != 32;
  for (int32_t r = 0; r < height; ++r) {
    const int32_t y = topToBottom_ ? r : height - 1 - r;
    uint8_t* out = pixels.IsDirect() ? pixels.Row(y) : words.data();
    ExpandTgaRow(rows.Next(), depth, width, out);
    if (!hasAlpha_) hasAlpha_ = AnyAlpha(out, width);
    if (!pixels.IsDirect()) pixels.PutRow(y, words.data(), width);
  }
}

void eImageTGA::WriteHeader(int32_t width, int32_t height, uint32_t depth) {
  uint8_t bytes[18] = {};
  bytes[2] = 2;
  bytes[12] = static_cast<uint8_t>(width);
  bytes[13] = static_cast<uint8_t>(width >> 8);
  bytes[14] = static_cast<uint8_t>(height);
  bytes[15] = static_cast<uint8_t>(height >> 8);
  bytes[16] = static_cast<uint8_t>(depth);
  stream_->Write(bytes, sizeof bytes);
}

bool eImageTGA::Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) {
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  const uint32_t depth = converter.layout.GetBitCount();
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || depth == 0 || depth > 32) return false;
  const uint32_t bytes = (depth + 7) / 8;
  WriteHeader(width, height, depth);
  eSurfacePixels pixels(surface, rect, name_);
  std::vector<uint8_t> row(static_cast<size_t>(width) * bytes);
  for (int32_t y = height - 1; y >= 0; --y) {
    uint8_t* p = row.data();
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t raw = pixels.GetRaw(x, y);
      const uint32_t value = (converter.flags & ePixelConverter::ConvertEach) ? converter.Apply(raw) : raw;
      for (uint32_t i = 0; i < bytes; ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));
    }
    stream_->Write(row.data(), static_cast<int32_t>(row.size()));
  }
  return WritesOk();
}

bool eImageTGA::StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) {
  // The context's picture is 32-bit: its blue, green and red bytes make a
  // 24-bit picture, bottom row first.
  const Platform::Window::eBitmap& picture = dc.Bitmap();
  const Rect clipped = ClipToPicture(dc, rect);
  const int32_t width = clipped.right - clipped.left;
  const int32_t height = clipped.bottom - clipped.top;
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
  WriteHeader(width, height, 24);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int32_t y = clipped.bottom - 1; y >= clipped.top; --y) {
    uint8_t* p = row.data();
    for (int32_t x = clipped.left; x < clipped.right; ++x) {
      const uint32_t pixel = picture.At(x, y);
      *p++ = static_cast<uint8_t>(pixel);
      *p++ = static_cast<uint8_t>(pixel >> 8);
      *p++ = static_cast<uint8_t>(pixel >> 16);
    }
    stream_->Write(row.data(), static_cast<int32_t>(row.size()));
  }
  return WritesOk();
}

}  // namespace Bitmap
