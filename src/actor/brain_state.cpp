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

eStateList& States() {
  static eStateList list;
  return list;
}

}  // namespace

void eBrainState::Send(const eBrainEvent& event) {
  if (sub_) sub_->Send(event);
}

void eBrainState::Leave(int32_t how) {
  if (sub_) sub_->Leave(how);
}

void eBrainState::SetSubState(std::unique_ptr<eBrainState> sub) {
  sub_ = std::move(sub);
  if (sub_) {
    sub_->SetParent(this);
    sub_->SetBrain(brain_);
  }
}

std::unique_ptr<eBrainState> eBrainState::CreateByName(const std::string& name) {
  const eBrainStateRegistration* record = eBrainStateRegistration::Find(name.c_str());
  if (!record) Error::Raise("eActorBrainState", __LINE__, eFormat("Unknown brain state %1%") << name);
  return record->create();
}

eBrainStateRegistration::eBrainStateRegistration(const char* stateName, eCreator creator)
    : name(stateName), create(creator) {
  eStateList& list = States();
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

}  // namespace Actor
