/*
 * Keeps images as lazily created byte arrays and locks, clears and copies them on the CPU.
 * Allocate only works out the layout; the bytes appear when Data is first called, and At and
 * CopyFrom reach them through it. A clear of a whole image can be stored as one pixel by
 * FillLater, and Data writes it out before handing back a pointer. The locks share the image's
 * locked flag and box, so an image has one lock at a time, and FillLater refuses while it is held.
 */
#include "platform/d3d9/cpu_image.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/d3d9/state_bits.h"

namespace D3D9 {
namespace {

bool CoversWhole(const eImage& image, const eRect& rect) {
  return rect.left == 0 && rect.top == 0 && static_cast<uint32_t>(rect.right) == image.width &&
         static_cast<uint32_t>(rect.bottom) == image.height;
}

// One pixel of a depth clear: the depth (clamped to 0-1), the stencil, or
// both, as the flags say; the other bits stay.
void WriteDepth(eFormat format, uint8_t* p, uint32_t flags, double clamped, uint32_t stencil) {
  // Formats of 16 bits hold depth alone, so a stencil flag changes nothing here. A depth of 0.5
  // gives 32767.5 + 0.5, stored as 32768.
  if (GetFormatLayout(format).bitsPerPixel == 16) {
    if (flags & CLEAR_ZBUFFER) {
      const uint16_t depth = static_cast<uint16_t>(clamped * 65535.0 + 0.5);
      std::memcpy(p, &depth, 2);
    }
    return;
  }
  uint32_t word = 0;
  // The old word is read first because the bits whose flag is not set must survive the write.
  std::memcpy(&word, p, 4);
  if (format == FMT_D32 || format == FMT_D32F_LOCKABLE) {
    if (flags & CLEAR_ZBUFFER) {
      // The product is taken in double because a float cannot hold 4294967295 and would round it
      // to 2^32, which does not fit the word. A depth of 1 gives 0xFFFFFFFF.
      word = format == FMT_D32 ? static_cast<uint32_t>(clamped * 4294967295.0) : BitsOf(static_cast<float>(clamped));
    }
  } else {
    // 24 bits of depth above 8 bits of stencil (or padding).
    if (flags & CLEAR_ZBUFFER) word = (word & 0xFFu) | (static_cast<uint32_t>(clamped * 16777215.0 + 0.5) << 8);
    // Each flag touches its own bits, so the two combine: depth 1 with stencil 0x80 gives
    // 0xFFFFFF80. Stencil bits above the low 8 are dropped.
    if (flags & CLEAR_STENCIL) word = (word & ~0xFFu) | (stencil & 0xFF);
  }
  std::memcpy(p, &word, 4);
}

uint32_t PaddedPitch(eFormat format, uint32_t width) {
  const uint32_t row = RowBytes(format, width);
  // Rounds up to the next multiple of 16: a row of 20 bytes gets a pitch of 32, one of 32 stays
  // 32.
  return GetFormatLayout(format).Compressed() ? row : (row + 15) & ~15u;
}

}  // namespace

void eImage::Allocate(eFormat imageFormat, uint32_t imageWidth, uint32_t imageHeight, uint32_t imageDepth) {
  format = imageFormat;
  width = imageWidth;
  height = imageHeight;
  depth = imageDepth;
  pitch = PaddedPitch(format, width);
  slicePitch = pitch * RowCount(format, height);
  bytes_.clear();
  bytes_.shrink_to_fit();
  // A fill still waiting belongs to the old format and size, and must not be written into the new
  // layout.
  pendingPixel_.clear();
}

uint8_t* eImage::Data() {
  // The sizes differ on the first access after Allocate; later calls keep the bytes and their
  // address.
  if (bytes_.size() != Size()) bytes_.assign(Size(), 0);
  if (!pendingPixel_.empty()) {
    const size_t count = pendingPixel_.size();
    const size_t rowBytes = static_cast<size_t>(width) * count;
    // The first row pixel by pixel, the others copied from it.
    for (size_t x = 0; x < rowBytes; x += count) std::memcpy(bytes_.data() + x, pendingPixel_.data(), count);
    // One slice is enough, since FillLater takes no image with a depth other than 1. The padding
    // at the end of the rows is left alone.
    for (uint32_t y = 1; y < height; ++y) {
      std::memcpy(bytes_.data() + static_cast<size_t>(y) * pitch, bytes_.data(), rowBytes);
    }
    pendingPixel_.clear();
  }
  return bytes_.data();
}

bool eImage::FillLater(const uint8_t* bytes, uint32_t count) {
  const eFormatLayout layout = GetFormatLayout(format);
  // The holder of a lock writes through a raw pointer, and a fill made later would wipe out what
  // it wrote. A count of 0 is refused because an empty pending pixel means that no fill is
  // waiting.
  if (locked || depth != 1 || layout.Compressed() || count == 0 || count != layout.bitsPerPixel / 8) return false;
  pendingPixel_.assign(bytes, bytes + count);
  return true;
}

// The coordinates are in pixels for compressed formats too, and are not checked. With blocks of 8
// bytes, pixel (5, 6) lies in block (1, 1), at pitch + 8.
uint8_t* eImage::At(uint32_t x, uint32_t y, uint32_t z) {
  const eFormatLayout layout = GetFormatLayout(format);
  size_t offset = static_cast<size_t>(z) * slicePitch;
  if (layout.Compressed()) {
    offset += static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * layout.blockBytes;
  } else {
    offset += static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * layout.bitsPerPixel / 8;
  }
  return Data() + offset;
}

// Copies raw bytes, limited to the smaller image, without converting format or pitch; the pixels
// line up only when both layouts match. A fill waiting in the source is made first.
void eImage::CopyFrom(eImage& other) {
  const size_t bytes = std::min(Size(), other.Size());
  std::memcpy(Data(), other.Data(), bytes);
}

uint64_t eImage::Bytes(eFormat format, uint32_t width, uint32_t height, uint32_t depth) {
  // Widened before multiplying, so that a total above 4 GB does not wrap.
  return static_cast<uint64_t>(PaddedPitch(format, width)) * RowCount(format, height) * depth;
}

bool ResolveRect(uint32_t width, uint32_t height, const eRect* rect, eRect& out) {
  if (!rect) {
    out = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return width > 0 && height > 0;
  }
  out = *rect;
  // The signs are tested before the casts, which would turn negative edges into large values.
  // Right and bottom are exclusive: in an image 640 wide, a right of 640 fits.
  return out.left >= 0 && out.top >= 0 && out.right > out.left && out.bottom > out.top &&
         static_cast<uint32_t>(out.right) <= width && static_cast<uint32_t>(out.bottom) <= height;
}

eResult LockImage(eImage& image, eLockedRect& locked, const eRect* rect, uint32_t flags) {
  if (image.locked) return ERR_INVALIDCALL;
  eRect area;
  if (!ResolveRect(image, rect, area)) return ERR_INVALIDCALL;
  image.locked = true;
  image.lockedReadOnly = (flags & LOCK_READONLY) != 0;
  image.lockedBox = {static_cast<uint32_t>(area.left),
                     static_cast<uint32_t>(area.top),
                     static_cast<uint32_t>(area.right),
                     static_cast<uint32_t>(area.bottom),
                     0,
                     1};
  locked.pitch = static_cast<int32_t>(image.pitch);
  // Points at the rectangle's corner, while the pitch still steps over whole image rows. At also
  // makes a waiting fill now, so the caller sees the cleared pixels.
  locked.bits = image.At(static_cast<uint32_t>(area.left), static_cast<uint32_t>(area.top));
  return OK;
}

eResult LockImageBox(eImage& image, eLockedBox& locked, const eBox* box, uint32_t flags) {
  if (image.locked) return ERR_INVALIDCALL;
  uint32_t left = 0, top = 0, front = 0;
  image.lockedBox = {0, 0, image.width, image.height, 0, image.depth};
  if (box) {
    image.lockedBox = *box;
    // The box needs at least one pixel in each direction, and its exclusive ends may equal the
    // image's sizes.
    if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front || box->right > image.width ||
        box->bottom > image.height || box->back > image.depth) {
      return ERR_INVALIDCALL;
    }
    left = box->left;
    top = box->top;
    front = box->front;
  }
  image.locked = true;
  image.lockedReadOnly = (flags & LOCK_READONLY) != 0;
  locked.rowPitch = static_cast<int32_t>(image.pitch);
  locked.slicePitch = static_cast<int32_t>(image.slicePitch);
  locked.bits = image.At(left, top, front);
  return OK;
}

// The box and the read-only flag stay as the lock set them, so they can still be read after the
// unlock.
eResult UnlockImage(eImage& image) {
  if (!image.locked) return ERR_INVALIDCALL;
  image.locked = false;
  return OK;
}

void FillColor(eImage& image, const eRect& rect, uint32_t color) {
  if (!HasPixelCodec(image.format)) return;
  const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
  if (CoversWhole(image, rect) && bytes <= 16) {
    uint8_t pixel[16];
    WritePixel(image.format, pixel, color);
    if (image.FillLater(pixel, bytes)) return;
  }
  // The path for part of an image, or when FillLater refuses. The address is taken anew for each
  // row because of the padding; the rectangle must already lie inside the image.
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* row = image.At(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(y));
    for (int32_t x = rect.left; x < rect.right; ++x, row += bytes) WritePixel(image.format, row, color);
  }
}

void FillDepth(eImage& image, const eRect& rect, uint32_t flags, float z, uint32_t stencil) {
  const eFormatLayout layout = GetFormatLayout(image.format);
  const double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
  const uint32_t bytes = layout.bitsPerPixel / 8;
  // A clear that sets every bit of every pixel (a format's padding counts
  // as 0) is the same for all of them: one pixel made here stands for the
  // whole image until someone looks.
  const bool setsEveryBit =
      (flags & CLEAR_ZBUFFER) && (bytes == 2 || image.format == FMT_D32 || image.format == FMT_D32F_LOCKABLE ||
                                  image.format == FMT_D24X8 || (flags & CLEAR_STENCIL));
  // With 24 bits of depth and a stencil, clearing depth alone must keep each pixel's stencil, so
  // it takes the loop below.
  if (setsEveryBit && (bytes == 2 || bytes == 4) && CoversWhole(image, rect)) {
    uint8_t pixel[4] = {};
    WriteDepth(image.format, pixel, flags, clamped, stencil);
    if (image.FillLater(pixel, bytes)) return;
  }
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* p = image.At(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(y));
    for (int32_t x = rect.left; x < rect.right; ++x, p += bytes) WriteDepth(image.format, p, flags, clamped, stencil);
  }
}

bool CopyRect(eImage& source, const eRect& from, eImage& target, const eRect& to) {
  const bool sameFormat = source.format == target.format;
  if (!sameFormat && !(HasPixelCodec(source.format) && HasPixelCodec(target.format))) return false;
  const eFormatLayout layout = GetFormatLayout(source.format);
  const int32_t fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
  const int32_t toWidth = to.right - to.left, toHeight = to.bottom - to.top;
  if (layout.Compressed()) {
    // Blocks move whole, without scaling.
    if (!sameFormat || fromWidth != toWidth || fromHeight != toHeight) return false;
    const uint32_t rows = RowCount(source.format, static_cast<uint32_t>(fromHeight));
    const uint32_t rowBytes = RowBytes(source.format, static_cast<uint32_t>(fromWidth));
    for (uint32_t row = 0; row < rows; ++row) {
      // At takes pixels and a row of blocks is four pixels high, hence the step of 4. Source and
      // target may be the same image, so memmove is used.
      std::memmove(target.At(static_cast<uint32_t>(to.left), static_cast<uint32_t>(to.top) + row * 4),
                   source.At(static_cast<uint32_t>(from.left), static_cast<uint32_t>(from.top) + row * 4), rowBytes);
    }
    return true;
  }
  const uint32_t sourceBytes = layout.bitsPerPixel / 8;
  for (int32_t y = 0; y < toHeight; ++y) {
    // Nearest row by whole division: 4 rows stretched to 8 read 0, 0, 1, 1, 2, 2, 3, 3, and 8
    // shrunk to 4 read 0, 2, 4, 6. The result stays below fromHeight, and the 64-bit product
    // cannot overflow.
    const uint32_t sy = static_cast<uint32_t>(from.top + static_cast<int64_t>(y) * fromHeight / toHeight);
    for (int32_t x = 0; x < toWidth; ++x) {
      const uint32_t sx = static_cast<uint32_t>(from.left + static_cast<int64_t>(x) * fromWidth / toWidth);
      const uint8_t* in = source.At(sx, sy);
      uint8_t* out = target.At(static_cast<uint32_t>(to.left + x), static_cast<uint32_t>(to.top + y));
      if (sameFormat) {
        std::memmove(out, in, sourceBytes);
      } else {
        WritePixel(target.format, out, ReadPixel(source.format, in));
      }
    }
  }
  return true;
}

}  // namespace D3D9
