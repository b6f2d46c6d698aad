// BMP files: 16-, 24- and 32-bit pictures, rows bottom-up, each padded to a
// multiple of four bytes; 16-bit pixels are taken apart through the file's
// channel masks (bit fields), or as the format's 5-5-5 where it gives none.
// Written files are 16- or 32-bit bit-field pictures.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/stream.h"
#include "platform/window/device_context.h"
#include "render/image/image.h"
#include "render/image/surface_pixels.h"
#include "render/surface.h"

namespace Bitmap {

class eImageBMP : public eImage {
 public:
  tPoint2<int> GetSize() const override { return {width_, height_}; }
  void Load(Render::eSurface& surface, const Rect& rect) override;
  bool StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) override;
  bool Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) override;

 protected:
  void ReadHeader() override;

 private:
  static constexpr uint32_t kFileHeaderSize = 14;
  static constexpr uint32_t kInfoHeaderSize = 40;
  static constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + 16;  // 70
  static constexpr uint32_t kBitFields = 3;  // the compression of pictures with channel masks

  void WriteHeaders(int32_t width, int32_t height, uint32_t bitCount, uint32_t imageSize,
                    const std::array<uint32_t, 4>& masks);

  int32_t width_ = 0;
  int32_t height_ = 0;
  uint16_t bitCount_ = 0;
  uint32_t pixelOffset_ = 0;
  eChannelLayout masks_;
};

namespace {

const eImageKind g_bmpKind(".bmp", [] { return std::unique_ptr<eImage>(new eImageBMP()); });

// Pictures wider or taller than this are not pictures the engine can use
// (the largest texture is 2048 on a side); refusing them early keeps a
// damaged header from asking for gigabytes.
constexpr int32_t kLargestBmpSide = 16384;

uint32_t Row4(uint32_t bytes) { return (bytes + 3) & ~3u; }

}  // namespace

void eImageBMP::ReadHeader() {
  uint8_t file[kFileHeaderSize];
  if (stream_->GetLength() < static_cast<int32_t>(kFileHeaderSize)) {
    ERROR_RAISE(eFormat("Resource '%1%' is not a BMP image") << name_);
  }
  ReadBytes(file, sizeof file);
  if (file[0] != 'B' || file[1] != 'M') ERROR_RAISE(eFormat("Resource '%1%' is not a BMP image") << name_);
  pixelOffset_ = file[10] | file[11] << 8 | file[12] << 16 | static_cast<uint32_t>(file[13]) << 24;
  const uint32_t infoSize = ReadLong();
  (void)infoSize;
  width_ = static_cast<int32_t>(ReadLong());
  height_ = static_cast<int32_t>(ReadLong());
  (void)ReadWord();  // planes
  bitCount_ = ReadWord();
  if (bitCount_ != 16 && bitCount_ != 24 && bitCount_ != 32) {
    ERROR_RAISE(eFormat("Unsupported BMP image format - %1%") << name_);
  }
  uint8_t rest[24];  // compression, image size, resolutions, colour counts
  ReadBytes(rest, sizeof rest);
  const uint32_t compression = rest[0] | rest[1] << 8 | rest[2] << 16 | static_cast<uint32_t>(rest[3]) << 24;
  // Top-down files (a negative height) are not among the kinds written for
  // the engine; they and empty or huge pictures are refused.
  if (width_ < 1 || height_ < 1 || width_ > kLargestBmpSide || height_ > kLargestBmpSide) {
    IMAGE_REFUSE(eFormat("Unsupported BMP image size %1% x %2%") << width_ << height_);
  }
  // 16-bit pixels are the format's 5-5-5 unless the file gives bit fields
  // (compression 3) and its masks lie before the pixels.
  const int32_t position = stream_->GetPosition();
  const bool bitFields = compression == kBitFields && static_cast<int64_t>(pixelOffset_) - position >= 16;
  if (bitFields) {
    masks_.SetMasks({ReadLong(), ReadLong(), ReadLong(), ReadLong()});
  } else if (bitCount_ == 16) {
    masks_.SetMasks({0x7C00, 0x03E0, 0x001F, 0});
  }
  if (pixelOffset_ > static_cast<uint32_t>(stream_->GetLength())) IMAGE_REFUSE("Image file is truncated");
  stream_->Seek(static_cast<int32_t>(pixelOffset_));
}

void eImageBMP::Load(Render::eSurface& surface, const Rect& rect) {
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  if (width > width_ || height > height_) IMAGE_REFUSE("Image is smaller than its rectangle");
  eSurfacePixels pixels(surface, rect, name_);
  const uint32_t bytes = bitCount_ / 8u;
  const auto rowBytes = static_cast<int32_t>(Row4(static_cast<uint32_t>(width) * bytes));
  eRowReader rows(*this, rowBytes, height);
  // Rows are copied or widened straight into a 32-bit ARGB surface, or into
  // `words` for a surface of another layout.
  std::vector<uint8_t> words(pixels.IsDirect() ? 0 : static_cast<size_t>(width) * 4);
  const eChannelLayout argb({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
  for (int32_t k = 0; k < height; ++k) {
    const int32_t y = height - 1 - k;
    uint8_t* out = pixels.IsDirect() ? pixels.Row(y) : words.data();
    const auto put = [out](int32_t x, uint32_t colour) { std::memcpy(out + 4 * static_cast<size_t>(x), &colour, 4); };
    const uint8_t* p = rows.Next();
    uint32_t alpha = 0;
    switch (bitCount_) {
      case 24:
        for (int32_t x = 0; x < width; ++x, p += 3) put(x, 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]);
        break;
      case 32:
        std::memcpy(out, p, static_cast<size_t>(width) * 4);
        for (int32_t x = 0; x < width; ++x) alpha |= p[4 * static_cast<size_t>(x) + 3];
        break;
      default:
        for (int32_t x = 0; x < width; ++x, p += 2) {
          const uint32_t colour = ConvertPixel(static_cast<uint32_t>(p[0] | p[1] << 8), masks_, argb);
          alpha |= colour >> 24;
          put(x, colour);
        }
        break;
    }
    if (alpha) hasAlpha_ = true;
    if (!pixels.IsDirect()) pixels.PutRow(y, words.data(), width);
  }
}

void eImageBMP::WriteHeaders(int32_t width, int32_t height, uint32_t bitCount, uint32_t imageSize,
                             const std::array<uint32_t, 4>& masks) {
  stream_->Write("BM", 2);
  stream_->WriteInt(4, imageSize ? imageSize + kPixelOffset : 0);
  stream_->WriteInt(4, 0);
  stream_->WriteInt(4, kPixelOffset);
  stream_->WriteInt(4, kInfoHeaderSize);
  stream_->WriteInt(4, static_cast<uint32_t>(width));
  stream_->WriteInt(4, static_cast<uint32_t>(height));
  stream_->WriteInt(2, 1);
  stream_->WriteInt(2, bitCount);
  stream_->WriteInt(4, 3);  // bit fields
  stream_->WriteInt(4, imageSize);
  for (int i = 0; i < 4; ++i) stream_->WriteInt(4, 0);
  for (uint32_t mask : masks) stream_->WriteInt(4, mask);
}

bool eImageBMP::Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) {
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  const uint32_t bitCount = converter.layout.GetBitCount();
  if (width < 1 || height < 1 || bitCount == 0 || bitCount > 32) return false;
  const uint32_t bytes = (bitCount + 7) / 8;
  WriteHeaders(width, height, bitCount, 0, converter.layout.masks);
  eSurfacePixels pixels(surface, rect, name_);
  const uint32_t rowBytes = Row4(static_cast<uint32_t>(width) * bytes);
  std::vector<uint8_t> row(rowBytes, 0xFF);
  for (int32_t y = height - 1; y >= 0; --y) {
    uint8_t* p = row.data();
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t raw = pixels.GetRaw(x, y);
      const uint32_t value = (converter.flags & ePixelConverter::ConvertEach) ? converter.Apply(raw) : raw;
      for (uint32_t i = 0; i < bytes; ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));
    }
    stream_->Write(row.data(), static_cast<int32_t>(rowBytes));
  }
  return WritesOk();
}

bool eImageBMP::StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) {
  // The context's picture is 32-bit 0x..RRGGBB; it is written as an opaque
  // 32-bit bit-field picture, bottom row first.
  const Platform::Window::eBitmap& picture = dc.Bitmap();
  const Rect clipped = ClipToPicture(dc, rect);
  const int32_t width = clipped.right - clipped.left;
  const int32_t height = clipped.bottom - clipped.top;
  if (width < 1 || height < 1) return false;
  WriteHeaders(width, height, 32, static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4,
               {0x00FF0000, 0x0000FF00, 0x000000FF, 0});
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int32_t y = clipped.bottom - 1; y >= clipped.top; --y) {
    uint8_t* p = row.data();
    for (int32_t x = clipped.left; x < clipped.right; ++x) {
      const uint32_t pixel = picture.At(x, y) | 0xFF000000u;
      for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(pixel >> (8 * i));
    }
    stream_->Write(row.data(), static_cast<int32_t>(row.size()));
  }
  return WritesOk();
}

}  // namespace Bitmap
