// The land extender base: what every kind that reshapes the scene's terrain
// shares (the map's own heightmap, building and crater patches). The
// territory composes its heightmap from the land extenders added to it: it
// asks each for the cell rectangle it touches and has it write its terrain
// there (Modify).
//
// An extender is applied when its entity refreshes after spawning and when
// a state update shows it, re-applies itself after every move of a spawned
// entity that changes its matrix by more than 0.00001 in some element, and
// is removed when the entity is hidden, turned off or leaves the world. Each
// change has the path grid recompute the area, and the entities standing in
// it are re-placed at their offset over the new ground (in the map editor)
// or made to fall (otherwise). Description keys, one block each, written
// where they differ from the description's extender:
//
//   {Extender "land_patch" {On 0} {UpdateEntities 0}}
#pragma once

#include "core/rect.h"
#include "entity/extenders/extender.h"
#include "math/mat34.h"

class eBoundingObb2;
class eEntity;

namespace Entity {

class ePlacementCollection;

class eLandExtender : public eExtender {
 public:
  enum : int32_t { kOn = 54, kUpdateEntities = 55 };

  ~eLandExtender() override = default;

  // --- The extender ---------------------------------------------------------------------
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  // The base copy (name and mask), then on and update entities.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // "on" (a change applies or removes) and "update_entities".
  void DDA_Handle() override;

  // --- The kind's operations ------------------------------------------------------------
  // Apply when on, else Remove.
  virtual void Update();
  // The area the change covers, as an oriented box in the plane; the base
  // has none (centre (0, 0), axis (1, 0), no extent).
  virtual void GetArea(eBoundingObb2& out) const;
  // Writes the change into the territory's heightmap, within the rectangle
  // (null: everywhere). Whether anything was written; the base writes
  // nothing. Called by the territory only.
  virtual bool Modify(const Rect* rect);
  // Takes the change out of the territory; nothing unless applied.
  virtual void Remove();
  // Fits the change to the terrain as it is now and writes it again (the
  // terrain-type tool calls it after repainting cells under it; with
  // `settle` the entities of the area are re-placed as after a move).
  // Whether anything was written; the base writes nothing.
  virtual bool Refresh(bool settle);

  // Makes the change part of the territory's heightmap: nothing while the
  // owner is hidden or was never given a position.
  void Apply();

  // The plane bounding box of the area grown by 1 on every side and
  // truncated toward zero: (left, top) = (x0, y0), (right, bottom) = (x1,
  // y1). The territory recomposes within it.
  Rect GetCellRect() const;

  // A game entity's "land" extender, else its "land_patch", else its
  // "land_patch_height"; null for null and other entities.
  static eLandExtender* Find(eEntity* entity);

  bool IsOn() const { return on_; }
  bool UpdatesEntities() const { return updateEntities_; }
  bool IsApplied() const { return applied_; }
  // The owner's world matrix when the change was last written.
  const Mat34& GetTransform() const { return transform_; }

 protected:
  // The kind as the registry makes it: grouped, listed and saved, hearing
  // refresh, shutdown, move, draw and state events.
  eLandExtender();
  struct eBare {};
  // The blank copy: no mask bits.
  explicit eLandExtender(eBare) {}

  // Collects the entities standing in the area (as the stored transform
  // places it), when entities are updated, the scene is not loading and
  // the territory has a heightmap.
  void CollectEntities(ePlacementCollection& collection) const;
  // Outside the map editor every collected entity falls and the collection
  // is emptied; in it the entities stay to be re-placed.
  void SettleEntities(ePlacementCollection& collection) const;
  // The path grid recomputes the area grown by 30 units (not while the
  // scene loads).
  void InvalidateArea() const;

  Mat34 transform_ = Mat34::Identity;
  bool on_ = true;
  bool updateEntities_ = true;
  bool moving_ = false;
  bool applied_ = false;

 private:
  void OnMoved();
  void DrawArea(intptr_t context) const;
};

// Applies (mode 1) or removes (mode 0) the land changes of a game entity
// and, first, of the entities linked to it, each only when its extender is
// on and not yet applied, or applied; other modes and other entities do
// nothing. The editor switches the terrain this way between editing and
// simulation.
void SetLandPatchesApplied(eEntity* entity, int32_t mode);

}  // namespace Entity
