// The point mesh: the vertex buffer of the particle manager's point batch.
// Each point particle is one 16-byte vertex (position, ARGB colour); the
// mesh has no indices and draws the primitive's vertex range as a point
// list. Its buffer is dynamic (the default pool): the batch that owns it
// lets it go when the device is lost and makes a new one afterwards.
#pragma once

#include <cstdint>

#include "render/video_mesh.h"

namespace ParticleSystem {

// One point of the point batch.
struct ePointVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t colour = 0xFFFFFFFF;
};
static_assert(sizeof(ePointVertex) == 16, "a point vertex is 16 bytes");

class ePointMesh : public eVideoMesh {
 public:
  static constexpr uint32_t kVertexFormat = 0x42;  // position and diffuse colour
  static constexpr int32_t kVertexSize = 16;

  // A dynamic vertex buffer of `capacity` points (none for 0).
  explicit ePointMesh(int32_t capacity);

  tRef<eResource> New() const override;
  // Binds the vertex buffer with its size and format and draws the
  // primitive's vertices (minVertex, vertexCount) as points; a count of 0,
  // or a range past the capacity, draws nothing.
  void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;
};

}  // namespace ParticleSystem
