// Debug shapes: outlines and lines that editors, selections, zones and
// diagnostics draw into the scene. A shape is a list of coloured points
// drawn as one line strip; every draw makes one primitive and one throw-away
// mesh holding a copy of the points, so nothing is shared between frames and
// the caller may change or drop its shape right after drawing.
//
// eShapeMesh is that throw-away mesh: it owns its vertices in memory (no
// vertex buffer, so a device reset costs it nothing) and its "vertex_color"
// material, and it draws its vertices as a line strip from memory. The
// primitive that submits it holds it until its layer is cleared.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "render/mesh.h"

namespace Render {
class eContext;
class ePrimitive;
}  // namespace Render

// One point of an outline, also the vertex of the line strip (16 bytes:
// position, then the ARGB colour).
struct eShapePoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t colour = 0xFFFFFFFF;
};
static_assert(sizeof(eShapePoint) == 16);

class eShapeMesh : public eMesh {
 public:
  static constexpr uint32_t kVertexFormat = 0x42;  // position and diffuse colour
  static constexpr int32_t kVertexSize = 16;

  // Copies the points; makes a new "vertex_color" material.
  explicit eShapeMesh(std::span<const eShapePoint> points);
  // Frees the vertices and releases the material.
  ~eShapeMesh() override;

  // Sets the vertex format and draws the vertices as vertexCount - 1 lines.
  void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;

  const std::vector<eShapePoint>& GetPoints() const { return points_; }
  Render::eMaterial* GetMaterial() const { return material_.Get(); }

  // Queues one primitive drawing the points as a line strip on the layer with
  // the world matrix; the primitive keeps the mesh and its material alive.
  // Fewer than two points draw nothing (no line to draw), and false says so.
  static bool Submit(Render::eContext& context, std::span<const eShapePoint> points, int32_t layer, const Mat34& world);

 private:
  std::vector<eShapePoint> points_;
  tRef<Render::eMaterial> material_;
};
