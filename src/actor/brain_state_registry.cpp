// The brain-state registry: records appended by static initialisers, found
// by name without regard to case.
#include "actor/brain_state.h"
#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"

namespace Actor {

namespace {

struct eStateList {
  eBrainStateRegistration* head = nullptr;
  eBrainStateRegistration* tail = nullptr;
};

// The list is built on first use, so records constructed by static initialisers in other source
// files find it ready, whatever order those initialisers run in.
eStateList& States() {
  static eStateList list;
  return list;
}

}  // namespace

std::unique_ptr<eBrainState> eBrainState::CreateByName(const std::string& name) {
  const eBrainStateRegistration* record = eBrainStateRegistration::Find(name.c_str());
  // An unknown name and a creator that returns null both end as a null state, so one check covers
  // the two failures.
  std::unique_ptr<eBrainState> state = record ? record->create() : nullptr;
  if (!state) Error::Raise("eActorBrainState", 44, eFormat("try to create unknown state - \"%1%\"") << name);
  return state;
}

eBrainStateRegistration::eBrainStateRegistration(const char* stateName, eCreator creator, int32_t stateKind)
    : name(stateName), create(creator), kind(stateKind) {
  eStateList& list = States();
  // Appending at the tail keeps registration order, which Find relies on: of two records with
  // equal names, the earlier one is met first and returned.
  if (list.tail) {
    list.tail->next = this;
  } else {
    list.head = this;
  }
  list.tail = this;
}

const eBrainStateRegistration* eBrainStateRegistration::Find(const char* stateName) {
  if (!stateName || !*stateName) return nullptr;
  for (const eBrainStateRegistration* record = States().head; record; record = record->next) {
    if (Core::NamesEqualNoCase(record->name, stateName)) return record;
  }
  return nullptr;
}

const eBrainStateRegistration* eBrainStateRegistration::First() { return States().head; }

}  // namespace Actor
