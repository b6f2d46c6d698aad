// Mesh decals: pictures (wounds, scorch and bullet marks) stuck onto the
// surface of a model. A sprite's picture is projected along the decal's z
// axis onto the poly-view meshes of one bone: the front-facing triangles
// connected to the one under the decal's centre are cut to the picture's
// outline by the planar triangle clipper, and the pieces, textured and faded
// where the surface turns away, become triangles of a decal mesh drawn with
// the bone.
//
// A mesh decal view holds the decals of one material and order value in one
// decal mesh (mesh_decal_mesh.h), oldest first, each as a record of its key
// and its vertex and index ranges. Removing a decal marks its record; the
// next draw (or a cast that needs room) compacts the mesh, moving the later
// decals down. When a cast would pass the mesh's limits, the oldest decals
// make room. The pool view of a bone (mesh_decal_view_pool.h) owns the
// decal views and hands out the keys.
//
// Casting (Cast, ClipMesh): decal space has the picture's corner at its
// origin, the sprite's pixels as units, and +z towards a surface that can
// take the decal. The cut happens once, on a copy of each mesh's vertices
// brought into decal space, in one scratch buffer that every cast reuses;
// triangles are walked from the seed with an explicit stack, so a large
// connected mesh never deepens the call stack. A cast whose scratch alone
// would pass the decal mesh's limits is refused whole.
//
// Everything here runs on the thread that builds the frame and the entities'
// updates (the scratch and its clipper are shared).
#pragma once

#include <cstdint>
#include <vector>

#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/decal/mesh_decal_mesh.h"
#include "view/poly_view.h"

class eSprite;

class eMeshDecalView : public ePolyView {
 public:
  // The layer the decals draw in (the ground decal layer).
  static constexpr int32_t DecalLayer = 7;

  // One decal: key 0 marks a removed one.
  struct eRecord {
    uint32_t key = 0;
    int32_t vertexCount = 0;
    int32_t firstVertex = 0;
    int32_t indexCount = 0;
    int32_t firstIndex = 0;
  };

  // The pieces of one cast before they join the decal mesh.
  struct eScratch {
    std::vector<uint8_t> vertices;  // decal format, 36 bytes each
    std::vector<uint32_t> indices;  // from the scratch's first vertex
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    void Reset() {
      vertexCount = 0;
      indexCount = 0;
    }
  };

  // A blank view: no material, order -1, no mesh.
  eMeshDecalView();
  // A view of the material and order value with its empty decal mesh.
  eMeshDecalView(tRef<Render::eMaterial> material, int32_t order);

  // --- Slots ------------------------------------------------------------------------
  tRef<eResource> New() const override;
  // The view fields and the decal mesh (a private copy when asked), then
  // the records, the order value and the pending compaction.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  int GetKind() const override { return KindBase; }
  int GetBounds(Box3& box, const Mat34& world) override {
    (void)box;
    (void)world;
    return BoundsNone;
  }
  // Compacts when a decal was removed, then submits the decal mesh in the
  // decal layer when it holds a decal.
  void Draw(Render::eContext& context, const Mat34& world) override;

  // --- Decals -----------------------------------------------------------------------
  // Projects the sprite's picture through the decal matrix (decal space to
  // the world) onto the owner bone's poly views; the key, or 0 when no
  // mesh took part, the matrix cannot be inverted ("Invalid mesh decal
  // matrix, casting on bone '%1%'") or the cast alone passes the limits.
  uint32_t Cast(uint32_t key, eSprite& sprite, const Mat34& decal);
  // Marks the first decal of the key removed.
  void Remove(uint32_t key);
  // Adds the decal's pieces on one mesh to the scratch; meshToDecal brings
  // the mesh's vertices into decal space.
  void ClipMesh(eScratch& scratch, eMultiMesh& mesh, eSprite& sprite, const Mat34& meshToDecal);
  // Drops the removed decals and moves the later ones down.
  void Compact();
  // Removes the oldest decals until the scratch fits after the used
  // vertices and indices.
  void EnforceLimits(const eScratch& scratch);

  eMeshDecalMesh* GetDecalMesh() const { return dynamic_cast<eMeshDecalMesh*>(GetMesh()); }
  Render::eMaterial* GetMaterial() const;
  int32_t GetOrder() const { return order_; }
  const std::vector<eRecord>& GetRecords() const { return records_; }
  bool IsCompactionPending() const { return compactionPending_; }

 private:
  std::vector<eRecord> records_;
  bool compactionPending_ = false;
  int32_t order_ = -1;
  uint32_t extra_ = 0;
};
