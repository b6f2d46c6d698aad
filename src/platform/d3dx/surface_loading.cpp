// Loading rectangles of surfaces from surfaces and from files, and a file's
// image information.
#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/image_copy.h"
#include "platform/d3dx/image_file.h"

namespace D3DX {

using D3D9::ERR_INVALIDCALL;
using D3D9::FMT_A8R8G8B8;
using D3D9::OK;

using D3D9::Failed;
using D3D9::Succeeded;

using D3D9::eSurface9;

namespace {

constexpr uint32_t DEFAULT_LOAD_FILTER = FILTER_TRIANGLE | FILTER_DITHER;

// Ends a write on both outcomes. The rectangle goes to Close only when the copy succeeded, so a
// failed copy is unlocked but not uploaded from a staged surface. When both steps fail, the copy's
// error is the one returned.
eResult Finish(eSurfaceMap& to, const eRect& written, eResult copied) {
  const eResult closed = to.Close(Succeeded(copied) ? &written : nullptr);
  return Failed(copied) ? copied : closed;
}

}  // namespace

// Both rectangles are resolved against the mapped sizes before a pixel is written. The early
// returns leave the unlocking to the destructor of eSurfaceMap. The palettes are ignored.
eResult LoadSurfaceFromSurface(eSurface9* destSurface, const ePaletteEntry*, const eRect* destRect,
                               eSurface9* srcSurface, const ePaletteEntry*, const eRect* srcRect, uint32_t filter,
                               uint32_t colorKey) {
  if (!destSurface || !srcSurface) return Fail(ERR_INVALIDCALL, "no surface");
  uint32_t resolvedFilter = 0;
  if (eResult result = ResolveFilter(filter, DEFAULT_LOAD_FILTER, resolvedFilter); Failed(result)) return result;

  if (destSurface == srcSurface) {
    // One surface, mapped once: the source is read whole before anything is written.
    eSurfaceMap map;
    // Opened for reading as well as writing: if the surface has to be staged, its pixels must be
    // read back first, because they are the source too.
    if (eResult result = map.Open(destSurface, true, true); Failed(result)) return result;
    eRect from, to;
    if (eResult result = ResolveRect(srcRect, map.Pixels().width, map.Pixels().height, "source", from);
        Failed(result)) {
      return result;
    }
    if (eResult result = ResolveRect(destRect, map.Pixels().width, map.Pixels().height, "destination", to);
        Failed(result)) {
      return result;
    }
    eColorImage copy;
    copy.Allocate(map.Pixels().width, map.Pixels().height);
    if (!CanConvert(map.Pixels().format)) {
      return Fail(ERR_INVALIDCALL, "no conversion of format " + std::to_string(map.Pixels().format));
    }
    // The whole surface is read and not just `from`, so the coordinates of `from` hold in the copy
    // without being shifted.
    copy = ReadPixels(map.Pixels(), {0, 0, static_cast<int32_t>(copy.width), static_cast<int32_t>(copy.height)});
    // The copy is described as a tightly packed 32-bit image: at a width of 64 its pitch is 256
    // bytes. It only borrows the memory of `copy`, which therefore has to live until
    // CopyIntoSurface is done.
    eMappedPixels source{FMT_A8R8G8B8, reinterpret_cast<uint8_t*>(copy.pixels.data()), copy.width * 4, copy.width,
                         copy.height};
    return Finish(map, to, CopyIntoSurface(source, from, map, to, resolvedFilter, colorKey));
  }

  eSurfaceMap source;
  if (eResult result = source.Open(srcSurface, true, false); Failed(result)) return result;
  eRect from;
  if (eResult result = ResolveRect(srcRect, source.Pixels().width, source.Pixels().height, "source", from);
      Failed(result)) {
    return result;
  }
  eSurfaceMap target;
  // Opened without reading, which lets a default-pool surface that is not a render target be a
  // destination; asking to read it would fail in Open.
  if (eResult result = target.Open(destSurface, false, true); Failed(result)) return result;
  eRect to;
  if (eResult result = ResolveRect(destRect, target.Pixels().width, target.Pixels().height, "destination", to);
      Failed(result)) {
    return result;
  }
  return Finish(target, to, CopyIntoSurface(source.Pixels(), from, target, to, resolvedFilter, colorKey));
}

eResult LoadSurfaceFromFileInMemory(eSurface9* destSurface, const ePaletteEntry*, const eRect* destRect,
                                    const void* srcData, uint32_t srcDataSize, const eRect* srcRect, uint32_t filter,
                                    uint32_t colorKey, eImageInfo* srcInfo) {
  if (!destSurface) return Fail(ERR_INVALIDCALL, "no surface");
  uint32_t resolvedFilter = 0;
  if (eResult result = ResolveFilter(filter, DEFAULT_LOAD_FILTER, resolvedFilter); Failed(result)) return result;
  eImageFile file;
  if (eResult result = ReadImageFile(srcData, srcDataSize, true, file); Failed(result)) return result;
  // Filled as soon as the file is read, so the caller has it even when a rectangle or the target's
  // lock fails afterwards.
  if (srcInfo) *srcInfo = file.info;

  const eImageLevel& level = file.Level(0, 0);
  // eMappedPixels has one pointer type for reading and writing, hence the cast; here it describes
  // the source. The bits are borrowed, so `file` stays in scope until the copy has run.
  const eMappedPixels source{file.info.format, const_cast<uint8_t*>(level.bits), level.pitch, level.width,
                             level.height};
  eRect from;
  if (eResult result = ResolveRect(srcRect, level.width, level.height, "source", from); Failed(result)) return result;
  eSurfaceMap target;
  if (eResult result = target.Open(destSurface, false, true); Failed(result)) return result;
  eRect to;
  if (eResult result = ResolveRect(destRect, target.Pixels().width, target.Pixels().height, "destination", to);
      Failed(result)) {
    return result;
  }
  return Finish(target, to, CopyIntoSurface(source, from, target, to, resolvedFilter, colorKey));
}

eResult GetImageInfoFromFileInMemory(const void* srcData, uint32_t srcDataSize, eImageInfo& info) {
  eImageFile file;
  if (eResult result = ReadImageFile(srcData, srcDataSize, false, file); Failed(result)) return result;
  // Set only on success; after a failed read the caller's structure is untouched.
  info = file.info;
  return OK;
}

}  // namespace D3DX
