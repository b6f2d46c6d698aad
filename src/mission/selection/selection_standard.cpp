/*
 * Selects entities by one fixed set of criteria, all of which must hold. GetMask turns the
 * criteria in use into bits, and Select starts from the mission ids, else the tag, else the zone,
 * else the whole actor map. It removes the bit its starting set already answers and leaves the
 * remaining ones to Test or TestAs. An amount, if set, is applied last to the shuffled result. The
 * same fields are declared to files and the editor through HandleCriteria, which also reads an
 * older file layout.
 */
#include "mission/selection/selection_standard.h"

#include <cstdio>
#include <string>

#include "core/error.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id_parameter.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/players.h"

namespace {

using Helper::Selection::eASE_Standart;

// The null name ends the table for the loop in DeclareNamedValue. These words are what missions
// store, so renaming one makes existing files read as an unknown name.
const DDA::eEnumEntry kStandardRelations[] = {{"-", eASE_Standart::RelationNone},
                                              {"neutral", eASE_Standart::RelationNeutral},
                                              {"enemy", eASE_Standart::RelationEnemy},
                                              {"ally", eASE_Standart::RelationAlly},
                                              {nullptr, 0}};
const DDA::eEnumEntry kStandardTypes[] = {{"-", eASE_Standart::TypeNone},          {"human", eASE_Standart::TypeHuman},
                                          {"auto", eASE_Standart::TypeAuto},       {"tank", eASE_Standart::TypeTank},
                                          {"vehicle", eASE_Standart::TypeVehicle}, {nullptr, 0}};
const DDA::eEnumEntry kStandardStates[] = {{"-", eASE_Standart::StateNone},
                                           {"dead", eASE_Standart::StateDead},
                                           {"not dead", eASE_Standart::StateNotDead},
                                           {"operatable", eASE_Standart::StateOperatable},
                                           {"not operatable", eASE_Standart::StateNotOperatable},
                                           {"moveable", eASE_Standart::StateMoveable},
                                           {"not moveable", eASE_Standart::StateNotMoveable},
                                           {"inhabited", eASE_Standart::StateInhabited},
                                           {"not inhabited", eASE_Standart::StateNotInhabited},
                                           {nullptr, 0}};

// Gives null for a null actor and also for one whose entity is not an eGameEntity.
eGameEntity* StandardEntityOf(eActor* actor) {
  return actor ? dynamic_cast<eGameEntity*>(Scene::ActorCalls().toEntity(actor)) : nullptr;
}

bool StandardIsInhabited(const eGameEntity& entity) {
  for (const Entity::ePlacer::ePlace& place : entity.GetPlacer().GetPlaces()) {
    if (place.GetOccupant() != nullptr) return true;
  }
  // Walkers count as inhabitants even when every place is empty.
  return entity.GetBoarder().HasWalkers();
}

}  // namespace

namespace Helper::Selection {

// Only criteria that are set get a bit: a tag and a player without a relation give MaskTag and
// MaskPlayer, and TestAs then skips everything else.
uint32_t eASE_Standart::GetMask() const {
  uint32_t mask = 0;
  if (!zone.IsEmpty()) mask |= MaskZone;
  if (!tag.IsEmpty()) mask |= MaskTag;
  if (!mids.empty()) mask |= MaskMids;
  if (player != kNoPlayer) mask |= MaskPlayer;
  if (relation != RelationNone) mask |= MaskRelation;
  if (type != TypeNone) mask |= MaskType;
  if (state != StateNone) mask |= MaskState;
  return mask;
}

// An amount alone makes the engine count as not empty, although Select picks nothing without a
// criterion.
bool eASE_Standart::IsEmpty() const {
  return GetMask() == 0 && amount.value.center == 0.0f && amount.value.spread == 0.0f;
}

// Looks up the actor and leaves it null for an entity of another kind; callers that already have
// the actor use TestAs directly.
bool eASE_Standart::Test(eGameEntity* entity, uint32_t mask) const {
  if (entity == nullptr) return false;
  eActor* actor = (entity->GetKind() & eEntity::KindActor) != 0 ? Scene::ActorCalls().fromEntity(entity) : nullptr;
  return TestAs(entity, actor, mask);
}

// The entity must not be null, while the actor may be. Ids, player and state need an actor and
// refuse an entity without one; tag, zone and type do not. A caller drops the bit of a criterion
// it has already met.
bool eASE_Standart::TestAs(eGameEntity* entity, eActor* actor, uint32_t mask) const {
  // An entity leaving the world is never picked. An inactive one (a unit
  // inside a vehicle) is: only the scan of every actor leaves it out.
  if (entity->HasState(eEntity::StateShutDown)) return false;
  if ((mask & MaskTag) != 0 && !entity->GetTags().Contains(tag)) return false;
  Scene::eActorCalls& actors = Scene::ActorCalls();
  if ((mask & MaskActorsOnly) != 0 && actor == nullptr) return false;
  if ((mask & MaskMids) != 0) {
    if (actor == nullptr) return false;
    const uint16_t id = actors.getId(actor);
    bool listed = false;
    for (uint16_t mid : mids) listed = listed || mid == id;
    if (!listed) return false;
  }
  if ((mask & MaskZone) != 0) {
    eZone* found = eZones::Instance().Find(zone);
    // A zone that does not exist fails the test; the criterion is not ignored.
    if (found == nullptr || !found->Contains(entity)) return false;
  }
  if ((mask & MaskType) != 0) {
    static const eTag kCar("car"), kTank("tank"), kVehicle("vehicle");
    const eGameEntity::eGeneric* generic = entity->GetGeneric();
    // Without a generic the tags are empty, so the three types decided by a property tag refuse
    // the entity. Human is decided by the entity's kind instead.
    const eTags& props = generic ? generic->props : eTags::Empty();
    switch (type) {
      case TypeHuman:
        if ((entity->GetKind() & eEntity::KindHuman) == 0) return false;
        break;
      case TypeAuto:
        if (!props.Contains(kCar)) return false;
        break;
      case TypeTank:
        if (!props.Contains(kTank)) return false;
        break;
      case TypeVehicle:
        if (!props.Contains(kVehicle)) return false;
        break;
      // A value without a case here limits nothing.
      default:
        break;
    }
  }
  if ((mask & MaskPlayer) != 0) {
    if (actor == nullptr) return false;
    // A relation replaces the ownership test: the actor's relation to the player is compared, not
    // its owner. The scene's value is one below this class's constants, so a result of 1 matches a
    // relation of 2. Without a player the relation bit has no effect.
    if ((mask & MaskRelation) != 0) {
      if (Scene::GetPlayerActorRelation(Scene::ePlayerId(player), actor, false) + 1 != relation) return false;
    } else if (actors.getPlayer(actor) != player) {
      return false;
    }
  }
  if ((mask & MaskState) != 0) {
    if (actor == nullptr) return false;
    switch (state) {
      case StateDead:
      case StateNotDead:
        // One comparison serves both states: the query has to be true for dead and false for not
        // dead. The pairs below work the same way.
        if (VitalityCalls().isDeadOrDying(entity) != (state == StateDead)) return false;
        break;
      case StateOperatable:
      case StateNotOperatable:
        if (actors.isOperatable(actor) != (state == StateOperatable)) return false;
        break;
      case StateMoveable:
      case StateNotMoveable:
        if (ChassisCalls().canDrive(entity) != (state == StateMoveable)) return false;
        break;
      case StateInhabited:
      case StateNotInhabited:
        if (StandardIsInhabited(*entity) != (state == StateInhabited)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

void eASE_Standart::Select(eSelectionList& out, bool actorsOnly) {
  uint32_t mask = GetMask();
  // A rule without criteria selects nothing rather than every actor, and returns before the amount
  // is considered.
  if (mask == 0) return;
  if (actorsOnly) mask |= MaskActorsOnly;
  if (!mids.empty()) {
    for (uint16_t id : mids) {
      eGameEntity* entity = StandardEntityOf(Scene::FindActor(id));
      // The id lookup has already answered the ids criterion, so its bit is removed; a tag or zone
      // set as well is still tested. The result follows the order of the ids.
      if (entity != nullptr && Test(entity, mask & ~MaskMids)) out.push_back(entity);
    }
  } else if (!tag.IsEmpty()) {
    for (eGameEntity* entity : eGameEntity::FindTagged(tag)) {
      if (Test(entity, mask & ~MaskTag)) out.push_back(entity);
    }
  } else if (!zone.IsEmpty()) {
    eZone* found = eZones::Instance().Find(zone);
    if (found != nullptr) {
      // The refresh has to come before the two lists are taken, so that they describe the same
      // moment.
      found->Update();
      // The refresh knows each unit's actor: no call to ask for it again.
      const std::vector<SoftLink<eGameEntity>>& inside = found->GetInside();
      // Runs parallel to the inside list: entry i of both belongs to the same unit, so the two
      // must be walked with one index.
      const std::vector<eActor*>& actors = found->GetInsideActors();
      const uint32_t rest = mask & ~MaskZone;
      // An exact comparison: a relation, a type or the actors-only bit sends the rule to the
      // general branch.
      if (rest == MaskPlayer) {
        // The commonest rule, a zone and a player: the test's own steps for
        // that mask, without a call per unit.
        Scene::eActorCalls& calls = Scene::ActorCalls();
        for (size_t i = 0; i < inside.size(); ++i) {
          eGameEntity* entity = inside[i].Get();
          // Repeats the checks TestAs makes for this mask; a change to its shut-down or player
          // rule has to be made here too.
          if (entity == nullptr || entity->HasState(eEntity::StateShutDown) || actors[i] == nullptr) continue;
          if (calls.getPlayer(actors[i]) == player) out.push_back(entity);
        }
      } else {
        for (size_t i = 0; i < inside.size(); ++i) {
          eGameEntity* entity = inside[i].Get();
          if (entity != nullptr && TestAs(entity, actors[i], rest)) out.push_back(entity);
        }
      }
    }
  } else {
    for (const auto& [id, actor] : Scene::GetActorMap()) {
      eGameEntity* entity = StandardEntityOf(actor);
      // Leaves out every hidden entity, whereas eGatherer::Gather leaves out a hidden one only
      // when it is also linked.
      if (entity == nullptr || entity->HasState(eEntity::StateHidden)) continue;
      if (Test(entity, mask)) out.push_back(entity);
    }
  }
  // The amount applies even while hidden: a counting term keeps what the
  // file held.
  if (amount.value.center != 0.0f || amount.value.spread != 0.0f) {
    // Shuffled first, so what the amount keeps does not depend on the order of the scan. Both
    // calls work on the whole of out, including entries it held before.
    Shuffle(out);
    amount.Apply(out);
  }
}

void eASE_Standart::Describe(eTextBuilder& builder) const {
  if (!zone.IsEmpty()) builder.Word(zone.GetText());
  if (player != kNoPlayer) {
    static const char kRelationLetters[] = {'P', 'N', 'E', 'A'};
    // The range is checked before the value is used as an index. Player 3 without a relation shows
    // as P3 in the player's colour.
    const char letter = relation >= RelationNeutral && relation <= RelationAlly ? kRelationLetters[relation] : 'P';
    char text[96];
    std::snprintf(text, sizeof text, "<c(%s)>%c%d</c>", PlayerColourName(player).c_str(), letter,
                  static_cast<int>(player));
    builder.Word(text);
  }
  for (uint16_t id : mids) builder.Word(std::to_string(id));
  if (!tag.IsEmpty()) builder.Word("\"" + tag.GetText() + "\"");
  amount.Describe(builder);
}

void eASE_Standart::HandleCriteria() {
  DeclareMids("mids", mids);
  const DDA::eParamHints tagHints = TagNameHints(!tag.IsEmpty());
  DDA::Parameter<eTag>("tag", &tag, &tagHints);
  const DDA::eParamHints zoneHints = ZoneNameHints(!zone.IsEmpty());
  DDA::HandleRemapableIdParameter("zone", &zone, &zoneHints);
  DeclarePlayer("player", player);
  // Depends on the player having been declared just above: while reading, the player just loaded
  // decides whether a relation is looked for, and without a player none is written.
  if (player != kNoPlayer) DeclareNamedValue("relation", relation, kStandardRelations, relation != RelationNone);
  DeclareNamedValue("type", type, kStandardTypes, type != TypeNone);
  DeclareNamedValue("state", state, kStandardStates, state != StateNone);
}

void eASE_Standart::DDA_Handle() {
  if (!amount.hidden && DDA::BeginGroup("amount")) {
    amount.DDA_Handle();
    DDA::EndGroup();
  }
  // Files of an older form hold the criteria in a block of their own; they
  // are read into this engine, and saving writes the present form.
  const DDA::eRequest* request = DDA::CurrentRequest();
  // Tried only while reading, so the older block is never written back.
  if (request != nullptr && request->Mode() == DDA::eRequest::Unpack && DDA::BeginGroup("entities")) {
    // The flag limits the warning to once for this engine, however often it is read.
    if (!obsoleteWarned_) {
      obsoleteWarned_ = true;
      Error::Warning("eHelperSelectionEngineStd", 342, "Obsolete standart selector format. Resave mission");
    }
    if (!amount.hidden && DDA::BeginGroup("amount")) {
      amount.DDA_Handle();
      DDA::EndGroup();
    }
    HandleCriteria();
    DDA::EndGroup();
  }
  // Runs in every mode and also after the older block, so criteria of the present form are read
  // last.
  HandleCriteria();
}

// Player, relation, type and state are plain values without a name to visit.
void eASE_Standart::VisitNames(eSearch& search) {
  search.VisitZone(zone);
  search.VisitMids(mids);
  search.VisitTag(tag);
}

}  // namespace Helper::Selection
