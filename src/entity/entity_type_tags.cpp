/*
 * Builds the shared set of type tags on the first call of TypeTags and lists the address of each
 * tag in it.
 */
#include "entity/entity_type_tags.h"

namespace Entity {

// The list is kept in step with the struct by hand: a 36th entry would not compile, but one left
// out would leave a null pointer at the end of the array.
std::array<const eTag*, eTypeTags::kCount> eTypeTags::All() const {
  return {&creature,
          &human,
          &cannon,
          &mg_stan,
          &vehicle,
          &armored_car,
          &car,
          &moto,
          &tank,
          &airborne,
          &marine,
          &target,
          &crater,
          &mine,
          &part,
          &bush,
          &landscape,
          &trench,
          &antitank_hedgehog,
          &slow_on_crush,
          &collectable,
          &destroyed,
          &nocover,
          &trailer,
          &tractor,
          &hidden,
          &repairing,
          &throwing,
          &sniping,
          &shooting,
          &unmasked,
          &body,
          &head,
          &no_target,
          &ram};
}

const eTypeTags& TypeTags() {
  // Destroyed at exit; the tag registry outlives every handle.
  static const eTypeTags tags;
  return tags;
}

namespace {
// Made during start-up, before any entity exists.
[[maybe_unused]] const eTypeTags& g_typeTagsAtStartup = TypeTags();
}  // namespace

}  // namespace Entity
