// The entries the libraries below declare for talk: the talk table reloaded
// with the localised texts, the situations read and dropped with every
// mission, the commands' phrase list and phrase, the rules' phrase word
// and the shots' talk events.
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/talk.h"
#include "actor/talk_situations.h"
#include "actor/talk_table.h"
#include "core/service.h"
#include "io/services.h"
#include "items/services.h"
#include "mission/commands/services.h"
#include "rules/services.h"
#include "startup/services.h"

namespace {

const Core::tBinding g_talkTable(IO::Services::Actors().loadTalkTable, &Actor::LoadTalkTable);
const Core::tBinding g_talkLoad(Startup::Actors().loadTalks, &Actor::LoadTalkSituations);
const Core::tBinding g_talkClear(Startup::Actors().clearTalks, &Actor::ClearTalkSituations);
const Core::tBinding g_talkNames(Helper::TalkCalls().phraseNames, &Actor::ListTalkNames);
const Core::tBinding g_talkSay(Helper::TalkCalls().sayPhrase,
                               [](eActor* actor, const std::string& phrase) { Actor::SayPhrase(actor, phrase); });
const Core::tBinding g_talkWord(Rules::ActorWordCalls().sayPhrase, [](eGameEntity* actor, const std::string& phrase) {
  Actor::SayPhrase(Actor::FromEntity(actor), phrase);
});
const Core::tBinding g_talkShot(Actor::Weapon::ShotActorCalls().raiseTalkEvent, [](eGameEntity* actor, int32_t event) {
  Actor::RaiseTalkEvent(Actor::FromEntity(actor), {event, 0});
});

}  // namespace
