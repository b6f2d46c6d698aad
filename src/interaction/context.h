// The rules' side of the interaction context (geometry/interaction_info.h):
// the operations the context delegates through Physics::InteractionCalls(),
// bound to these, for callers in the rules that have a context in hand.
//
// Raising is fire-and-forget: a context without an entity, an entity type
// without a table (none chosen, or the data unloaded) and a column the
// table does not have run nothing.
#pragma once

#include "core/tag.h"

class eSDLReader;
class eSDLWriter;

namespace Interaction {

class eEntityInfo;
class eInfo;

// The table of the context's entity type, or null.
const eEntityInfo* TableOf(const eInfo& info);
// Runs the column of the entity's table.
void RunHandler(eInfo& info, int column);
// Runs the column the entity's table lists for the named effect.
void Raise(eInfo& info, const eTag& effect);
// Runs the running handler's column from the row below it (nothing at row
// 0), then puts the running row back into the context.
void RunInherited(eInfo& info);
// Finds the component (actors only) and the volume again by their names.
void Resolve(eInfo& info, bool component, bool volume);
// The "Info" block: the flag word, then "Name", "Position", "Direction",
// "Normal", "Volume", "Component" and "Stuff" blocks. Data, bullet, effector
// and bone are never saved; after reading, a bit whose block was absent is
// clear.
void ReadInfo(eInfo& info, eSDLReader& reader);
void WriteInfo(const eInfo& info, eSDLWriter& writer);
// The context on the debug channel, one line per field given.
void DumpInfo(const eInfo& info);

}  // namespace Interaction
