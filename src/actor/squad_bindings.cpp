// The entries the libraries below declare for the squads: the scene's
// quant, identifiers and tear-down, the scene files' `Squads` block, the
// mission logic's squad look-ups, the commands' squad controls and
// questions, the editor's squad bar, the weapons' manual fire and the
// rules' squad test.
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/squad.h"
#include "core/service.h"
#include "editor/services.h"
#include "items/services.h"
#include "mission/commands/services.h"
#include "mission/squad_services.h"
#include "mission/unit_services.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/files/scene_file.h"

namespace {

// Fills call-table entries owned by other libraries with small lambdas that forward to the squads
// and actors, so those callers reach squads through the tables. Each binding is a namespace-scope
// constant, built during static initialisation, so an entry works only after that has run. The
// lambdas hold no state; everything they touch lives in the squad list or in the squads. Questions
// about a squad accept null and give a neutral answer, while the calls that change a given squad
// use the pointer at once and need a live squad.
Actor::eSquad* SquadOfEntity(const eGameEntity* entity) {
  const eActor* actor = Actor::FromEntity(entity);
  // Membership is reached through the brain, so an entity that is no actor and an actor without a
  // brain both count as being in no squad.
  return actor && actor->GetBrain() ? actor->GetBrain()->GetSquad() : nullptr;
}

// --- The scene ----------------------------------------------------------------------------------

const Core::tBinding g_updateSquads(Scene::ActorCalls().updateSquads, [] { Actor::UpdateSquads(); });
// The id -1 stands for no squad. The look-up below turns -1 back into null, so a caller can store
// the id of a null squad and get null again.
const Core::tBinding g_getSquadId(Scene::ActorCalls().getSquadId,
                                  [](const Actor::eSquad* squad) { return squad ? squad->GetId() : -1; });
const Core::tBinding g_findSquadById(Scene::ActorCalls().findSquad, [](int32_t id) -> Actor::eSquad* {
  // Tested before the search, so -1 gives null whatever ids the listed squads carry.
  return id == -1 ? nullptr : Actor::FindSquadById(id);
});
const Core::tBinding g_releaseSquads(Scene::ActorCalls().releaseSquads, [] { Actor::DeleteAllSquads(); });
const Core::tBinding g_readSquads(Scene::SceneFileCalls().readSquads,
                                  [](eSDLReader& reader) { Actor::ReadSquads(reader); });
// The mode goes on as the selector of WriteSquads: bit 1 writes the named squads and bit 2 the
// unnamed ones.
const Core::tBinding g_writeSquads(Scene::SceneFileCalls().writeSquads,
                                   [](eSDLWriter& writer, int32_t mode) { Actor::WriteSquads(writer, mode); });

// --- The mission logic --------------------------------------------------------------------------

const Core::tBinding g_missionFindSquad(Helper::SquadCalls().findSquad,
                                        [](const eTag& name) { return Actor::FindSquad(name); });
// Gives the names in list order. The count includes blank entries, so a list of "patrol", a blank
// and an unnamed squad is walked over three indexes and gives one name.
const Core::tBinding g_missionSquadNames(Helper::SquadCalls().names, [] {
  std::vector<eTag> names;
  for (size_t i = 0; i < Actor::GetSquadCount(); ++i) {
    const Actor::eSquad* squad = Actor::GetSquadByIndex(static_cast<int32_t>(i));
    if (squad && !squad->GetName().IsEmpty()) names.push_back(squad->GetName());
  }
  return names;
});
// Returns the members by value, since the other branch is a temporary. The caller can therefore
// change the squad while it walks the result, but sees no later joins or departures.
const Core::tBinding g_missionSquadMembers(Helper::SquadCalls().members, [](const Actor::eSquad* squad) {
  return squad ? squad->GetMembers() : std::vector<eActor*>();
});
const Core::tBinding g_missionSquadRoute(Helper::SquadCalls().getRoute,
                                         [](Actor::eSquad* squad) -> Helper::eWaypointIterator* {
                                           return squad ? squad->GetRoute() : nullptr;
                                         });
// Goes through SquadOfEntity because the mission logic passes a plain game entity, which need not
// be an actor.
const Core::tBinding g_brainGetSquad(Helper::BrainCalls().getSquad,
                                     [](const eGameEntity* actor) { return SquadOfEntity(actor); });
const Core::tBinding g_brainGetCommander(Helper::BrainCalls().getCommander, [](const Actor::eSquad* squad) {
  return squad ? squad->GetCommander() : nullptr;
});

// --- The commands -------------------------------------------------------------------------------

Helper::eSquadControlCalls& Control() { return Helper::SquadControlCalls(); }

// A listed squad with neither a member nor a name is deleted by UpdateSquads once its own update
// is done, so the caller must give the new squad one of them before it keeps the pointer over a
// quant.
const Core::tBinding g_controlCreate(Control().create, []() -> Actor::eSquad* { return new Actor::eSquad(); });
const Core::tBinding g_controlSetName(Control().setName,
                                      [](Actor::eSquad* squad, const eTag& name) { squad->SetName(name); });
const Core::tBinding g_controlAdd(Control().addMember,
                                  [](Actor::eSquad* squad, eActor* actor) { squad->AddMember(actor); });
const Core::tBinding g_controlRemove(Control().removeMember,
                                     [](Actor::eSquad* squad, eActor* actor) { squad->RemoveMember(actor); });
const Core::tBinding g_controlRemoveAll(Control().removeAllMembers,
                                        [](Actor::eSquad* squad) { squad->RemoveAllMembers(); });
const Core::tBinding g_controlCommander(Control().setCommander,
                                        [](Actor::eSquad* squad, eActor* actor) { squad->SetCommander(actor); });
const Core::tBinding g_controlStop(Control().stop, [](Actor::eSquad* squad) { squad->Stop(); });
const Core::tBinding g_controlFollow(Control().followWaypoint,
                                     [](Actor::eSquad* squad, const Helper::eRemapableId& waypoint) {
                                       squad->FollowWaypoint(waypoint);
                                     });
const Core::tBinding g_controlSpread(Control().spreadAround,
                                     [](Actor::eSquad* squad, const Vec2& point) { squad->SpreadAround(point); });
const Core::tBinding g_controlMovement(Control().setMovement, [](Actor::eSquad* squad, int32_t type, int32_t mode) {
  squad->SetMovement(type, mode);
});
const Core::tBinding g_controlDisband(Control().disband, [](Actor::eSquad* squad) { squad->Disband(); });
// Gives null when no squad's first member meets the player's conditions, so callers must test the
// result.
const Core::tBinding g_controlSelectable(Control().findSelectableSquad,
                                         [](uint8_t player) { return Actor::FindSelectableSquad(player); });
// Needs no null test here, because IsOperable answers false for a null actor.
const Core::tBinding g_controlOperable(Helper::ActorControlCalls().isOperable,
                                       [](const eActor* actor) { return Actor::IsOperable(actor); });
// The command of a squad is a property of the brain, so an actor without one is never a commander.
const Core::tBinding g_controlIsCommander(Helper::BrainControlCalls().isCommander, [](const eActor* actor) {
  return actor && actor->GetBrain() && actor->GetBrain()->IsCommander();
});

// --- The editor's squad bar ---------------------------------------------------------------------

SceneEditor::Services::eActorServices& Bar() { return SceneEditor::Services::Actors(); }

// Builds a fresh list without the blank entries. Positions in it are not squad indexes: from A,
// blank, B the bar gets B at 1, while GetSquadByIndex has it at 2. The pointers stay valid only
// until a squad is deleted, so the list should be fetched again after an update or a purge.
const Core::tBinding g_barSquads(Bar().squads, [] {
  std::vector<Actor::eSquad*> squads;
  for (size_t i = 0; i < Actor::GetSquadCount(); ++i) {
    if (Actor::eSquad* squad = Actor::GetSquadByIndex(static_cast<int32_t>(i))) squads.push_back(squad);
  }
  return squads;
});
const Core::tBinding g_barName(Bar().squadName,
                               [](const Actor::eSquad* squad) { return squad ? squad->GetName().GetText() : ""; });
// The name is set before the squad is handed out. With a name it outlives the updates while it has
// no members yet; with an empty one UpdateSquads would delete it as an empty unnamed squad.
const Core::tBinding g_barCreate(Bar().createSquad, [](const std::string& name) -> Actor::eSquad* {
  auto* squad = new Actor::eSquad();
  squad->SetName(eTag(name));
  return squad;
});
// Renaming to an empty name makes the squad unnamed: FindSquad no longer finds it, scene writing
// treats it as unnamed, and it lives only as long as it has members.
const Core::tBinding g_barRename(Bar().renameSquad,
                                 [](Actor::eSquad* squad, const std::string& name) { squad->SetName(eTag(name)); });
// Ends in the same Disband as the commands' entry, so a change there reaches both the editor and
// the missions.
const Core::tBinding g_barDissolve(Bar().dissolveSquad, [](Actor::eSquad* squad) { squad->Disband(); });
// An empty text gives null, since FindSquad refuses an empty name instead of matching the unnamed
// squads.
const Core::tBinding g_barFind(Bar().findSquad,
                               [](const std::string& name) { return Actor::FindSquad(eTag(name)); });
const Core::tBinding g_barMembers(Bar().squadMembers, [](const Actor::eSquad* squad) {
  return squad ? squad->GetMembers() : std::vector<eActor*>();
});
const Core::tBinding g_barAdd(Bar().addMember, [](Actor::eSquad* squad, eActor* actor) { squad->AddMember(actor); });
const Core::tBinding g_barRemove(Bar().removeMember,
                                 [](Actor::eSquad* squad, eActor* actor) { squad->RemoveMember(actor); });
const Core::tBinding g_barCommander(Bar().commander,
                                    [](const Actor::eSquad* squad) { return squad ? squad->GetCommander() : nullptr; });
const Core::tBinding g_barSetCommander(Bar().setCommander,
                                       [](Actor::eSquad* squad, eActor* actor) { squad->SetCommander(actor); });
// Takes the same path as SquadOfEntity, but starts from an actor and so needs no conversion from
// an entity.
const Core::tBinding g_barSquadOf(Bar().squadOf, [](const eActor* actor) -> Actor::eSquad* {
  return actor && actor->GetBrain() ? actor->GetBrain()->GetSquad() : nullptr;
});
// This purge sends no change event and also drops one that was pending, so the caller has to
// refresh its own view afterwards.
const Core::tBinding g_barPurge(Bar().deleteEmptyUnnamedSquads, [] { Actor::DeleteEmptyUnnamedSquads(); });
// Hands the squad out as its property-server base, through which DDA_Handle exposes the placer
// values. The return type is spelled out to force that conversion; null stays null.
const Core::tBinding g_barProperties(Bar().squadProperties,
                                     [](Actor::eSquad* squad) -> DDA::eServer* { return squad; });

// --- The weapons and the rules --------------------------------------------------------------------

const Core::tBinding g_squadTarget(Actor::Weapon::ActorCalls().setSquadTarget,
                                   [](eGameEntity* actor, const eTarget& target) {
                                     // An actor outside a squad is passed over without a report,
                                     // so the weapons can call this for any actor; for a member
                                     // the whole squad gets the target.
                                     if (Actor::eSquad* squad = SquadOfEntity(actor)) squad->SetTarget(target);
                                   });
// Compares with null because the rules need only the fact of membership, not the squad itself.
const Core::tBinding g_rulesInSquad(Rules::BrainCalls().isInSquad,
                                    [](const eGameEntity* actor) { return SquadOfEntity(actor) != nullptr; });

}  // namespace
