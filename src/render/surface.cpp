/*
 * Makes, wraps, maps, fills, copies and converts Direct3D 9 images behind one counted handle. The
 * constructor settles the format flags, derives the channel masks from them and then makes the
 * Direct3D object of the type; the two wrapping functions fill an empty handle from an existing
 * object's description instead. CPU access shares one mapping (pixels_, pitch_, lockCount_), so a
 * successful Lock, eLock::Init or LockArea must be paired with Unlock or UnlockArea.
 * ReduceMipLevels and ChangeFormat build and fill a new image while the old one still lives, then
 * hand it to Replace, which moves a held mapping across.
 */
#include "render/surface.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/service.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/surface_pixels.h"
#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/video_settings.h"

namespace Render {

namespace {

constexpr int32_t kLargestSide = 2048;
// Box filter, mirrored in u, v and w, dithered.
constexpr uint32_t kMipFilter = D3DX::FILTER_BOX | D3DX::FILTER_MIRROR | D3DX::FILTER_DITHER;

[[noreturn]] void Unsupported(const char* file, int line) {
  Error::Raise(file, line, eFormat("Unsupported surface format"));
}
// A macro, so that __FILE__ and __LINE__ name the place that met the format and not the helper
// above.
#define SURFACE_UNSUPPORTED() Unsupported(__FILE__, __LINE__)

// Turns a missing device into a raised error, so the callers can use the reference without a test
// of their own.
eDevice& RenderDevice() {
  eDevice* device = GetDevice();
  if (!device) ERROR_RAISE(eFormat("Surfaces need the render device"));
  return *device;
}

const eScreenFormats& Screen() { return ScreenFormats(); }

// Whether the surface's pixels are mapped by locks it holds, so that
// Direct3D cannot map them again until its last Unlock. Scratch and
// system-memory surfaces keep their pointer without holding the lock.
bool HeldMapped(const eSurface& surface) {
  return surface.GetPixels() && surface.GetLockCount() > 0 && surface.GetType() != SURFACE_PLAIN &&
         surface.GetType() != SURFACE_SYSTEM;
}

// The copy Direct3D's own surface copy makes without a filter or colour key
// (raw bytes between one format, converted between two), through the held
// mapping of either surface; the rectangles lie inside both.
D3D9::eResult CopyMapped(const eSurface& source, const eSurface& target, const D3D9::eRect& from,
                         const D3D9::ePoint& to) {
  D3D9::eSurfaceDesc sourceDesc;
  D3D9::eSurfaceDesc targetDesc;
  source.GetSurface()->GetDesc(sourceDesc);
  target.GetSurface()->GetDesc(targetDesc);
  // The source's width and height moved to the target point: from (10, 20, 42, 36) to the point
  // (100, 50) gives (100, 50, 132, 66).
  const D3D9::eRect written{to.x, to.y, to.x + from.right - from.left, to.y + from.bottom - from.top};
  // The signed tests come first: once left and top are at least 0 and right and bottom lie beyond
  // them, the casts to unsigned cannot turn a negative edge into a huge one.
  const auto inside = [](const D3D9::eRect& r, const D3D9::eSurfaceDesc& desc) {
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
           static_cast<uint32_t>(r.right) <= desc.width && static_cast<uint32_t>(r.bottom) <= desc.height;
  };
  // Both rectangles and both formats are checked before anything is mapped, so a refusal leaves no
  // lock behind. A compressed target is refused because its blocks cannot be written pixel by
  // pixel.
  if (!inside(from, sourceDesc) || !inside(written, targetDesc) || !D3DX::CanConvert(sourceDesc.format) ||
      !D3DX::CanConvert(targetDesc.format) || D3D9::GetFormatLayout(targetDesc.format).Compressed()) {
    return D3D9::ERR_INVALIDCALL;
  }
  // A surface's pixels: through the mapping it holds, or mapped here.
  const auto pixelsOf = [](const eSurface& surface, const D3D9::eSurfaceDesc& desc, D3DX::eSurfaceMap& map,
                           bool reading, D3DX::eMappedPixels& pixels) {
    // A held mapping is described as it stands, with the size and format Direct3D reports. Only a
    // surface without one is opened through `map`, which stays unopened otherwise.
    if (HeldMapped(surface)) {
      pixels = {desc.format, surface.GetPixels(), static_cast<uint32_t>(surface.GetPitch()), desc.width, desc.height};
      return D3D9::OK;
    }
    const D3D9::eResult opened = map.Open(surface.GetSurface(), reading, !reading);
    if (!D3D9::Failed(opened)) pixels = map.Pixels();
    return opened;
  };
  D3DX::eSurfaceMap sourceMap;
  D3DX::eSurfaceMap targetMap;
  D3DX::eMappedPixels pixelsFrom;
  D3DX::eMappedPixels pixelsTo;
  if (const D3D9::eResult opened = pixelsOf(source, sourceDesc, sourceMap, true, pixelsFrom); D3D9::Failed(opened)) {
    return opened;
  }
  if (const D3D9::eResult opened = pixelsOf(target, targetDesc, targetMap, false, pixelsTo); D3D9::Failed(opened)) {
    return opened;
  }
  // Equal formats need no decoding, so the bytes go over unchanged; two different formats are
  // converted pixel by pixel.
  if (sourceDesc.format == targetDesc.format) {
    D3DX::CopyRawPixels(pixelsFrom, from, pixelsTo, to);
  } else {
    D3DX::ConvertPixels(pixelsFrom, from, pixelsTo, to);
  }
  // A mapping the target held before the call belongs to its owner, whose last Unlock ends it. One
  // opened here is closed here, with the rectangle that was written.
  return HeldMapped(target) ? D3D9::OK : targetMap.Close(&written);
}

}  // namespace

// --- Free functions ------------------------------------------------------------------------

int32_t GetPowerOfTwoSize(int32_t n) {
  // Counts the halvings down to 1, then adds one when n is not itself a power of two. For 300 that
  // is 8 halvings, then 9, so 512; for 256 it stays 8. Zero and negative values skip both steps
  // and are lifted to exponent 1.
  int exponent = 0;
  for (int32_t v = n; v > 1; v /= 2) ++exponent;
  if (n > 0 && (n & (n - 1)) != 0) ++exponent;
  exponent = std::max(exponent, 1);
  // Exponent 11 is 2048, the largest side: 2048 itself passes, while 2049 also halves 11 times but
  // is no power of two, reaches 12 and is refused.
  if (exponent > 11) ERROR_RAISE(eFormat("Texture or surface size is too big"));
  return int32_t(1) << exponent;
}

// Colour and depth formats share the kind numbers, so a kind means something only together with
// the surface's type. This is no exact inverse of GetSurfaceFormat: A1R5G5B5 gives kind 1, which
// becomes A8R8G8B8 again on a 32-bit screen. Compressed formats get a flag but kind 0, which has
// no format of its own.
uint32_t GetFormatFlags(D3D9::eFormat format) {
  switch (format) {
    case D3D9::FMT_A8R8G8B8:
    case D3D9::FMT_A1R5G5B5:
    case D3D9::FMT_D24X8:
    case D3D9::FMT_D16:
      return 1;
    case D3D9::FMT_X8R8G8B8:
    case D3D9::FMT_R5G6B5:
    case D3D9::FMT_R16F:
    case D3D9::FMT_R32F:
      return 4;
    case D3D9::FMT_A4R4G4B4:
    case D3D9::FMT_D24S8:
    case D3D9::FMT_D15S1:
      return 2;
    case D3D9::FMT_DXT1:
    case D3D9::FMT_DXT2:
    case D3D9::FMT_DXT3:
    case D3D9::FMT_DXT4:
    case D3D9::FMT_DXT5:
      return SURFACE_COMPRESSED;
    default:
      return 0;
  }
}

// The X formats report the mask of their unused bits as alpha, so that the union of the masks
// covers the whole pixel and the byte count drawn from it is right: X8R8G8B8 gives 32 bits, 4
// bytes. Formats not listed get three 8-bit masks, which count as 3 bytes whatever the format is.
std::array<uint32_t, 4> GetFormatMasks(D3D9::eFormat format) {
  switch (format) {
    case D3D9::FMT_A8R8G8B8:
    case D3D9::FMT_X8R8G8B8:
      return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    case D3D9::FMT_R5G6B5:
      return {0xF800, 0x07E0, 0x001F, 0};
    case D3D9::FMT_A1R5G5B5:
    case D3D9::FMT_X1R5G5B5:
      return {0x7C00, 0x03E0, 0x001F, 0x8000};
    case D3D9::FMT_A4R4G4B4:
      return {0x0F00, 0x00F0, 0x000F, 0xF000};
    default:
      return {0x000000FF, 0x0000FF00, 0x00FF0000, 0};
  }
}

D3D9::eFormat GetSurfaceFormat(uint32_t flags) {
  // The back buffer flag decides before the kind and the forced depths are looked at.
  if (flags & SURFACE_BACK_BUFFER) return Screen().backBufferFormat;
  // Only kinds 1 and 2 depend on this. With a 16-bit screen and SURFACE_FORCE_32 it is true; add
  // SURFACE_FORCE_16 and it is false again.
  const bool wide = (Screen().surfaceDepth == 32 || (flags & SURFACE_FORCE_32)) && !(flags & SURFACE_FORCE_16);
  switch (flags & SURFACE_FORMAT_KIND_MASK) {
    case 1:
      return wide ? D3D9::FMT_A8R8G8B8 : D3D9::FMT_A1R5G5B5;
    case 2:
      return wide ? D3D9::FMT_A8R8G8B8 : D3D9::FMT_A4R4G4B4;
    case 4:
    case 8:
      return D3D9::FMT_A8R8G8B8;
    case 5:
    case 6:
      return D3D9::FMT_DXT3;
    default:
      return D3D9::FMT_UNKNOWN;
  }
}

// --- The pixel cursor --------------------------------------------------------------------

bool eSurface::eLock::Init(eSurface* locked) {
  // Nothing is written to the cursor before the lock succeeds, so after a failure it holds no
  // pointer and must not be given back with Unlock.
  if (D3D9::Failed(locked->Lock())) return false;
  surface = locked;
  uint32_t all = 0;
  for (uint32_t mask : locked->masks_) all |= mask;
  bytesPerPixel = (static_cast<uint32_t>(std::popcount(all)) + 7) / 8;
  start = current = locked->pixels_;
  pitch = locked->pitch_;
  end = start + static_cast<ptrdiff_t>(pitch) * locked->size_.y;
  return true;
}

// --- Construction -------------------------------------------------------------------------

eSurface::eSurface() = default;

// The order matters: the flags must be final before the masks are taken from them, and before the
// creation functions, which read flags_ again to choose the format. Only the low four bits of
// `kind` are kept as the type; the modifier bits are turned into flags or, for
// SURFACE_KIND_TRY_TARGET, passed on to CreateTexture.
eSurface::eSurface(const tPoint2<int>& size, uint32_t kind, uint32_t flags)
    : type_(kind & SURFACE_KIND_TYPE_MASK), flags_(flags), size_(size) {
  if (size.x < 1 || size.y < 1) ERROR_RAISE(eFormat("Invalid surface size"));
  actualSize_ = size;
  // Whatever kind was asked for ends as 4 here: 0xB clears bits 0, 1 and 3 and 0x4 is set, so 6
  // (0110) becomes 4 (0100) and 1 (0001) becomes 4 too. SURFACE_KEEP_KIND is the way to keep
  // another one.
  if ((type_ == SURFACE_PLAIN || type_ == SURFACE_SYSTEM || type_ == SURFACE_TARGET_TEXTURE ||
       type_ == SURFACE_RENDER_TARGET) &&
      !(flags_ & SURFACE_KEEP_KIND)) {
    flags_ = (flags_ & ~0xBu) | 0x4u;  // opaque colour
  }
  if (kind & SURFACE_KIND_FORCE_32) flags_ |= SURFACE_FORCE_32;
  if (kind & SURFACE_KIND_FORCE_16) flags_ |= SURFACE_FORCE_16;
  // Clearing bit 2 turns the DXT3 kinds into their uncompressed partners: 5 (0101) becomes 1 and 6
  // (0110) becomes 2. SURFACE_KEEP_MIPS then makes ReduceMipLevels leave the surface alone.
  if (kind & SURFACE_KIND_UNCOMPRESSED) flags_ = (flags_ & ~(SURFACE_COMPRESSED | 0x4u)) | SURFACE_KEEP_MIPS;
  SetMasks(GetFormatMasks(GetSurfaceFormat(flags_)));
  switch (type_) {
    case SURFACE_PLAIN:
      CreatePlainSurface();
      MapForGood();
      break;
    case SURFACE_MANAGED:
    case SURFACE_DYNAMIC:
    case SURFACE_TARGET_TEXTURE:
      actualSize_ = CreateTexture(kind, size_, texture_, surface_);
      break;
    case SURFACE_SYSTEM:
      actualSize_ = CreateTexture(kind, size_, texture_, surface_);
      MapForGood();
      break;
    case SURFACE_RENDER_TARGET:
      CreateRenderSurface();
      break;
    case SURFACE_DEPTH:
      CreateDepthSurface();
      break;
    default:
      ERROR_RAISE(eFormat("Invalid surface type"));
  }
}

eSurface::~eSurface() {
  surface_.Reset();
  texture_.Reset();
}

// Shift and bit count describe where a channel sits: green of R5G6B5, 0x07E0, has 5 zero bits
// below it and 6 bits set. An empty mask gets shift 0, since counting its trailing zeros would
// give 32.
void eSurface::SetMasks(const std::array<uint32_t, 4>& masks) {
  masks_ = masks;
  for (size_t i = 0; i < 4; ++i) {
    shifts_[i] = masks[i] ? static_cast<uint8_t>(std::countr_zero(masks[i])) : 0;
    bits_[i] = static_cast<uint8_t>(std::popcount(masks[i]));
  }
}

// The usage tests come last on purpose, as they overrule the pool: a default-pool image used as a
// render target is first marked dynamic and then SURFACE_TARGET_TEXTURE, which sends Fill through
// the device instead of past the image.
void eSurface::TypeFromDesc(D3D9::ePool pool, uint32_t usage) {
  switch (pool) {
    case D3D9::POOL_DEFAULT:
      type_ = SURFACE_DYNAMIC;
      break;
    case D3D9::POOL_MANAGED:
      type_ = SURFACE_MANAGED;
      break;
    case D3D9::POOL_SYSTEMMEM:
      type_ = SURFACE_PLAIN;
      break;
    default:
      type_ = SURFACE_WRAPPED;
      break;
  }
  if (usage & D3D9::USAGE_RENDERTARGET) type_ = SURFACE_TARGET_TEXTURE;
  if (usage & D3D9::USAGE_DEPTHSTENCIL) type_ = SURFACE_DEPTH;
}

void eSurface::CreatePlainSurface() {
  // Bit 3 survives the constructor for this type only with SURFACE_KEEP_KIND, so other plain
  // surfaces keep exactly the size asked for.
  if (flags_ & 0x8) actualSize_ = {GetPowerOfTwoSize(size_.x), GetPowerOfTwoSize(size_.y)};
  const D3D9::eFormat format = GetSurfaceFormat(flags_);
  if (format == D3D9::FMT_UNKNOWN) SURFACE_UNSUPPORTED();
  RenderDevice().CreateOffscreenPlainSurface(static_cast<uint32_t>(actualSize_.x), static_cast<uint32_t>(actualSize_.y),
                                             format, surface_);
}

tPoint2<int> eSurface::CreateTexture(uint32_t kind, const tPoint2<int>& size, tRef<D3D9::eBaseTexture9>& made,
                                     tRef<D3D9::eSurface9>& level0) {
  // The new objects go to the two output handles and not to surface_ and texture_, so that
  // ReduceMipLevels can still read the old texture while it fills the new one. Pool and usage
  // follow type_; `kind` only matters for its SURFACE_KIND_TRY_TARGET bit.
  const tPoint2<int> actual(GetPowerOfTwoSize(size.x), GetPowerOfTwoSize(size.y));
  D3D9::ePool pool = D3D9::POOL_MANAGED;
  uint32_t usage = 0;
  switch (type_) {
    case SURFACE_MANAGED:
      break;
    case SURFACE_DYNAMIC:
      pool = D3D9::POOL_DEFAULT;
      usage = D3D9::USAGE_DYNAMIC;
      break;
    case SURFACE_SYSTEM:
      pool = D3D9::POOL_SYSTEMMEM;
      break;
    case SURFACE_TARGET_TEXTURE:
      pool = D3D9::POOL_DEFAULT;
      usage = D3D9::USAGE_RENDERTARGET;
      break;
    default:
      SURFACE_UNSUPPORTED();
  }
  // Zero levels asks Direct3D for the full chain down to 1 x 1: 9 levels for a 256 x 256 texture.
  const uint32_t levels = (flags_ & SURFACE_MIPMAPPED) ? 0 : 1;
  const D3D9::eFormat format = GetSurfaceFormat(flags_);
  const auto width = static_cast<uint32_t>(actual.x), height = static_cast<uint32_t>(actual.y);
  eDevice& device = RenderDevice();
  tRef<D3D9::eTexture9> texture;
  if ((kind & SURFACE_KIND_TRY_TARGET) && device.CreateTexture(width, height, levels, D3D9::USAGE_RENDERTARGET, format,
                                                               D3D9::POOL_DEFAULT, texture, true)) {
    // The type must follow what was really made: the texture is now in the default pool, so its
    // owner has to release it before a mode change, and Fill must go through the device.
    type_ = SURFACE_TARGET_TEXTURE;
  } else {
    if (format == D3D9::FMT_UNKNOWN) SURFACE_UNSUPPORTED();
    (void)device.CreateTexture(width, height, levels, usage, format, pool, texture, false);  // raises on failure
  }
  ERROR_CHECK_HRESULT(texture->GetSurfaceLevel(0, level0));
  made = texture;
  return actual;
}

void eSurface::CreateRenderSurface() {
  const D3D9::eFormat format = GetSurfaceFormat(flags_);
  if (format == D3D9::FMT_UNKNOWN) SURFACE_UNSUPPORTED();
  // Neither side is rounded to a power of two here, so actualSize_ stays the size the constructor
  // recorded.
  RenderDevice().CreateRenderTarget(static_cast<uint32_t>(size_.x), static_cast<uint32_t>(size_.y), format,
                                    D3D9::MULTISAMPLE_NONE, true, surface_);
}

void eSurface::CreateDepthSurface() {
  D3D9::eFormat format = D3D9::FMT_UNKNOWN;
  switch (flags_ & SURFACE_FORMAT_KIND_MASK) {
    case 1:
      format = Screen().depthStencilFormat;
      break;
    case 2:
      format = D3D9::FMT_D24S8;
      break;
    default:
      SURFACE_UNSUPPORTED();
  }
  // Direct3D wants a depth surface to have the same multisampling as the colour target it is used
  // with, hence the screen's type for one that goes with the back buffer.
  const D3D9::eMultiSampleType multiSample =
      (flags_ & SURFACE_BACK_BUFFER) ? Screen().multiSampleType : D3D9::MULTISAMPLE_NONE;
  RenderDevice().CreateDepthStencilSurface(static_cast<uint32_t>(size_.x), static_cast<uint32_t>(size_.y), format,
                                           multiSample, surface_);
}

// Calls UnlockRect directly, because Unlock would also count the lock off and clear pixels_. If
// the mapping fails, the count stays 0 and the next Lock tries again.
void eSurface::MapForGood() {
  // The pointer stays valid without the lock for these pools; the count of
  // 1 keeps Unlock from unmapping what is already unmapped.
  if (D3D9::Succeeded(Lock())) surface_->UnlockRect();
}

tRef<eSurface> eSurface::CreateFromTexture(tRef<D3D9::eBaseTexture9> texture, const tPoint2<int>& size,
                                           bool exactSize) {
  tRef<eSurface> result(new eSurface(), kAdoptRef);
  eSurface& s = *result;
  D3D9::eFormat format = D3D9::FMT_UNKNOWN;
  D3D9::ePool pool = D3D9::POOL_DEFAULT;
  uint32_t usage = 0;
  switch (texture->GetType()) {
    case D3D9::RTYPE_CUBETEXTURE:
      ERROR_CHECK_HRESULT(static_cast<D3D9::eCubeTexture9*>(texture.Get())
                              ->GetCubeMapSurface(D3D9::CUBEMAP_FACE_POSITIVE_X, 0, s.surface_));
      break;
    // A volume has no level surface, so surface_ stays null and the description comes from the
    // volume level. Lock then answers ERR_INVALIDCALL, and Fill does nothing.
    case D3D9::RTYPE_VOLUMETEXTURE: {
      D3D9::eVolumeDesc desc;
      static_cast<D3D9::eVolumeTexture9*>(texture.Get())->GetLevelDesc(0, desc);
      format = desc.format;
      pool = desc.pool;
      usage = desc.usage;
      break;
    }
    default:
      ERROR_CHECK_HRESULT(static_cast<D3D9::eTexture9*>(texture.Get())->GetSurfaceLevel(0, s.surface_));
      break;
  }
  if (s.surface_) {
    D3D9::eSurfaceDesc desc;
    s.surface_->GetDesc(desc);
    format = desc.format;
    pool = desc.pool;
    usage = desc.usage;
  }
  s.texture_ = std::move(texture);
  s.TypeFromDesc(pool, usage);
  // The flags tell of the format only. SURFACE_MIPMAPPED is not among them even when the texture
  // has more levels, so GenerateMipmaps passes it by unless SetFlags adds the bit.
  s.flags_ = GetFormatFlags(format);
  s.size_ = size;
  // A picture of 300 x 200 is recorded as 512 x 256 unless exactSize is set. Locks and fills are
  // bounded by this size, so it has to agree with the wrapped texture.
  s.actualSize_ = exactSize ? size : tPoint2<int>(GetPowerOfTwoSize(size.x), GetPowerOfTwoSize(size.y));
  s.SetMasks(GetFormatMasks(format));
  return result;
}

tRef<eSurface> eSurface::CreateFromSurface(tRef<D3D9::eSurface9> surface, uint32_t extraFlags) {
  tRef<eSurface> result(new eSurface(), kAdoptRef);
  eSurface& s = *result;
  D3D9::eSurfaceDesc desc;
  // The description is read before the handle is moved from, after which `surface` is empty.
  surface->GetDesc(desc);
  s.surface_ = std::move(surface);
  s.TypeFromDesc(desc.pool, desc.usage);
  s.size_ = s.actualSize_ = {static_cast<int>(desc.width), static_cast<int>(desc.height)};
  // The two words are merged bit by bit, so a format kind in extraFlags would mix with the
  // format's own: 2 with 1 gives 3, a kind without a format.
  s.flags_ = extraFlags | GetFormatFlags(desc.format);
  s.SetMasks(GetFormatMasks(desc.format));
  return result;
}

// --- Locks ---------------------------------------------------------------------------------

D3D9::eResult eSurface::Lock() {
  // Only the first lock reaches Direct3D; later ones share the pointer and just count. The count
  // rises after success only, so a failed Lock must not be followed by Unlock. LOCK_NOSYSLOCK
  // keeps Direct3D from holding the system-wide lock while the pixels are mapped.
  if (!pixels_) {
    if (!surface_) return D3D9::ERR_INVALIDCALL;
    D3D9::eLockedRect locked;
    const D3D9::eResult result = surface_->LockRect(locked, nullptr, D3D9::LOCK_NOSYSLOCK);
    if (D3D9::Failed(result)) return result;
    pixels_ = static_cast<uint8_t*>(locked.bits);
    pitch_ = locked.pitch;
  }
  ++lockCount_;
  return D3D9::OK;
}

int32_t eSurface::Unlock() {
  if (lockCount_ == 0) return 0;  // nothing to give back: a lock count never goes below 0
  if (--lockCount_ > 0) return lockCount_;
  // The pointer is dropped even if the unmap below fails. A caller can tell the results apart by
  // sign: Direct3D's failures are negative, the locks left are not.
  pixels_ = nullptr;
  const D3D9::eResult result = surface_->UnlockRect();
  return D3D9::Failed(result) ? result : 0;
}

uint32_t eSurface::GetBytesPerPixel() const {
  const uint32_t all = masks_[0] | masks_[1] | masks_[2] | masks_[3];
  return (static_cast<uint32_t>(std::popcount(all)) + 7) / 8;
}

uint8_t* eSurface::LockArea(const Rect& rect, int32_t& pitch) {
  // A rectangle that reaches outside is refused, not clipped, because the caller writes through
  // the returned pointer with the size it asked for. `pitch` is left unset on every refusal.
  if (areaMapped_ || rect.left < 0 || rect.top < 0 || rect.right > actualSize_.x || rect.bottom > actualSize_.y ||
      rect.left >= rect.right || rect.top >= rect.bottom) {
    return nullptr;
  }
  // The view counts as an ordinary lock, which keeps the mapping alive until UnlockArea. With
  // pitch 256 and 4 bytes a pixel, left 8 and top 2 give the offset 2 x 256 + 8 x 4 = 544.
  if (pixels_) {
    ++lockCount_;
    pitch = pitch_;
    return pixels_ + static_cast<ptrdiff_t>(rect.top) * pitch_ + static_cast<ptrdiff_t>(rect.left) * GetBytesPerPixel();
  }
  if (!surface_) return nullptr;
  const D3D9::eRect area{rect.left, rect.top, rect.right, rect.bottom};
  D3D9::eLockedRect locked;
  if (D3D9::Failed(surface_->LockRect(locked, &area, D3D9::LOCK_NOSYSLOCK))) return nullptr;
  // Marks that Direct3D's own lock is held for the area, while pixels_ stays null and lockCount_
  // is unchanged. The area must be given back before a Lock of the whole surface, as Direct3D does
  // not map a locked surface twice.
  areaMapped_ = true;
  pitch = locked.pitch;
  return static_cast<uint8_t*>(locked.bits);
}

void eSurface::UnlockArea() {
  // Without a mapping of its own the area was a view, so what has to be given back is the lock
  // that LockArea counted.
  if (!areaMapped_) {
    Unlock();
    return;
  }
  areaMapped_ = false;
  (void)surface_->UnlockRect();
}

// --- Fills and copies ----------------------------------------------------------------------

void eSurface::Fill(const Rect& rect, uint32_t colour) {
  // On a 64 x 64 surface the rectangle (-8, 10, 100, 20) becomes (0, 10, 64, 20). One that lies
  // wholly outside ends with left not below right, or top not below bottom, and is dropped by the
  // next test.
  const Rect clipped(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, actualSize_.x),
                     std::min(rect.bottom, actualSize_.y));
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom || !surface_) return;
  const D3D9::eRect area{clipped.left, clipped.top, clipped.right, clipped.bottom};
  // Images the CPU can map are written here pixel by pixel; render targets are filled by the
  // device. The other types, dynamic textures among them, are left as they are.
  switch (type_) {
    case SURFACE_PLAIN:
    case SURFACE_MANAGED:
    case SURFACE_SYSTEM: {
      D3D9::eSurfaceDesc desc;
      surface_->GetDesc(desc);
      // Each pixel in the surface's own format; formats without a pixel
      // form (blocks, depth) are not written at all.
      if (!D3D9::HasPixelCodec(desc.format)) return;
      // The size comes from the real format and not from the masks, which ChangeFormat leaves as
      // they were.
      const uint32_t bytes = D3D9::GetFormatLayout(desc.format).bitsPerPixel / 8;
      eLock cursor;
      if (!cursor.Init(this)) return;
      // The colour is encoded once: every pixel gets the same bytes, the
      // first row pixel by pixel and the others as copies of it.
      uint8_t encoded[16] = {};
      if (bytes > 0 && bytes <= sizeof encoded) {
        D3D9::WritePixel(desc.format, encoded, colour);
        // For a rectangle 100 pixels wide at 4 bytes each this is 400 bytes. The rows below
        // advance by the pitch but copy only this length, so pixels to the right of the rectangle
        // stay untouched.
        const auto rowBytes = static_cast<size_t>(area.right - area.left) * bytes;
        uint8_t* first =
            cursor.start + static_cast<ptrdiff_t>(area.top) * cursor.pitch + static_cast<ptrdiff_t>(area.left) * bytes;
        for (size_t offset = 0; offset < rowBytes; offset += bytes) std::memcpy(first + offset, encoded, bytes);
        for (int32_t y = area.top + 1; y < area.bottom; ++y) {
          std::memcpy(first + static_cast<ptrdiff_t>(y - area.top) * cursor.pitch, first, rowBytes);
        }
      } else {
        for (int32_t y = area.bottom - 1; y >= area.top; --y) {
          uint8_t* p =
              cursor.start + static_cast<ptrdiff_t>(y) * cursor.pitch + static_cast<ptrdiff_t>(area.left) * bytes;
          for (int32_t x = area.left; x < area.right; ++x, p += bytes) D3D9::WritePixel(desc.format, p, colour);
        }
      }
      // Gives back the lock the cursor took. A surface mapped for good returns to its count of 1
      // and keeps its pointer.
      Unlock();
      break;
    }
    case SURFACE_TARGET_TEXTURE:
    case SURFACE_RENDER_TARGET:
      RenderDevice().ColorFill(surface_.Get(), &area, colour);
      break;
    default:
      break;
  }
}

D3D9::eResult eSurface::CopyRect(eSurface* target, const Rect& sourceRect, const tPoint2<int>& targetPoint) {
  const D3D9::eRect from{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  // A surface mapped by its own locks (a dialog buffer while it is redrawn)
  // cannot be locked by Direct3D again: the copy goes through the mapping.
  if (target != this && surface_ && target->surface_ && (HeldMapped(*this) || HeldMapped(*target))) {
    return CopyMapped(*this, *target, from, {targetPoint.x, targetPoint.y});
  }
  // Scratch and system-memory surfaces come this way although their pixels_ is set, because
  // MapForGood has already given Direct3D's lock back.
  return RenderDevice().CopySurfaceRect(target->surface_.Get(), {targetPoint.x, targetPoint.y}, surface_.Get(), from);
}

// The flag alone is not enough: a surface created with kind 5 or 6 is DXT3 without
// SURFACE_COMPRESSED, so the real format is asked as well.
bool eSurface::IsCompressed() const {
  if (flags_ & SURFACE_COMPRESSED) return true;
  if (!surface_) return false;
  D3D9::eSurfaceDesc desc;
  surface_->GetDesc(desc);
  return D3D9::GetFormatLayout(desc.format).Compressed();
}

tRef<eSurface> eSurface::Convert(uint32_t type) {
  // A constructed surface's type_ holds no modifier bits, so a `type` with one, such as
  // SURFACE_MANAGED with SURFACE_KIND_FORCE_32, makes a new surface even if the type proper is the
  // same.
  if (type == type_) return tRef<eSurface>(this);
  tRef<eSurface> copy(new eSurface(size_, type, flags_), kAdoptRef);
  if (IsCompressed()) {
    // Blocks cannot be copied by rectangle into another format: the whole image is decoded.
    if (D3D9::Failed(D3DX::LoadSurfaceFromSurface(copy->surface_.Get(), nullptr, nullptr, surface_.Get(), nullptr,
                                                  nullptr, D3DX::FILTER_NONE, 0))) {
      ERROR_WARNING_FMT(eFormat("Surface conversion failed: %1%") << D3DX::LastError());
    }
  } else if (D3D9::Failed(CopyRect(copy.Get(), Rect(0, 0, size_.x, size_.y), {0, 0}))) {
    ERROR_WARNING_FMT(eFormat("Surface conversion failed: %1%") << D3DX::LastError());
  }
  // A failed copy only warns: the caller still gets a surface of the type asked for, without the
  // picture.
  return copy;
}

tRef<eSurface> eSurface::GetTrueColor() {
  uint32_t all = 0;
  for (uint32_t mask : masks_) all |= mask;
  // The bits of all masks together give the depth: R5G6B5, A1R5G5B5 and A4R4G4B4 each come to 16
  // and are converted, A8R8G8B8 comes to 32 and is returned itself.
  if (!IsCompressed() && std::popcount(all) != 16) return tRef<eSurface>(this);
  // Kind 1 with 32 bits forced is A8R8G8B8; what the flags say of the
  // picture (alpha content, blend code) stays with it.
  const uint32_t flags = (flags_ & (SURFACE_ALPHA_CONTENT | SURFACE_BLEND_MASK)) | 1u;
  tRef<eSurface> copy(new eSurface(size_, uint32_t(SURFACE_KIND_FORCE_32) | SURFACE_MANAGED, flags), kAdoptRef);
  if (D3D9::Failed(D3DX::LoadSurfaceFromSurface(copy->surface_.Get(), nullptr, nullptr, surface_.Get(), nullptr,
                                                nullptr, D3DX::FILTER_NONE, 0))) {
    ERROR_WARNING_FMT(eFormat("Surface conversion failed: %1%") << D3DX::LastError());
  }
  return copy;
}

// --- Mip levels and formats ------------------------------------------------------------------

void eSurface::GenerateMipmaps() {
  // Wrapped volumes and cubes pass the texture test as well; what decides for them is the mip
  // flag.
  if (!(flags_ & SURFACE_MIPMAPPED) || !texture_) return;
  if (VideoSettings().filterLevel == 0) return;
  if (D3D9::Failed(D3DX::FilterTexture(texture_.Get(), nullptr, 0, kMipFilter))) {
    ERROR_WARNING_FMT(eFormat("Mip levels not rebuilt: %1%") << D3DX::LastError());
  }
}

void eSurface::ReduceMipLevels(int n) {
  if (!texture_ || texture_->GetType() != D3D9::RTYPE_TEXTURE) return;
  // Keeps at least one level: with 9 levels, a request for 20 becomes 8. A texture with a single
  // level gives 0 and is left alone below.
  n = std::min(n, static_cast<int>(texture_->GetLevelCount()) - 1);
  // Neither side may fall below 4 pixels: for n = 2 each must be at least 4 << 2 = 16, which
  // leaves 4.
  if (n <= 0 || type_ != SURFACE_MANAGED || actualSize_.x < (4 << n) || actualSize_.y < (4 << n) ||
      (flags_ & SURFACE_KEEP_MIPS)) {
    return;
  }
  auto* old = static_cast<D3D9::eTexture9*>(texture_.Get());
  tRef<D3D9::eBaseTexture9> texture;
  tRef<D3D9::eSurface9> level0;
  // type_ carries no modifier bits, so the render-target attempt is not made and the new texture
  // stays managed.
  CreateTexture(type_, {actualSize_.x >> n, actualSize_.y >> n}, texture, level0);
  auto* reduced = static_cast<D3D9::eTexture9*>(texture.Get());
  for (uint32_t level = 0; level < reduced->GetLevelCount(); ++level) {
    tRef<D3D9::eSurface9> from, to;
    // Level 0 of the new texture is level n of the old one. From 256 x 256 with n = 1, the old 128
    // x 128 level becomes the new top and the old chain of 9 levels fills the new one of 8. The
    // sizes match, so no filter is needed.
    ERROR_CHECK_HRESULT(old->GetSurfaceLevel(level + static_cast<uint32_t>(n), from));
    ERROR_CHECK_HRESULT(reduced->GetSurfaceLevel(level, to));
    if (D3D9::Failed(D3DX::LoadSurfaceFromSurface(to.Get(), nullptr, nullptr, from.Get(), nullptr, nullptr,
                                                  D3DX::FILTER_NONE, 0))) {
      ERROR_WARNING_FMT(eFormat("Mip level not kept: %1%") << D3DX::LastError());
    }
  }
  // Must come after the loop: `old` is a bare pointer into texture_, and Replace lets that
  // reference go.
  Replace(std::move(level0), std::move(texture));
}

void eSurface::ChangeFormat(D3D9::eFormat format) {
  tRef<D3D9::eSurface9> newSurface;
  tRef<D3D9::eBaseTexture9> newTexture;
  eDevice& device = RenderDevice();
  auto copy = [](D3D9::eSurface9* to, D3D9::eSurface9* from) {
    if (D3D9::Failed(
            D3DX::LoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX::FILTER_NONE, 0))) {
      ERROR_WARNING_FMT(eFormat("Surface format not changed: %1%") << D3DX::LastError());
    }
  };
  if (texture_) {
    // Only plain two-dimensional textures can be rebuilt level by level below, so cubes and
    // volumes raise an error.
    if (texture_->GetType() != D3D9::RTYPE_TEXTURE) SURFACE_UNSUPPORTED();
    auto* old = static_cast<D3D9::eTexture9*>(texture_.Get());
    D3D9::eSurfaceDesc desc;
    old->GetLevelDesc(0, desc);
    // Level count, usage and pool are taken over from the old texture, so type_ and the rules that
    // hang on it remain true for the new one.
    tRef<D3D9::eTexture9> texture;
    (void)device.CreateTexture(desc.width, desc.height, old->GetLevelCount(), desc.usage, format, desc.pool, texture,
                               false);  // raises on failure
    for (uint32_t level = 0; level < old->GetLevelCount(); ++level) {
      tRef<D3D9::eSurface9> from, to;
      ERROR_CHECK_HRESULT(old->GetSurfaceLevel(level, from));
      ERROR_CHECK_HRESULT(texture->GetSurfaceLevel(level, to));
      copy(to.Get(), from.Get());
    }
    ERROR_CHECK_HRESULT(texture->GetSurfaceLevel(0, newSurface));
    newTexture = texture;
  } else if (surface_) {
    D3D9::eSurfaceDesc desc;
    surface_->GetDesc(desc);
    // A surface without a texture is always rebuilt as an offscreen plain surface, whatever it was
    // before.
    device.CreateOffscreenPlainSurface(desc.width, desc.height, format, newSurface);
    copy(newSurface.Get(), surface_.Get());
  } else {
    return;
  }
  Replace(std::move(newSurface), std::move(newTexture));
}

void eSurface::Replace(tRef<D3D9::eSurface9> surface, tRef<D3D9::eBaseTexture9> texture) {
  // A mapping held on the old image would point into released memory: it
  // moves to the new one, which scratch and system-memory images keep
  // mapped without a lock, as they did before.
  const bool mapped = pixels_ != nullptr;
  const bool lockedForGood = type_ == SURFACE_PLAIN || type_ == SURFACE_SYSTEM;
  // Surfaces mapped for good have no Direct3D lock to give back, only the pointer. For the others
  // it must be returned while surface_ still refers to the old image.
  if (mapped && !lockedForGood) surface_->UnlockRect();
  surface_ = std::move(surface);
  texture_ = std::move(texture);
  pixels_ = nullptr;
  if (!mapped) return;
  D3D9::eLockedRect locked;
  if (D3D9::Failed(surface_->LockRect(locked, nullptr, D3D9::LOCK_NOSYSLOCK))) {
    // The locks are lost with the mapping: with a count of 0 the owners' later Unlocks do nothing,
    // and a new Lock maps afresh.
    lockCount_ = 0;
    return;
  }
  // lockCount_ is unchanged, so the owners' Unlocks still balance. The address is a new one,
  // however: a pointer or eLock cursor taken before the swap must be fetched again.
  pixels_ = static_cast<uint8_t*>(locked.bits);
  pitch_ = locked.pitch;
  if (lockedForGood) surface_->UnlockRect();
}

void eSurface::Assign(const eSurface& other) {
  if (&other == this) return;
  // The mapping belongs to the image being let go: it is given back now, and
  // the shared image is mapped afresh for the locks still held on this
  // surface (and, for scratch and system-memory types, for good).
  const bool wasForGood = type_ == SURFACE_PLAIN || type_ == SURFACE_SYSTEM;
  // Counts only the locks of callers, without the permanent one. A scratch surface locked once
  // more has count 2, so 1 is held; taking on a managed image, it ends with 1, taking on a scratch
  // image, with 1 + 1 = 2.
  uint32_t held = lockCount_;
  if (pixels_) {
    if (wasForGood) {
      if (held > 0) --held;  // the permanent lock goes with the old image
    } else {
      surface_->UnlockRect();
    }
  }
  pixels_ = nullptr;
  lockCount_ = 0;
  surface_.Reset();
  texture_.Reset();
  // From here type_ is the other surface's, which is why wasForGood was read before the old
  // mapping was given back.
  type_ = other.type_;
  flags_ = other.flags_;
  size_ = other.size_;
  surface_ = other.surface_;
  texture_ = other.texture_;
  actualSize_ = other.actualSize_;
  masks_ = other.masks_;
  shifts_ = other.shifts_;
  bits_ = other.bits_;
  const bool forGood = type_ == SURFACE_PLAIN || type_ == SURFACE_SYSTEM;
  if (forGood) ++held;
  // With no lock held and no permanent mapping due, the shared image is not mapped until someone
  // calls Lock. A wrapped volume has nothing to map.
  if (held == 0 || !surface_) return;
  D3D9::eLockedRect locked;
  // On failure the surface is left unmapped with count 0, so the Unlocks of those who held locks
  // return 0 without touching the shared image.
  if (D3D9::Failed(surface_->LockRect(locked, nullptr, D3D9::LOCK_NOSYSLOCK))) return;
  pixels_ = static_cast<uint8_t*>(locked.bits);
  pitch_ = locked.pitch;
  lockCount_ = static_cast<uint16_t>(held);
  if (forGood) surface_->UnlockRect();
}

}  // namespace Render
