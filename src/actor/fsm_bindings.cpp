// The entries through which the libraries below ask an actor's state
// machine: boarding's forced states, requests and their end and the update
// after a forced state; the weapons' and the inventory operations'
// requests, their release by owner text and the tag test of the current
// state; the rules' tags of the current state. An entity that is no actor,
// or an actor without a loaded machine, answers as a machine that is not
// loaded: every request is fulfilled and no state has tags.
#include "actor/actor.h"
#include "actor/fsm.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/placement/placement_services.h"
#include "items/services.h"
#include "rules/services.h"

namespace {

Actor::eFsm* FsmOf(const eGameEntity* entity) {
  const eActor* actor = Actor::FromEntity(entity);
  return actor ? actor->GetFsm() : nullptr;
}

bool CurrentStateHolds(const eGameEntity* entity, const eTag& tag) {
  const Actor::eFsm* fsm = FsmOf(entity);
  return fsm && Actor::Fsm::Holds(fsm->GetCurrentStateTags(), tag);
}

// --- Boarding -----------------------------------------------------------------------------------

const Core::tBinding g_boardForceState(Entity::OrderCalls().forceState, [](eGameEntity* entity, const char* state) {
  if (Actor::eFsm* fsm = FsmOf(entity)) (void)fsm->ForceState(eTag(state));
});
const Core::tBinding g_boardRequest(Entity::OrderCalls().request, [](eGameEntity* entity, int32_t kind,
                                                                     const char* name, int32_t mode, const char* text) {
  Actor::eFsm* fsm = FsmOf(entity);
  return !fsm || fsm->Request(kind, eTag(name), mode, eTag(text));
});
const Core::tBinding g_boardEndRequest(Entity::OrderCalls().endRequest, [](eGameEntity* entity, const char* text) {
  if (Actor::eFsm* fsm = FsmOf(entity)) fsm->CancelRequests(eTag(text));
});
// The update right after a forced state, so that it is entered at once.
const Core::tBinding g_boardApplyState(Entity::OrderCalls().applyState, [](eGameEntity* entity) {
  Actor::eFsm* fsm = FsmOf(entity);
  if (fsm && fsm->IsLoaded()) fsm->Update();
});

// --- Weapons and inventory operations --------------------------------------------------------------

// The weapons pass no owner mode: theirs is 0, so that a request of theirs
// takes the machine only while nobody holds it.
const Core::tBinding g_weaponRequest(Actor::Weapon::ActorCalls().fsmRequest,
                                     [](eGameEntity* entity, int32_t kind, const eTag& state, const char* text) {
                                       Actor::eFsm* fsm = FsmOf(entity);
                                       return !fsm || fsm->Request(kind, state, 0, eTag(text));
                                     });
const Core::tBinding g_weaponCancel(Actor::Weapon::ActorCalls().fsmCancel, [](eGameEntity* entity, const char* text) {
  if (Actor::eFsm* fsm = FsmOf(entity)) fsm->CancelRequests(eTag(text));
});
const Core::tBinding g_operationRequest(Inventory::OperationOwnerCalls().request,
                                        [](eGameEntity* entity, int32_t kind, const eTag& state, int32_t mode,
                                           const char* text) {
                                          Actor::eFsm* fsm = FsmOf(entity);
                                          return !fsm || fsm->Request(kind, state, mode, eTag(text));
                                        });
const Core::tBinding g_operationCancel(Inventory::OperationOwnerCalls().cancel,
                                       [](eGameEntity* entity, const char* text) {
                                         if (Actor::eFsm* fsm = FsmOf(entity)) fsm->CancelRequests(eTag(text));
                                       });
const Core::tBinding g_operationStateHasTag(Inventory::OperationOwnerCalls().stateHasTag, &CurrentStateHolds);

// --- The rules ------------------------------------------------------------------------------------

const Core::tBinding g_currentStateTags(Rules::BrainCalls().currentStateTags, [](const eGameEntity* entity) {
  eTags tags;
  if (const Actor::eFsm* fsm = FsmOf(entity)) {
    for (const eTag& tag : fsm->GetCurrentStateTags()) tags.Add(tag);
  }
  return tags;
});

}  // namespace
