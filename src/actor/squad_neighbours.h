// A search of the inventory boxes of an actor and of its squad's humans
// near it: the actor's own box first, then each neighbour's in squad order.
// The neighbours are the other members that are humans, neither inactive nor
// dead or dying and closer than twice the squad's radius. The healers and
// the suppliers find bandages and supplies so.
//
// Main thread; the list is the search's own.
#pragma once

#include <cstddef>
#include <vector>

#include "items/location.h"

class eActor;
class eTags;

namespace Actor {

class eSquad;

class eSquadNeighbours {
 public:
  // The actor alone, or with its neighbours when asked; the search starts
  // in the actor's box.
  void Build(eActor* actor, bool withNeighbours);
  // The next item whose stuff holds the filter's tags: in the current
  // member's grid (FindInBox) or box list (FindNextInBox); at a box's end
  // the search goes on in the next member's. False after the last member.
  bool FindInBox(const eTags& filter);
  bool FindNextInBox(const eTags& filter);

  const std::vector<eActor*>& GetMembers() const { return members_; }
  Inventory::eLocation& GetLocation() { return location_; }
  eSquad* GetSquad() const { return squad_; }

 private:
  bool Find(const eTags& filter, bool grid);
  void StartBox();

  eSquad* squad_ = nullptr;
  std::vector<eActor*> members_;
  size_t index_ = 0;
  Inventory::eLocation location_;
};

}  // namespace Actor
