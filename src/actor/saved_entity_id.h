// The entity an order names in a saved queue, as a bare integer: its 16-bit
// entity id, 65535 for none. Reading remaps the id for the file being read
// (Scene::RemapEntityId) and looks the entity up; an integer outside 0 to
// 65535 names nobody and warns "Invalid entity id <id> in <order class>"
// with the caller's source name, so a damaged save shows in the log and the
// order fails at its first step instead of naming a stranger.
#pragma once

#include "core/soft_link.h"
#include "entity/entity.h"

class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Order {

// The linked entity when it is a game entity, else null.
eGameEntity* LinkedGameEntity(const SoftLink<eEntity>& link);

void WriteEntityId(eSDLWriter& writer, const SoftLink<eEntity>& target);
void ReadEntityId(eSDLReader& reader, SoftLink<eEntity>& target, const char* source, const char* orderClass);

}  // namespace Order
