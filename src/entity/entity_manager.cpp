/*
 * Drops the entity it is given and only reports that registration keeps nothing.
 */
#include "entity/entity_manager.h"

#include "core/service.h"

namespace Entity {

void eManager::Register(eEntity* entity) {
  (void)entity;
  Core::NoteStandIn("Entities: the entity manager is not built yet: spawned entities are not registered with it");
}

}  // namespace Entity
