// The entries the areas below declare for the interaction rules: the
// entities' (types, handlers, named events, the runs, the per-entity state,
// extender hooks, tagged flags, the inflammation time), the physics' terrain
// effects, the views' delayed effects, boarding, the stuff holders'
// detonations, the scene's world set-up and tear-down, and the start-up's
// game data steps.
#include <string>

#include "core/service.h"
#include "entity/extenders/extender_services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/rules.h"
#include "interaction/terrain_effects.h"
#include "scene/services.h"
#include "startup/services.h"
#include "view/services.h"

namespace Interaction {

namespace {

using Entity::eInteractionCalls;

// The table slot of the entities' slot.
uint8_t EntitySlot(const eEntityInfo* table, int32_t slot) {
  // A null table answers kNone, the same value an unknown slot gets from the default case, so a
  // caller has one value to test for "no handler". The two enumerations use different names for
  // some events: SlotRefresh, for example, reads the table's SlotSpawn, and SlotImpact reads
  // SlotGroundHit.
  if (!table) return eEntityInfo::kNone;
  switch (slot) {
    case eInteractionCalls::SlotRefresh:
      return table->GetSlot(eEntityInfo::SlotSpawn);
    case eInteractionCalls::SlotStanding:
      return table->GetSlot(eEntityInfo::SlotGroundedOn);
    case eInteractionCalls::SlotNotStanding:
      return table->GetSlot(eEntityInfo::SlotGroundedOff);
    case eInteractionCalls::SlotImpact:
      return table->GetSlot(eEntityInfo::SlotGroundHit);
    case eInteractionCalls::SlotOverlapBegin:
      return table->GetSlot(eEntityInfo::SlotOverlapBegin);
    case eInteractionCalls::SlotOverlapEnd:
      return table->GetSlot(eEntityInfo::SlotOverlapEnd);
    case eInteractionCalls::SlotContact:
      return table->GetSlot(eEntityInfo::SlotContact);
    case eInteractionCalls::SlotBreakArmour:
      return table->GetSlot(eEntityInfo::SlotBreakArmor);
    case eInteractionCalls::SlotBulletHit:
      return table->GetSlot(eEntityInfo::SlotBulletHit);
    case eInteractionCalls::SlotOperatableOn:
      return table->GetSlot(eEntityInfo::SlotOperatableOn);
    case eInteractionCalls::SlotOperatableOff:
      return table->GetSlot(eEntityInfo::SlotOperatableOff);
    default:
      // A slot added to the entities' enumeration needs its own case above. Until it has one it
      // ends here and looks like an event without a handler.
      return eEntityInfo::kNone;
  }
}

// Runs a column whose event involves a second entity. With a null partner the effector is left
// unset, and the column still runs for the entity itself.
void RunPair(eGameEntity* entity, int32_t column, eGameEntity* other) {
  eInfo info(entity);
  if (other) info.SetEffector(other);
  info.RunIfValid(column);
}

// Fills the context completely before running the column, because the actions read it during the
// run. Partner and volume are optional, while point, normal and speed are always given. The speed
// travels in the context's data field.
void RunContact(eGameEntity* entity, int32_t column, eGameEntity* partner, Entity::eVolume* volume, const Vec3& point,
                const Vec3& normal, float speed) {
  eInfo info(entity);
  if (partner) info.SetEffector(partner);
  if (volume) info.SetVolume(volume);
  info.SetPosition(point);
  info.SetNormal(normal);
  info.SetData(speed);
  info.RunIfValid(column);
}

// The two tags have different jobs: the event selects the column through the table's list of named
// effects, while the name only travels in the context for the actions to read. Swapping them would
// look up the wrong effect.
void RaiseWith(eGameEntity* entity, eGameEntity* other, const eTag& event, const eTag& name) {
  eInfo info(entity);
  if (other) info.SetEffector(other);
  info.SetName(name);
  info.Raise(event);
}

// Arrival at a place runs "board in", heading into a door "board out".
void RunBoarding(eGameEntity* soldier, int32_t slot, eGameEntity* other, const std::string& parameter) {
  // The three tests go from the outside in, since the reference taken from interactionType below
  // needs every step to be non-null. A soldier without an interaction table boards without running
  // anything.
  if (!soldier || !soldier->GetGeneric() || !soldier->GetGeneric()->interactionType) return;
  const eEntityInfo& table = *soldier->GetGeneric()->interactionType;
  // Only SlotArrival selects "board in"; every other slot value selects "board out".
  const uint8_t column = table.GetSlot(slot == Entity::eBoardingRulesCalls::SlotArrival ? eEntityInfo::SlotBoardIn
                                                                                          : eEntityInfo::SlotBoardOut);
  eInfo info(soldier);
  if (other) info.SetEffector(other);
  // An empty parameter leaves the context without a name instead of giving it an empty one.
  if (!parameter.empty()) info.SetName(eTag(parameter));
  info.RunIfValid(column);
}

// The flags say which arguments carry a value. The position is always passed but is used only with
// FlagPosition set, and the stuff needs both its flag and a non-null pointer. What is not flagged
// stays unset in the context.
void ApplyDetonation(int32_t kind, eGameEntity* entity, const Vec3& position, const eStuff* stuff, uint32_t flags) {
  eInfo info(entity);
  if (flags & eInfo::FlagPosition) info.SetPosition(position);
  if ((flags & eInfo::FlagStuff) && stuff) info.SetStuff(stuff);
  ApplyTerrainEffect(kind, info);
}

// The view knows its entities by the base class, so the cast filters out null and whatever is not
// a game entity. The handler may be made by this very call, and a null result drops the effect. An
// effect already pending under the same name is rescheduled, not doubled.
void AddDelayedEffect(eEntity* entity, const eTag& event, float seconds) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return;
  if (eEntityHandler* handler = game->CreateInteractionHandler()) handler->AddEffect(event, seconds);
}

// Short access to the entities' call table, whose entries the initialisers below fill.
eInteractionCalls& Rules() { return Entity::InteractionCalls(); }

// These objects do their work in their construction, during static initialisation. The functions
// they name must keep the signatures of the entries, as the callers in the other areas reach the
// rules only through them.
const Core::tBinding g_chooseType(Rules().chooseType, &ChooseEntityType);
// The column is widened from uint8_t to the entry's int32_t, so kNone arrives as its plain
// unsigned value and not as a negative number.
const Core::tBinding g_getHandler(Rules().getHandler, [](const eEntityInfo* table, int32_t slot) {
  return static_cast<int32_t>(EntitySlot(table, slot));
});
// Finds the column without running it. It is the same EventEffect lookup that Raise makes, so a
// caller can keep the column and run it later through runHandler. No table gives kNone.
const Core::tBinding g_findEvent(Rules().findEvent, [](const eEntityInfo* table, const eTag& name) {
  return static_cast<int32_t>(table ? table->FindNamed(EventEffect, name) : eEntityInfo::kNone);
});
// Animation ends are listed under their own event kind, so a tag used both for an effect and for
// an animation end can lead to two different columns.
const Core::tBinding g_findAnimationEnd(Rules().findAnimationEnd, [](const eEntityInfo* table, const eTag& name) {
  return static_cast<int32_t>(table ? table->FindNamed(EventAnimationEnd, name) : eEntityInfo::kNone);
});
// The context holds nothing but the entity, so actions of this column find no effector, position
// or name.
const Core::tBinding g_runHandler(Rules().runHandler, [](eGameEntity* entity, int32_t column) {
  eInfo info(entity);
  info.RunIfValid(column);
});
const Core::tBinding g_runPairHandler(Rules().runPairHandler, &RunPair);
const Core::tBinding g_runContactHandler(Rules().runContactHandler, &RunContact);
const Core::tBinding g_raise(Rules().raise, [](eGameEntity* entity, const eTag& event) {
  eInfo info(entity);
  info.Raise(event);
});
const Core::tBinding g_raiseWith(Rules().raiseWith, &RaiseWith);
// Ownership passes to the caller, who must give the handler back through destroyHandler. The
// constructor also links the handler into the list of live handlers.
const Core::tBinding g_createHandler(Rules().createHandler,
                                     [](eGameEntity* entity) { return new eEntityHandler(entity); });
// The destructor takes the handler out of the live list, which ForgetRulesOfAll walks. A null
// handler is harmless here, as deleting null does nothing.
const Core::tBinding g_destroyHandler(Rules().destroyHandler, [](eEntityHandler* handler) { delete handler; });
const Core::tBinding g_readHandler(Rules().readHandler,
                                   [](eEntityHandler* handler, eSDLReader& reader) { handler->Read(reader); });
const Core::tBinding g_writeHandler(Rules().writeHandler,
                                    [](eEntityHandler* handler, eSDLWriter& writer) { handler->Write(writer); });
const Core::tBinding g_declareProperties(Rules().declareProperties,
                                         [](eEntityHandler* handler) { handler->DeclareProperties(); });
// Reads the answer the handler keeps up to date itself; nothing is computed here.
const Core::tBinding g_hasPendingWork(Rules().hasPendingWork,
                                      [](const eEntityHandler* handler) { return handler->NeedsUpdate(); });
const Core::tBinding g_step(Rules().step, [](eEntityHandler* handler) { handler->Update(); });
const Core::tBinding g_notify(Rules().notify, [](eEntityHandler* handler, int32_t notice, int32_t argument) {
  handler->Notify(notice, argument);
});
// The state buffer belongs to the caller and must hold eTaggedFlags::kMaxFlags / 8 bytes, since
// GetState writes that many without a length to check against.
const Core::tBinding g_getState(Rules().getState,
                                [](const eEntityHandler* handler, uint8_t* state) { handler->GetState(state); });
const Core::tBinding g_bindExtender(Rules().bindExtender, [](eEntityHandler* handler, int32_t column,
                                                             int32_t extender) {
  handler->AddExtenderHook(column, extender);
});
const Core::tBinding g_getTaggedFlag(Rules().getTaggedFlag,
                                     [](const eEntityHandler* handler, int32_t flag) { return handler->TestFlag(flag); });
const Core::tBinding g_setTaggedFlag(Rules().setTaggedFlag, [](eEntityHandler* handler, int32_t flag, bool on) {
  handler->SetFlag(flag, on);
});
// Without a table the time is 1e38, near the upper end of the float range, so a missing table does
// not read as a time of zero.
const Core::tBinding g_getInflammationTime(Rules().getInflammationTime, [](const eEntityInfo* table) {
  return table ? table->GetInflammationTime() : 1e38f;
});

const Core::tBinding g_boarding(Entity::BoardingRulesCalls().run, &RunBoarding);
// Detonations go through the wrapper that builds a context from loose arguments; the physics entry
// below already has a context and calls ApplyTerrainEffect directly.
const Core::tBinding g_detonation(Entity::StuffCalls().applyTerrainEffect, &ApplyDetonation);
const Core::tBinding g_terrainEffect(Physics::InteractionCalls().applyTerrainEffect, &ApplyTerrainEffect);
const Core::tBinding g_delayedEffect(View::InteractionCalls().addEffect, &AddDelayedEffect);

// Scene and start-up share the same pair of functions: Init serves both loads, and Deinit serves
// both the release and the clear. A change to either function therefore affects both paths. Reload
// is offered to the start-up alone.
const Core::tBinding g_sceneLoad(Scene::InteractionCalls().loadRules, &Init);
const Core::tBinding g_sceneRelease(Scene::InteractionCalls().releaseRules, &Deinit);
const Core::tBinding g_startupLoad(Startup::Interaction().load, &Init);
const Core::tBinding g_startupClear(Startup::Interaction().clear, &Deinit);
const Core::tBinding g_startupReload(Startup::Interaction().reload, &Reload);

}  // namespace

}  // namespace Interaction
