// The entity type tags: the names other subsystems use to classify game
// entities, made once and held for the program's lifetime so that every
// test compares one handle instead of text. Three uses: class tags, tested
// against the props of a description (its "Props"); action tags, which game
// code adds to an entity's own tags while an action lasts and finds with
// eGameEntity::FindTagged; and the names of bones, hit volumes and
// inventory locations.
//
// Made on first use (before any entity, as the game entity's constructor
// asks for them) and never copied: take them by reference.
#pragma once

#include <array>

#include "core/tag.h"

namespace Entity {

struct eTypeTags {
  // Class tags.
  eTag creature{"creature"};
  eTag human{"human"};
  eTag cannon{"cannon"};
  eTag mg_stan{"mg_stan"};
  eTag vehicle{"vehicle"};
  eTag armored_car{"armored_car"};
  eTag car{"car"};
  eTag moto{"moto"};
  eTag tank{"tank"};
  eTag airborne{"airborne"};
  eTag marine{"marine"};
  eTag target{"target"};
  eTag crater{"crater"};
  eTag mine{"mine"};
  eTag part{"part"};
  eTag bush{"bush"};
  eTag landscape{"landscape"};
  eTag trench{"trench"};
  eTag antitank_hedgehog{"antitank_hedgehog"};
  eTag slow_on_crush{"slow_on_crush"};
  eTag collectable{"collectable"};
  eTag destroyed{"destroyed"};
  eTag nocover{"nocover"};
  eTag trailer{"trailer"};
  eTag tractor{"tractor"};
  // Action tags.
  eTag hidden{"hidden"};
  eTag repairing{"repairing"};
  eTag throwing{"throwing"};
  eTag sniping{"sniping"};
  eTag shooting{"shooting"};
  eTag unmasked{"unmasked"};
  // Names of bones, hit volumes and inventory locations.
  eTag body{"body"};
  eTag head{"head"};
  // A class tag again.
  eTag no_target{"no_target"};
  // The ram volume of the collider rules.
  eTag ram{"ram"};

  static constexpr size_t kCount = 35;
  // Every tag, in the order above.
  std::array<const eTag*, kCount> All() const;
};

// The one set of type tags.
const eTypeTags& TypeTags();

}  // namespace Entity
