/*
 * Submit copies the points into a new mesh, wraps it in a primitive and queues that; Bind later
 * draws the copy straight from memory.
 */
#include "view/shape_mesh.h"

#include "platform/d3d9/enumerations.h"
#include "render/primitive.h"
#include "render/render_device.h"

eShapeMesh::eShapeMesh(std::span<const eShapePoint> points)
    : points_(points.begin(), points.end()), material_(Render::eMaterial::Create("vertex_color")) {
  vertexCount = static_cast<int32_t>(points_.size());
  stride = kVertexSize;
  indicesPerPrimitive = 2;
  fvf = kVertexFormat;
}

eShapeMesh::~eShapeMesh() = default;

void eShapeMesh::Bind(Render::eContext&, const Render::ePrimitive&) {
  Render::eDevice* device = Render::GetDevice();
  // A strip needs two points; with none, size() - 1 would wrap round to a huge line count.
  if (!device || points_.size() < 2) return;
  device->SetFVF(kVertexFormat);
  device->DrawPrimitiveUP(D3D9::PT_LINESTRIP, static_cast<uint32_t>(points_.size() - 1), points_.data(), kVertexSize);
}

bool eShapeMesh::Submit(Render::eContext& context, std::span<const eShapePoint> points, int32_t layer,
                        const Mat34& world) {
  if (points.size() < 2) return false;
  // The local reference takes over the one from new. Once the primitive has its own, dropping this
  // one leaves the mesh alive.
  const tRef<eShapeMesh> mesh(new eShapeMesh(points), kAdoptRef);
  Render::eMaterial* material = mesh->GetMaterial();
  auto* primitive = new Render::ePrimitive();
  primitive->layer = layer;
  primitive->world = world;
  // The vertices are described by a format code, as set in Bind, not by a declaration.
  primitive->flags &= static_cast<uint16_t>(~Render::ePrimitive::UsesDeclaration);
  primitive->vertexFormat = kVertexFormat;
  primitive->primitiveCount = static_cast<int32_t>(points.size());
  primitive->mesh = tRef<eMesh>(mesh.Get());
  primitive->SetMaterial(material);
  primitive->shaderKey = material->GetShaderKey(0);
  material->PreparePrimitive(*primitive);
  primitive->Submit(context);
  return true;
}
