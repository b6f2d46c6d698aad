// The records of an actor's state machine (fsm.h): its states, requests,
// switches and subsets, as loading builds them from the definition and the
// machine runs them. A state's exits and lists of names are its links,
// which the copies of a machine share. Every name in them is interned (eTag) and compared by
// handle. The lists of names keep their duplicates and their order (a state
// tagged twice is tagged twice; a split machine's parts may share a name),
// so they are plain vectors, not eTags.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tag.h"

namespace Actor::Fsm {

using eNames = std::vector<eTag>;

// Whether the list holds the name.
inline bool Holds(const eNames& names, const eTag& name) {
  for (const eTag& held : names) {
    if (held == name) return true;
  }
  return false;
}

// Whether the list holds every name of the other (an empty other: true).
inline bool HoldsAll(const eNames& names, const eNames& wanted) {
  for (const eTag& name : wanted) {
    if (!Holds(names, name)) return false;
  }
  return true;
}

// The free owner text: a machine owned by it serves anybody's requests.
extern const eTag kOwnerNone;

// An owner text nobody else holds ("#owner<n>", which no definition can
// give a request since owners come from code only), for a client that needs
// its own.
eTag NewPrivateOwner();

// What a definition gives a state beyond its name: its exits and its
// lists of names. They are the same in every copy of a machine, so the
// copies share them (a copy that reads more of a definition gets its own
// first).
struct eStateLinks {
  // The states that may follow, in the order they were added.
  std::vector<int32_t> exits;
  // The request names this state fulfils, and markers such as "dying".
  eNames tags;
  // One name per part of a split machine.
  eNames partNames;
  // When not empty, a path may pass the state only for these requests.
  eNames conditions;
};

struct eState {
  // Bits of `flags`.
  static constexpr uint8_t FlagEnabled = 0x1;   // by the current subset
  static constexpr uint8_t FlagDeclared = 0x2;  // by a state block, not only named

  int32_t index = 0;
  // The state that follows by itself when no path is planned; -1: none.
  int32_t transit = -1;
  // The path search's scratch.
  int32_t distance = -1;
  int32_t predecessor = -1;
  uint8_t flags = FlagEnabled;
  eTag name;
  // The machine's links of this state, shared with its copies.
  const eStateLinks* links = nullptr;

  bool IsEnabled() const { return (flags & FlagEnabled) != 0; }
  bool IsDeclared() const { return (flags & FlagDeclared) != 0; }
  const std::vector<int32_t>& Exits() const { return links->exits; }
  const eNames& Tags() const { return links->tags; }
  const eNames& PartNames() const { return links->partNames; }
  const eNames& Conditions() const { return links->conditions; }
};

struct eRequest {
  // What a definition says of it.
  eTag name;
  eTag exit;  // requested when a reached timed request ends; empty: none
  // The run: who asked for it.
  eTag ownerText = kOwnerNone;
  // The definition.
  int32_t priority = 0;
  int32_t duration = 0;  // in updates of the machine
  int32_t switchIndex = -1;
  // The run: how it was last activated and where it stands.
  int32_t kind = 1;     // 0 one-shot, 1 repeated, 2 timed, 3 held until released
  int32_t eventId = 0;  // sent to the actor when it ends; 0: none
  int32_t counter = 0;
  int32_t ownerMode = 2;
  // The definition.
  uint8_t interrupt = 0;
  uint8_t switchDirection = 0;  // 0: a pair's first to its second; 1: back
  // The run.
  uint8_t persistent = 0;
  uint8_t reached = 0;
  uint8_t active = 0;

  // Whose request it is when the machine chooses: nobody's for mode 0.
  const eTag& EffectiveOwner() const { return ownerMode != 0 ? ownerText : kOwnerNone; }
};

struct eSwitchPair {
  int32_t first = -1;
  int32_t second = -1;
};

struct eSwitch {
  eTag name;
  int32_t index = 0;
  std::vector<eSwitchPair> pairs;

  // The state's image in the direction (0: first to second, 1: second to
  // first) by the first pair that holds it on that side; -1 without one.
  int32_t Map(int32_t state, uint8_t direction) const {
    for (const eSwitchPair& pair : pairs) {
      if (direction == 0 && pair.first == state) return pair.second;
      if (direction != 0 && pair.second == state) return pair.first;
    }
    return -1;
  }
};

struct eSubsetRule {
  uint8_t enable = 0;
  eNames tags;
};

struct eSubset {
  eTag name;
  std::vector<eSubsetRule> rules;
};

}  // namespace Actor::Fsm
