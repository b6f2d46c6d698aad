/*
 * Creates a vertex buffer without indices and draws a checked range of it as a point list.
 */
#include "view/particle/point_mesh.h"

#include "platform/d3d9/enumerations.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace ParticleSystem {

ePointMesh::ePointMesh(int32_t capacity) : eVideoMesh(false, true) {
  Create(kVertexFormat, capacity > 0 ? capacity : 0, 0);
  indicesPerPrimitive = 1;
}

tRef<eResource> ePointMesh::New() const { return tRef<eResource>(new ePointMesh(0), kAdoptRef); }

void ePointMesh::Bind(Render::eContext&, const Render::ePrimitive& primitive) {
  Render::eDevice* device = Render::GetDevice();
  D3D9::eVertexBuffer9* buffer = GetVertexBuffer();
  if (device == nullptr || buffer == nullptr) return;
  const int64_t first = primitive.minVertex;
  const int64_t count = primitive.vertexCount;
  // The sum is taken in 64 bits so that large values cannot wrap past the check. With a capacity
  // of 100, first 90 and count 10 draw, while count 11 draws nothing.
  if (first < 0 || count <= 0 || first + count > vertexCount) return;
  device->SetStreamSource(buffer, static_cast<uint32_t>(stride), 0);
  device->SetFVF(kVertexFormat);
  device->DrawPrimitive(D3D9::PT_POINTLIST, static_cast<uint32_t>(first), static_cast<uint32_t>(count));
}

}  // namespace ParticleSystem
