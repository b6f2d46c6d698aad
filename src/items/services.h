// The items' calls into the areas above them: the actors and the humans,
// and the interface's sprites. Each group is named for its owner, which
// binds it (core/service.h); tests bind doubles.
//
// Unbound: an actor's notifications carry the bits its entity sends and no
// more; the humans' "skin" stuffs read as plain stuffs; weapons and
// prepared items have no cursors. The groups are on the core's stand-in
// report.
#pragma once

#include <cstdint>

#include <string>

#include "core/service.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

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

// The cursors of weapons and of items being prepared: the GUI toolkit makes
// them, bound in bindings.cpp.
struct eInterfaceCalls : Core::eServiceGroup {
  eInterfaceCalls();

  // A sprite of the interface from its resource name
  // ("/interface/cursor/rifle"), or null.
  Core::tService<tRef<eSprite>(const std::string& name)> createSprite{*this, "GUI::CreateSprite",
                                                                      "weapons and prepared items show no cursors"};
};
eInterfaceCalls& InterfaceCalls();

}  // namespace Inventory
