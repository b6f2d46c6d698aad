// The vision profiles' and visors' entries in the start-up and the entity
// placer: the named profiles read when a mission starts and released when
// it ends, and the crew a place counts into the visor it looks through.
#include "core/service.h"
#include "core/tag.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "startup/services.h"

namespace {

// A visor takes the profile of its new occupant's own eyes, or drops its
// profile when the occupant leaves (null).
void TakeOccupantVision(Actor::eVisor* visor, eGameEntity* occupant) {
  if (!visor) return;
  static const eTag eyes("eyes");
  const Actor::eVisor* own = occupant ? Entity::CrewCalls().findVisor(occupant, eyes) : nullptr;
  visor->SetVision(own ? own->GetVision() : nullptr, false);
}

const Core::tBinding g_visionsLoad(Startup::Perception().loadVisions, &Actor::LoadVisions);
const Core::tBinding g_visionsClear(Startup::Perception().clearVisions, &Actor::ReleaseVisions);

const Core::tBinding g_visorOccupants(Entity::CrewCalls().addVisorOccupants, [](Actor::eVisor* visor, int32_t delta) {
  if (visor) visor->AddOccupants(delta);
});
const Core::tBinding g_visorVision(Entity::CrewCalls().setVisorVision, &TakeOccupantVision);
const Core::tBinding g_visorPopulated(Entity::CrewCalls().addVisorPopulated, [](Actor::eVisor* visor) {
  if (visor) visor->AddPopulated();
});

}  // namespace
