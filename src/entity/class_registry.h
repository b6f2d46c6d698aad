// The entity classes that ".def" descriptions name ("entity", and the game
// entity, actor, human and effect classes above): each registers its name
// and creator once, beside its class, from a static initialiser:
//
//   const Entity::eClassRegistration g_entityClass("entity", &CreateEntity);
//
// Names are found without regard to case. The list is complete before the
// program starts and never changes afterwards.
#pragma once

#include "platform/counted_ref.h"

class eEntity;

namespace Entity {

struct eClassRegistration {
  using eCreator = tRef<eEntity> (*)();

  // Appends the class at the end of the list.
  eClassRegistration(const char* name, eCreator create);
  eClassRegistration(const eClassRegistration&) = delete;
  eClassRegistration& operator=(const eClassRegistration&) = delete;

  // The first class of the name, or null.
  static const eClassRegistration* Find(const char* name);

  const char* name;
  eCreator create;
  // Mutable: the records are const objects, and the record registered
  // after one writes this link in it.
  mutable eClassRegistration* next = nullptr;
};

}  // namespace Entity
