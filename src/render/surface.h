// A surface: the engine's handle on one Direct3D image, counted. It is a
// plain scratch surface, a texture (managed, dynamic, system-memory or
// render-target) with its level-0 surface, a lockable render-target surface
// or a depth-stencil surface. It records the pixel format as four channel
// masks with their shifts and bit counts, keeps a counted lock with the
// mapped pointer and pitch, and fills and copies rectangles, converts
// between surface types and formats, rebuilds mip chains and drops the
// largest mip levels for the texture-quality setting.
//
// Creation kinds: the low four bits are the type (0 scratch surface, 1
// managed texture, 2 dynamic texture, 3 system-memory texture, 4
// render-target texture, 8 lockable render target, 9 depth-stencil
// surface); 0x10 forces 32 bits, 0x20 forces 16 bits, 0x40 tries a
// render-target texture first, 0x80 drops block compression and mip
// reduction. Format flags: the format kind in the low four bits (1 colour
// with one-bit alpha, 2 with full alpha, 4 and 8 opaque, 5 and 6 DXT3), then
// the SURFACE_* bits below. Which Direct3D format a kind gets depends on the
// screen's surface depth (screen_formats.h): before the first video mode
// 16-bit formats, after it 32-bit ones, unless the flags force either.
//
// Scratch surfaces and system-memory textures stay mapped from their
// creation on (lock count 1). Owners of default-pool surfaces (types 2, 4,
// 8, 9) release them before a video mode change and make them again after.
#pragma once

#include <array>
#include <cstdint>

#include "core/rect.h"
#include "core/referenced.h"
#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"

class eResourceName;

namespace Bitmap {
class ePixelConverter;
}

namespace Render {

// Creation types.
constexpr uint32_t SURFACE_PLAIN = 0;
constexpr uint32_t SURFACE_MANAGED = 1;
constexpr uint32_t SURFACE_DYNAMIC = 2;
constexpr uint32_t SURFACE_SYSTEM = 3;
constexpr uint32_t SURFACE_TARGET_TEXTURE = 4;
constexpr uint32_t SURFACE_RENDER_TARGET = 8;
constexpr uint32_t SURFACE_DEPTH = 9;
constexpr uint32_t SURFACE_WRAPPED = 146;  // a wrapped object of another pool

// Modifier bits of a creation kind.
constexpr uint32_t SURFACE_KIND_TYPE_MASK = 0x0F;
constexpr uint32_t SURFACE_KIND_FORCE_32 = 0x10;
constexpr uint32_t SURFACE_KIND_FORCE_16 = 0x20;
constexpr uint32_t SURFACE_KIND_TRY_TARGET = 0x40;
constexpr uint32_t SURFACE_KIND_UNCOMPRESSED = 0x80;

// Format flags.
constexpr uint32_t SURFACE_FORMAT_KIND_MASK = 0x0F;
constexpr uint32_t SURFACE_MIPMAPPED = 0x10;
constexpr uint32_t SURFACE_BACK_BUFFER = 0x20;  // colour: the back buffer's format; depth: its multisample type
constexpr uint32_t SURFACE_FORCE_32 = 0x40;
constexpr uint32_t SURFACE_FORCE_16 = 0x80;  // wins over SURFACE_FORCE_32 and the screen depth
constexpr uint32_t SURFACE_KEEP_MIPS = 0x100;
constexpr uint32_t SURFACE_KEEP_KIND = 0x200;  // keep the format kind for types 0, 3, 4 and 8
constexpr uint32_t SURFACE_COMPRESSED = 0x400;
constexpr uint32_t SURFACE_ALPHA_CONTENT = 0x1000;
constexpr uint32_t SURFACE_BLEND_MASK = 0x30000;

// The power of two that holds n (at least 2): 0 and 1 give 2, 3 gives 4.
// Above 2048 it is the fatal error "Texture or surface size is too big".
int32_t GetPowerOfTwoSize(int32_t n);
// The format flags of an existing Direct3D format (used when wrapping).
uint32_t GetFormatFlags(D3D9::eFormat format);
// Red, green, blue and alpha masks of a Direct3D format.
std::array<uint32_t, 4> GetFormatMasks(D3D9::eFormat format);
// The Direct3D format of a flag word; FMT_UNKNOWN for a kind without one.
D3D9::eFormat GetSurfaceFormat(uint32_t flags);

class eSurface : public eReferenced {
 public:
  // A pixel cursor over a locked surface; its owner ends it with Unlock.
  struct eLock {
    eSurface* surface = nullptr;
    uint8_t* start = nullptr;
    uint8_t* current = nullptr;
    uint32_t bytesPerPixel = 0;  // from the masks: (bits set in their union + 7) / 8
    int32_t pitch = 0;
    uint8_t* end = nullptr;  // start + pitch x requested height

    // Takes one lock of the surface; false (and no lock) when it cannot be mapped.
    [[nodiscard]] bool Init(eSurface* surface);
  };

  // An empty surface of no type, to be filled by the wrappers below.
  eSurface();
  // A surface of the creation kind and flags; see the header's comment.
  eSurface(const tPoint2<int>& size, uint32_t kind, uint32_t flags);
  ~eSurface() override;
  eSurface(const eSurface&) = delete;
  eSurface& operator=(const eSurface&) = delete;

  // Wraps a texture, taking over the reference in the handle: its level 0
  // (a cube's first face; none for a volume). The actual size is `size`,
  // or `size` rounded up to powers of two unless exactSize.
  static tRef<eSurface> CreateFromTexture(tRef<D3D9::eBaseTexture9> texture, const tPoint2<int>& size, bool exactSize);
  // Wraps a surface, taking over the reference in the handle.
  static tRef<eSurface> CreateFromSurface(tRef<D3D9::eSurface9> surface, uint32_t extraFlags);

  // Maps the whole surface unless it is mapped, and counts the lock.
  [[nodiscard]] D3D9::eResult Lock();
  // Counts one lock off; the last one unmaps. The locks left, or the
  // Direct3D result of a failed unmap.
  int32_t Unlock();
  // Maps only the rectangle, so that a GPU copy of the surface is brought
  // up to date for that rectangle alone (glyphs, text slots). The address
  // of the rectangle's top-left pixel and the pitch; null when the rectangle
  // is not inside the surface or cannot be mapped. While the whole surface
  // is mapped the area is a view of that mapping. UnlockArea gives it back;
  // area locks do not nest.
  [[nodiscard]] uint8_t* LockArea(const Rect& rect, int32_t& pitch);
  void UnlockArea();
  // Bytes of one pixel, from the channel masks.
  uint32_t GetBytesPerPixel() const;

  // Fills the rectangle (right and bottom exclusive), clipped to the
  // surface, with the colour in the surface's own pixel format. Textures of
  // a compressed format, depth surfaces and wrapped objects are left alone.
  void Fill(const Rect& rect, uint32_t colour);
  // Copies a rectangle of this surface to the same-sized rectangle at a
  // point of the target, unfiltered, without colour key.
  [[nodiscard]] D3D9::eResult CopyRect(eSurface* target, const Rect& sourceRect, const tPoint2<int>& targetPoint);
  // This surface when it has the type; else a new surface of the type with
  // the same size and flags and the same pixels.
  tRef<eSurface> Convert(uint32_t type);
  // A compressed or 16-bit surface as a new A8R8G8B8 managed texture; any
  // other surface itself.
  tRef<eSurface> GetTrueColor();
  // Rebuilds the mip chain from level 0 (box filter, mirrored, dithered),
  // for a mipmapped surface once the video options set a texture filter.
  void GenerateMipmaps();
  // Drops the n largest mip levels of a managed mipmapped texture of at
  // least 4 x 2^n on each side; the recorded sizes stay.
  void ReduceMipLevels(int n);
  // Makes the Direct3D objects anew in another format, pixels copied;
  // everything recorded stays.
  void ChangeFormat(D3D9::eFormat format);
  // Shares the other surface's Direct3D objects and copies what it records,
  // except its lock. The old image's mapping is given back; locks this
  // surface still holds map the shared image, and scratch and system-memory
  // types map it for good, as at their creation.
  void Assign(const eSurface& other);
  // Writes the picture to an image file of the name's kind (".bmp", ".tga",
  // ".jpg"), in the converter's layout or, without one, in the surface's
  // own; surfaces the CPU cannot read, and block-compressed ones, through a
  // readable copy. False, with a warning naming the file, when it was not
  // stored (a full disk, a protected file); an old file of the name stays
  // (image/surface_save.cpp).
  [[nodiscard]] bool Save(const eResourceName& name, const Bitmap::ePixelConverter* converter);

  uint32_t GetType() const { return type_; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  const tPoint2<int>& GetSize() const { return size_; }
  const tPoint2<int>& GetActualSize() const { return actualSize_; }
  D3D9::eSurface9* GetSurface() const { return surface_.Get(); }
  D3D9::eBaseTexture9* GetTexture() const { return texture_.Get(); }
  const std::array<uint32_t, 4>& GetMasks() const { return masks_; }
  const std::array<uint8_t, 4>& GetShifts() const { return shifts_; }
  const std::array<uint8_t, 4>& GetBits() const { return bits_; }
  uint8_t* GetPixels() const { return pixels_; }
  int32_t GetPitch() const { return pitch_; }
  uint16_t GetLockCount() const { return lockCount_; }
  // Whether the pixels are block-compressed (by flag or by format).
  bool IsCompressed() const;

 private:
  void SetMasks(const std::array<uint32_t, 4>& masks);
  void TypeFromDesc(D3D9::ePool pool, uint32_t usage);
  void CreatePlainSurface();
  // The texture of the surface's type and flags at `size` rounded up to
  // powers of two (the size returned), and its level 0.
  tPoint2<int> CreateTexture(uint32_t kind, const tPoint2<int>& size, tRef<D3D9::eBaseTexture9>& texture,
                             tRef<D3D9::eSurface9>& level0);
  void CreateRenderSurface();
  void CreateDepthSurface();
  // Save without its warning.
  bool SaveAs(const eResourceName& name, const Bitmap::ePixelConverter* converter);
  // Keeps the pixel pointer for good, as scratch and system-memory images allow.
  void MapForGood();
  // Swaps in new Direct3D objects, moving a held mapping onto them.
  void Replace(tRef<D3D9::eSurface9> surface, tRef<D3D9::eBaseTexture9> texture);

  uint32_t type_ = SURFACE_WRAPPED;
  uint32_t flags_ = 0;
  tPoint2<int> size_;
  tRef<D3D9::eSurface9> surface_;
  tRef<D3D9::eBaseTexture9> texture_;
  tPoint2<int> actualSize_;
  std::array<uint32_t, 4> masks_{0x000000FF, 0x0000FF00, 0x00FF0000, 0};
  std::array<uint8_t, 4> shifts_{};
  std::array<uint8_t, 4> bits_{};
  uint8_t* pixels_ = nullptr;
  int32_t pitch_ = 0;
  uint16_t lockCount_ = 0;
  bool areaMapped_ = false;  // an area lock of its own is held
};

}  // namespace Render
