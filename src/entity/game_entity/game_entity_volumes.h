// A game entity's hit volumes (game_entity_volume.h) with the set's
// material. The set owns the volumes in the order of the description's
// "Volume" blocks, binds them to the entity's bones, gives every volume
// without a material of its own the set's (the description's
// "DefaultMaterial", else the first of "flesh steel wood concrete sand ice"
// among the description's props, else the default material), removes
// volumes that cannot work, runs the overlap bookkeeping while some volume
// overlaps, checks armour thickness and draws the volumes for debugging
// ("v_volumes", "v_volumeMode", "v_volumeNames").
//
// Materials are counted: a description keeps its record alive past the
// mission's table, and binding resolves a record the current table no
// longer lists again by its name, so a prototype cached from the last
// mission never keeps a stale record.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/console.h"
#include "core/tag.h"
#include "entity/game_entity/game_entity_volume.h"

class eGameEntity;
class eGameEntityMaterial;

namespace Render {
class eContext;
}

namespace Entity {

extern Core::eConsoleVariable v_volumes;
extern Core::eConsoleVariable v_volumeMode;
extern Core::eConsoleVariable v_volumeNames;
// Non-zero: reading a volume warns when its matrix is not orthonormal.
extern Core::eConsoleVariable dbg_volumeMatrixLoad;
// Non-zero: copying a game entity checks its volumes' armour thickness.
extern Core::eConsoleVariable dbg_volumes;

// The first volume whose first tag is the name, or null.
eVolume* FindVolume(std::span<eVolume* const> volumes, const eTag& name);
// The debug colour (ARGB) of a volume's flags in a "v_volumeMode" mode.
uint32_t VolumeColour(int mode, uint16_t flags);

}  // namespace Entity

class eGameEntityVolumes {
 public:
  eGameEntityVolumes() = default;
  ~eGameEntityVolumes() { Clear(); }
  eGameEntityVolumes(const eGameEntityVolumes&) = delete;
  eGameEntityVolumes& operator=(const eGameEntityVolumes&) = delete;

  // The volumes in the order they were made, as they are and as the body
  // simulators see them.
  std::span<Entity::eVolume* const> Volumes() const { return volumes_; }
  std::span<Physics::eVolumeRecord* const> Pointers() const { return records_; }
  bool IsEmpty() const { return volumes_.empty(); }
  size_t Size() const { return volumes_.size(); }
  Entity::eVolume* Find(const eTag& name) const { return Entity::FindVolume(volumes_, name); }
  // Takes the volume over and appends it.
  Entity::eVolume* Add(std::unique_ptr<Entity::eVolume> volume);

  // Whether an overlap waits for the next quant.
  bool NeedsUpdates() const { return pending_ != 0; }
  void MarkOverlapPending() { pending_ = 1; }

  const std::shared_ptr<eGameEntityMaterial>& GetMaterial() const { return material_; }
  void SetMaterial(std::shared_ptr<eGameEntityMaterial> material) { material_ = std::move(material); }

  // Deletes every volume; the material becomes null.
  void Clear();
  // Copies of the source's volumes (sharing their descriptions) and its
  // material.
  void CopyFrom(const eGameEntityVolumes& source);
  // Owners, bones and materials for the entity; warns "Undefined material
  // for entity : %1%" when some volume took the default material, unless
  // the entity's name ends in "_x" or "_xx".
  void Bind(eGameEntity* entity);
  // Binds every volume again and deletes those whose bone is gone.
  void Rebind();
  // Deletes the volumes without a trace volume.
  void RemoveShapeless();
  // Warns "Invalid volume \"%1%\" in %2%" for each volume without a trace
  // volume, then removes them.
  void Validate(const eGameEntity* entity);
  // Once per quant while an overlap is pending.
  void StepOverlaps();
  // Warns about each "bullet" or "blast" volume with a side of no
  // thickness.
  void CheckThickness() const;
  // Whether a volume's bone moved since the last check; the moved ones are
  // brought up to date.
  bool CheckBoneRevisions();
  // Each volume's outline in its mode colour while "v_volumes" is on, into
  // the shared debug line mesh.
  void DebugDraw(Render::eContext& context) const;

 private:
  void Erase(bool (*remove)(Entity::eVolume& volume));

  std::vector<Entity::eVolume*> volumes_;  // owned
  std::vector<Physics::eVolumeRecord*> records_;
  std::shared_ptr<eGameEntityMaterial> material_;
  uint8_t pending_ = 0;
};
