// Routines several commands share.
//
// SetEntityInactive hides or shows an entity as the mission logic means it
// (the hidden bit of its state word, eEntity::SetInactive, which runs its
// activation change) and keeps the tag "hidden" in step with it.
//
// PlayExclusiveSound plays a voice on the interface channel and stops the
// one it started last: the speech of a mission text, where a second line
// cuts the first. The handle it remembers is forgotten, without stopping
// anything, at every game start (a counter of the quant control that
// ResetTime sets back).
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_ref.h"

class eActor;
class eGameEntity;

namespace Order {
class eOrder;
}

namespace Helper {

// eActor::AddOrder's flag: after the orders the unit has.
inline constexpr uint32_t kOrderQueue = 0x1;

// Hands a new order (one reference, adopted here; null: nothing) to the
// unit, queued after its orders.
void HandOver(eActor* actor, Order::eOrder* made);
// The same for an order the caller holds.
void HandOver(eActor* actor, const tRef<Order::eOrder>& order);

// The game entity the actor is; null for null.
eGameEntity* EntityOfActor(eActor* actor);

void SetEntityInactive(eGameEntity* entity, bool inactive);

// Lower-cases the name and turns '\' into '/'; true when a sound started.
bool PlayExclusiveSound(const std::string& name);
// The handle of the sound it started last and would stop next (-1 none).
int32_t GetExclusiveSoundHandle();

}  // namespace Helper
