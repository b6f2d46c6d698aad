// Whole textures from DDS and JPEG files: 2D with mips, cube maps, volumes.
#include <algorithm>

#include "platform/d3d9/format_layout.h"
#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/image_copy.h"
#include "platform/d3dx/image_file.h"

namespace D3DX {

using D3D9::ERR_INVALIDCALL;
using D3D9::FMT_R8G8B8;
using D3D9::FMT_X8R8G8B8;
using D3D9::OK;
using D3D9::POOL_MANAGED;
using D3D9::RTYPE_VOLUMETEXTURE;

using D3D9::Failed;
using D3D9::FullMipLevelCount;
using D3D9::Succeeded;

using D3D9::eBaseTexture9;
using D3D9::eCubeFace;
using D3D9::eCubeTexture9;
using D3D9::eDevice9;
using D3D9::eFormat;
using D3D9::eLockedBox;
using D3D9::eSurface9;
using D3D9::eTexture9;
using D3D9::eVolumeTexture9;

namespace {

// Hardware has no 24-bit textures: such files widen to 32 bits.
eFormat TextureFormat(eFormat fileFormat) { return fileFormat == FMT_R8G8B8 ? FMT_X8R8G8B8 : fileFormat; }

// The file's levels, or a full chain when it has one level only.
uint32_t TextureLevels(const eImageFile& file) {
  // A partial chain in the file keeps its own length; only a single level is extended. An 8x8 file
  // with 2 levels gives 2, one with 1 level gives 4.
  if (file.info.mipLevels > 1) return file.info.mipLevels;
  // Depth counts only for volumes, whose chain runs until all three sides are 1: 4x4x16 takes five
  // levels where 4x4 takes three.
  return FullMipLevelCount(file.info.width, file.info.height,
                           file.info.resourceType == RTYPE_VOLUMETEXTURE ? file.info.depth : 1);
}

// A view into the file's bits, not a copy, so it must not outlive them. The const_cast only
// satisfies the writable pointer in eMappedPixels; callers must treat the result as a source.
// Widening slice first keeps the offset from wrapping at 32 bits.
eMappedPixels Slice(const eImageFile& file, const eImageLevel& level, uint32_t slice) {
  return {file.info.format, const_cast<uint8_t*>(level.bits) + static_cast<size_t>(slice) * level.slicePitch,
          level.pitch, level.width, level.height};
}

// The source's own size serves as both rectangles, so nothing is scaled and the surface has to
// match the file's level.
eResult FillSurface(eSurface9* surface, const eMappedPixels& from) {
  eSurfaceMap target;
  if (eResult result = target.Open(surface, false, true); Failed(result)) return result;
  const eRect whole{0, 0, static_cast<int32_t>(from.width), static_cast<int32_t>(from.height)};
  const eResult copied = CopyIntoSurface(from, whole, target, whole, FILTER_NONE, 0);
  // Close runs whether or not the copy worked, and names a changed rectangle only if it did. The
  // copy's error takes precedence over one from closing.
  const eResult closed = target.Close(Succeeded(copied) ? &whole : nullptr);
  return Failed(copied) ? copied : closed;
}

// The levels a file does not hold are box-filtered down from its last one.
eResult FilterMissingLevels(eBaseTexture9* texture, uint32_t fileLevels, uint32_t levels) {
  // An 8x8 file with one level and a chain of four filters from level 0 into 1, 2 and 3. At least
  // one file level is required, as 0 - 1 would wrap. When levels are missing, a format that cannot
  // be converted fails here.
  if (levels <= fileLevels) return OK;
  return FilterTexture(texture, nullptr, fileLevels - 1, FILTER_BOX | FILTER_DITHER);
}

eResult ReadFile(const void* data, uint32_t size, eImageFile& file) {
  if (eResult result = ReadImageFile(data, size, true, file); Failed(result)) return result;
  const eFormat format = TextureFormat(file.info.format);
  // Only a file that has to be widened needs conversion, so both ends are checked before a texture
  // is made. Other formats pass without the check.
  if (format != file.info.format && (!CanConvert(file.info.format) || !CanConvert(format))) {
    return Fail(ERR_INVALIDCALL, "no conversion of format " + std::to_string(file.info.format));
  }
  return OK;
}

}  // namespace

// Builds into made and hands it over only at the end, so on failure the caller's texture keeps
// what it held.
eResult CreateTextureFromFileInMemory(eDevice9* device, const void* srcData, uint32_t srcDataSize,
                                      tRef<eTexture9>& texture) {
  if (!device) return Fail(ERR_INVALIDCALL, "no device");
  eImageFile file;
  if (eResult result = ReadFile(srcData, srcDataSize, file); Failed(result)) return result;
  // A volume's chain may be longer than its slices' (it halves the depth too).
  const uint32_t planeChain = FullMipLevelCount(file.info.width, file.info.height);
  // A 4x4x16 volume with five levels is cut to the three a 4x4 texture can have.
  const uint32_t fileLevels = std::min(file.info.mipLevels, planeChain);
  // With more than one level in the file both counts agree and nothing is filtered later; with
  // one, the full chain is made and fileLevels stays 1.
  const uint32_t levels = file.info.mipLevels > 1 ? fileLevels : planeChain;
  tRef<eTexture9> made;
  if (eResult result = device->CreateTexture(file.info.width, file.info.height, levels, 0,
                                             TextureFormat(file.info.format), POOL_MANAGED, made);
      Failed(result)) {
    return Fail(result, "the texture could not be created");
  }
  // A cube map gives its first face, a volume the first slice of each level.
  for (uint32_t level = 0; level < fileLevels; ++level) {
    tRef<eSurface9> surface;
    if (eResult got = made->GetSurfaceLevel(level, surface); Failed(got)) return Fail(got, "no texture level");
    if (eResult result = FillSurface(surface.Get(), Slice(file, file.Level(0, level), 0)); Failed(result)) {
      return result;
    }
  }
  // Has to follow the loop, since filtering reads the last level the file supplied.
  if (eResult result = FilterMissingLevels(made.Get(), fileLevels, levels); Failed(result)) return result;
  texture = std::move(made);
  return OK;
}

eResult CreateCubeTextureFromFileInMemory(eDevice9* device, const void* srcData, uint32_t srcDataSize,
                                          tRef<eCubeTexture9>& texture) {
  if (!device) return Fail(ERR_INVALIDCALL, "no device");
  eImageFile file;
  if (eResult result = ReadFile(srcData, srcDataSize, file); Failed(result)) return result;
  if (file.faces != 6) return Fail(ERR_INVALIDDATA, "the file holds no cube map");
  const uint32_t levels = TextureLevels(file);
  tRef<eCubeTexture9> made;
  if (eResult result =
          device->CreateCubeTexture(file.info.width, levels, 0, TextureFormat(file.info.format), POOL_MANAGED, made);
      Failed(result)) {
    return Fail(result, "the cube texture could not be created");
  }
  // All six faces are filled before the one filter call below, which rebuilds the chain of every
  // face.
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < file.info.mipLevels; ++level) {
      tRef<eSurface9> surface;
      if (eResult got = made->GetCubeMapSurface(static_cast<eCubeFace>(face), level, surface); Failed(got)) {
        return Fail(got, "no cube face level");
      }
      if (eResult result = FillSurface(surface.Get(), Slice(file, file.Level(face, level), 0)); Failed(result)) {
        return result;
      }
    }
  }
  if (eResult result = FilterMissingLevels(made.Get(), file.info.mipLevels, levels); Failed(result)) return result;
  texture = std::move(made);
  return OK;
}

eResult CreateVolumeTextureFromFileInMemory(eDevice9* device, const void* srcData, uint32_t srcDataSize,
                                            tRef<eVolumeTexture9>& texture) {
  if (!device) return Fail(ERR_INVALIDCALL, "no device");
  eImageFile file;
  if (eResult result = ReadFile(srcData, srcDataSize, file); Failed(result)) return result;
  if (file.faces != 1) return Fail(ERR_INVALIDDATA, "a cube map is no volume");
  const uint32_t levels = TextureLevels(file);
  const eFormat format = TextureFormat(file.info.format);
  tRef<eVolumeTexture9> made;
  if (eResult result = device->CreateVolumeTexture(file.info.width, file.info.height, file.info.depth, levels, 0,
                                                   format, POOL_MANAGED, made);
      Failed(result)) {
    return Fail(result, "the volume texture could not be created");
  }
  for (uint32_t level = 0; level < file.info.mipLevels; ++level) {
    const eImageLevel& image = file.Level(0, level);
    eLockedBox box;
    // This lock is undone by hand, and nothing returns between a successful lock and UnlockBox. An
    // early return added in between would leave the level locked.
    if (eResult locked = made->LockBox(level, box, nullptr, 0); Failed(locked)) {
      return Fail(locked, "a volume level cannot be locked");
    }
    const eMappedPixels target{format, static_cast<uint8_t*>(box.bits), static_cast<uint32_t>(box.rowPitch),
                               image.width, image.height};
    for (uint32_t z = 0; z < image.depth; ++z) {
      eMappedPixels slice = target;
      // File and texture may space their slices differently, so each side steps by its own slice
      // pitch; Slice does so for the file.
      slice.bits += static_cast<size_t>(z) * static_cast<uint32_t>(box.slicePitch);
      const eRect whole{0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
      // Equal formats are copied raw, without the conversion that ReadFile did not check for.
      // Otherwise 24-bit texels are read as colours and written out at 32 bits.
      if (format == file.info.format) {
        CopyRawPixels(Slice(file, image, z), whole, slice, {0, 0});
      } else {
        WritePixels(slice, whole, ReadPixels(Slice(file, image, z), whole));
      }
    }
    made->UnlockBox(level);
  }
  // Every level is unlocked by now, which matters because FilterVolume locks them again itself.
  if (eResult result = FilterMissingLevels(made.Get(), file.info.mipLevels, levels); Failed(result)) return result;
  texture = std::move(made);
  return OK;
}

}  // namespace D3DX
