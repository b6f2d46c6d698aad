// The placer: the named places of a game entity that other entities occupy
// (crew seats, gun positions, structure bones). Not built yet: this shell
// keeps an owner and answers the calls the game entity makes with what an
// entity without places does (nothing). Every game entity points at the one
// shared empty placer until it reads a "Placer" block of its own.
#pragma once

#include "core/referenced.h"

class eGameEntity;

namespace Entity {

class ePlacer : public eReferenced {
 public:
  ePlacer() = default;

  // The one placer of the entities that have none of their own.
  static ePlacer& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  eGameEntity* GetOwner() const { return owner_; }
  void SetOwner(eGameEntity* owner) { owner_ = owner; }

  // What the game entity asks of it; places and occupants come with the
  // placer itself.
  void Refresh() {}
  void Rebind() {}
  void ShutdownOccupants() {}
  void ApplyObstacleModes() {}
  void ApplyObstacleModeOf(eGameEntity* occupant) { (void)occupant; }
  void FreePlace(eGameEntity* occupant) { (void)occupant; }

 private:
  eGameEntity* owner_ = nullptr;
};

// Never destroyed: an entity released late still finds it.
inline ePlacer& ePlacer::Empty() {
  static auto* empty = new ePlacer;
  return *empty;
}

}  // namespace Entity
