// The D3DX layer: our own stand-in for the helper library the renderer was
// designed against, limited to the image, plane, effect and shader work the
// engine asks of it. Image readers and writers, bitmaps, the texture manager,
// render targets and surfaces (render area) call it to copy rectangles
// between surfaces with format conversion and scaling, to load DDS and JPEG
// files into a rectangle of a surface or into whole textures (2D with mips,
// cube maps, volumes), to read a file's image information, to save a surface
// as JPEG and to rebuild a texture's mip chain; water reflection calls the
// plane transform; the render area's shaders compile effects (effect.h) and
// keep their shaders as assembly text (shader_assembly.h), both through our
// own preprocessor (preprocessor.h) and include handler (include.h), and
// the compiler's messages name the files they come from (source_names.h).
//
// It is plain CPU code over the Direct3D 9 interface (d3d9/), so it works
// the same on every back end: surfaces are locked and converted through the
// pixel codec and the block codec, and surfaces the CPU cannot lock (render
// targets, default-pool textures) are staged through system-memory copies;
// effects make shader functions that carry program text and create them
// through the device. Call shapes, result codes and numeric values are the
// platform's; the file readers refuse malformed data with ERR_INVALIDDATA
// and say why in LastError().
#pragma once

#include <cstdint>

#include "platform/d3d9/interfaces.h"
#include "platform/d3dx/buffer.h"
#include "platform/d3dx/constants.h"
#include "platform/d3dx/effect.h"
#include "platform/d3dx/include.h"
#include "platform/d3dx/last_error.h"
#include "platform/d3dx/preprocessor.h"
#include "platform/d3dx/shader_assembly.h"
#include "platform/d3dx/source_names.h"

namespace D3DX {

using D3D9::eRect;

// --- Surfaces ------------------------------------------------------------------

// Loads the source rectangle (null: the whole surface) into the destination
// rectangle (null: the whole surface), converting the format and scaling
// with the filter word (DEFAULT: triangle with dithering). A colour key
// other than 0 turns source pixels of exactly that colour word into
// transparent black. Palettes are not used: no palette format converts.
[[nodiscard]] eResult LoadSurfaceFromSurface(D3D9::eSurface9* destSurface, const ePaletteEntry* destPalette,
                                             const eRect* destRect, D3D9::eSurface9* srcSurface,
                                             const ePaletteEntry* srcPalette, const eRect* srcRect, uint32_t filter,
                                             uint32_t colorKey);

// The same from a DDS or JPEG file in memory: its first image (face 0,
// level 0, slice 0). srcInfo, when not null, receives the file's information.
[[nodiscard]] eResult LoadSurfaceFromFileInMemory(D3D9::eSurface9* destSurface, const ePaletteEntry* destPalette,
                                                  const eRect* destRect, const void* srcData, uint32_t srcDataSize,
                                                  const eRect* srcRect, uint32_t filter, uint32_t colorKey,
                                                  eImageInfo* srcInfo);

// Encodes the rectangle (null: the whole surface) as a file; JPEG only.
[[nodiscard]] eResult SaveSurfaceToFileInMemory(tRef<eBuffer>& destBuffer, eImageFileFormat destFormat,
                                                D3D9::eSurface9* srcSurface, const ePaletteEntry* srcPalette,
                                                const eRect* srcRect);

// What a DDS or JPEG file holds, from its header.
[[nodiscard]] eResult GetImageInfoFromFileInMemory(const void* srcData, uint32_t srcDataSize, eImageInfo& info);

// --- Textures ------------------------------------------------------------------------

// A managed texture of the file's size and format (24-bit files become
// X8R8G8B8) with the file's mip levels, or a full chain box-filtered from a
// file of one level. A 2D texture takes a cube map's first face or a
// volume's first slices; a cube texture needs a cube map; a volume texture
// takes any file without faces.
[[nodiscard]] eResult CreateTextureFromFileInMemory(D3D9::eDevice9* device, const void* srcData, uint32_t srcDataSize,
                                                    tRef<D3D9::eTexture9>& texture);
[[nodiscard]] eResult CreateCubeTextureFromFileInMemory(D3D9::eDevice9* device, const void* srcData,
                                                        uint32_t srcDataSize, tRef<D3D9::eCubeTexture9>& texture);
[[nodiscard]] eResult CreateVolumeTextureFromFileInMemory(D3D9::eDevice9* device, const void* srcData,
                                                          uint32_t srcDataSize, tRef<D3D9::eVolumeTexture9>& texture);

// Rebuilds every level below srcLevel (DEFAULT: 0) from it, each from the
// one above, with the filter word (DEFAULT: box with dithering); every face
// of a cube texture, all slices of a volume.
[[nodiscard]] eResult FilterTexture(D3D9::eBaseTexture9* texture, const ePaletteEntry* palette, uint32_t srcLevel,
                                    uint32_t filter);

// --- Planes -----------------------------------------------------------------------------

// The plane (as a row vector) times the matrix. To move a plane by a
// transform, pass the inverse transpose of the transform. Returns out.
ePlane* PlaneTransform(ePlane* out, const ePlane* plane, const D3D9::eMatrix* matrix);

}  // namespace D3DX
