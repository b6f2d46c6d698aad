/*
 * Decides when one actor talks and which line it takes. Check flags the situations that hold and
 * says an immediate one; HandleEvent turns an event into a phrase, or for the idle event says a
 * flagged situation. Both stop at nextTalk_, the silence after the last phrase, before the
 * separate cooldowns are asked. Until Start has run there is no owner and nothing is said.
 */
#include "actor/talk_scanner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actor/talk.h"
#include "core/game_time.h"
#include "core/random.h"

namespace {

// A time that is set (not 0) and that game time has reached.
bool TalkTimeReached(int32_t time) {
  return time != 0 && static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(time)) >= 0;
}

int32_t TalkAfter(float seconds) { return Core::DeadlineAfter(Core::SecondsToMs(seconds)); }

int32_t DrawBravado() { return static_cast<int32_t>(std::trunc(4.5f + 1.5f * Core::RandomSigned())); }

}  // namespace

namespace Actor {

const eTalkSituations* eTalkScanner::GetSituations() const { return started_ ? FindTalkSituations(talker_) : nullptr; }

void eTalkScanner::Start(eActor* owner, const eTag& talker) {
  owner_ = owner;
  talker_ = talker;
  started_ = true;
  bravado_ = DrawBravado();
  const eTalkSituations* situations = GetSituations();
  const size_t count = situations ? situations->size() : 0;
  const int32_t soon = TalkAfter(1.0f);
  situationNext_.assign(count, soon);
  conditionMask_.assign(count, false);
  eventNext_.fill(soon);
  nextTalk_ = TalkAfter(5.0f + 2.0f * Core::RandomSigned());
}

void eTalkScanner::Check() {
  // Cleared before the early return, so that during the silence an idle event finds no flags from
  // an older check.
  conditionMask_.assign(conditionMask_.size(), false);
  const eTalkSituations* situations = GetSituations();
  if (!owner_ || !TalkTimeReached(nextTalk_) || !situations) return;
  // The lists may have been loaded again since Start with another length, so the shorter size
  // bounds the loop.
  const size_t count = std::min(situations->size(), situationNext_.size());
  for (size_t i = 0; i < count; ++i) {
    if (TalkTimeReached(situationNext_[i]) && (*situations)[i]->Holds(*owner_)) conditionMask_[i] = true;
  }
  SaySituation(false);
}

void eTalkScanner::SaySituation(bool all) {
  const eTalkSituations* situations = GetSituations();
  if (!situations) return;
  const size_t count = std::min({situations->size(), situationNext_.size(), conditionMask_.size()});
  for (size_t i = 0; i < count; ++i) {
    const eTalkSituation& situation = *(*situations)[i];
    // The cooldown is tested again because a situation keeps its flag after being said, and would
    // otherwise repeat at the next idle event.
    if (!(situation.immediate || all) || !conditionMask_[i] || !TalkTimeReached(situationNext_[i])) continue;
    const float centre = situation.timeout[0];
    const float spread = situation.timeout[1];
    situationNext_[i] = TalkAfter(spread != 0.0f ? centre + spread * Core::RandomSigned() : centre);
    Say(situation.name.c_str());
    return;
  }
}

void eTalkScanner::HandleEvent(int32_t id) {
  CheckTalkEventId(id);
  if (id == kTalkKillEnemy || id == kTalkBreakEnemy) {
    // Counted before the silence test, so kills made while silent count too. From 3, three kills
    // leave 2, 1 and 0; the fourth reaches -1, becomes the rambo event and draws a new count.
    if (--bravado_ < 0) {
      bravado_ = DrawBravado();
      id = kTalkRambo;
    }
  }
  if (!owner_ || !TalkTimeReached(nextTalk_)) return;
  if (id == kTalkIdle) {
    SaySituation(true);
    return;
  }
  if (!TalkTimeReached(eventNext_[static_cast<size_t>(id)])) return;
  Say(GetTalkEventName(id));
  const std::array<float, 2> delay = GetTalkEventDelay(id);
  eventNext_[static_cast<size_t>(id)] = TalkAfter(delay[0] + delay[1] * Core::RandomSigned());
}

void eTalkScanner::Say(const char* phrase) {
  SayPhrase(owner_, phrase);
  nextTalk_ = TalkAfter(4.0f + Core::RandomSigned());
}

}  // namespace Actor
