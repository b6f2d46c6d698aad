#include "rules/tests/health_damage_world.h"

#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "interaction/context.h"

namespace RulesTests {

eHealthWorld::eHealthWorld() {
  Rules::eActorDamageCalls& calls = Rules::ActorDamageCalls();
  auto find = [this](const eGameEntity* actor) -> eVitality* {
    const auto it = vitality_.find(actor);
    return it == vitality_.end() ? nullptr : &it->second;
  };
  calls.hasVitality.Bind([find](const eGameEntity* actor) { return find(actor) != nullptr; });
  calls.getHealth.Bind([find](const eGameEntity* actor) { return find(actor)->health; });
  calls.getMaxHealth.Bind([find](const eGameEntity* actor) { return find(actor) ? find(actor)->maxHealth : 0.0f; });
  calls.setHealth.Bind([find](eGameEntity* actor, float health) { find(actor)->health = health; });
  calls.onDamaged.Bind([find](eGameEntity* actor, const Interaction::eInfo&) { ++find(actor)->damagedCalls; });
  calls.isAiDriven.Bind([find](const eGameEntity* actor) { return find(actor) && find(actor)->ai; });
  calls.isPlayerDriven.Bind([find](const eGameEntity* actor) { return find(actor) && find(actor)->player; });
  Entity::ActorCalls().isDead.Bind([find](const eGameEntity* actor) { return find(actor) && find(actor)->dead; });
  Rules::MovementCalls().isCrawling.Bind([find](const eGameEntity* actor) { return find(actor) && find(actor)->crawling; });
  Rules::CoverCalls().protects.Bind(
      [find](const eGameEntity* actor, const Vec3&) { return find(actor) && find(actor)->covered; });
  Rules::HumanCalls().avoidance.Bind([find](const eGameEntity* actor) {
    return find(actor) ? find(actor)->avoidance : Rules::eAvoidance{};
  });
  Physics::InteractionCalls().raise.Bind(
      [this](Interaction::eInfo&, const eTag& effect) { raised_.push_back(effect.GetText()); });
}

eHealthWorld::~eHealthWorld() {
  Rules::eActorDamageCalls& calls = Rules::ActorDamageCalls();
  for (Core::eServiceGroup* group : std::initializer_list<Core::eServiceGroup*>{
           &calls, &Rules::MovementCalls(), &Rules::CoverCalls(), &Rules::HumanCalls()}) {
    for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
  }
  Entity::ActorCalls().isDead.Unbind();
  Physics::InteractionCalls().raise.Bind(&Interaction::Raise);
}

eTestActor& eHealthWorld::Actor(const eVitality& vitality, bool human) {
  actors_.push_back(tRef<eTestActor>(new eTestActor(human), kAdoptRef));
  vitality_[actors_.back().Get()] = vitality;
  return *actors_.back();
}

std::vector<std::string> eHealthWorld::TakeRaised() {
  std::vector<std::string> raised;
  raised.swap(raised_);
  return raised;
}

}  // namespace RulesTests
