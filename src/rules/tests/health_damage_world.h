// The world the health damage tests hit: actors with a vitality, the
// services above the rules bound to doubles that read it, and every raised
// effect recorded by name. Made per test; everything is unbound again (the
// raising put back to the rules') when it goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "platform/counted_ref.h"
#include "rules/services.h"

namespace RulesTests {

// A game entity that is an actor, and a human when asked.
class eTestActor : public eGameEntity {
 public:
  explicit eTestActor(bool human = false) {
    SetKind(static_cast<uint8_t>(KindGameEntity | KindActor | (human ? KindHuman : 0)));
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eTestActor(), kAdoptRef); }
};

struct eVitality {
  float health = 100.0f;
  float maxHealth = 100.0f;
  bool dead = false;
  bool ai = false;
  bool player = false;
  bool crawling = false;
  bool covered = false;
  int damagedCalls = 0;
  Rules::eAvoidance avoidance;
};

// A vitality of that health and maximum, dead when asked.
inline eVitality Vitality(float health, float maxHealth, bool dead = false) {
  eVitality vitality;
  vitality.health = health;
  vitality.maxHealth = maxHealth;
  vitality.dead = dead;
  return vitality;
}

class eHealthWorld {
 public:
  eHealthWorld();
  ~eHealthWorld();
  eHealthWorld(const eHealthWorld&) = delete;
  eHealthWorld& operator=(const eHealthWorld&) = delete;

  // A new actor with that vitality (a human when asked).
  eTestActor& Actor(const eVitality& vitality, bool human = false);
  eVitality& Of(const eGameEntity& actor) { return vitality_.at(&actor); }

  // The effects raised since the last call, by name.
  std::vector<std::string> TakeRaised();

 private:
  std::vector<tRef<eTestActor>> actors_;
  std::map<const eGameEntity*, eVitality> vitality_;
  std::vector<std::string> raised_;
};

}  // namespace RulesTests
