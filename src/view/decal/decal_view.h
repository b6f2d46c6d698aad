// The decal view: a sprite view whose picture is stamped onto what lies
// under its bone: scorch marks, craters, blob shadows under units
// ("OwnerShadow"), tyre marks. By default it projects onto the meshes of
// poly views that declared themselves decal targets ("DecalTarget", and
// "DecalTargetDynamic" for dynamic decals); otherwise it lies as one flat
// quad, or is drawn as a plain sprite.
//
// Projection runs only when something changed: the owner bone moved (its
// transform stamp), a target was taken off its bone, Invalidate ran, or a
// texture variant changed the material. Moving decals ("Dynamic", or
// decals of a raw prototype) redraw the targets' own triangles with the
// decal's material (index mode); static ones clip the targets' triangles to
// the decal's quad in the target's plane (eTriangleClipper) and hand the
// pieces to the mesh groups, which draw them in a few calls.
//
//   DecalView scorch {Sprite "/fx/scorch.dds"} {Dynamic}
//
// A decal is always stamped with orientation Normal, whatever its data says.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "view/decal/decal_mesh.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/sprite_view.h"

class eDecalView : public eSpriteView {
 public:
  // decalFlags.
  static constexpr uint16_t DecalOwnerShadow = 0x1;
  static constexpr uint16_t DecalDynamic = 0x2;
  static constexpr uint16_t DecalStatic = 0x4;     // computed: no bump material, not Dynamic
  static constexpr uint16_t DecalProjected = 0x8;  // projected geometry exists
  static constexpr uint16_t DecalOrderMask = 0xFF00;

  // The flags of the mesh-group records the decal's pieces join with.
  static constexpr uint32_t GroupFlagsFlat = 0x2000;
  static constexpr uint32_t GroupFlagsOwnerColour = 0x800;
  static constexpr uint32_t GroupFlagsClipped = 0x2700;

  // Projecting on meshes, the kind bit set.
  eDecalView();
  ~eDecalView() override;

  // --- Slots ------------------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The sprite view's restart, then a stamping pass.
  void Restart() override;
  void ApplyTexMod(eTexModContext& context) override;
  // A Dynamic decal lets its decal mesh go.
  void DropDecalData() override;
  int GetBounds(Box3& box, const Mat34& world) override;
  void Draw(Render::eContext& context, const Mat34& world) override;
  // Project on meshes or lie flat; the decal rebuilds.
  void SetProjectOnMeshes(bool on) override;
  // Rebuild on the next draw: the decal's targets or its owner changed.
  virtual void Invalidate();

  // --- The rest ---------------------------------------------------------------------
  // Recomputes the static bit and rebuilds when the owner moved or a
  // target changed (before drawing, and by a stamping pass).
  void Update(const Mat34& world);
  // The matrix with its first two rows scaled by r_stampResolutionScale,
  // unless the sprite's animator scales it itself.
  Mat34 ScaledMatrix(const Mat34& matrix) const;
  // Drawn as a sprite: neither projected on meshes nor static.
  bool IsPlainSprite() const;
  // The sprite's material as the decal's own copy.
  void TakeMaterialCopy();

  uint16_t GetDecalFlags() const { return decalFlags_; }
  void SetDecalFlags(uint16_t flags) { decalFlags_ = flags; }
  Render::eMaterial* GetMaterial() const { return material_.Get(); }
  eDecalMesh* GetDecalMesh() const { return decalMesh_.Get(); }
  const std::vector<tRef<eTransitMesh>>& GetTransitMeshes() const { return transitMeshes_; }
  int32_t GetTriangleCount() const { return triangleCount_; }
  uint16_t GetOwnerStamp() const { return ownerStamp_; }

 private:
  bool IsOwnerShadowHidden() const;
  void RecomputeStatic();
  void Rebuild(const Mat34& world);
  void BuildFlatQuad(const eSpriteVertex (&corners)[4], const Mat34& world);
  // The record's triangles clipped to the decal's quad in the target's
  // plane into the transit mesh; false when nothing is left.
  bool ClipTarget(const ePolyView::eDecalTarget& record, const uint16_t* indices, const eSpriteVertex (&corners)[4],
                  const Mat34& frame, eTransitMesh& mesh);
  void ReleaseTransitMeshes();
  // The material's vertex-program variant, its flags rebuilt on a change.
  void SetVertexVariant(uint32_t variant);
  // The material as the static pieces draw it in the mesh groups.
  void PrepareGroupMaterial();
  uint32_t BoneTint() const;

  tRef<Render::eMaterial> material_;
  // The projected draw's template.
  int32_t layer_ = -1;
  uint32_t colour_ = 0xFFFFFFFF;
  uint16_t shaderKey_ = 0;
  uint16_t primitiveFlags_ = 0;
  int32_t triangleCount_ = 0;

  uint16_t ownerStamp_ = 0xFFFF;
  tRef<eDecalMesh> decalMesh_;
  Vec3 boundsMin_;
  Vec3 boundsMax_;
  std::vector<tRef<eTransitMesh>> transitMeshes_;
  uint16_t decalFlags_ = 0;
};
