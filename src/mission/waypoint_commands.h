// The statement blocks that waypoints hold as their arrival commands, reached
// through entries the statement interpreter binds (core/service.h), so the
// waypoints do not depend on how statements are built. Unbound, a waypoint
// holds no block: the "commands" block of a file is skipped (and so not
// saved again) and a unit arriving runs nothing.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/service.h"

class eSDLReader;
class eSDLWriter;

namespace Helper {

class eSearch;

namespace Thread {
class eBlock;
}

struct eWaypointCommandCalls : Core::eServiceGroup {
  eWaypointCommandCalls();

  // A new empty block of the command mode (1: statements run for a unit).
  Core::tService<Thread::eBlock*(int32_t mode)> create{*this, "Helper::Thread::eBlock::Create",
                                                       "waypoints keep no arrival commands"};
  Core::tService<void(Thread::eBlock* block)> destroy{*this, "Helper::Thread::eBlock::Destroy"};
  // The block's reflected content at the reader's position, up to the
  // block's end (which the caller reads).
  Core::tService<void(Thread::eBlock* block, eSDLReader& reader)> read{*this, "Helper::Thread::eBlock::Read"};
  Core::tService<void(Thread::eBlock* block, eSDLWriter& writer)> write{*this, "Helper::Thread::eBlock::Write"};
  // Lets the block's statements report their references.
  Core::tService<void(Thread::eBlock* block, eSearch& search)> search{*this, "Helper::Thread::eBlock::Search"};
  // Whether the block holds no statement.
  Core::tService<bool(const Thread::eBlock* block)> isEmpty{*this, "Helper::Thread::eBlock::IsEmpty",
                                                            [](const Thread::eBlock*) { return true; }};
};
eWaypointCommandCalls& WaypointCommandCalls();

}  // namespace Helper
