/*
 * Turns a command's selection into calls on single entities and, for actor commands, filters these
 * down to living actors. Process selects in the given context, fills in a target for each usable
 * entity and calls ExecuteOn; an actor command there runs PrepareActor, which checks the target
 * and applies the drop flags, and then ExecuteOnActor. The other functions declare the shared
 * parameters and build the editor's text through BuildText. Init has to run after the creator
 * stores the placement bits, since the selector is set up from the command.
 */
#include "mission/commands/command_base.h"

#include "core/error.h"
#include "core/format.h"
#include "core/shared_buffer.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "mission/command_context.h"
#include "mission/commands/services.h"
#include "mission/search.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"

namespace {
// The values are bit numbers, so "orders" with "senseless" sets bits 0 and 2, the value 5.
const DDA::eEnumEntry kDropFlagWords[] = {{"orders", Helper::eActorCommand::DropOrders},
                                          {"sensor", Helper::eActorCommand::DropSensor},
                                          {"senseless", Helper::eActorCommand::DropSenseless},
                                          {nullptr, 0}};
}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eActorCommand::eDropFlag>::Get() {
  static const DDA::eEnumeration words{kDropFlagWords, nullptr};
  return words;
}

namespace Helper {

void eRegisteredCommand::GetDescription(std::string& text) const {
  eTextBuilder builder;
  BuildText(builder);
  text = builder.Text();
}

void eRegisteredCommand::GetText(SharedBuffer& text, DDA::eOperation*) {
  std::string own;
  GetDescription(own);
  text.Assign(own.c_str());
}

// EndGroup is paired with a BeginGroup that succeeded; when the group does not open, the selector
// is left untouched.
void SelectorGroup(const char* name, eSelector& selector) {
  if (DDA::BeginGroup(name)) {
    selector.DDA_Handle();
    DDA::EndGroup();
  }
}

// ---------------------------------------------------------------------------
// Game-entity commands

void eGameEntityCommand::DDA_Handle() { SelectorGroup("selector", selector); }

void eGameEntityCommand::BuildText(eTextBuilder& text) const { selector.Describe(text); }

void eGameEntityCommand::Search(eSearch& search) {
  eCommand::Search(search);
  selector.VisitNames(search);
}

void eGameEntityCommand::Init() {
  selector.InitFromCommand(this);
  selector.Offer(SourceCurrent);
}

namespace {

// Whether the selection names the unit at the context's waypoint: the
// "waypoint" source, or "current" under a caller that selected so.
bool SelectsAtWaypoint(const eSelector& selector, const eCommandContext& context) {
  // Process reads context.waypoint without a test of its own when this returns true, so a null one
  // must give false here.
  if (!context.waypoint) return false;
  if (selector.GetSource() == SourceWaypoint) return true;
  return selector.GetSource() == SourceCurrent && context.selector != nullptr &&
         context.selector->GetSource() == SourceWaypoint;
}

}  // namespace

void eGameEntityCommand::Process(const eCommandContext& context) {
  // A list of this nesting depth: what ExecuteOn starts selects into
  // another one.
  const Selection::eHeldSelection held =
      selector.GetDomain() == DomainActors ? selector.SelectActors(&context) : selector.SelectEntities(&context);
  const bool atWaypoint = SelectsAtWaypoint(selector, context);
  Scene::eActorCalls& actors = Scene::ActorCalls();
  for (eGameEntity* entity : held) {
    // A null entry is passed over. An entity that is no actor still goes on with target.actor
    // null, and an actor command refuses it in PrepareActor.
    if (!entity) continue;
    eActor* actor = actors.fromEntity(entity);
    if (actor && (actors.getFlags(actor) & kActorSkipped) != 0) continue;
    eCommandTarget target;
    target.entity = entity;
    target.actor = actor;
    // The entity's own position, with radius 0, stands unless the selection came from the
    // waypoint.
    target.x = entity->GetPosition().x;
    target.y = entity->GetPosition().y;
    if (atWaypoint) {
      target.x = context.waypoint->GetPosition().x;
      target.y = context.waypoint->GetPosition().y;
      target.radius = context.waypoint->radius;
    }
    ExecuteOn(target);
  }
}

// ---------------------------------------------------------------------------
// Actor commands

void eActorCommand::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorSet)
      .SetListCallback(&DDA::EnumListCallback<eDropFlag>, 0)
      .SetFlag(DDA::eParamHints::FlagWrite, drop.Get() != 0);
  DDA::Parameter<eDrop>("drop", &drop, &hints);
}

void eActorCommand::ExecuteOn(const eCommandTarget& target) {
  if (PrepareActor(target)) ExecuteOnActor(target);
}

// Both refusals come before the drops, so a refused target keeps its orders and state. After true,
// ExecuteOnActor can rely on a non-null actor.
bool eActorCommand::PrepareActor(const eCommandTarget& target) {
  if (!target.actor) {
    ERROR_WARNING_FMT(eFormat("Can't execute actor command \"%1%\" for entity %2%")
                      << GetClassName() << target.entity->GetOwnerDebugName());
    return false;
  }
  if (VitalityCalls().isDeadOrDying(target.entity)) {
    ERROR_WARNING_FMT(eFormat("Can't execute command \"%1%\" for dead actor %2%")
                      << GetClassName() << target.entity->GetOwnerDebugName());
    return false;
  }
  if (drop.Test(DropOrders)) {
    BrainControlCalls().reset(target.actor, kBrainResetOrders);
    BrainControlCalls().endSubState(target.actor);
    WeaponControlCalls().stopAll(target.actor);
  }
  if (drop.Test(DropSensor)) Scene::ActorCalls().resetSensor(target.actor);
  // The kind is tested because revive belongs to the human calls; on other actors this flag does
  // nothing.
  if (drop.Test(DropSenseless) && (target.entity->GetKind() & eEntity::KindHuman) != 0) {
    HumanCalls().revive(target.actor);
  }
  return true;
}

}  // namespace Helper
