// How entities are named in log lines and found from saved links.
#pragma once

#include <string>

class eEntity;

namespace IO {
class eStream;
}

namespace Entity {

// The description name; "NULL!" for no entity.
std::string GetName(const eEntity* entity);
// The name, then the identification in brackets: "[]" for actors, "{}" for
// game entities, "()" for others, holding the entity id as "0x" and
// lower-case hexadecimal digits (an actor's own identification for actors),
// followed by "raw" for a prototype: "tank{0x1araw}". "NULL!" for no entity.
std::string GetDebugName(const eEntity* entity);
// A 16-bit entity id from the stream (little-endian) and the scene's entity
// of that id; null for 0xFFFF.
eEntity* ReadLink(IO::eStream& stream);

}  // namespace Entity
