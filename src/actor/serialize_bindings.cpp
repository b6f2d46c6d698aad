// The entries of the scene files and of the entities that the actor's
// blocks and components answer.
#include "actor/actor.h"
#include "actor/components.h"
#include "core/service.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/files/scene_file.h"

namespace {

// The actor is used without a null check here and in the write binding, so the caller must pass a
// valid one.
const Core::tBinding g_readBrain(Scene::SceneFileCalls().readBrain,
                                 [](eActor* actor, eSDLReader& reader) { actor->ReadBrainBlock(reader); });
const Core::tBinding g_writeBrain(Scene::SceneFileCalls().writeBrain,
                                  [](eSDLWriter& writer, eActor* actor) { actor->WriteBrainBlock(writer); });

// FromEntity takes a mutable entity, while some entries hand in a const one; the cast bridges the
// two. Entries with a const entity must therefore only read through the actor they get.
eActor* ActorOf(const eGameEntity* entity) { return Actor::FromEntity(const_cast<eGameEntity*>(entity)); }

const Core::tBinding g_findComponent(Entity::ActorCalls().findComponent,
                                     [](eGameEntity* entity, const eTag& name) -> Actor::eComponent* {
                                       eActor* actor = ActorOf(entity);
                                       // Null covers two cases the caller can't tell apart: the
                                       // entity has no actor, or the actor has no component of
                                       // that name.
                                       return actor ? actor->GetComponents().Find(name) : nullptr;
                                     });
const Core::tBinding g_isComponentBroken(Entity::ActorCalls().isComponentBroken,
                                         [](const eGameEntity* entity, const eTag& name) {
                                           eActor* actor = ActorOf(entity);
                                           const Actor::eComponent* component =
                                               actor ? actor->GetComponents().Find(name) : nullptr;
                                           // False also stands for no actor or no such component,
                                           // so it does not prove that an intact component exists.
                                           return component && component->IsBroken();
                                         });
const Core::tBinding g_refreshComponentViews(Entity::ActorCalls().refreshComponentViews, [](eGameEntity* entity) {
  // An entity without an actor is passed over silently.
  if (eActor* actor = ActorOf(entity)) actor->RefreshComponentViews();
});

}  // namespace
