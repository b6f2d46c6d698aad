// The land context: what the terrain editing mode and its tools work on, one
// record for the whole editor. Binding it takes the scene's land entity, its
// big poly view (the map mesh), the land heightmap extender and the grass
// extender of the entity that carries that view, and the view's big mesh. The
// land-changed flags say which land files a save must write (1 the mesh, 2
// the heights, 4 the grass).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "math/mat34.h"
#include "math/vec3.h"

class eBigMesh;
class eBigPolyView;
class eBone;
class eEntity;
class eGameEntity;
class eHeightmap;

namespace Entity {
class eLandGrassExtender;
class eLandHeightmapExtender;
}  // namespace Entity

namespace SceneEditor {

class eLandContext {
 public:
  enum : uint32_t { kChangedMesh = 1, kChangedHeights = 2, kChangedGrass = 4 };

  // Everything null, the flags clear.
  void Clear();
  // Clear, then the scene's land entity.
  void Bind();
  // Clear, then that entity (null leaves the context clear).
  void Bind(eGameEntity* land);
  // Whether strokes can run: a land entity whose map mesh is a big mesh.
  bool IsBound() const { return landEntity != nullptr && bigMesh != nullptr; }

  // The land view's bone world matrix (refreshed when stale), the identity
  // without a bone.
  Mat34 GetViewMatrix() const;
  // A world point in the land view's frame and back. A rotation that cannot
  // be inverted leaves the translation alone to undo.
  Vec3 WorldToLand(const Vec3& point) const;
  Vec3 LandToWorld(const Vec3& point) const;
  // The land heightmap extender's heightmap, or null.
  eHeightmap* GetHeightmap() const;

  eGameEntity* landEntity = nullptr;
  eBigPolyView* landView = nullptr;
  Entity::eLandHeightmapExtender* heightmapExtender = nullptr;
  Entity::eLandGrassExtender* grassExtender = nullptr;
  eBigMesh* bigMesh = nullptr;
  uint32_t changedFlags = 0;
  // The bone that carries the land view (not one of the six words: kept so
  // that the frame follows the view without a search).
  eBone* viewBone = nullptr;
};

// The editor's one land context.
eLandContext& LandContext();

// Depth first over the entity's bones (each bone's views, then its children
// in order): the first big poly view that has its mesh, and its bone.
eBigPolyView* FindBigPolyView(eEntity* entity, eBone** bone = nullptr);

}  // namespace SceneEditor
