// The context a mission command, a condition term or a thread statement runs
// in: whose program it is (a waypoint's command block or a trigger's
// actions), which unit or squad it acts for, the unit selection of the
// enclosing "select" statement or command, and, when the context starts a
// thread, the statement to start it on. A trigger's condition is evaluated
// with every field empty. Actors and squads live above the mission logic and
// are held as opaque pointers.
#pragma once

class eActor;

namespace Actor {
class eSquad;
}

namespace Helper {

class eSelector;
class eTrigger;
class eWaypoint;

namespace Thread {
class eStatement;
}

struct eCommandContext {
  eWaypoint* waypoint = nullptr;
  eTrigger* trigger = nullptr;
  eActor* actor = nullptr;
  Actor::eSquad* squad = nullptr;
  eSelector* selector = nullptr;
  // The program a started thread runs; null in the context of a running one.
  Thread::eStatement* code = nullptr;
};

}  // namespace Helper
