// Terrain kinds from what covers the ground: every land texture has a
// terrain_pp and terrain_fx kind in the scene's texture table, and objects
// that draw a mesh on the "alpha" render layer (puddles, tracks, shallow
// water sheets) mark the ground under them. The collector gathers, inside a
// circle, the big mesh's faces (with the two kinds of each face's textures
// and the corner alphas that blend them) and the triangles of those object
// meshes, then writes into every heightmap node that a triangle covers the
// kinds chosen there: texture 0's where the blend alpha is above 128,
// texture 1's elsewhere; FX 4 (PP kept) under an ordinary object's mesh,
// the water kind of the depth under a water-constrained object's. Later
// triangles overwrite earlier ones: land faces first, then objects, then
// water objects.
//
// Main thread only.
#pragma once

#include <vector>

#include "geometry/bounding_area.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "scene/terrain/terrain_types.h"

class eEntity;
class eHeightmap;

namespace SceneEditor {

class eLandContext;
class eTerrainProcessor;

struct eTypeTriangle {
  // In the reverse order of the mesh's index triple (the winding the
  // plane tests take as inside), world coordinates.
  Vec3 corners[3];
  // The blend alpha (0-255) of each corner, in the same order.
  float alphas[3] = {0.0f, 0.0f, 0.0f};
  // The kinds of texture 0 and texture 1.
  Scene::eTerrainKind pairs[2];
};

class eTextureTypeCollector {
 public:
  // The render layer whose object meshes mark the ground.
  static constexpr int32_t kAlphaLayer = 11;

  // CollectLand, then CollectEntities.
  eTextureTypeCollector(eLandContext& land, const eBoundingCircle2& area);
  // Only the circle: triangles are added by the caller.
  explicit eTextureTypeCollector(const eBoundingCircle2& area) : area_(area) {}

  void CollectLand();
  void CollectEntities();
  // The triangle of the points moved by the transform, appended (zero
  // alphas and pairs) when its bounding box meets the circle's; else null.
  eTypeTriangle* AddTriangle(const Vec3 (&points)[3], const Mat34& transform);
  // Writes the kinds into the territory's and the land's nodes.
  void Apply(eTerrainProcessor& context);

  const std::vector<eTypeTriangle>& GetTriangles() const { return triangles_; }

 private:
  // The object's mesh triangles when one of its views draws on the alpha
  // layer; `pair` is given to each.
  void CollectObject(eEntity& object, Scene::eTerrainKind pair);

  eLandContext* land_ = nullptr;
  eBoundingCircle2 area_;
  std::vector<eTypeTriangle> triangles_;
};

}  // namespace SceneEditor
