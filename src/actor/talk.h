// What the actors say: a phrase said by name (orders, interaction actions,
// mission commands), and a talk event {id, value} reported by the other
// parts (3 the unit was selected, 11 an ally died, 12 an explosion close
// by, 23 an enemy killed, ...) that the actor's talk scanner turns into a
// phrase when its cooldowns allow. Both go to the actor's "talk" extender
// (talk_extender.h) when the actor can talk; the journal shows every call
// ("Actor::RaiseTalkEvent <id>", "Actor::SayPhrase <phrase>").
//
// Every draw of talk comes from a generator of its own, made current for
// the while by eTalkRandomScope, so that speech never changes the game's
// random sequence (nor a replay). The generator is seeded at every mission
// start and never saved.
#pragma once

#include <cstdint>
#include <string>

#include "core/random.h"
#include "core/tag.h"

class eActor;

namespace Actor {

struct eTalkEvent {
  int32_t id = 0;
  int32_t value = 0;
};

// An id outside 0 to 26 is the fatal "Unknown talk event id", checked
// before anything else.
void RaiseTalkEvent(eActor* actor, const eTalkEvent& event);
void SayPhrase(eActor* actor, const std::string& phrase);
// The actor has the ability "talk" and is neither dead, senseless nor
// mortally wounded.
bool CanTalk(const eActor& actor);
// A human's breed voice, else its nationality; a crewed actor that can act
// the talker of the actor in its first place; else the empty name.
eTag GetTalker(const eActor& actor);
// The actor's shown text ends (at its death).
void SilenceTalk(eActor* actor);

inline constexpr uint32_t kTalkSeed = 0x54414C4B;
eRandom& GetTalkRandom();
// The talk generator back at its seed, with no draws counted.
void SeedTalkRandom();

// Makes the talk generator current while it lives; the generator that was
// current comes back with the seed and count it had, also when the scope
// is left by an error.
class eTalkRandomScope {
 public:
  eTalkRandomScope();
  ~eTalkRandomScope();
  eTalkRandomScope(const eTalkRandomScope&) = delete;
  eTalkRandomScope& operator=(const eTalkRandomScope&) = delete;

 private:
  eRandom* saved_;
  eRandom state_;
};

}  // namespace Actor
