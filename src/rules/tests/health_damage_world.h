// What only the health damage tests add to the shared fake world: every
// raised effect recorded by name (the raising put back to the rules' when
// the world goes).
#pragma once

#include <string>
#include <vector>

#include "rules/tests/rules_world.h"

namespace RulesTests {

class eHealthWorld : public eFakeActors {
 public:
  eHealthWorld();
  ~eHealthWorld();
  eHealthWorld(const eHealthWorld&) = delete;
  eHealthWorld& operator=(const eHealthWorld&) = delete;

  // The facts (and the health) of an actor of the world.
  eActorFacts& Of(const eGameEntity& actor) { return Facts(actor); }

  // The effects raised since the last call, by name.
  std::vector<std::string> TakeRaised();

 private:
  std::vector<std::string> raised_;
};

}  // namespace RulesTests
