#include "entity/class_registry.h"

#include "entity/entity.h"
#include "io/keyword_list.h"

namespace Entity {

namespace {

// The list's head, constant-initialised so that registrations from any
// file may append to it.
eClassRegistration* g_firstClass = nullptr;

tRef<eEntity> CreatePlainEntity() { return tRef<eEntity>(new eEntity(), kAdoptRef); }

}  // namespace

eClassRegistration::eClassRegistration(const char* name_, eCreator create_) : name(name_), create(create_) {
  eClassRegistration** last = &g_firstClass;
  while (*last) last = &(*last)->next;
  *last = this;
}

const eClassRegistration* eClassRegistration::Find(const char* name) {
  for (const eClassRegistration* entry = g_firstClass; entry; entry = entry->next) {
    if (eSDLKeyword::SameName(entry->name, name)) return entry;
  }
  return nullptr;
}

namespace {
const eClassRegistration g_plainEntityClass("entity", &CreatePlainEntity);
}  // namespace

}  // namespace Entity
