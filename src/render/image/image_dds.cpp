/*
 * Turns DDS files into textures and refuses to write them. ReadHeader fills the size, format and
 * caps fields, and the texture builders choose their path from these, so it has to run first.
 * CreateTexture looks up the quality skip and hands it to CreateTextureSkipping, which seeks past
 * the dropped levels and copies the others row by row into a locked texture. Cube maps, volumes
 * and formats it cannot name go to CreateThroughD3DX instead. Load uses none of the parsed format
 * fields, since D3DX parses the file again.
 */
#include "render/image/image_dds.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/stream.h"
#include "platform/d3d9/enumerations.h"
#include "platform/d3dx/d3dx.h"
#include "render/image/bitmap_manager.h"
#include "render/render_device.h"
#include "render/surface.h"

namespace Bitmap {

namespace {

const eImageKind g_ddsKind(".dds", [] { return std::unique_ptr<eImage>(new eImageDDS()); });

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDescriptionSize = 124;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kLargestDdsSide = 2048;

// Rounds up to a multiple of four: 6 becomes 8, and 8 stays 8.
uint32_t Round4(uint32_t bytes) { return (bytes + 3) & ~3u; }

// Builds a little-endian word byte by byte, so the offset needs no alignment. The top byte is cast
// first because shifting a value of 0x80 or more by 24 does not fit a signed int. The caller keeps
// offset + 4 within the description.
uint32_t DescriptionWord(const uint8_t* description, size_t offset) {
  const uint8_t* p = description + offset;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

D3D9::eDevice9* Direct3DDevice() {
  Render::eDevice* device = Render::GetDevice();
  if (!device) ERROR_RAISE(eFormat("Textures need the render device"));
  return device->GetDevice();
}

}  // namespace

void eImageDDS::ReadHeader() {
  // The length is tested first, so a file under four bytes is refused without reading the magic.
  if (stream_->GetLength() < 4 || ReadLong() != kDdsMagic)
    ERROR_RAISE(eFormat("Resource '%1%' is not a DDS image") << name_);
  uint8_t description[kDescriptionSize];
  if (stream_->GetLength() < 4 + static_cast<int32_t>(kDescriptionSize)) {
    ERROR_RAISE(eFormat("Resource '%1%' is not a valid DDS image") << name_);
  }
  ReadBytes(description, sizeof description);
  if (DescriptionWord(description, 0) != kDescriptionSize) {
    ERROR_RAISE(eFormat("Resource '%1%' is not a valid DDS image") << name_);
  }
  // Offsets count from the end of the magic, so offset 8 is byte 12 of the file. Height is stored
  // before width.
  height_ = DescriptionWord(description, 8);
  width_ = DescriptionWord(description, 12);
  mipMapCount_ = DescriptionWord(description, 24);
  pixelFlags_ = DescriptionWord(description, 76);
  fourCC_ = DescriptionWord(description, 80);
  bitCount_ = DescriptionWord(description, 84);
  alphaMask_ = DescriptionWord(description, 100);
  caps_ = DescriptionWord(description, 104);
  caps2_ = DescriptionWord(description, 108);
  hasAlpha_ = true;
  // The upper limit also keeps the later size arithmetic small: a row of 2048 pixels at 32 bits is
  // 8192 bytes.
  if (width_ < 1 || height_ < 1 || width_ > kLargestDdsSide || height_ > kLargestDdsSide) {
    IMAGE_REFUSE(eFormat("Unsupported DDS image size %1% x %2%") << width_ << height_);
  }
}

void eImageDDS::Load(Render::eSurface& surface, const Rect& rect) {
  const std::string bytes = ReadWhole();
  const D3D9::eRect target{rect.left, rect.top, rect.right, rect.bottom};
  if (!surface.GetSurface() || D3D9::Failed(D3DX::LoadSurfaceFromFileInMemory(
                                   surface.GetSurface(), nullptr, &target, bytes.data(),
                                   static_cast<uint32_t>(bytes.size()), nullptr, D3DX::FILTER_NONE, 0, nullptr))) {
    ERROR_WARNING_FMT(eFormat("Image not loaded - %1%: %2%") << name_ << D3DX::LastError());
  }
}

bool eImageDDS::StoreFromDC(const Platform::Window::eDC&, const Rect&) {
  IMAGE_REFUSE("Store is not implemented for DDS image format");
}

bool eImageDDS::Store(Render::eSurface&, const Rect&, const ePixelConverter&) {
  IMAGE_REFUSE("Store is not implemented for DDS image format");
}

tRef<Render::eSurface> eImageDDS::CreateTexture(bool warnNoMips, bool applyQuality) {
  return CreateTextureSkipping(warnNoMips, applyQuality ? GetQualitySkip(name_) : 0);
}

tRef<Render::eSurface> eImageDDS::CreateThroughD3DX() {
  const std::string bytes = ReadWhole();
  const auto size = static_cast<uint32_t>(bytes.size());
  D3D9::eDevice9* device = Direct3DDevice();
  tRef<D3D9::eBaseTexture9> texture;
  D3D9::eResult result = D3D9::OK;
  // The cube bit is tested before the volume bit, so it wins if a file sets both.
  if (caps2_ & kCaps2CubeMap) {
    tRef<D3D9::eCubeTexture9> cube;
    result = D3DX::CreateCubeTextureFromFileInMemory(device, bytes.data(), size, cube);
    texture = cube;
  } else if (caps2_ & kCaps2Volume) {
    tRef<D3D9::eVolumeTexture9> volume;
    result = D3DX::CreateVolumeTextureFromFileInMemory(device, bytes.data(), size, volume);
    texture = volume;
  } else {
    tRef<D3D9::eTexture9> plain;
    result = D3DX::CreateTextureFromFileInMemory(device, bytes.data(), size, plain);
    texture = plain;
  }
  if (D3D9::Failed(result) || !texture) IMAGE_REFUSE(eFormat("DDS texture not made: %1%") << D3DX::LastError());
  return Render::eSurface::CreateFromTexture(std::move(texture), {static_cast<int>(width_), static_cast<int>(height_)},
                                             false);
}

tRef<Render::eSurface> eImageDDS::CreateTextureSkipping(bool warnNoMips, int skip) {
  // An absolute seek to byte 128, the first byte of pixels, so the result does not depend on where
  // earlier reads left the stream.
  stream_->Seek(static_cast<int32_t>(4 + kDescriptionSize));
  // No chain of a side up to 2048 has more than 12 levels; a damaged count
  // is cut to the chain below.
  uint32_t levels = (caps_ & kCapsMipMap) ? std::clamp(mipMapCount_, 1u, 32u) : 1u;
  if (levels == 1 && warnNoMips) ERROR_WARNING_FMT(eFormat("%s: No MIP levels!") << name_);
  // At least one level stays: with 5 levels, a skip of 9 becomes 4, and a file with a single level
  // drops nothing.
  int toSkip = std::clamp(skip, 0, static_cast<int>(levels) - 1);

  // The format: a block format by its code, else from the bit masks.
  const bool compressed = (pixelFlags_ & kFourCC) != 0;
  const uint32_t blockBytes = fourCC_ == D3D9::FMT_DXT1 ? 8 : 16;
  D3D9::eFormat format = D3D9::FMT_UNKNOWN;
  if (compressed) {
    switch (fourCC_) {
      case D3D9::FMT_DXT1:
      case D3D9::FMT_DXT2:
      case D3D9::FMT_DXT3:
      case D3D9::FMT_DXT4:
      case D3D9::FMT_DXT5:
        format = static_cast<D3D9::eFormat>(fourCC_);
        break;
      default:
        break;  // another block code: D3DX knows it or refuses it
    }
  } else {
    const uint32_t alphaBits =
        (pixelFlags_ & kAlphaPixels) ? static_cast<uint32_t>(std::popcount(alphaMask_)) : alphaMask_;
    if (bitCount_ == 16) {
      // With the alpha flag set, a mask of 0x8000 counts one bit and gives A1R5G5B5, while 0xF000
      // counts four and gives A4R4G4B4.
      format = alphaBits == 0 ? D3D9::FMT_R5G6B5 : alphaBits == 1 ? D3D9::FMT_A1R5G5B5 : D3D9::FMT_A4R4G4B4;
    } else if (bitCount_ == 32) {
      format = alphaBits == 0 ? D3D9::FMT_X8R8G8B8 : D3D9::FMT_A8R8G8B8;
    } else {
      ERROR_WARNING_FMT(eFormat("%s: Unsupported DDS pixel format!") << name_);
    }
  }
  // The copying below handles one flat chain of levels only. On the D3DX path the skip has no
  // effect.
  if (format == D3D9::FMT_UNKNOWN || (caps2_ & (kCaps2CubeMap | kCaps2Volume))) return CreateThroughD3DX();

  uint32_t w = width_;
  uint32_t h = height_;
  auto levelRowBytes = [&](uint32_t lw) {
    // A DXT1 row 10 pixels wide is 3 blocks of 8 bytes, 24 in all; a 16-bit row 3 pixels wide is 6
    // bytes, padded to 8.
    return Round4(compressed ? std::max(1u, (lw + 3) / 4) * blockBytes : lw * bitCount_ / 8);
  };
  auto levelRows = [&](uint32_t lh) { return compressed ? std::max(1u, (lh + 3) / 4) : lh; };
  // Compressed levels are dropped only while both sides are at least 8, so dropping never takes a
  // side under 4. A 16 x 16 file with a skip of 3 goes to 8, then 4, and leaves the last skip
  // unused.
  while ((!compressed || (w >= 8 && h >= 8)) && toSkip > 0) {
    --levels;
    --toSkip;
    const int64_t bytes = int64_t{levelRowBytes(w)} * levelRows(h);
    if (bytes > stream_->GetLength() - stream_->GetPosition()) IMAGE_REFUSE("Image file is truncated");
    stream_->Seek(static_cast<int32_t>(bytes), 1);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }

  // Only the texture's sides become powers of two. w and h keep the file's own sizes, because they
  // decide how many bytes each row takes from the stream.
  const auto textureWidth = static_cast<uint32_t>(Render::GetPowerOfTwoSize(static_cast<int32_t>(w)));
  const auto textureHeight = static_cast<uint32_t>(Render::GetPowerOfTwoSize(static_cast<int32_t>(h)));
  // A damaged count may not ask for more levels than the chain has.
  const auto chain = static_cast<uint32_t>(std::bit_width(std::max(textureWidth, textureHeight)));
  // The bit width of the longer side is the length of a full chain: 256 x 64 gives 9 levels, from
  // 256 down to 1.
  levels = std::min(levels, chain);
  tRef<D3D9::eTexture9> texture;
  (void)Render::GetDevice()->CreateTexture(textureWidth, textureHeight, levels, 0, format, D3D9::POOL_MANAGED, texture,
                                           false);  // raises on failure
  std::vector<uint8_t> row;
  for (uint32_t level = 0; level < levels; ++level) {
    tRef<D3D9::eSurface9> surface;
    ERROR_CHECK_HRESULT(texture->GetSurfaceLevel(level, surface));
    D3D9::eLockedRect locked;
    ERROR_CHECK_HRESULT(surface->LockRect(locked, nullptr, D3D9::LOCK_NOSYSLOCK));
    const uint32_t rowBytes = levelRowBytes(w);
    const uint32_t rows = levelRows(h);
    // The texture's pitch may differ from the file's row size. The whole row is still read, so the
    // stream stays in step, but no more than one pitch is copied.
    const auto copied = static_cast<uint32_t>(std::min<int64_t>(rowBytes, locked.pitch));
    row.assign(rowBytes, 0);
    for (uint32_t r = 0; r < rows; ++r) {
      const int32_t left = stream_->GetLength() - stream_->GetPosition();
      const bool last = level + 1 == levels && r + 1 == rows;
      // The surface is unlocked first because the refusal leaves the function.
      if (static_cast<int64_t>(rowBytes) > left && !last) {
        (void)surface->UnlockRect();
        IMAGE_REFUSE("Image file is truncated");
      }
      // The last row of the last level takes what the file still holds.
      const auto take = static_cast<int32_t>(std::min<int64_t>(rowBytes, left));
      // Cleared before each read, so a short last row ends in zeros and not in bytes of the row
      // before.
      std::fill(row.begin(), row.end(), 0);
      stream_->Read(row.data(), take);
      // For block formats r counts rows of blocks, and one pitch covers four rows of pixels.
      std::copy_n(row.data(), copied, static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(r) * locked.pitch);
    }
    (void)surface->UnlockRect();
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  // The surface reports the header's size even when levels were dropped: a 256 x 256 file held in
  // a 128 x 128 texture still counts as 256 x 256.
  return Render::eSurface::CreateFromTexture(std::move(texture), {static_cast<int>(width_), static_cast<int>(height_)},
                                             false);
}

}  // namespace Bitmap
