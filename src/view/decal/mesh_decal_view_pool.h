// The mesh decal pool: the view that carries the mesh decals of one bone.
// The entity code casts a decal on a bone (CastOnBone) and gets a key back,
// with which it removes the decal later (RemoveOnBone). The pool is made on
// the bone's first decal and attached to it at LOD levels 0 and 1; it holds
// one mesh decal view per material and order value, kept in ascending order
// value (the order they draw in), and hands out keys from 1 upward (0 is
// never a key: it means that nothing was hit).
#pragma once

#include <cstdint>
#include <vector>

#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/decal/mesh_decal_view.h"
#include "view/view.h"

class eSprite;

class eMeshDecalViewPool : public eView {
 public:
  eMeshDecalViewPool() = default;
  ~eMeshDecalViewPool() override;

  // The decal's key on the bone's pool (made when the bone has none), or 0
  // when the decal hit nothing.
  static uint32_t CastOnBone(eBone* bone, eSprite& sprite, const Mat34& decal, int32_t order, bool matchByTexture);
  // Removes the decal of the key from the bone's pool.
  static void RemoveOnBone(eBone* bone, uint32_t key);
  // The bone's pool; made and attached (LOD levels 0 and 1, not coarser)
  // when the bone has none. Null without a bone.
  static tRef<eMeshDecalViewPool> GetForBone(eBone* bone);

  // --- Slots ------------------------------------------------------------------------
  tRef<eResource> New() const override;
  // The view fields, the next key, then every decal view (a private copy
  // when it asks for one, else shared).
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  int GetKind() const override { return KindMeshDecalPool; }
  // The decal views in order.
  void Draw(Render::eContext& context, const Mat34& world) override;

  // --- Decals -----------------------------------------------------------------------
  // Casts with the view of the sprite's material (with matchByTexture: of
  // its first texture) and the order value, made when missing; the key
  // advances only when the decal hit something.
  uint32_t Cast(eSprite& sprite, const Mat34& decal, int32_t order, bool matchByTexture);
  void Remove(uint32_t key);

  const std::vector<tRef<eMeshDecalView>>& GetViews() const { return views_; }
  uint32_t GetNextKey() const { return nextKey_; }

 private:
  std::vector<tRef<eMeshDecalView>> views_;
  uint32_t nextKey_ = 1;
};
