// The names under which the scene's value types are known to the reflection
// layer (DDA::TypeName answers them in type-mismatch reports and the property
// editor), and the state-flag text of the mission commands.
//
// Registered at start-up, in this order: "eActorId" (a 16-bit actor
// identifier, 0 none), "ePlayerId" (a player byte, 255 none), "eTags" (a
// list of interned tags), "eStrings" (a list of strings). The mission logic
// registers the names of its own identifier types when it is built. The text
// converters belong to the types' owners: the reflection layer converts the
// identifiers and the string lists ("a  b" reads as two strings, written back
// as "a b").
#pragma once

#include <string>

namespace Helper {

// Appends nothing for state -1; otherwise the letter and "+" for a non-zero
// state or "-" for 0 ("V+", "F-"). The mission commands that set actor,
// entity, squad and fog states describe themselves with it.
void AppendStateFlag(int state, char letter, std::string& text);

}  // namespace Helper
