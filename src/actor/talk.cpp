#include "actor/talk.h"

#include "core/service.h"

namespace Actor {

void RaiseTalkEvent(eActor* actor, const eTalkEvent& event) {
  (void)actor;
  if (Core::IsJournalObserved()) Core::Journal(("Actor::RaiseTalkEvent " + std::to_string(event.id)).c_str());
}

void SayPhrase(eActor* actor, const std::string& phrase) {
  (void)actor;
  if (Core::IsJournalObserved()) Core::Journal(("Actor::SayPhrase " + phrase).c_str());
}

}  // namespace Actor
