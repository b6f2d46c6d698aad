/*
 * Moves pixels between mapped images, mostly as 32-bit colours: block formats are decoded and
 * encoded in blocks of 4x4 texels, other formats pixel by pixel, with word copies as a shortcut
 * between the two 32-bit layouts. The pixel functions expect rectangles that already lie inside
 * the image and do not check them. eSurfaceMap supplies the memory: Open locks the surface or a
 * system-memory copy, the caller works through Pixels(), and Close unlocks and uploads what was
 * written to a copy. A map destroyed without Close only unlocks, so writes to a copy are then
 * lost.
 */
#include "platform/d3dx/surface_pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/d3d9/block_codec.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/d3dx/last_error.h"
#include "platform/little_endian.h"

namespace D3DX {

using D3D9::ERR_INVALIDCALL;
using D3D9::FMT_A8R8G8B8;
using D3D9::FMT_X8R8G8B8;
using D3D9::LOCK_READONLY;
using D3D9::OK;
using D3D9::POOL_DEFAULT;
using D3D9::POOL_SYSTEMMEM;
using D3D9::USAGE_RENDERTARGET;

using D3D9::Failed;
using D3D9::Succeeded;

using D3D9::eDevice9;
using D3D9::eFormat;
using D3D9::eFormatLayout;
using D3D9::eLockedRect;
using D3D9::ePoint;
using D3D9::eRect;
using D3D9::eSurface9;

// To be asked before the functions below that go through colours: they choose between the block
// codec and the pixel codec and have no branch for a format that neither knows.
bool CanConvert(eFormat format) { return HasPixelCodec(format) || IsBlockFormat(format); }

namespace {

// bx and by count blocks, not pixels, and the pitch spans one row of blocks. With blocks of 8
// bytes and a pitch of 128, block (3, 2) starts at 2 * 128 + 3 * 8 = 280.
uint8_t* BlockAt(const eMappedPixels& image, uint32_t bx, uint32_t by) {
  return image.bits + static_cast<size_t>(by) * image.pitch +
         static_cast<size_t>(bx) * GetFormatLayout(image.format).blockBytes;
}

// For uncompressed formats only. The bits are multiplied before the division by 8: pixel 5 of a
// 24-bit row starts at 5 * 24 / 8 = 15. Widening to size_t first keeps large images from
// overflowing.
uint8_t* PixelAt(const eMappedPixels& image, uint32_t x, uint32_t y) {
  return image.bits + static_cast<size_t>(y) * image.pitch +
         static_cast<size_t>(x) * GetFormatLayout(image.format).bitsPerPixel / 8;
}

// The two layouts place red, green and blue alike and differ only in whether the top byte is
// alpha, so whole words can be moved between them.
bool IsWordFormat(eFormat format) { return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8; }

// `count` 32-bit colours from little-endian words, each ORed with `opaque`.
// Eight words at a time, so that the compiler turns the loop into vector
// loads, ORs and stores: the copy then runs at memory speed.
void CopyWords(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t opaque) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t block[8];
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, from += sizeof block, to += sizeof block) {
      // memcpy through a local block, because the mapped bytes need not be aligned for 32-bit
      // access.
      std::memcpy(block, from, sizeof block);
      for (uint32_t& word : block) word |= opaque;
      std::memcpy(to, block, sizeof block);
    }
    // The words left over after the groups of eight: a count of 19 takes two groups and then three
    // single words.
    for (; i < count; ++i, from += 4, to += 4) {
      uint32_t word;
      std::memcpy(&word, from, 4);
      word |= opaque;
      std::memcpy(to, &word, 4);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i, from += 4, to += 4) {
      // The source is little-endian but the result is stored in the host's order, so on a
      // big-endian host `to` has to be a buffer of colours and not a mapped image.
      const uint32_t word = Platform::LoadLe32(from) | opaque;
      std::memcpy(to, &word, 4);
    }
  }
}

// What a 32-bit colour layout adds to its words to make them colours: those
// without alpha read as opaque.
uint32_t OpaqueBits(eFormat format) { return format == FMT_X8R8G8B8 ? 0xFF000000u : 0u; }

// One row of colours from an uncompressed image; the 32-bit colour layouts
// are read as words.
void ReadRow(const eMappedPixels& image, uint32_t x, uint32_t y, uint32_t* colors, uint32_t count) {
  const uint8_t* p = PixelAt(image, x, y);
  if (IsWordFormat(image.format)) {
    CopyWords(p, reinterpret_cast<uint8_t*>(colors), count, OpaqueBits(image.format));
    return;
  }
  const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
  for (uint32_t i = 0; i < count; ++i, p += bytes) colors[i] = ReadPixel(image.format, p);
}

// One row of colours into an uncompressed image; the 32-bit colour layouts
// take the words as they are.
void WriteRow(const eMappedPixels& image, uint32_t x, uint32_t y, const uint32_t* colors, uint32_t count) {
  uint8_t* p = PixelAt(image, x, y);
  if (IsWordFormat(image.format)) {
    if constexpr (std::endian::native == std::endian::little) {
      // X8R8G8B8 receives the colour's alpha in its unused byte. That does no harm to later reads
      // here, since ReadRow sets that byte to opaque.
      std::memcpy(p, colors, static_cast<size_t>(count) * 4);
    } else {
      for (uint32_t i = 0; i < count; ++i, p += 4) Platform::StoreLe32(p, colors[i]);
    }
    return;
  }
  const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
  for (uint32_t i = 0; i < count; ++i, p += bytes) WritePixel(image.format, p, colors[i]);
}

}  // namespace

// Takes one of three paths: block sources a row of blocks at a time, 32-bit to 32-bit as plain
// words, and the rest through one row of colours. The first and last end in WriteRow, which has no
// block branch.
void ConvertPixels(const eMappedPixels& from, const eRect& fromRect, const eMappedPixels& to, const ePoint& toPoint) {
  const auto left = static_cast<uint32_t>(fromRect.left), top = static_cast<uint32_t>(fromRect.top);
  const auto right = static_cast<uint32_t>(fromRect.right), bottom = static_cast<uint32_t>(fromRect.bottom);
  const uint32_t width = right - left;
  const auto toX = static_cast<uint32_t>(toPoint.x), toY = static_cast<uint32_t>(toPoint.y);
  if (IsBlockFormat(from.format)) {
    // One row of blocks decoded into four rows of colours, then written.
    std::vector<uint32_t> rows(static_cast<size_t>(width) * 4);
    const uint32_t blockBytes = GetFormatLayout(from.format).blockBytes;
    uint32_t texels[16];
    // Starts at the row of blocks that holds `top` and ends with the one that holds the last row.
    // For top 5 and bottom 10 these are block rows 1 and 2, texel rows 4 to 11, of which 4, 10 and
    // 11 are dropped when the rows are written.
    for (uint32_t by = top / 4; by * 4 < bottom; ++by) {
      const uint8_t* block = BlockAt(from, left / 4, by);
      for (uint32_t bx = left / 4; bx * 4 < right; ++bx, block += blockBytes) {
        DecodeBlock(from.format, block, texels);
        const uint32_t x0 = bx * 4;
        // A block whose four columns all lie in the rectangle is copied as four runs of 16 bytes.
        // Blocks cut by the left or right edge go texel by texel below: with left at 2, block 0
        // gives only its columns 2 and 3.
        if (x0 >= left && x0 + 4 <= right) {
          for (uint32_t r = 0; r < 4; ++r) {
            std::memcpy(&rows[static_cast<size_t>(r) * width + (x0 - left)], &texels[r * 4], 16);
          }
          continue;
        }
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = x0 + i % 4;
          if (x >= left && x < right) rows[static_cast<size_t>(i / 4) * width + (x - left)] = texels[i];
        }
      }
      for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t y = by * 4 + r;
        // Only the columns were cut while decoding; rows above or below the rectangle are in the
        // buffer too and are left out here.
        if (y >= top && y < bottom) WriteRow(to, toX, toY + (y - top), &rows[static_cast<size_t>(r) * width], width);
      }
    }
    return;
  }
  // The host's byte order is part of the condition because CopyWords stores native words. On a
  // big-endian host the rows take the general path below, where WriteRow puts the bytes in the
  // image's order.
  if (IsWordFormat(from.format) && IsWordFormat(to.format) && std::endian::native == std::endian::little) {
    // Between the 32-bit colour layouts a row is its words: one pass, no row
    // of colours between.
    for (uint32_t y = top; y < bottom; ++y) {
      // The source's format decides the OR: from X8R8G8B8 the alpha becomes 255, from A8R8G8B8 the
      // words pass unchanged.
      CopyWords(PixelAt(from, left, y), PixelAt(to, toX, toY + (y - top)), width, OpaqueBits(from.format));
    }
    return;
  }
  std::vector<uint32_t> row(width);
  for (uint32_t y = top; y < bottom; ++y) {
    ReadRow(from, left, y, row.data(), width);
    WriteRow(to, toX, toY + (y - top), row.data(), width);
  }
}

// The result is as large as the rectangle and counts from its corner, whatever the format.
eColorImage ReadPixels(const eMappedPixels& image, const eRect& rect) {
  eColorImage out;
  const auto left = static_cast<uint32_t>(rect.left), top = static_cast<uint32_t>(rect.top);
  out.Allocate(static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top));
  if (IsBlockFormat(image.format)) {
    uint32_t texels[16];
    for (uint32_t by = top / 4; by * 4 < static_cast<uint32_t>(rect.bottom); ++by) {
      for (uint32_t bx = left / 4; bx * 4 < static_cast<uint32_t>(rect.right); ++bx) {
        DecodeBlock(image.format, BlockAt(image, bx, by), texels);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          if (x >= left && y >= top && x < static_cast<uint32_t>(rect.right) &&
              y < static_cast<uint32_t>(rect.bottom)) {
            // For left 2 and top 4, texel 6 of block (0, 1) is at x = 2, y = 5 in the image and
            // lands at (0, 1) in the result.
            out.At(x - left, y - top) = texels[i];
          }
        }
      }
    }
    return out;
  }
  const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* p = PixelAt(image, left, top + y);
    for (uint32_t x = 0; x < out.width; ++x, p += bytes) out.At(x, y) = ReadPixel(image.format, p);
  }
  return out;
}

void WritePixels(const eMappedPixels& image, const eRect& rect, const eColorImage& pixels) {
  const auto left = static_cast<uint32_t>(rect.left), top = static_cast<uint32_t>(rect.top);
  const auto right = static_cast<uint32_t>(rect.right), bottom = static_cast<uint32_t>(rect.bottom);
  if (IsBlockFormat(image.format)) {
    uint32_t texels[16];
    for (uint32_t by = top / 4; by * 4 < bottom; ++by) {
      for (uint32_t bx = left / 4; bx * 4 < right; ++bx) {
        uint8_t* block = BlockAt(image, bx, by);
        // Decoded before it is overwritten, since a block can only be encoded whole and its texels
        // outside the rectangle have to come from what is there now.
        DecodeBlock(image.format, block, texels);
        uint32_t merged[16];
        for (uint32_t i = 0; i < 16; ++i) {
          // Texels past the image's edge repeat the last ones inside it, so
          // that they do not pull the block's end colours away.
          const uint32_t x = std::min(bx * 4 + i % 4, image.width - 1), y = std::min(by * 4 + i / 4, image.height - 1);
          const bool inside = x >= left && y >= top && x < right && y < bottom;
          merged[i] = inside ? pixels.At(x - left, y - top) : texels[(y - by * 4) * 4 + (x - bx * 4)];
        }
        // The kept texels are encoded again along with the new ones, so in a lossy format they can
        // change slightly.
        EncodeBlock(image.format, merged, block);
      }
    }
    return;
  }
  const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
  for (uint32_t y = top; y < bottom; ++y) {
    uint8_t* p = PixelAt(image, left, y);
    for (uint32_t x = left; x < right; ++x, p += bytes) WritePixel(image.format, p, pixels.At(x - left, y - top));
  }
}

// Moves bytes without decoding them. The layout is taken from `from` alone, so both images must
// have the same format.
void CopyRawPixels(const eMappedPixels& from, const eRect& fromRect, const eMappedPixels& to, const ePoint& toPoint) {
  const uint32_t width = static_cast<uint32_t>(fromRect.right - fromRect.left);
  const uint32_t height = static_cast<uint32_t>(fromRect.bottom - fromRect.top);
  const eFormatLayout layout = GetFormatLayout(from.format);
  if (layout.Compressed()) {
    const uint32_t rowBytes = RowBytes(from.format, width);
    // Here the rows are rows of blocks, and the pixel positions are divided by 4 to give block
    // positions. A corner that is not a multiple of 4 would be rounded down to its block.
    for (uint32_t row = 0; row < RowCount(from.format, height); ++row) {
      std::memmove(
          BlockAt(to, static_cast<uint32_t>(toPoint.x) / 4, static_cast<uint32_t>(toPoint.y) / 4 + row),
          BlockAt(from, static_cast<uint32_t>(fromRect.left) / 4, static_cast<uint32_t>(fromRect.top) / 4 + row),
          rowBytes);
    }
    return;
  }
  const size_t rowBytes = static_cast<size_t>(width) * layout.bitsPerPixel / 8;
  // The format is the same for every row: the first rows found once, the
  // others a pitch further each.
  uint8_t* target = PixelAt(to, static_cast<uint32_t>(toPoint.x), static_cast<uint32_t>(toPoint.y));
  const uint8_t* source = PixelAt(from, static_cast<uint32_t>(fromRect.left), static_cast<uint32_t>(fromRect.top));
  for (uint32_t row = 0; row < height; ++row) {
    // memmove allows a row to overlap its own target, as in a sideways shift within one image.
    std::memmove(target + static_cast<size_t>(row) * to.pitch, source + static_cast<size_t>(row) * from.pitch,
                 rowBytes);
  }
}

// Each slice is read as an image of its own and appended. In the result the slices lie without
// gaps: at 8x4 texels, slice 2 starts at texel 64, whatever the slice pitch of the mapped memory.
eColorImage ReadSlices(const eMappedPixels& first, uint32_t slicePitch, uint32_t depth) {
  eColorImage out;
  out.Allocate(first.width, first.height, depth);
  const eRect whole{0, 0, static_cast<int32_t>(first.width), static_cast<int32_t>(first.height)};
  const size_t sliceTexels = static_cast<size_t>(first.width) * first.height;
  for (uint32_t z = 0; z < depth; ++z) {
    eMappedPixels slice = first;
    slice.bits += static_cast<size_t>(z) * slicePitch;
    const eColorImage pixels = ReadPixels(slice, whole);
    std::copy(pixels.pixels.begin(), pixels.pixels.end(), out.pixels.begin() + static_cast<ptrdiff_t>(z * sliceTexels));
  }
  return out;
}

// The reverse of ReadSlices. The number of slices comes from `pixels`, but their size comes from
// `first`, so width and height must be the same in both. One slice image is reused for the whole
// loop.
void WriteSlices(const eMappedPixels& first, uint32_t slicePitch, const eColorImage& pixels) {
  const eRect whole{0, 0, static_cast<int32_t>(first.width), static_cast<int32_t>(first.height)};
  const size_t sliceTexels = static_cast<size_t>(first.width) * first.height;
  eColorImage slice;
  slice.Allocate(first.width, first.height);
  for (uint32_t z = 0; z < pixels.depth; ++z) {
    eMappedPixels target = first;
    target.bits += static_cast<size_t>(z) * slicePitch;
    std::copy(pixels.pixels.begin() + static_cast<ptrdiff_t>(z * sliceTexels),
              pixels.pixels.begin() + static_cast<ptrdiff_t>((z + 1) * sliceTexels), slice.pixels.begin());
    WritePixels(target, whole, slice);
  }
}

// --- Mapping surfaces ------------------------------------------------------------------

eSurfaceMap::~eSurfaceMap() {
  // Reached with the lock still held when a caller returns early. Members are released after this
  // body, so locked_ is still valid when it points at the staging surface.
  if (locked_) locked_->UnlockRect();
}

// Tries a direct lock first and falls back to staging when that fails. The surface is kept as a
// plain pointer, so the caller must hold it until the map is closed or destroyed.
eResult eSurfaceMap::Open(eSurface9* surface, bool read, bool write) {
  surface_ = surface;
  write_ = write;
  if (!surface) return Fail(ERR_INVALIDCALL, "no surface");
  surface->GetDesc(desc_);
  const eFormatLayout layout = GetFormatLayout(desc_.format);
  if (!layout.Known() || layout.depth || layout.index) {
    return Fail(ERR_INVALIDCALL, "a surface of format " + std::to_string(desc_.format) + " holds no image pixels");
  }
  eLockedRect locked;
  eResult result = surface->LockRect(locked, nullptr, write ? 0u : static_cast<uint32_t>(LOCK_READONLY));
  if (Succeeded(result)) {
    locked_ = surface;
  } else {
    // The CPU cannot reach the surface: work on a system-memory copy, read
    // back from a render target, and copied back with UpdateSurface.
    if (desc_.pool != POOL_DEFAULT) return Fail(result, "the surface cannot be locked");
    // GetRenderTargetData reads render targets only, so the pixels of other default-pool surfaces
    // cannot be had. Writing alone needs no read-back and goes on.
    if (read && !(desc_.usage & USAGE_RENDERTARGET)) {
      return Fail(ERR_INVALIDCALL, "a default-pool surface that is not a render target cannot be read");
    }
    tRef<eDevice9> device;
    if (eResult got = surface->GetDevice(device); Failed(got)) return Fail(got, "the surface has no device");
    if (eResult made =
            device->CreateOffscreenPlainSurface(desc_.width, desc_.height, desc_.format, POOL_SYSTEMMEM, staging_);
        Failed(made)) {
      return Fail(made, "no system-memory copy of the surface could be made");
    }
    // Without `read` the copy's contents are undefined until the caller writes them, which is why
    // Close uploads only the written rectangle.
    if (read) {
      if (eResult copied = device->GetRenderTargetData(surface, staging_.Get()); Failed(copied)) {
        return Fail(copied, "the render target could not be read back");
      }
    }
    result = staging_->LockRect(locked, nullptr, 0);
    if (Failed(result)) return Fail(result, "the system-memory copy cannot be locked");
    locked_ = staging_.Get();
  }
  pixels_.format = desc_.format;
  pixels_.bits = static_cast<uint8_t*>(locked.bits);
  pixels_.pitch = static_cast<uint32_t>(locked.pitch);
  pixels_.width = desc_.width;
  pixels_.height = desc_.height;
  return OK;
}

eResult eSurfaceMap::Close(const eRect* written) {
  if (!locked_) return OK;
  // Cleared before the unlock, so that neither a second Close nor the destructor unlocks again,
  // even when UnlockRect fails.
  eSurface9* locked = std::exchange(locked_, nullptr);
  eResult result = locked->UnlockRect();
  // Unlocking comes first because the upload reads the staging surface. A directly locked surface
  // already has its pixels, and a null `written` means there is nothing to upload.
  if (Failed(result) || !staging_ || !write_ || !written) return result;
  eRect rect = *written;
  // The corners go out to multiples of 4, but not past the surface. On a surface 10 wide, columns
  // 5 to 9 (left 5, right 10) become left 4 and right 12, cut back to 10.
  if (GetFormatLayout(desc_.format).Compressed()) {
    rect.left &= ~3;
    rect.top &= ~3;
    rect.right = std::min<int32_t>((rect.right + 3) & ~3, static_cast<int32_t>(desc_.width));
    rect.bottom = std::min<int32_t>((rect.bottom + 3) & ~3, static_cast<int32_t>(desc_.height));
  }
  tRef<eDevice9> device;
  if (eResult got = surface_->GetDevice(device); Failed(got)) return Fail(got, "the surface has no device");
  // The copy has the surface's size, so the rectangle goes back to the same position.
  const ePoint point{rect.left, rect.top};
  if (eResult copied = device->UpdateSurface(staging_.Get(), &rect, surface_, &point); Failed(copied)) {
    return Fail(copied, "the pixels could not be copied into the surface");
  }
  return OK;
}

}  // namespace D3DX
