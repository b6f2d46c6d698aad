// The entries of the scene files, the entities, the rules, the items and
// the mission logic that the actor's blocks and components answer.
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/vitality.h"
#include "actor/vitality_extender.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "items/services.h"
#include "mission/commands/services.h"
#include "mission/modifier_services.h"
#include "scene/actor_services.h"
#include "mission/unit_services.h"
#include "rules/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/files/scene_file.h"

namespace {

// The brain block bindings forward to the actor's own reader and writer. The actor is used without
// a test, so the caller must pass one.
const Core::tBinding g_readBrain(Scene::SceneFileCalls().readBrain,
                                 [](eActor* actor, eSDLReader& reader) { actor->ReadBrainBlock(reader); });
const Core::tBinding g_writeBrain(Scene::SceneFileCalls().writeBrain,
                                  [](eSDLWriter& writer, eActor* actor) { actor->WriteBrainBlock(writer); });

// Drops the const so that bindings with const and mutable entities can share one lookup. The
// result may be null, and the bindings here that use it test it first.
eActor* ActorOf(const eGameEntity* entity) { return Actor::FromEntity(const_cast<eGameEntity*>(entity)); }

const Core::tBinding g_findComponent(Entity::ActorCalls().findComponent,
                                     [](eGameEntity* entity, const eTag& name) -> Actor::eComponent* {
                                       eActor* actor = ActorOf(entity);
                                       // Null stands both for an entity that is no actor and for
                                       // an actor that has no component of this name.
                                       return actor ? actor->GetComponents().Find(name) : nullptr;
                                     });
const Core::tBinding g_isComponentBroken(Entity::ActorCalls().isComponentBroken,
                                         [](const eGameEntity* entity, const eTag& name) {
                                           eActor* actor = ActorOf(entity);
                                           const Actor::eComponent* component =
                                               actor ? actor->GetComponents().Find(name) : nullptr;
                                           // A component that cannot be found counts as not
                                           // broken, so false alone does not prove that the
                                           // component exists.
                                           return component && component->IsBroken();
                                         });
const Core::tBinding g_refreshComponentViews(Entity::ActorCalls().refreshComponentViews, [](eGameEntity* entity) {
  if (eActor* actor = ActorOf(entity)) actor->RefreshComponentViews();
});


// Hands out the addresses of the actor's own components, not copies. They are good only as long as
// those components exist, and a change made through one is a change to the actor. An entity that
// is no actor gives an empty list.
const Core::tBinding g_ruleComponents(Rules::ActorCalls().getComponents, [](eGameEntity* entity) {
  std::vector<Actor::eComponent*> out;
  if (eActor* actor = ActorOf(entity)) {
    for (Actor::eComponent& component : actor->GetComponents()) out.push_back(&component);
  }
  return out;
});
// The state goes out as a plain number, the same form in which setComponentState below takes it.
// The component must not be null here or in the next two bindings.
const Core::tBinding g_ruleComponentState(Rules::ActorCalls().getComponentState,
                                          [](const Actor::eComponent* component) {
                                            return static_cast<int32_t>(component->state);
                                          });
const Core::tBinding g_ruleComponentTags(Rules::ActorCalls().getComponentTags, [](const Actor::eComponent* component) {
  eTags tags;
  // The tags come from the component's description, not from the component itself, so its current
  // state has no influence on them.
  for (const eTag& tag : component->desc->tags) tags.Add(tag);
  return tags;
});
const Core::tBinding g_wordComponentState(Rules::ActorWordCalls().setComponentState,
                                          [](Actor::eComponent* component, int32_t state) {
                                            // The change goes through SetState instead of a write
                                            // to the state field, as do the other bindings here
                                            // that change a state.
                                            Actor::eComponentGeneric::SetState(*component, state);
                                          });
// The component is found through the volume alone; the entity is not looked at. No volume, or a
// volume without a component, means nothing breaks.
const Core::tBinding g_breakComponent(Damage::ActorCalls().breakComponent, [](eGameEntity*, Entity::eVolume* volume) {
  Actor::eComponent* component = volume ? volume->component : nullptr;
  // Only a working component is broken. One that is already broken, or in some other state, keeps
  // its state and gets no further SetState call.
  if (component && component->state == Actor::ComponentWork) {
    Actor::eComponentGeneric::SetState(*component, Actor::ComponentBroken);
  }
});
// Unlike the rules' list above, this one gives each component's name text and state number and no
// pointer, so the mission side cannot change a component through it.
const Core::tBinding g_missionComponents(Helper::ComponentCalls().getComponents, [](const eGameEntity* entity) {
  std::vector<Helper::eComponentState> out;
  if (const eActor* actor = ActorOf(entity)) {
    for (const Actor::eComponent& component : actor->GetComponents()) {
      out.push_back({component.GetName().GetText(), static_cast<int32_t>(component.state)});
    }
  }
  return out;
});
const Core::tBinding g_commandComponentState(Helper::ActorControlCalls().setComponentState,
                                             [](eActor* actor, const eTag& name, int32_t state) {
                                               // The command names its component; a name the actor
                                               // does not have is passed over silently. The actor
                                               // itself must not be null.
                                               if (Actor::eComponent* component = actor->GetComponents().Find(name)) {
                                                 Actor::eComponentGeneric::SetState(*component, state);
                                               }
                                             });

// --- Vitality ----------------------------------------------------------------------------------

using Actor::eVitalityExtender;

// The common source of the state tests below. It lets through only the incapable and mortally
// wounded bits, so a flag that a caller tests must lie within this mask to be seen. An entity
// without vitality reads as 0, which makes it neither dead, dying nor senseless.
uint32_t StateOf(const eGameEntity* entity) {
  const eVitalityExtender* vitality = eVitalityExtender::Of(entity);
  return vitality ? vitality->GetState() & (Actor::VitalityIncapable | Actor::VitalityMortallyWounded) : 0;
}

uint32_t ReadVitality(const eActor& actor) { return StateOf(&actor); }
// The initialiser is here for its effect: it installs ReadVitality as the vitality reader during
// static initialisation, so the reader and the bindings below answer from the same StateOf.
const Actor::eVitalityReader g_previousReader = Actor::SetVitalityReader(&ReadVitality);

const Core::tBinding g_vitalityState(Scene::ActorCalls().getVitalityState, &StateOf);
const Core::tBinding g_entityIsDead(Entity::ActorCalls().isDead,
                                    [](const eGameEntity* entity) { return (StateOf(entity) & Actor::VitalityDead) != 0; });
// Either bit is enough, so a mortally wounded entity counts here although isDead above tests the
// dead bit alone.
const Core::tBinding g_deadOrDying(Helper::VitalityCalls().isDeadOrDying, [](const eGameEntity* entity) {
  return (StateOf(entity) & (Actor::VitalityDead | Actor::VitalityMortallyWounded)) != 0;
});
const Core::tBinding g_limitGetHealth(Helper::VitalityLimitCalls().getHealth,
                                      [](const eGameEntity* entity, float& health, float& maximum) {
                                        const eVitalityExtender* vitality = eVitalityExtender::Of(entity);
                                        // On false neither output is written, so the caller must
                                        // not read them without checking the result.
                                        if (!vitality) return false;
                                        health = vitality->GetHealth();
                                        maximum = vitality->GetMaxHealth();
                                        return true;
                                      });
const Core::tBinding g_limitSetHealth(Helper::VitalityLimitCalls().setHealth,
                                      [](eGameEntity* entity, float health, float maximum) {
                                        if (eVitalityExtender* vitality = eVitalityExtender::Of(entity)) {
                                          // The maximum goes first, so that SetHealth already runs
                                          // against the new maximum. In the other order the health
                                          // would be set while the old maximum still applied.
                                          vitality->SetMaxHealth(maximum);
                                          vitality->SetHealth(health);
                                        }
                                      });
// Reads the base maximum from the health record, where getHealth above reports the value of
// GetMaxHealth. Without vitality it is 0.
const Core::tBinding g_describedMaximum(Helper::VitalityLimitCalls().getDescribedMaximum, [](const eGameEntity* entity) {
  const eVitalityExtender* vitality = eVitalityExtender::Of(entity);
  return vitality ? vitality->GetHealthRecord().baseMax : 0.0f;
});
// Setters here do nothing for an entity without vitality, and the caller is not told.
const Core::tBinding g_commandEnergy(Helper::ActorControlCalls().setEnergy, [](eGameEntity* entity, float energy) {
  if (eVitalityExtender* vitality = eVitalityExtender::Of(entity)) vitality->SetEnergy(energy);
});
// Lets a rule tell the two meanings of 0 apart: getHealth and getMaxHealth below also give 0 when
// there is no vitality at all.
const Core::tBinding g_ruleHasVitality(Rules::ActorCalls().hasVitality,
                                       [](const eGameEntity* entity) { return eVitalityExtender::Of(entity) != nullptr; });
const Core::tBinding g_ruleHealth(Rules::ActorCalls().getHealth, [](const eGameEntity* entity) {
  const eVitalityExtender* vitality = eVitalityExtender::Of(entity);
  return vitality ? vitality->GetHealth() : 0.0f;
});
const Core::tBinding g_ruleMaxHealth(Rules::ActorCalls().getMaxHealth, [](const eGameEntity* entity) {
  const eVitalityExtender* vitality = eVitalityExtender::Of(entity);
  return vitality ? vitality->GetMaxHealth() : 0.0f;
});
const Core::tBinding g_ruleSetHealth(Rules::ActorCalls().setHealth, [](eGameEntity* entity, float health) {
  if (eVitalityExtender* vitality = eVitalityExtender::Of(entity)) vitality->SetHealth(health);
});
const Core::tBinding g_ruleSenseless(Rules::ActorCalls().isSenseless, [](const eGameEntity* entity) {
  return (StateOf(entity) & Actor::VitalitySenseless) != 0;
});
// Death goes through the extender's Die, not through a health of 0 set from here.
const Core::tBinding g_wordDie(Rules::ActorWordCalls().die, [](eGameEntity* entity) {
  if (eVitalityExtender* vitality = eVitalityExtender::Of(entity)) vitality->Die();
});
// The same test as the rules' isSenseless, bound again because the inventory operations ask
// through their own call table.
const Core::tBinding g_ownerSenseless(Inventory::OperationOwnerCalls().isSenseless, [](const eGameEntity* entity) {
  return (StateOf(entity) & Actor::VitalitySenseless) != 0;
});

}  // namespace
