// Land patches: buildings, trenches, craters and roads that reshape the
// terrain under them. The bones of the patch's model that carry the
// parameter "land" hold land meshes, pressed into the territory's heightmap;
// bones with "align" hold meshes draped over the terrain. Once a game runs
// (never while an editor is active, unless its "Patch" action is pressed) a
// "land_patch" cuts the outline of its zone named "cut" into the big map
// mesh, and a "land_patch_height" lifts the map mesh's vertices under it to
// the new heights. Description keys, one block each:
//
//   {Extender "land_patch" {NoNormals} {RandomRotate} {AlignEnabled} {AlignStacked}
//                          {AlignVolumes} {TerrainType road dust}}
//
// NoNormals, RandomRotate, AlignEnabled and AlignStacked are written where
// they differ from the description's; AlignVolumes and TerrainType belong
// to the description only.
//
// A "land_patch" with a "cut" zone sets the heights of the cells it covers;
// one without only raises them.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/land/land_extender.h"
#include "math/box2.h"

class eBone;
class ePolyView;

namespace Entity {

class eLandHeightmapExtender;

class eLandPatchExtender : public eLandExtender {
 public:
  enum : int32_t {
    kRandomRotate = 491,
    kAlignEnabled = 492,
    kAlignStacked = 493,
    kAlignVolumes = 494,
    kTerrainType = 495,
    kNoNormals = 496,
  };

  // --- The extender ---------------------------------------------------------------------
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  // The land copy, then the six key fields.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The land properties, "random_rotate", "align_enabled",
  // "align_stacked", "no_normals" and the action "Patch".
  void DDA_Handle() override;

  // --- The land operations ----------------------------------------------------------------
  // As the base; switched off, the align meshes are draped again next time.
  void Update() override;
  // The box of the land and align meshes as the stored transform places
  // them, along the transform's first row; none without a land mesh.
  void GetArea(eBoundingObb2& out) const override;
  // Drapes the align meshes (once per change outside the editor) and
  // presses the land meshes within the rectangle (null: all of them);
  // whether the model has a land mesh.
  bool Modify(const Rect* rect) override;
  // As the base; the visibility grid then recomputes the patch's box.
  void Remove() override;
  // The align meshes draped again and the land meshes pressed again (with
  // `settle`, removed and applied as after a move). Whether the model has
  // a land mesh.
  bool Refresh(bool settle) override;

  // --- The patch's operations -------------------------------------------------------------
  // Cuts or lifts the big map mesh; nothing in the base.
  virtual void ApplyToMapMesh() {}
  // Whether pressing sets heights unconditionally (true here).
  virtual bool ReplacesHeights() const { return true; }

  // Presses the triangles of a view on a "land" bone into the territory's
  // heightmap (only within the world rectangle when one is given), then
  // has the touched cells recomputed.
  void PressMesh(ePolyView& view, eBone& bone, const Rect* rect = nullptr);
  // Drapes the mesh of a view on an "align" bone over the terrain: each
  // vertex of the description's mesh is moved up to the ground under it.
  // A view whose mesh differs from the description's in vertex count or
  // size is warned about and left.
  void AlignMesh(ePolyView& view, eBone& bone, const eLandHeightmapExtender* map);

  // The applied-to-map-mesh byte of the entity's "land_patch", else its
  // "land_patch_height" extender; false without either.
  static bool IsAppliedToMapMesh(eEntity* entity);

  bool IsAppliedToMapMesh() const { return appliedToMapMesh_; }
  uint16_t GetTerrainType() const { return terrainType_; }
  bool IsVisibilityRegistered() const { return visibilityRegistered_; }

  // A visible poly view on a bone carrying "land" or "align", with its bone.
  struct eLandView {
    ePolyView* view = nullptr;
    eBone* bone = nullptr;
    bool land = false;
  };

 protected:
  eLandPatchExtender() = default;
  explicit eLandPatchExtender(eBare bare) : eLandExtender(bare) {}

  // The owner's land and align views, the whole bone tree; whether one of
  // them is on a "land" bone.
  bool CollectLandViews(std::vector<eLandView>& out) const;

  bool randomRotate_ = false;
  bool alignEnabled_ = false;
  bool alignStacked_ = false;
  bool appliedToMapMesh_ = false;
  bool alignVolumes_ = false;
  bool noNormals_ = false;
  uint16_t terrainType_ = 0;
  bool visibilityRegistered_ = false;
  Box2 box_;
  bool aligned_ = false;

 private:
  void RotateAtRandom();
  // Moves each hit volume's bone so that the volume stands over the map's
  // own heightmap as high as it stood in the description.
  void AlignVolumes(eGameEntity& map);
};

// "land_patch": cuts its "cut" zone's outline into the map mesh.
class eLandPatchCutExtender : public eLandPatchExtender {
 public:
  eLandPatchCutExtender();

  const char* GetServerName() const override { return "land_patch"; }
  void HandleEvent(const eExtenderEvent& event) override;
  tRef<eResource> New() const override;

  // Nothing once cut or without a "cut" zone. A cut that leaves more than
  // 65,536 faces or vertices is not made.
  void ApplyToMapMesh() override;
  // Whether the owner has a zone named "cut".
  bool ReplacesHeights() const override;

 private:
  explicit eLandPatchCutExtender(eBare bare) : eLandPatchExtender(bare) {}
};

// "land_patch_height": lifts the map mesh's vertices under it.
class eLandPatchHeightExtender : public eLandPatchExtender {
 public:
  eLandPatchHeightExtender();

  const char* GetServerName() const override { return "land_patch_height"; }
  tRef<eResource> New() const override;

  void ApplyToMapMesh() override;

 private:
  explicit eLandPatchHeightExtender(eBare bare) : eLandPatchExtender(bare) {}
};

}  // namespace Entity
