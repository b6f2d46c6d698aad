// Rebuilding a texture's mip chain from one of its levels. Each level is
// scaled from the colours of the level above as they were before encoding,
// so block-compressed chains do not compound their encoding error.
#include <functional>

#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/image_copy.h"

namespace D3DX {

using D3D9::CUBEMAP_FACE_NEGATIVE_Z;
using D3D9::CUBEMAP_FACE_POSITIVE_X;
using D3D9::ERR_INVALIDCALL;
using D3D9::LOCK_READONLY;
using D3D9::OK;
using D3D9::RTYPE_CUBETEXTURE;
using D3D9::RTYPE_TEXTURE;
using D3D9::RTYPE_VOLUMETEXTURE;

using D3D9::Failed;

using D3D9::eBaseTexture9;
using D3D9::eCubeFace;
using D3D9::eCubeTexture9;
using D3D9::eLockedBox;
using D3D9::eSurface9;
using D3D9::eTexture9;
using D3D9::eVolumeDesc;
using D3D9::eVolumeTexture9;

namespace {

using eLevelSurface = std::function<eResult(uint32_t level, tRef<eSurface9>& surface)>;

// Serves plain textures and single cube faces alike, since surfaceOf hides where a level comes
// from. Level first is only read and lower-numbered levels are left alone; those after it are
// overwritten in order. A failure part way returns at once, with the levels before it already
// rewritten.
eResult FilterSurfaces(uint32_t levels, uint32_t first, uint32_t filter, const eLevelSurface& surfaceOf) {
  tRef<eSurface9> surface;
  if (eResult got = surfaceOf(first, surface); Failed(got)) return Fail(got, "a texture level cannot be reached");
  eColorImage image;
  {
    // The inner scope ends the source mapping before the loop points surface at another level.
    eSurfaceMap source;
    if (eResult result = source.Open(surface.Get(), true, false); Failed(result)) return result;
    // Checked before anything is written, so a format that cannot be converted leaves the chain
    // untouched.
    if (!CanConvert(source.Pixels().format)) {
      return Fail(ERR_INVALIDCALL, "no filtering of format " + std::to_string(source.Pixels().format));
    }
    image = ReadPixels(source.Pixels(), {0, 0, static_cast<int32_t>(source.Pixels().width),
                                         static_cast<int32_t>(source.Pixels().height)});
    // The pixels are in image by now, so the mapping can go. Null stands for no changed rectangle,
    // and closing by hand lets a failure be returned.
    if (eResult result = source.Close(nullptr); Failed(result)) return result;
  }
  for (uint32_t level = first + 1; level < levels; ++level) {
    if (eResult got = surfaceOf(level, surface); Failed(got)) return Fail(got, "a texture level cannot be reached");
    eSurfaceMap target;
    if (eResult result = target.Open(surface.Get(), false, true); Failed(result)) return result;
    const eMappedPixels& pixels = target.Pixels();
    // Replacing image here feeds the next round, so 8x8 goes to 4x4, 2x2 and 1x1, with the depth
    // fixed at 1 for surfaces.
    image = Resample(image, pixels.width, pixels.height, 1, filter);
    const eRect whole{0, 0, static_cast<int32_t>(pixels.width), static_cast<int32_t>(pixels.height)};
    WritePixels(pixels, whole, image);
    if (eResult result = target.Close(&whole); Failed(result)) return result;
  }
  return OK;
}

// Volumes are locked as boxes rather than mapped as surfaces, and shrink in depth as well: 8x8x4
// goes to 4x4x2, 2x2x1 and 1x1x1.
eResult FilterVolume(eVolumeTexture9& texture, uint32_t first, uint32_t filter) {
  eVolumeDesc desc;
  texture.GetLevelDesc(first, desc);
  if (!CanConvert(desc.format)) return Fail(ERR_INVALIDCALL, "no filtering of format " + std::to_string(desc.format));
  eLockedBox box;
  if (eResult locked = texture.LockBox(first, box, nullptr, LOCK_READONLY); Failed(locked)) {
    return Fail(locked, "a volume level cannot be locked");
  }
  eColorImage image = ReadSlices(
      {desc.format, static_cast<uint8_t*>(box.bits), static_cast<uint32_t>(box.rowPitch), desc.width, desc.height},
      static_cast<uint32_t>(box.slicePitch), desc.depth);
  // The pointer in box is good only while the level is locked, so ReadSlices has to come first.
  texture.UnlockBox(first);
  for (uint32_t level = first + 1; level < texture.GetLevelCount(); ++level) {
    // Both desc and box are reused, so they must be refreshed for each level; the sizes in desc
    // drive the resampling and the write.
    texture.GetLevelDesc(level, desc);
    if (eResult locked = texture.LockBox(level, box, nullptr, 0); Failed(locked)) {
      return Fail(locked, "a volume level cannot be locked");
    }
    image = Resample(image, desc.width, desc.height, desc.depth, filter);
    WriteSlices(
        {desc.format, static_cast<uint8_t*>(box.bits), static_cast<uint32_t>(box.rowPitch), desc.width, desc.height},
        static_cast<uint32_t>(box.slicePitch), image);
    texture.UnlockBox(level);
  }
  return OK;
}

}  // namespace

// The palette is ignored. Filter and source level are settled once here, then handed to the
// routine for the texture's type.
eResult FilterTexture(eBaseTexture9* texture, const ePaletteEntry*, uint32_t srcLevel, uint32_t filter) {
  if (!texture) return Fail(ERR_INVALIDCALL, "no texture");
  uint32_t resolved = 0;
  if (eResult result = ResolveFilter(filter, FILTER_BOX | FILTER_DITHER, resolved); Failed(result)) return result;
  // Only the kind bits are compared, so FILTER_NONE with modifier bits added is refused too.
  if ((resolved & FILTER_KIND_MASK) == FILTER_NONE) return Fail(ERR_INVALIDCALL, "a mip chain needs a filter");
  // DEFAULT has to become 0 before the range check, which would otherwise take it for a level
  // number.
  const uint32_t first = srcLevel == DEFAULT ? 0 : srcLevel;
  const uint32_t levels = texture->GetLevelCount();
  if (first >= levels) {
    return Fail(ERR_INVALIDCALL, "level " + std::to_string(first) + " of a texture of " + std::to_string(levels));
  }
  switch (texture->GetType()) {
    case RTYPE_TEXTURE: {
      auto* plain = static_cast<eTexture9*>(texture);
      return FilterSurfaces(levels, first, resolved, [plain](uint32_t level, tRef<eSurface9>& surface) {
        return plain->GetSurfaceLevel(level, surface);
      });
    }
    case RTYPE_CUBETEXTURE: {
      auto* cube = static_cast<eCubeTexture9*>(texture);
      // Relies on the six face values being consecutive. A failing face ends the loop, with the
      // faces before it already rebuilt.
      for (uint32_t face = CUBEMAP_FACE_POSITIVE_X; face <= CUBEMAP_FACE_NEGATIVE_Z; ++face) {
        const eResult result =
            FilterSurfaces(levels, first, resolved, [cube, face](uint32_t level, tRef<eSurface9>& surface) {
              return cube->GetCubeMapSurface(static_cast<eCubeFace>(face), level, surface);
            });
        if (Failed(result)) return result;
      }
      return OK;
    }
    case RTYPE_VOLUMETEXTURE:
      return FilterVolume(*static_cast<eVolumeTexture9*>(texture), first, resolved);
    default:
      return Fail(ERR_INVALIDCALL, "not a texture");
  }
}

}  // namespace D3DX
