// A game entity's hit volumes with the set's material. Not built yet: this
// shell owns the volume records the body simulators read
// (geometry/entity_volume.h), of which reading makes none, and answers the
// calls the game entity makes with what a set without volumes does
// (nothing; no overlap pending; no bone moved).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "geometry/entity_volume.h"

class eGameEntity;

class eGameEntityVolumes {
 public:
  eGameEntityVolumes() = default;
  eGameEntityVolumes(const eGameEntityVolumes&) = delete;
  eGameEntityVolumes& operator=(const eGameEntityVolumes&) = delete;

  // The records in the order they were made.
  std::span<Entity::eVolume* const> Pointers() const { return pointers_; }
  bool IsEmpty() const { return volumes_.empty(); }
  // Whether an overlap waits for the next quant.
  bool NeedsUpdates() const { return false; }

  void CopyFrom(const eGameEntityVolumes& source) { (void)source; }
  void Bind(eGameEntity* entity) { (void)entity; }
  void Rebind() {}
  void Validate() {}
  void RemoveShapeless() {}
  void StepOverlaps() {}
  void CheckThickness() {}
  // Whether a volume's bone moved since the last check (each check stores
  // the bones' revisions).
  bool CheckBoneRevisions() { return false; }
  void Clear() {
    pointers_.clear();
    volumes_.clear();
  }

 private:
  std::vector<std::unique_ptr<Entity::eVolume>> volumes_;
  std::vector<Entity::eVolume*> pointers_;
};
