// What the actors say: a talk event {id, value} raised on an actor (the
// situations its talk extender reacts to: 3 it was selected, 11 an ally
// died, 12 an explosion close by, ...), and a phrase an actor says by name.
// Until the talk extender exists nobody speaks: both only journal the
// call ("Actor::RaiseTalkEvent <id>", "Actor::SayPhrase <phrase>").
#pragma once

#include <cstdint>
#include <string>

class eActor;

namespace Actor {

struct eTalkEvent {
  int32_t id = 0;
  int32_t value = 0;
};

void RaiseTalkEvent(eActor* actor, const eTalkEvent& event);
void SayPhrase(eActor* actor, const std::string& phrase);

}  // namespace Actor
