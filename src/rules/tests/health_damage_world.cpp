/*
 * Records raised effects by their text instead of passing them on, until the list is taken.
 */
#include "rules/tests/health_damage_world.h"

#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "interaction/context.h"

namespace RulesTests {

eHealthWorld::eHealthWorld() {
  Physics::InteractionCalls().raise.Bind(
      [this](Interaction::eInfo&, const eTag& effect) { raised_.push_back(effect.GetText()); });
}

// The eFakeActors destructor leaves raise alone, so without this rebinding its lambda would keep a
// dangling this.
eHealthWorld::~eHealthWorld() { Physics::InteractionCalls().raise.Bind(&Interaction::Raise); }

std::vector<std::string> eHealthWorld::TakeRaised() {
  std::vector<std::string> raised;
  raised.swap(raised_);
  return raised;
}

}  // namespace RulesTests
