/*
 * Chains the registration records into a list through their own next links, which Find walks from
 * the head and CreateByName uses to pick a creator. The list holds bare pointers, so a record must
 * outlive every lookup.
 */
#include "order/order_registry.h"

#include "core/named_entry.h"
#include "order/order.h"

namespace Order {

namespace {

struct eRegistrationList {
  eRegistration* head = nullptr;
  eRegistration* tail = nullptr;
};

// Built on first use, because registrations run in static initialisers whose order across source
// files is not fixed.
eRegistrationList& Registrations() {
  static eRegistrationList list;
  return list;
}

}  // namespace

eRegistration::eRegistration(const char* className, eCreator creator) : name(className), create(creator) {
  eRegistrationList& list = Registrations();
  if (list.tail != nullptr) {
    list.tail->next = this;
  } else {
    list.head = this;
  }
  list.tail = this;
}

const eRegistration* eRegistration::Find(const char* className) {
  if (className == nullptr || *className == '\0') return nullptr;
  for (const eRegistration* record = Registrations().head; record != nullptr; record = record->next) {
    if (Core::NamesEqualNoCase(record->name, className)) return record;
  }
  return nullptr;
}

const eRegistration* eRegistration::First() { return Registrations().head; }

tRef<eOrder> CreateByName(const char* name) {
  const eRegistration* record = eRegistration::Find(name != nullptr ? name : "");
  return record != nullptr ? record->create() : tRef<eOrder>();
}

}  // namespace Order
