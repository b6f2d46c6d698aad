// What the grass drawing tests share: the common texture "grass" made from
// a small picture, a grass model (an entity description whose prototype's
// skeleton holds one poly view) and the pattern list over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "platform/counted_ref.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/bitmap_manager.h"
#include "render/tests/image_files.h"
#include "scene/grass/grass.h"
#include "scene/tests/grass_test_support.h"
#include "testsupport/io/memory_storage.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_writer.h"

namespace SceneTests {

// Position, diffuse colour, one texture-coordinate pair.
constexpr uint32_t kBladeFormat = 0x142;

// `quads` upright quads of 10 x 10 units in the x-z plane, side by side
// along x from x = -5, each of four vertices (the bottom ones coloured
// `bottom`, the top ones `top`) and two triangles; u and v run 0 to 1.
inline std::string BladePly(int quads, uint32_t bottom = 0xFF808080, uint32_t top = 0xFFFFFFFF) {
  ViewTests::ePlyWriter w;
  const auto n = static_cast<uint32_t>(quads);
  w.Bounds(-5, 0, 0, -5 + 10.0f * static_cast<float>(quads), 0, 10).Mesh(kBladeFormat, 0, 2 * n, 0x1);
  w.Str("/texture/grass/blades");
  w.Vert(4 * n, 24, 0);
  for (uint32_t q = 0; q < n; ++q) {
    const float x = -5.0f + 10.0f * static_cast<float>(q);
    w.Position(x, 0, 0).U32(bottom).F32(0).F32(1);
    w.Position(x + 10, 0, 0).U32(bottom).F32(1).F32(1);
    w.Position(x, 0, 10).U32(top).F32(0).F32(0);
    w.Position(x + 10, 0, 10).U32(top).F32(1).F32(0);
  }
  w.Tag("INDX").U32(6 * n);
  for (uint32_t q = 0; q < n; ++q) {
    for (const uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) w.U16(4 * q + corner);
  }
  return w.Bytes();
}

// The prototype of a grass model: its skeleton holds one poly view of the
// mesh.
inline tRef<eEntity> GrassModel(const std::string& ply) {
  tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ply);
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
  tRef<eEntity> entity(new eEntity(), kAdoptRef);
  entity->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
  return entity;
}

// Registers the description with its prototype.
inline void PutGrassModel(const std::string& name, const std::string& ply) {
  Entity::Raw::eDescs::Table()[name] = {"/entity/" + name + ".def", GrassModel(ply)};
}

// An opaque 32-bit TGA of one colour (ARGB), `size` texels a side.
inline std::string GrassTga(int size, uint32_t argb) {
  std::string pixels;
  for (int i = 0; i < size * size; ++i) RenderTests::PutLong(pixels, argb);
  return RenderTests::MakeTga(2, size, size, 32, 0x28, pixels);
}

// The common texture "grass": one picture of the colour on an uncompressed
// page with every mip level, like a map's grass group.
inline void PutGrassTexture(uint32_t argb, int size = 16) {
  IoTests::PutMemoryFile("resource/texture/grass/blades.tga", GrassTga(size, argb));
  const tRef<eBitmap> blades = Bitmap::LoadBitmap("/texture/grass/blades");
  Bitmap::BuildCommonTexture(eTag("grass"), 0x102, {blades});
}

}  // namespace SceneTests
