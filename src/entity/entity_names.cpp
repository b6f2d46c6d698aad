/*
 * Builds the labels that log lines give an entity, and turns a saved id back into the scene's
 * entity. Both label functions accept null.
 */
#include "entity/entity_names.h"

#include <cstdint>

#include "core/string_helpers.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "io/stream.h"

namespace Entity {

std::string GetName(const eEntity* entity) { return entity ? entity->GetDescName() : std::string("NULL!"); }

std::string GetDebugName(const eEntity* entity) {
  if (!entity) return "NULL!";
  const uint8_t kind = entity->GetKind();
  // The actor bit is tested first, so an entity with both bits gets "[]".
  const char* brackets = (kind & eEntity::KindActor) ? "[]" : ((kind & eEntity::KindGameEntity) ? "{}" : "()");
  std::string text = entity->GetDescName();
  text += brackets[0];
  text += entity->GetDebugIdentification();
  if (entity->HasState(eEntity::StatePrototype)) text += "raw";
  text += brackets[1];
  return text;
}

eEntity* ReadLink(IO::eStream& stream) {
  uint8_t bytes[2] = {0, 0};
  stream.Read(bytes, 2);
  // The low byte comes first: 0x34, 0x12 gives 0x1234.
  const auto id = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  if (id == eEntity::kNoId) return nullptr;
  return SceneCalls().findEntity(id);
}

}  // namespace Entity
