/*
 * Draws the geometry a decal lies on once more with the decal's material, one indexed draw per
 * usable part. The code that rebuilds the decal fills parts and textureMatrix beforehand, and Bind
 * only reads them. IsCurrent looks at the targets' flags and leaves the rebuild to its caller.
 */
#include "view/decal/decal_mesh.h"

#include "platform/d3d9/enumerations.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "view/mesh/multi_mesh.h"
#include "view/view.h"

eDecalMesh::eDecalMesh(bool dynamic) : eVideoMesh(false, dynamic) {
  fvf = VertexFormat;
  stride = VertexSize;
  indicesPerPrimitive = 3;
}

tRef<eResource> eDecalMesh::New() const {
  return tRef<eResource>(new eDecalMesh((GetMeshFlags() & Dynamic) != 0), kAdoptRef);
}

void eDecalMesh::Clear() { parts.clear(); }

bool eDecalMesh::IsCurrent() const {
  // A part without a target, such as a clipped piece, does not make the decal out of date.
  for (const DecalPart& part : parts) {
    if (part.target && part.target->HasFlag(eView::FlagReplaced)) return false;
  }
  return true;
}

void eDecalMesh::Bind(Render::eContext&, const Render::ePrimitive& primitive) {
  Render::eDevice* device = Render::GetDevice();
  if (!device) return;
  device->SetRenderState(D3D9::RS_TEXTUREFACTOR, primitive.colour);
  for (const DecalPart& part : parts) {
    if (!part.mesh || part.triangleCount <= 0) continue;
    eMultiMesh& mesh = *part.mesh;
    device->SetTransform(D3D9::TS_TEXTURE0, textureMatrix);
    Mat44 world;
    Mat44::FromMat34(world, part.world);
    device->SetTransform(D3D9::TS_WORLD, world);
    uint32_t format = mesh.fvf;
    // The sub-mesh's own vertex format wins when its number is in range; with no info, or a format
    // of 0, the mesh's fvf is used.
    if (part.subMesh >= 0 && static_cast<size_t>(part.subMesh) < mesh.subMeshes.size() &&
        mesh.subMeshes[static_cast<size_t>(part.subMesh)].info) {
      format = mesh.subMeshes[static_cast<size_t>(part.subMesh)].info->format;
    }
    device->SetFVF(format != 0 ? format : mesh.fvf);
    device->SetIndices(part.ownIndices ? mesh.GetIndexBuffer() : GetIndexBuffer(), 0);
    device->SetStreamSource(mesh.GetVertexBuffer(), static_cast<uint32_t>(mesh.stride), 0);
    // The draw takes a starting index, not a triangle: firstTriangle 10 at 3 indices each starts
    // at index 30.
    const int32_t perTriangle = mesh.indicesPerPrimitive > 0 ? mesh.indicesPerPrimitive : 3;
    device->DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, 0, static_cast<uint32_t>(mesh.vertexCount),
                                 static_cast<uint32_t>(part.firstTriangle * perTriangle),
                                 static_cast<uint32_t>(part.triangleCount));
  }
}
