/*
 * Builds the material of a sub-mesh from its texture or material names and its flags. The names
 * are normalised first, then the kind picks how the material is made, with a simple material in
 * place of a kind that is not registered. Blending and the skinning vertex mode are settled last,
 * on whatever material came out. The result is null when there is nothing to build from.
 */
#include "view/mesh_materials.h"

#include <strings.h>

#include <cstring>

#include "core/service.h"
#include "io/resource_name.h"
#include "render/image/bitmap.h"
#include "view/multi_mesh.h"

namespace {

bool IsKindRegistered(const char* typeName) {
  for (const Render::eMaterialKind* kind = Render::GetMaterialKinds(); kind; kind = kind->next) {
    // The comparison ignores case.
    if (strcasecmp(kind->typeName, typeName) == 0) return true;
  }
  return false;
}

// A material of a registered kind with its texture slots named, or a simple
// material over the first texture while the kind is missing.
tRef<Render::eMaterial> KindMaterial(const char* typeName, const std::string* names, int count, uint32_t standInFlags,
                                     const char* standIn) {
  if (IsKindRegistered(typeName)) {
    tRef<Render::eMaterial> material = Render::eMaterial::Create(typeName);
    for (int slot = 0; slot < count; ++slot) material->SetTexture(slot, names[slot]);
    return material;
  }
  Core::NoteStandIn(standIn);
  tRef<Render::eMaterial> material = Render::CreateSimpleMaterial(names[0]);
  material->flags |= standInFlags;
  return material;
}

}  // namespace

tRef<Render::eMaterial> CreateMeshMaterial(const eMeshMaterialNames& source, uint32_t subMeshFlags) {
  eMeshMaterialNames names = source;
  // Works on the copy, so the caller's names stay as they were.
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
    case eMeshMaterialNames::Bump: {
      const std::string slots[3] = {names.first, names.second, names.third};
      material = KindMaterial("bump", slots, 3, Render::eMaterial::FlagBump,
                              "Views: the bump material kind is not built yet: bump sub-meshes draw as simple");
      break;
    }
    case eMeshMaterialNames::TwoTextures: {
      // Without a first texture there is no material; Submit treats such a sub-mesh as unblended.
      if (names.first.empty()) return material;
      const std::string slots[2] = {names.first, names.second};
      material = KindMaterial(
          "blend", slots, 2, 0,
          "Views: the two-texture blend material kind is not built yet: blended sub-meshes draw their first texture");
      material->SetBlend(names.second.empty() ? Render::eMaterial::BlendBlend : Render::eMaterial::BlendNone);
      // Only with SubTwoTextures does the blend set above last; otherwise the transparency step
      // below chooses again and overwrites it.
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
  // Applies to every kind, loaded material files included, because a skinned sub-mesh needs the
  // vertex mode that reads bone matrices.
  if ((subMeshFlags & eMultiMesh::SubSkinned) && material->GetVertexMode() != Render::eMaterial::VertexSkin) {
    material->SetVertexMode(Render::eMaterial::VertexSkin);
  }
  return material;
}

std::string MeshTextureName(const eBitmap& bitmap) { return bitmap.GetName(); }
