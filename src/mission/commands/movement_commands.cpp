/*
 * Turns mission command settings into something a unit does. Most commands build an order and pass
 * it to HandOver; actor_to_waypoint sets the brain's waypoint and may move the entity at once, and
 * actor_recon adds a noise point. Parameters are declared in DDA_Handle, shown in BuildText and
 * used in ExecuteOn or ExecuteOnActor. Emit orders carry an eEmitToWaypoint policy, which gives
 * the point to leave towards and can set the brain's waypoint. ActorToWaypoint checks actor and
 * waypoint before it changes anything, then clones, shows, sets the brain and places, in that
 * order.
 */
#include "mission/commands/movement_commands.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/commands/scene_commands.h"
#include "mission/commands/shared_routines.h"
#include "mission/mine_services.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"

namespace Helper {

namespace {

std::shared_ptr<eEmitPolicy> CreateEmitToWaypoint() { return std::make_shared<eEmitToWaypoint>(); }

}  // namespace

// ---------------------------------------------------------------------------
// The emit policy

Vec3 eEmitToWaypoint::GetTargetPoint() const {
  // An unset waypoint is silent while a name that finds nothing is warned about, yet both give the
  // zero vector, so the result alone does not tell the two apart.
  if (waypoint.IsEmpty()) return Vec3::Zero;
  const eWaypoint* point = eWaypoint::Find(waypoint);
  if (!point) {
    ERROR_WARNING_FMT(eFormat("Waypoint %1% not found") << waypoint.GetText());
    return Vec3::Zero;
  }
  return point->GetPosition();
}

void eEmitToWaypoint::Apply(eActor* actor) const {
  // Without a waypoint the brain keeps whatever it was doing. The name is not looked up here but
  // goes to the brain as it is.
  if (waypoint.IsEmpty() || !actor) return;
  BrainControlCalls().setWaypoint(actor, waypoint, flags != 0);
}

// Read and Write must keep the same order, since nothing in the record labels the two values.
void eEmitToWaypoint::Read(eSDLReader& reader) {
  waypoint = eRemapableId(std::string_view(reader.GetString()));
  flags = reader.GetInt();
}

void eEmitToWaypoint::Write(eSDLWriter& writer) const {
  writer.WriteString(waypoint.GetText());
  // The whole word is saved, although Apply only asks whether it is nonzero.
  writer.Stream().WriteInt(flags);
}

void RegisterEmitPolicies() {
  // The key is the constant that GetClassName returns too, so the registered name and the object's
  // own name cannot drift apart.
  OrderMakerCalls().registerEmitPolicy(eEmitToWaypoint::kClassName, &CreateEmitToWaypoint);
}

void WaypointParameter(const char* name, eRemapableId& waypoint) {
  // Only a waypoint with a name is marked for writing.
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, !waypoint.IsEmpty());
  DDA::HandleRemapableIdParameter(name, &waypoint, &hints);
}

const char* ApproachCode(int32_t approach) {
  static const char* const kCodes[] = {"F", "T", "T&R", "TS"};
  // Codes start at 1, hence the minus one: approach 4 reads kCodes[3], "TS". Approach 0 and values
  // out of range give null, which BuildText takes as no word to add.
  return approach >= 1 && approach <= 4 ? kCodes[approach - 1] : nullptr;
}

// ---------------------------------------------------------------------------
// "emit"

const char* const eCmd_emit::kModes[] = {"all", "passengers", "crew", nullptr};

// The crew selector picks among actors. While it stays at its default, mode and count decide who
// leaves.
eCmd_emit::eCmd_emit() { crew.Init(DomainActors, SourceStandart); }

void eCmd_emit::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WaypointParameter("waypoint", waypoint);
  SelectorGroup("crew", crew);
  if (DDA::BeginGroup("emit")) {
    // An unrecognised word becomes -1 rather than 0. BuildText then shows no mode, and ExecuteOn
    // treats it like "all".
    WordListParameter("mode", mode, kModes, mode != 0, -1);
    // A negative count means no limit and is not marked for writing; 0 is a real value and is.
    const DDA::eParamHints countHints(DDA::eParamHints::FlagWrite, count >= 0);
    DDA::Parameter<int>("count", &count, &countHints);
    DDA::EndGroup();
  }
}

void eCmd_emit::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  // A crew selector overrides the mode in ExecuteOn, so the text shows one or the other.
  if (crew.IsDefault()) {
    if (mode >= 0 && mode < 3) text.Word(kModes[mode]);
  } else {
    crew.Describe(text);
  }
  text.Word("=>" + waypoint.GetText());
}

void eCmd_emit::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
  crew.VisitNames(search);
}

namespace {

// Lets the occupant of the building's place out towards the policy's
// target.
void EmitFromPlace(eGameEntity& building, int32_t place, const std::shared_ptr<eEmitPolicy>& policy) {
  // The reference holds the emit target until EmitActor has returned. The result stays here and is
  // not reported to the caller.
  const Entity::eOrderRef target(OrderMakerCalls().newEmitTarget(policy));
  Entity::eBoarder::eExitResult result;
  building.GetBoarder().EmitActor(result, place, target.Get(), Vec3::Zero);
}

}  // namespace

// Two questions choose the path: whether a crew selector is set, and whether the target is an
// actor. An actor gets a single order covering everyone, while any other entity has its occupants
// let out right here, place by place. The count and the mode matter only without a crew selector.
void eCmd_emit::ExecuteOn(const eCommandTarget& target) {
  // A dead vehicle's crew still gets out.
  if (target.actor) PrepareActor(target);
  // One policy object serves every occupant this call lets out. Its flag word is 0, so Apply
  // passes false with the waypoint.
  const std::shared_ptr<eEmitPolicy> policy = std::make_shared<eEmitToWaypoint>(waypoint, 0);
  eGameEntity& entity = *target.entity;
  if (crew.IsDefault()) {
    // Passengers and crew are told apart only for an actor. For any other entity the command warns
    // and lets nobody out.
    if (mode == 1 || mode == 2) {
      if (!target.actor) {
        ERROR_WARNING_FMT(eFormat(mode == 1 ? "Unsupported EMIT_PASSENGERS from non-actor %1%"
                                            : "Unsupported EMIT_CREW from non-actor %1%")
                          << entity.GetOwnerDebugName());
        return;
      }
      const int32_t kind = mode == 1 ? eOrderMakerCalls::EmitPassengers : eOrderMakerCalls::EmitCrew;
      HandOver(target.actor, OrderMakerCalls().newEmit(count, kind, policy));
      return;
    }
    if (target.actor) {
      HandOver(target.actor, OrderMakerCalls().newEmit(count, eOrderMakerCalls::EmitAll, policy));
      return;
    }
    // The list shrinks as occupants leave: the places are taken first.
    const std::vector<int16_t> places = entity.GetPlacer().GetWorkerPlaces();
    // With 5 occupied places, a count of 3 takes the first 3, while 8 or -1 takes all 5.
    const size_t taken = count < 0 ? places.size() : std::min(places.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < taken; ++i) EmitFromPlace(entity, places[i], policy);
    return;
  }
  const Selection::eHeldSelection held = crew.SelectActors(nullptr);
  if (!target.actor) {
    // As with the full list above, all places are found before anybody leaves. A selected unit
    // that is not inside has a negative index and is passed over.
    std::vector<int16_t> places;
    for (eGameEntity* unit : held) {
      if (!unit) continue;
      const int16_t place = entity.GetPlacer().FindPlaceIndexOf(unit->GetId());
      if (place >= 0) places.push_back(place);
    }
    for (int16_t place : places) EmitFromPlace(entity, place, policy);
    return;
  }
  std::vector<uint16_t> units;
  for (eGameEntity* unit : held) {
    // Entities without an actor are dropped, and the order is given ids instead of pointers.
    if (eActor* actor = unit ? Scene::ActorCalls().fromEntity(unit) : nullptr) {
      units.push_back(Scene::ActorCalls().getId(actor));
    }
  }
  // The order is handed over even when the selection gave no units.
  HandOver(target.actor, OrderMakerCalls().newEmitForUnits(units, policy));
}

// ---------------------------------------------------------------------------
// "actor_to_cover"

void eCmd_actor_to_cover::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::eParamHints hints;
  // The editor offers the names from ListCoverNames as a set; ExecuteOnActor splits the string at
  // white space, so a name must be a single word.
  hints.SetEditor(DDA::eParamHints::EditorSet)
      .SetListCallback(&ListCoverNames, 0)
      .SetFlag(DDA::eParamHints::FlagWrite, !covers.empty());
  DDA::Parameter<std::string>("covers", &covers, &hints);
}

void eCmd_actor_to_cover::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!covers.empty()) text.Word(covers);
}

void eCmd_actor_to_cover::Process(const eCommandContext& context) {
  // The marks belong to one run. They are cleared before the base class starts, so covers given
  // out last time can be given out again.
  handedOut_.clear();
  eActorCommand::Process(context);
}

void eCmd_actor_to_cover::ExecuteOnActor(const eCommandTarget& target) {
  eCoverControlCalls& cover = CoverControlCalls();
  Cover::eSpot* spot = nullptr;
  if (!covers.empty()) {
    std::istringstream words(covers);
    std::string word;
    for (size_t k = 0; words >> word; ++k) {
      // The earlier unit has only been ordered to go there, so its spot may not count as occupied
      // yet; the mark keeps a second unit away.
      if (k < handedOut_.size() && handedOut_[k]) continue;
      Cover::eSpot* found = cover.findSpot(target.actor, eTag(word));
      // A word that is passed over here gets no mark, so the next unit tries it again.
      if (!found || cover.isSpotOccupied(found)) continue;
      // The marks grow only as far as the word taken. With "a b c" and b occupied, the first unit
      // takes a and the second takes c, leaving the marks true, false, true.
      if (handedOut_.size() <= k) handedOut_.resize(k + 1, false);
      handedOut_[k] = true;
      spot = found;
      break;
    }
  } else if ((target.entity->GetKind() & eEntity::KindHuman) == 0) {
    // Only a human looks for cover by himself.
    ERROR_WARNING_FMT(eFormat("actor_to_cover for %1% failed") << target.entity->GetOwnerDebugName());
  } else {
    // 5 m when the place has no radius of its own.
    const float radius = target.radius >= 1.0f ? target.radius : 100.0f;
    // The search is centred on the point carried by the target, not on the actor's own position.
    spot = cover.search(target.actor, Vec2(target.x, target.y), radius);
  }
  // All failures meet here: no free named cover, a search without result, and a non-human, which
  // therefore gets two warnings.
  if (!spot) {
    ERROR_WARNING_FMT(eFormat("Unit [%1%] cannot move to covers \"%2%\"")
                      << static_cast<int32_t>(Scene::ActorCalls().getId(target.actor)) << covers);
    return;
  }
  HandOver(target.actor, OrderMakerCalls().newMoveToCover(spot));
}

// ---------------------------------------------------------------------------
// "wait"

void eCmd_wait::DDA_Handle() {
  eActorCommand::DDA_Handle();
  RandomParameter("time", time, true);
}

void eCmd_wait::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  // A time equal to a freshly constructed one is the default and is left out of the text.
  if (time != eRandomParameter()) text.Word(time.ToString());
}

void eCmd_wait::ExecuteOnActor(const eCommandTarget& target) {
  HandOver(target.actor, OrderMakerCalls().newWait(DrawRandomParameter(time)));
}

// ---------------------------------------------------------------------------
// "actor_to_waypoint"

const char* const eCmd_actor_to_waypoint::kApproaches[] = {
    "-", "force", "teleport", "teleport & rotate", "safe teleport", nullptr};

void eCmd_actor_to_waypoint::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WaypointParameter("waypoint", waypoint);
  DDA::SwitchParameter("clone", &clone);
  // An unknown word becomes 0, the "-" entry, so it never moves a unit by itself.
  WordListParameter("approach", approach, kApproaches, approach != 0, 0);
}

void eCmd_actor_to_waypoint::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
  if (clone) text.Word("C");
  if (const char* code = ApproachCode(approach)) text.Word(code);
}

void eCmd_actor_to_waypoint::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

void eCmd_actor_to_waypoint::ExecuteOnActor(const eCommandTarget& target) {
  // An unset waypoint ends quietly here; ActorToWaypoint would warn about it.
  if (waypoint.IsEmpty()) return;
  ActorToWaypoint(target.actor, waypoint, clone, approach);
}

// ---------------------------------------------------------------------------
// "actor_recon"

void eCmd_actor_recon::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WaypointParameter("waypoint", waypoint);
}

void eCmd_actor_recon::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  text.Word("W" + waypoint.GetText());
}

void eCmd_actor_recon::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

void eCmd_actor_recon::ExecuteOnActor(const eCommandTarget& target) {
  const eWaypoint* point = eWaypoint::Find(waypoint);
  // An unset or unknown waypoint is skipped without a warning.
  if (!point) return;
  VisibilityCalls().addNoise(target.actor, point->GetPosition(), point->radius, 1);
}

// ---------------------------------------------------------------------------
// Sending an actor to a waypoint

eActor* CloneInactiveActor(eActor* actor, const Vec3& point) {
  eGameEntity* source = EntityOfActor(actor);
  if (!source) return nullptr;
  if (!source->HasState(eEntity::StateHidden)) {
    ERROR_WARNING_FMT(eFormat("Can't clone actor %1% because it's not inactive")
                      << static_cast<int32_t>(Scene::ActorCalls().getId(actor)));
    return nullptr;
  }
  // The copy is made active, and the free place is looked for without the
  // source standing in the way.
  const Vec3 saved = source->GetPosition();
  // From here until the restoring calls below the source is active and away from its place, so no
  // return may be added in between.
  source->SetInactive(false);
  source->MoveTo(&Vec3::Zero, nullptr);
  Vec3 place = point;
  // The search takes the place by reference and may have changed it, so a failure puts the
  // requested point back.
  if (!Entity::FindFreePlace(*source, place, 0.0f)) place = point;
  const tRef<eGameEntity> copy = Entity::Clone(*source, place);
  // This runs even when cloning gave nothing, so the source is restored either way.
  source->SetInactive(true);
  source->MoveTo(&saved, nullptr);
  return copy ? Scene::ActorCalls().fromEntity(copy.Get()) : nullptr;
}

bool ActorToWaypoint(eActor* actor, const eRemapableId& waypoint, bool clone, int32_t approach) {
  eGameEntity* entity = EntityOfActor(actor);
  if (!entity) return false;
  if (entity->IsLinked()) {
    ERROR_WARNING_FMT(eFormat("ActorToWaypoint for linked actor %1%")
                      << static_cast<int32_t>(Scene::ActorCalls().getId(actor)));
    return false;
  }
  if (waypoint.IsEmpty()) {
    ERROR_WARNING("ActorToWaypoint with unassigned waypoint");
    return false;
  }
  const eWaypoint* point = eWaypoint::Find(waypoint);
  if (!point) {
    ERROR_WARNING_FMT(eFormat("Waypoint %1% not found") << waypoint.GetText());
    return false;
  }
  const Vec3 at = point->GetPosition();
  if (clone) {
    // From here on actor and entity mean the copy: it is shown, given the brain waypoint and
    // placed, while the source stays inactive.
    actor = CloneInactiveActor(actor, at);
    entity = EntityOfActor(actor);
    if (!entity) return false;
  }
  SetEntityInactive(entity, false);
  // The squad of a commander is only shown. The waypoint and the placement below go to the
  // commander alone.
  if (BrainControlCalls().isCommander(actor)) {
    if (const Actor::eSquad* squad = BrainCalls().getSquad(entity)) {
      for (eActor* member : SquadCalls().members(squad)) SetEntityInactive(EntityOfActor(member), false);
    }
  }
  const int32_t cannon = ActorControlCalls().getCannonState(entity);
  // A negative state and state 1 are left alone; any other, such as 0 or 2, is switched to 1.
  if (cannon >= 0 && cannon != 1) ActorControlCalls().setCannonState(entity, 1);
  // Every approach except 0 passes true here. That is all "force" does, as the switch below has no
  // case for 1.
  BrainControlCalls().setWaypoint(actor, waypoint, approach != 0);
  switch (approach) {
    case 2:
      entity->MoveTo(&at, nullptr);
      break;
    case 3: {
      // The facing comes from the waypoint chosen to follow this one. When none is found, the unit
      // is placed as by a plain teleport.
      const eWaypoint* next = eWaypoint::Find(point->ChooseNext(actor, eRemapableId()));
      if (!next) {
        entity->MoveTo(&at, nullptr);
        break;
      }
      Vec3 direction;
      next->GetPosition().Minus(direction, at);
      const float lengthSq = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
      // Two waypoints at the same point give no direction and would lead to a division by zero, so
      // the unit then faces along x. Otherwise the vector is brought to length 1: (3, 4, 0) has a
      // squared length of 25, is scaled by 0.2 and becomes (0.6, 0.8, 0).
      if (lengthSq > 1e-10f) {
        direction.Scale(1.0f / std::sqrt(lengthSq));
      } else {
        direction = Vec3(1.0f, 0.0f, 0.0f);
      }
      entity->MoveTo(&at, &direction);
      break;
    }
    case 4: {
      Vec3 free = at;
      // Without a free place the unit goes to the waypoint itself, even if something stands there.
      if (!Entity::FindFreePlace(*entity, free, 0.0f)) free = at;
      entity->MoveTo(&free, nullptr);
      break;
    }
    default:
      break;
  }
  // Reached once the brain has its waypoint, whether or not the unit was also moved.
  return true;
}

}  // namespace Helper
