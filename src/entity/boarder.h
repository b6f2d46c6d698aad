// The boarder: a game entity's boarding graph, along which soldiers walk
// into and out of its places, and the walkers on it. Not built yet: this
// shell keeps an owner and answers the calls the game entity makes with what
// an entity without a boarding graph does (nothing, no walkers). Every game
// entity points at the one shared empty boarder until it reads a "Boarder"
// block of its own.
#pragma once

#include <cstdint>

#include "io/resource.h"

class eGameEntity;

namespace Entity {

class eBoarder : public eResource {
 public:
  eBoarder() = default;

  // The one boarder of the entities that have none of their own.
  static eBoarder& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  eGameEntity* GetOwner() const { return owner_; }
  void SetOwner(eGameEntity* owner) { owner_ = owner; }

  tRef<eResource> New() const override { return tRef<eResource>(new eBoarder(), kAdoptRef); }
  using eResource::Write;
  void Write(eSDLWriter& writer) const { (void)writer; }

  // What the game entity asks of it; the graph and its walkers come with
  // the boarder itself.
  bool HasWalkers() const { return false; }
  void Quant() {}
  void AddPlaceNodes() {}
  void RestoreWalkers() {}
  void OnSkeletonChanged(intptr_t argument) { (void)argument; }
  void OnLinkChanged() {}

 private:
  eGameEntity* owner_ = nullptr;
};

// Never destroyed: an entity released late still finds it.
inline eBoarder& eBoarder::Empty() {
  static auto* empty = new eBoarder;
  return *empty;
}

}  // namespace Entity
