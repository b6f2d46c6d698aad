// The entity selection: the entities an editing mode (the entity manager,
// and game control's unit selection derived from it) has picked, held by
// soft links in selection order. An entity destroyed while selected reads as
// a null entry that every walk skips and the next Update drops.
//
// The filter (Accept) decides which entities a pick, a box or a filtered
// select may take, by the flags below. A change of the set sends event 1028
// to every subscriber unless notifications are off for a batch. The set
// follows the scene: event 1013 (the scene is being destroyed) clears it,
// event 1023 (each quant) runs Update.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/eventable.h"
#include "core/soft_link.h"
#include "editor/selection.h"
#include "math/box3.h"
#include "math/mat34.h"

namespace SceneEditor {

// The filter flags of Accept and of every filtered operation.
enum eSelectionFilter : int {
  FilterMap = 0x1,                  // entities of layer 1 pass
  FilterMission = 0x2,              // entities of layer 2 pass
  FilterShownThroughFog = 0x4,      // layer 0 entities the current player sees
  FilterOwnActors = 0x8,            // actors whose bit for the current player is set may pass
  FilterOtherActors = 0x10,         // actors whose bit is clear may pass
  FilterLandscape = 0x80,           // only "landscape" entities; without it, only others
  FilterVisibleGameEntity = 0x200,  // only the layer tests on a visible game entity
  FilterStructureOwner = 0x400,     // a structure's part stands for its owner
};

inline constexpr int kEventSelectionChanged = 1028;

class eSelectionEntity : public eSelection<eEntity*, SoftLink<eEntity>>, public eEventable {
 public:
  eSelectionEntity();
  // Clears (announcing it while notifications are on) and unsubscribes.
  ~eSelectionEntity() override;

  // --- The interface ------------------------------------------------------------------------
  void Draw(Render::eContext& context) override;
  void Clear() override;
  void DeleteItems() override;
  void SetPosition(int index, const Vec3& position) override;
  Vec3 GetPosition(int index) override;
  void Rotate(int index, float angle) override;
  int GetCount() override { return static_cast<int>(size()); }
  DDA::eServer* GetServer(int index) override;
  eEntity* GetEntity(int index) override;
  eGameEntity* GetGameEntity(int index) override;
  eActor* GetActor(int index) override;
  // Takes game entities only; anything else is ignored.
  void Select(void* object, bool add) override;
  void Update() override;

  // --- The entity selection's own -------------------------------------------------------------
  void OnChanged(bool keepCurrent) override;
  virtual bool Accept(eEntity* entity, int flags);
  // Event 1028 to every subscriber.
  virtual void NotifyChanged();

  void HandleEvent(eEvent& event) override;

  // Adds or removes the entity (with FilterStructureOwner its structure's
  // owner instead); true when the set changed. The entity itself is not
  // filtered: callers filter first.
  bool SelectFiltered(eEntity* entity, bool add, int flags);
  // Adds every accepted entity inside the projected screen box.
  void SelectInBox(const Box3& screenBox, int flags);
  // Toggles the accepted entity under the projected screen point: the
  // nearest whose hit volumes the pick line meets, else the first in scene
  // order standing within its radius of the line, else the nearest whose
  // model's box the line meets.
  void PickAt(const Vec3& screenPoint, int flags);
  // The live entities in selection order.
  std::vector<eEntity*> GetEntities() const;
  // Appends the accepted entities inside the box (a linked entity's
  // outermost holder for it), in scene order.
  void GatherInBox(std::vector<eEntity*>& out, const Box3& screenBox, int flags);
  // Whether a corner of the entity's hit volumes, or else its position,
  // projects strictly inside the box.
  static bool IsInBox(eEntity* entity, const Box3& screenBox);
  // Whether the entity is selected.
  bool Contains(const eEntity* entity) const;

  // Per-item offsets that the owning mode attaches for SetPosition (not
  // owned; null for none).
  void SetOffsets(const std::vector<Mat34>* offsets) { offsets_ = offsets; }
  // Draw runs Update first.
  void MarkStale() { stale_ = 1; }
  eEntity* GetCurrent() const { return current_; }
  void SetNotify(bool on) { notify_ = on ? 1 : 0; }
  bool GetNotify() const { return notify_ != 0; }

 protected:
  // The index of the entity's entry, or -1.
  int Find(const eEntity* entity) const;
  // Removes the entry at the index with current set to its entity.
  void RemoveAt(int index);

  eEntity* current_ = nullptr;
  const std::vector<Mat34>* offsets_ = nullptr;
  uint8_t changed_ = 0;
  uint8_t notify_ = 1;
  uint8_t stale_ = 0;
};

// Whether the actor's bit for the current player is set: the actors' answer
// through the editor's group; false for an entity that is no actor.
bool IsOwnActor(eEntity* entity);

}  // namespace SceneEditor
