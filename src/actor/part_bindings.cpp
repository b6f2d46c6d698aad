// The entries of the scene files, the entities, the rules, the items and
// the mission logic that the actor's blocks and components answer.
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "items/services.h"
#include "mission/commands/services.h"
#include "mission/unit_services.h"
#include "rules/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/files/scene_file.h"

namespace {

const Core::tBinding g_readBrain(Scene::SceneFileCalls().readBrain,
                                 [](eActor* actor, eSDLReader& reader) { actor->ReadBrainBlock(reader); });
const Core::tBinding g_writeBrain(Scene::SceneFileCalls().writeBrain,
                                  [](eSDLWriter& writer, eActor* actor) { actor->WriteBrainBlock(writer); });

eActor* ActorOf(const eGameEntity* entity) { return Actor::FromEntity(const_cast<eGameEntity*>(entity)); }

const Core::tBinding g_findComponent(Entity::ActorCalls().findComponent,
                                     [](eGameEntity* entity, const eTag& name) -> Actor::eComponent* {
                                       eActor* actor = ActorOf(entity);
                                       return actor ? actor->GetComponents().Find(name) : nullptr;
                                     });
const Core::tBinding g_isComponentBroken(Entity::ActorCalls().isComponentBroken,
                                         [](const eGameEntity* entity, const eTag& name) {
                                           eActor* actor = ActorOf(entity);
                                           const Actor::eComponent* component =
                                               actor ? actor->GetComponents().Find(name) : nullptr;
                                           return component && component->IsBroken();
                                         });
const Core::tBinding g_refreshComponentViews(Entity::ActorCalls().refreshComponentViews, [](eGameEntity* entity) {
  if (eActor* actor = ActorOf(entity)) actor->RefreshComponentViews();
});


const Core::tBinding g_ruleComponents(Rules::ActorCalls().getComponents, [](eGameEntity* entity) {
  std::vector<Actor::eComponent*> out;
  if (eActor* actor = ActorOf(entity)) {
    for (Actor::eComponent& component : actor->GetComponents()) out.push_back(&component);
  }
  return out;
});
const Core::tBinding g_ruleComponentState(Rules::ActorCalls().getComponentState,
                                          [](const Actor::eComponent* component) {
                                            return static_cast<int32_t>(component->state);
                                          });
const Core::tBinding g_ruleComponentTags(Rules::ActorCalls().getComponentTags, [](const Actor::eComponent* component) {
  eTags tags;
  for (const eTag& tag : component->desc->tags) tags.Add(tag);
  return tags;
});
const Core::tBinding g_wordComponentState(Rules::ActorWordCalls().setComponentState,
                                          [](Actor::eComponent* component, int32_t state) {
                                            Actor::eComponentGeneric::SetState(*component, state);
                                          });
const Core::tBinding g_breakComponent(Damage::ActorCalls().breakComponent, [](eGameEntity*, Entity::eVolume* volume) {
  Actor::eComponent* component = volume ? volume->component : nullptr;
  if (component && component->state == Actor::ComponentWork) {
    Actor::eComponentGeneric::SetState(*component, Actor::ComponentBroken);
  }
});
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
                                               if (Actor::eComponent* component = actor->GetComponents().Find(name)) {
                                                 Actor::eComponentGeneric::SetState(*component, state);
                                               }
                                             });

}  // namespace
