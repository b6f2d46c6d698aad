// Saving a rectangle of a surface as a file in memory.
#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/image_copy.h"
#include "platform/d3dx/jpeg_codec.h"

namespace D3DX {

using D3D9::E_FAIL;
using D3D9::ERR_INVALIDCALL;
using D3D9::OK;

using D3D9::Failed;

using D3D9::eSurface9;

namespace {

// A quality that keeps screenshots and dumps faithful at a fraction of their size.
constexpr int JPEG_QUALITY = 90;

}  // namespace

eResult SaveSurfaceToFileInMemory(tRef<eBuffer>& destBuffer, eImageFileFormat destFormat, eSurface9* srcSurface,
                                  const ePaletteEntry*, const eRect* srcRect) {
  if (!srcSurface) return Fail(ERR_INVALIDCALL, "no surface");
  // Only JPEG is accepted, and this is settled before the surface is locked or read back.
  if (destFormat != IFF_JPG) {
    return Fail(ERR_INVALIDCALL, "saving as file format " + std::to_string(destFormat) + " is not supported");
  }
  // Declared outside the inner block so that the colours outlive the map; the surface is unlocked
  // before the slower encoding starts.
  eColorImage pixels;
  {
    eSurfaceMap source;
    if (eResult result = source.Open(srcSurface, true, false); Failed(result)) return result;
    eRect rect;
    if (eResult result = ResolveRect(srcRect, source.Pixels().width, source.Pixels().height, "source", rect);
        Failed(result)) {
      return result;
    }
    if (!CanConvert(source.Pixels().format)) {
      return Fail(ERR_INVALIDCALL, "no conversion of format " + std::to_string(source.Pixels().format));
    }
    pixels = ReadPixels(source.Pixels(), rect);
    // Closed by hand, although the destructor would unlock too, so that a failed unlock is
    // reported. Null because nothing was written.
    if (eResult result = source.Close(nullptr); Failed(result)) return result;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodeJpeg(pixels, JPEG_QUALITY, bytes, error)) return Fail(E_FAIL, error);
  // The buffer takes over the encoded bytes without a copy. destBuffer is assigned only here, so a
  // failure leaves the caller's buffer as it was.
  destBuffer = tRef<eBuffer>(new eBuffer(std::move(bytes)));
  return OK;
}

}  // namespace D3DX
