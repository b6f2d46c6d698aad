// The entity text of the entity manager: the entities as the scene file
// writes them, for the clipboard and for the undo history's snapshots.
//
// SerializeEntities writes the given entities after every entity they hold
// (crews, passengers, carried units; each held entity after the ones it
// holds), through the scene's entity writer, under the given save flags; the
// scene's save flags are restored afterwards whatever happens.
//
// DeserializeEntities reads such a text back into new, unspawned entities
// of the scene, in text order. The text may come from the clipboard, so it
// is read as untrusted: it may not open files (no "(include ...)", no
// "Extension"), only the blocks the writer gives are taken (entities, links
// among them, their inventories and tags), and any error is logged as
// "Entities deserialization error: <message>" and removes, last first,
// every entity the read had made: the scene is left as it was.
//
// The service group "Map and mission editors, entity managers (for the
// framework)" is bound to these.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/counted_ref.h"

class eEntity;
class eGameEntity;

namespace SceneEditor {

// The save flags and writer argument of a copy.
inline constexpr uint32_t kCopySaveFlags = 0x1BF;
inline constexpr int32_t kCopyWriterMode = 3;

std::string SerializeEntities(const std::vector<eEntity*>& entities, int32_t mode, uint32_t saveFlags);
std::vector<tRef<eGameEntity>> DeserializeEntities(const std::string& text);
// The entities the entity holds, recursively, each after the ones it holds.
void CollectHeldEntities(eEntity* entity, std::vector<eEntity*>& out);
// The scene's identifier registry first, else the first entity of the
// scene's list with the id; null for none.
eEntity* FindEntityById(uint16_t id);

}  // namespace SceneEditor
