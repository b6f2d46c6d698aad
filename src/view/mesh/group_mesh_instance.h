// The record a caller hands to the mesh groups with a mesh
// (eGroupMesh::eInstance): where the mesh stands and how its vertices are
// coloured and textured when they are copied into a pool.
#pragma once

#include <cstdint>

#include "math/mat34.h"
#include "math/mat44.h"

struct eGroupMeshInstance {
  Mat34 world = Mat34::Identity;              // object to world
  Mat44 textureProjection = Mat44::Identity;  // with flag 0x100
  int32_t layer = -1;                         // -1: chosen from the material
  uint32_t colour = 0xFF808080;               // ARGB, with the colour flags
  uint32_t tint = 0xFFFFFFFF;                 // the model's tint; white: none
  // 0x100 texture set 0 from the projection; 0x200 vertex colour := colour
  // (alpha kept unless 0x400 or 0x1000); 0x800 (without 0x200) vertex
  // colour x colour; 0x400 alpha := colour alpha; 0x1000 (without 0x400)
  // alpha x colour alpha; 0x2000 may join while the scene runs.
  uint32_t flags = 0;
};
