// The mine console commands' calls into the subsystems that give and carry
// out orders, which lie above the mission logic: the sapper orders of the
// AI, the actors' order queue and game control's selection. The owners bind
// the entries (core/service.h). Unbound, no order is made, no actor takes
// one and game control selects nothing; the makers and the selection say so
// once in the log.
//
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/service.h"

class eActor;
class eEntity;

namespace Order {
class eOrder;
}

namespace Helper {

namespace Mining {
class eLayingField;
}
namespace Defusing {
class eScavengingField;
}

struct eSapperOrderCalls : Core::eServiceGroup {
  eSapperOrderCalls();

  // A new order that lays mines cell by cell in the field, holding the
  // field; one reference for the caller (Entity::eOrderRef adopts it). Null
  // when none is made.
  Core::tService<Order::eOrder*(Mining::eLayingField* field)> newMineSequence;
  // A new order that clears the field's mines one by one, the same way.
  Core::tService<Order::eOrder*(Defusing::eScavengingField* field)> newDefuseSequence;
};
eSapperOrderCalls& SapperOrderCalls();

struct eActorOrderCalls : Core::eServiceGroup {
  eActorOrderCalls();

  // Hands the order to the actor's brain (flag 0x1, "queue": after the
  // orders it has); the actor takes its own reference.
  Core::tService<void(eActor* actor, Order::eOrder* order, uint32_t flags)> addOrder;
};
eActorOrderCalls& ActorOrderCalls();

struct eGameControlSelectionCalls : Core::eServiceGroup {
  eGameControlSelectionCalls();

  // The entities of game control's selection, in order.
  Core::tService<std::vector<eEntity*>()> getSelection;
  // The unit game control works with, or null.
  Core::tService<eEntity*()> getActiveUnit;
};
eGameControlSelectionCalls& GameControlSelectionCalls();

}  // namespace Helper
