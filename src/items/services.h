// The items' calls into the areas above them: the actors and the humans.
// Each group is named for its owner, which binds it (core/service.h); tests
// bind doubles.
//
// Unbound: an actor's notifications carry the bits its entity sends and no
// more; the humans' "skin" stuffs read as plain stuffs; an inventory cell of
// the interface is 32 x 32 pixels. The groups are on the core's stand-in
// report.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "core/service.h"

class eGameEntity;
class eStuff;

namespace Inventory {

struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // The delivery bits an entity's notification carries for its receivers
  // once the actor it is adds its own (a death, a revival, a change of side
  // is bit 1 for them too).
  Core::tService<uint32_t(const eGameEntity* entity, uint32_t bits)> deliveryBits{
      *this, "eActor::GetDeliveryBits", "actors add no delivery bits",
      [](const eGameEntity*, uint32_t bits) { return bits; }};
};
eActorCalls& ActorCalls();

struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // A new stuff of the kind "skin" (one reference for the caller), or null.
  Core::tService<eStuff*()> createSkin{*this, "eStuffSkin::eStuffSkin", "skins read as plain stuffs"};
};
eHumanCalls& HumanCalls();

struct eInterfaceCalls : Core::eServiceGroup {
  eInterfaceCalls();

  // One cell of the inventory interface in pixels: a variant-0 stuff icon
  // is the stuff's size in cells times this.
  Core::tService<tPoint2<int>()> cellSize{*this, "Interface::GetInventoryCellSize",
                                          "inventory cells are 32 x 32 pixels", [] { return tPoint2<int>(32, 32); }};
};
eInterfaceCalls& InterfaceCalls();

}  // namespace Inventory
