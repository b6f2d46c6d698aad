#include "actor/talk.h"

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/talk_extender.h"
#include "actor/talk_situations.h"
#include "actor/vitality.h"
#include "core/service.h"
#include "entity/placement/placer.h"

namespace {

eRandom g_talkRandom(Actor::kTalkSeed, 0);

}  // namespace

namespace Actor {

eRandom& GetTalkRandom() { return g_talkRandom; }

void SeedTalkRandom() { g_talkRandom = eRandom(kTalkSeed, 0); }

eTalkRandomScope::eTalkRandomScope() : saved_(Core::g_CurrentRandom), state_(*Core::g_CurrentRandom) {
  Core::g_CurrentRandom = &g_talkRandom;
}

eTalkRandomScope::~eTalkRandomScope() {
  // A scope inside another keeps the talk generator's draws: only the
  // game's (or the interface's) generator is put back as it was.
  if (saved_ != &g_talkRandom) *saved_ = state_;
  Core::g_CurrentRandom = saved_;
}

bool CanTalk(const eActor& actor) {
  static const eTag kTalk("talk");
  if (!actor.HasTaggedFlag(kTalk)) return false;
  return (GetVitalityState(actor) & (VitalityDead | VitalitySenseless | VitalityMortallyWounded)) == 0;
}

namespace {

// A crew member never holds its own vehicle, but a bad scene file could
// link vehicles into one another: the search stops a few places deep.
constexpr int32_t kTalkerDepth = 8;

eTag TalkerOf(const eActor& actor, int32_t depth) {
  if (actor.GetKind() & eEntity::KindHuman) {
    const eTag voice = Actor::HumanCalls().breedVoice(&actor);
    return voice.IsEmpty() ? HumanCalls().breedNationality(&actor) : voice;
  }
  if (!actor.HasActorState(eActor::StateOperatable)) return eTag();
  const Entity::ePlacer& placer = actor.GetPlacer();
  if (placer.Size() == 0 || depth >= kTalkerDepth) return eTag();
  const eActor* crew = Actor::FromEntity(placer.GetPlaces().front().GetOccupant());
  return crew ? TalkerOf(*crew, depth + 1) : eTag();
}

}  // namespace

eTag GetTalker(const eActor& actor) { return TalkerOf(actor, 0); }

void RaiseTalkEvent(eActor* actor, const eTalkEvent& event) {
  CheckTalkEventId(event.id);
  if (Core::IsJournalObserved()) Core::Journal(("Actor::RaiseTalkEvent " + std::to_string(event.id)).c_str());
  if (!actor || !CanTalk(*actor)) return;
  if (eTalkExtender* talk = eTalkExtender::Of(actor)) talk->RaiseEvent(event.id);
}

void SayPhrase(eActor* actor, const std::string& phrase) {
  if (Core::IsJournalObserved()) Core::Journal(("Actor::SayPhrase " + phrase).c_str());
  if (!actor || !CanTalk(*actor)) return;
  if (eTalkExtender* talk = eTalkExtender::Of(actor)) talk->Say(phrase);
}

void SilenceTalk(eActor* actor) {
  if (eTalkExtender* talk = eTalkExtender::Of(actor)) talk->Silence();
}

}  // namespace Actor
