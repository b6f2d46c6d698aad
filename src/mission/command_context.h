// What a mission command or a condition term acts for: the waypoint or
// trigger whose block runs, the unit and squad of the thread, the selection
// of the enclosing "select", and the statement a new thread starts at. A
// trigger's condition is tested with every word empty.
#pragma once

class eActor;

namespace Actor {
class eSquad;
}

namespace Helper {

class eWaypoint;
class eTrigger;
class eSelector;

namespace Thread {
class eStatement;
}

struct eCommandContext {
  eWaypoint* waypoint = nullptr;
  eTrigger* trigger = nullptr;
  eActor* actor = nullptr;
  Actor::eSquad* squad = nullptr;
  eSelector* selector = nullptr;
  // The statement a thread started from this context begins with; null in
  // the context of a running thread.
  Thread::eStatement* code = nullptr;
};

}  // namespace Helper
