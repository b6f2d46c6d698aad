// The materials of mesh sub-meshes, made from the texture names a MESH chunk
// carries: a simple material, a two-texture blend, a bump-specular material
// or the material of a material file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_ref.h"
#include "render/material/material.h"

class eBitmap;

struct eMeshMaterialNames {
  enum eKind { None = 0, Single, TwoTextures, Bump, File };
  eKind kind = None;
  std::string first;   // the diffuse, first or only texture, or the material file
  std::string second;  // the second texture or the bump map
  std::string third;   // the specular map
  uint32_t extra = 0;  // the bump material's extra value
};

// The material of a sub-mesh, or null when it has none. Names are normalised
// (lower case, '/') and looked up through the repository only.
tRef<Render::eMaterial> CreateMeshMaterial(const eMeshMaterialNames& names, uint32_t subMeshFlags);

// The resource name a texture is written back under.
std::string MeshTextureName(const eBitmap& bitmap);
