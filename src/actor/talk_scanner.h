// The talk scanner of one actor: every 1.5 s it finds which situations of
// its talker hold, says an immediate one at once and keeps the rest for the
// idle event; it turns talk events into phrases; after every phrase the
// actor keeps silent for 3 to 5 s, and every event and situation waits for
// its own cooldown. Quant step; its draws come from the current generator
// (the talk generator, but for Start's).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "actor/talk_situations.h"
#include "core/tag.h"

class eActor;

namespace Actor {

class eTalkScanner {
 public:
  // The bravado (3 to 5 kills before "i am rambo"), every cooldown 1 s
  // from now, the first talk 3 to 7 s from now.
  void Start(eActor* owner, const eTag& talker);
  void Check();
  // Fatal for an id outside 0 to 26.
  void HandleEvent(int32_t id);
  // The first flagged situation, in priority order, whose cooldown passed
  // and that is immediate (any, with `all`) is said.
  void SaySituation(bool all);

  eActor* GetOwner() const { return owner_; }
  // The talker's situations as loaded now (null: none).
  const eTalkSituations* GetSituations() const;
  // Bit i: situation i held at the last check (one bit per situation).
  const std::vector<bool>& GetConditionMask() const { return conditionMask_; }
  const std::vector<int32_t>& GetSituationNext() const { return situationNext_; }
  const std::array<int32_t, kTalkEvents>& GetEventNext() const { return eventNext_; }
  int32_t GetNextTalk() const { return nextTalk_; }
  int32_t GetBravado() const { return bravado_; }

 private:
  void Say(const char* phrase);

  eActor* owner_ = nullptr;
  // The list is found again at every use: a mission's lists go before its
  // last actors do.
  eTag talker_;
  bool started_ = false;
  std::vector<bool> conditionMask_;
  std::vector<int32_t> situationNext_;
  std::array<int32_t, kTalkEvents> eventNext_{};
  int32_t nextTalk_ = 0;
  int32_t bravado_ = 0;
};

}  // namespace Actor
