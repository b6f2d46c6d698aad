// What the state machine tests share: the recording handler "test" that the
// fixtures name, and the fixtures' soldiers read from descriptions.
//
// The recording handler logs every state it hears of ("+stand" entered,
// "-stand" left, "+0:a" and "-0:linked" for the part states of a split
// machine, a trailing '*' for an entry that a switch jump brought) and
// every event ("event 5 7"), adds the lock set up for a state when it
// enters it, and runs a test's hooks on every state and event it hears of.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_handler.h"

namespace ActorTests {

class eRecordingHandler : public Actor::Fsm::eHandler {
 public:
  bool HandleState(int32_t part, const eTag& name, bool entering) override;
  void HandleEvent(const eEntityEvent& event) override;

  std::vector<std::string> log;
  // The lock added on entering the state of that name.
  std::map<std::string, std::string> lockOnEntry;
  std::function<void(int32_t part, const eTag& name, bool entering)> onState;
  std::function<void(const eEntityEvent& event)> onEvent;
};

// The machine's handler as the recording one (the machine must have it).
eRecordingHandler& Recorder(const Actor::eFsm& fsm);

// Mounts the fixture folder (tests/data/fsm) as "/fsm/" while it lives.
class eFsmFixtures {
 public:
  eFsmFixtures();
  ~eFsmFixtures();
  eFsmFixtures(const eFsmFixtures&) = delete;
  eFsmFixtures& operator=(const eFsmFixtures&) = delete;

  // The description file of the folder read into a prototype (fatal
  // errors propagate).
  static tRef<eActor> Read(const std::string& file);
};

// A description's text read into a prototype.
tRef<eActor> ReadDescription(const std::string& text);
// A spawned copy of the prototype, refreshed (its machine attached).
tRef<eActor> Spawn(const eActor& prototype);

}  // namespace ActorTests
