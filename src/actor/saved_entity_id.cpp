/*
 * Turns an entity link into a saved integer and back, and narrows a link to a game entity by the
 * entity's kind bits.
 */
#include "actor/saved_entity_id.h"

#include <cstdint>

#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/id_registries.h"

namespace Order {

eGameEntity* LinkedGameEntity(const SoftLink<eEntity>& link) {
  eEntity* entity = link.Get();
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

void WriteEntityId(eSDLWriter& writer, const SoftLink<eEntity>& target) {
  const eEntity* entity = target.Get();
  writer.Stream().WriteInt(entity ? static_cast<int32_t>(entity->GetId()) : int32_t{eEntity::kNoId});
}

void ReadEntityId(eSDLReader& reader, SoftLink<eEntity>& target, const char* source, const char* orderClass) {
  const int32_t read = reader.GetInt();
  // Cleared first, so each early return below leaves an empty link.
  target.Set(nullptr);
  // Checked before the narrowing to 16 bits, which would turn 65541 into the valid-looking id 5.
  if (read < 0 || read > 0xFFFF) {
    Error::WarningFmt(source, __LINE__, eFormat("Invalid entity id %1% in %2%") << read << orderClass);
    return;
  }
  auto id = static_cast<uint16_t>(read);
  // "No entity" is a normal value: it returns without a warning and is not remapped.
  if (id == eEntity::kNoId) return;
  Scene::RemapEntityId(id);
  target.Set(Scene::FindEntity(id));
}

}  // namespace Order
