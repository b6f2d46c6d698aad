// The decal mesh: the vertex and index buffer that collects every decal of
// one mesh decal view (one material, one order value), oldest first. It has
// one sub-mesh in the decal format (position, normal, colour, one texture
// set; 36 bytes) drawing the decal view's material, and counts how much of
// its buffers the decals use. Buffers grow (keeping their contents) in
// steps that double, up to the limits of 0x10000 vertices, so that every
// index fits 16 bits, and 0x30000 indices. Appending locks exactly the range
// it writes.
#pragma once

#include <cstdint>

#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "view/mesh/poly_mesh.h"

class eMeshDecalMesh : public ePolyMesh {
 public:
  static constexpr uint32_t Format = 0x152;
  static constexpr int32_t Stride = 36;
  static constexpr int32_t MaxVertices = 0x10000;
  static constexpr int32_t MaxIndices = 0x30000;

  // No buffers and no sub-mesh.
  eMeshDecalMesh();
  // One empty sub-mesh drawing the material: read by the lights (sub-mesh
  // flag 0x4) unless the material adds or modulates.
  explicit eMeshDecalMesh(tRef<Render::eMaterial> material);

  tRef<eResource> New() const override;
  // The buffers copied, never shared (a copy's decals are its own), the
  // sub-mesh records private, the material shared, and the used counts.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Makes room for count more vertices (indices) after the used ones,
  // counts them used and returns them locked for writing; the caller writes
  // them and unlocks (UnlockVertices, UnlockIndices). Null, with nothing
  // counted, when the limit would be passed or the buffer cannot be locked.
  void* AppendVertices(int32_t count);
  uint16_t* AppendIndices(int32_t count);

  int32_t verticesUsed = 0;
  int32_t indicesUsed = 0;
};
