// The order registry: every saveable order class registers its class name
// and creator once, beside its class, from a static initialiser:
//
//   const Order::eRegistration g_waitOrder("eWait", &Order::Create<eWait>);
//
// The records stay in registration order. Lookups compare names without
// regard to case and take the first record of a name, so a class registered
// twice keeps its first record. A class that is not registered is never
// saved or loaded (eOrder::IsRegistered). The list is complete before the
// program starts and never changes afterwards.
#pragma once

#include "platform/counted_ref.h"

namespace Order {

class eOrder;

struct eRegistration {
  using eCreator = tRef<eOrder> (*)();

  // Appends the class at the end of the list.
  eRegistration(const char* name, eCreator create);
  eRegistration(const eRegistration&) = delete;
  eRegistration& operator=(const eRegistration&) = delete;

  // The first record of the name (null: the empty name), or null.
  static const eRegistration* Find(const char* name);
  // The first record of the list, for walking it.
  static const eRegistration* First();

  const char* name;
  eCreator create;
  // Mutable: the records are const objects, and the record registered after
  // one writes this link in it; without it the compiler may put a record whose
  // constructor it ran at build time in read-only memory.
  mutable eRegistration* next = nullptr;
};

// A new order of the registered class of that name, or null for an unknown
// name (a null name is the empty one, which names no class).
tRef<eOrder> CreateByName(const char* name);

// The creator of a class with a default constructor.
template <class T>
tRef<eOrder> Create() {
  return tRef<eOrder>(new T(), kAdoptRef);
}

}  // namespace Order
