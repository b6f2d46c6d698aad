#include "view/mesh/mesh_materials.h"

#include <cstring>

#include "io/resource_name.h"
#include "render/image/bitmap.h"
#include "render/material/bump_specular_material.h"
#include "view/mesh/multi_mesh.h"

namespace {

// A material of the kind with its texture slots named.
tRef<Render::eMaterial> KindMaterial(const char* typeName, const std::string* names, int count) {
  tRef<Render::eMaterial> material = Render::eMaterial::Create(typeName);
  for (int slot = 0; slot < count; ++slot) material->SetTexture(slot, names[slot]);
  return material;
}

}  // namespace

tRef<Render::eMaterial> CreateMeshMaterial(const eMeshMaterialNames& source, uint32_t subMeshFlags) {
  eMeshMaterialNames names = source;
  for (std::string* name : {&names.first, &names.second, &names.third}) {
    eResourceName normal(*name);
    normal.Normalize();
    *name = normal.str();
  }
  tRef<Render::eMaterial> material;
  bool blendSettled = false;  // a material file or a two-texture blend keeps its own blend
  switch (names.kind) {
    case eMeshMaterialNames::File:
      material = Render::LoadMaterial(names.first, 1, 2);
      blendSettled = true;
      break;
    case eMeshMaterialNames::Bump:
      // Made from the names directly: set by slot, an empty bump name would
      // make slot 1 the specular map and lose the specular name.
      material = tRef<Render::eMaterial>(
          new Render::eBumpSpecularMaterial(names.first, names.second, names.third, names.extra), kAdoptRef);
      break;
    case eMeshMaterialNames::TwoTextures: {
      if (names.first.empty()) return material;
      const std::string slots[2] = {names.first, names.second};
      material = KindMaterial("blend", slots, 2);
      material->SetBlend(names.second.empty() ? Render::eMaterial::BlendBlend : Render::eMaterial::BlendNone);
      blendSettled = (subMeshFlags & eMultiMesh::SubTwoTextures) != 0;
      break;
    }
    case eMeshMaterialNames::Single:
      material = Render::CreateSimpleMaterial(names.first);
      break;
    case eMeshMaterialNames::None:
      return material;
  }
  // Transparency: flag 0x2 asks for blending, else the diffuse texture's
  // alpha decides.
  if (!blendSettled) {
    if (subMeshFlags & eMultiMesh::SubAlpha) {
      material->SetBlend(Render::eMaterial::BlendBlend);
    } else {
      material->SetBlendFromBitmap(nullptr);
    }
  }
  if ((subMeshFlags & eMultiMesh::SubSkinned) && material->GetVertexMode() != Render::eMaterial::VertexSkin) {
    material->SetVertexMode(Render::eMaterial::VertexSkin);
  }
  return material;
}

std::string MeshTextureName(const eBitmap& bitmap) { return bitmap.GetName(); }
