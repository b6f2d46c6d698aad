/*
 * Runs the commands that work on any game entity, with or without an actor. ExecuteOn handles one
 * target at a time; DDA_Handle declares the parameters, BuildText makes the editor's line and
 * Search exposes names and tags to search and replace. Overrides of those three call the base
 * version first, so the shared selector comes before the command's own data. The "linker" and
 * "board" commands hold a second selector: the base one picks the containers or the boarding
 * units, the second the units to place or the vehicle.
 */
#include "mission/commands/game_entity_commands.h"

#include <cmath>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/extenders/structure.h"
#include "entity/placement/placer.h"
#include "io/resource_name.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "scene/actor_services.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace Helper {

namespace {

// The hints come by value, so the write flag can be added to a caller's hints without changing
// them. An empty tag is not written.
void TagParameter(const char* name, eTag& tag, DDA::eParamHints hints = {}) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, !tag.IsEmpty());
  DDA::Parameter<eTag>(name, &tag, &hints);
}

// TriUnset would also give "-", so callers test for it first.
const char* SignWord(DDA::eTriFlag flag) { return flag == DDA::TriOn ? "+" : "-"; }

}  // namespace

// ---------------------------------------------------------------------------
// "delete", "unlink"

void eCmd_delete::ExecuteOn(const eCommandTarget& target) { target.entity->Remove(1); }

// Acts from the child's side: the parent's placer is searched for the entity's id, and a negative
// index means that it occupies no place there, so nothing is freed.
void eCmd_unlink::ExecuteOn(const eCommandTarget& target) {
  eGameEntity* parent = target.entity->GetLinker().GetParent();
  if (!parent) return;
  const int16_t place = parent->GetPlacer().FindPlaceIndexOf(target.entity->GetId());
  if (place >= 0) parent->GetPlacer().FreePlace(place);
}

// ---------------------------------------------------------------------------
// "rt_function"

void eCmd_rt_function::ExecuteOn(const eCommandTarget& target) {
  // No function was chosen, or ReleaseRuntime has already dropped it.
  if (!call) return;
  if (!DDA::ExecuteFunction(*target.entity, call.get())) {
    ERROR_WARNING_FMT(eFormat("Function \"%1%\" not found in %2%") << call->Name()
                      << target.entity->GetOwnerDebugName());
  }
}

// Inside a destructor the virtual call resolves to this class's own ReleaseRuntime, so the
// function object is dropped by the same code as in an early release.
eCmd_rt_function::~eCmd_rt_function() { ReleaseRuntime(); }

void eCmd_rt_function::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  const DDA::eParamHints always(DDA::eParamHints::FlagWrite, true);
  DDA::FunctionParameter("call", &call, &always);
}

// Without a function, FunctionText is expected to leave the string empty, and no blank word is
// added.
void eCmd_rt_function::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  std::string function;
  DDA::FunctionText(call.get(), function);
  if (!function.empty()) text.Word(function);
}

// Afterwards ExecuteOn returns at its first test, so a late run does nothing.
void eCmd_rt_function::ReleaseRuntime() { call.reset(); }

// ---------------------------------------------------------------------------
// "effect"

void eCmd_effect::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  TagParameter("effect", effect);
}

// A hidden entity gets a warning in place of the event; the command still goes on to its other
// targets, as only this call returns.
void eCmd_effect::ExecuteOn(const eCommandTarget& target) {
  if (target.entity->HasState(eEntity::StateHidden)) {
    ERROR_WARNING_FMT(eFormat("Can't call effect \"%1%\" for inactive entity : %2%")
                      << effect.GetText() << target.entity->GetOwnerDebugName());
    return;
  }
  InteractionCalls().raise(target.entity, effect);
}

void eCmd_effect::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (!effect.IsEmpty()) text.Word(Quoted(effect.GetText()));
}

// ---------------------------------------------------------------------------
// "entity_state"

void eCmd_entity_state::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  TagParameter("tag_add", tagAdd, Selection::TagNameHints(true));
  TagParameter("tag_remove", tagRemove, Selection::TagNameHints(true));
  DDA::EnumParameter("inactive", &inactive);
  DDA::EnumParameter("impregnability", &impregnability);
  DDA::EnumParameter("examined", &examined);
  DDA::EnumParameter("discovered", &discovered);
}

// Parameters left unset change nothing, so one command can alter a single property and keep the
// rest.
void eCmd_entity_state::ExecuteOn(const eCommandTarget& target) {
  eGameEntity& entity = *target.entity;
  // The tag set is rebuilt: copied without tagRemove, then tagAdd is appended if absent. With tags
  // A and B, removing A and adding C gives B and C. Since the removal comes first, a tag named in
  // both parameters ends up present.
  if (!tagAdd.IsEmpty() || !tagRemove.IsEmpty()) {
    eTags tags;
    for (const eTag& tag : entity.GetTags()) {
      if (tagRemove.IsEmpty() || !(tag == tagRemove)) tags.Add(tag);
    }
    if (!tagAdd.IsEmpty() && !tags.Contains(tagAdd)) tags.Add(tagAdd);
    entity.SetTags(tags);
  }
  if (impregnability != kImpregnabilityUnset) entity.SetImpregnability(impregnability);
  if (inactive != DDA::TriUnset) {
    // Activity may change for an entity that is free or sits in a place; with any other link it is
    // refused with a warning. The refusal covers this property alone: the tags and impregnability
    // are already set, and the two marks below still follow.
    const int32_t link = entity.GetLinker().GetLinkKind();
    if (link != Entity::eLinker::LinkNone && link != Entity::eLinker::LinkPlace) {
      ERROR_WARNING_FMT(eFormat("Changing inactive state for linked entity \"%1%\"") << entity.GetOwnerDebugName());
    } else {
      SetEntityInactive(&entity, inactive == DDA::TriOn);
    }
  }
  if (examined != DDA::TriUnset) entity.SetFlag(eGameEntity::FlagExamined, examined == DDA::TriOn);
  if (discovered != DDA::TriUnset) entity.SetFlag(eGameEntity::FlagDiscovered, discovered == DDA::TriOn);
}

void eCmd_entity_state::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (!tagRemove.IsEmpty()) text.Word("T- " + Quoted(tagRemove.GetText()));
  if (!tagAdd.IsEmpty()) text.Word("T+ " + Quoted(tagAdd.GetText()));
  if (inactive != DDA::TriUnset) text.Word(std::string("I") + SignWord(inactive));
  // Indexed by the impregnability value: 0 disabled, 1 harmless, 2 full. The range test below
  // keeps the unset value -1 from indexing the array.
  static const char* const kImpregnabilityCodes[] = {"M-", "M+", "M++"};
  if (impregnability >= 0 && impregnability < 3) text.Word(kImpregnabilityCodes[impregnability]);
  if (examined != DDA::TriUnset) text.Word(std::string("E") + SignWord(examined));
  if (discovered != DDA::TriUnset) text.Word(std::string("D") + SignWord(discovered));
}

void eCmd_entity_state::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  search.VisitTag(tagAdd);
  search.VisitTag(tagRemove);
}

// ---------------------------------------------------------------------------
// "linker"

const char* const eCmd_linker::kActions[] = {"link", "unlink", nullptr};
// The position of a word is its ePlaceType value, so "trailer" must stay at index 4. A new word
// needs a matching enumerator.
const char* const eCmd_linker::kPlaceTypes[] = {"any", "mask", "specific", "flexible", "trailer", nullptr};

eCmd_linker::eCmd_linker() { entities.Init(DomainEntities, SourceStandart); }

void eCmd_linker::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  // Action 0 ("link") and place type 0 ("any") are defaults and are not written.
  WordListParameter("action", action, kActions, action != 0, -1);
  SelectorGroup("entities", entities);
  if (DDA::BeginGroup("place")) {
    WordListParameter("type", placeType, kPlaceTypes, placeType != 0, -1);
    DDA::NonEmptyStringParameter("name", &placeName);
    DDA::EndGroup();
  }
}

void eCmd_linker::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (action == 0) text.Word("L");
  if (action == 1) text.Word("U");
  entities.Describe(text);
  // Only a mask or a specific place uses the name, so only these two show it: mask "seat*" reads
  // "M:seat*", specific "seat1" reads "P:seat1".
  if (placeType == 1) text.Word("M:" + placeName);
  if (placeType == 2) text.Word("P:" + placeName);
}

void eCmd_linker::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  entities.VisitNames(search);
}

// Flexible and trailer links are handled before this is asked, so the final true serves "any",
// which accepts every place.
bool eCmd_linker::NameFits(const eTag& name) const {
  if (placeType == PlaceSpecific) return name == eTag(placeName);
  if (placeType == PlaceMask) return eResourceName::MatchMaskOf(name.GetText(), placeName);
  return true;
}

void eCmd_linker::ExecuteOn(const eCommandTarget& target) {
  if (action == 0) Link(*target.entity);
  if (action == 1) Unlink(*target.entity);
}

// An untouched selector links nothing here, whereas in Unlink it stands for the whole container.
// Units that are already linked are left out, so linking never pulls a unit away from another
// holder.
void eCmd_linker::Link(eGameEntity& container) {
  if (entities.IsDefault()) return;
  std::vector<eGameEntity*> units;
  for (eGameEntity* unit : entities.SelectEntities(nullptr)) {
    if (unit && !unit->IsLinked()) units.push_back(unit);
  }
  if (placeType == PlaceTrailer) {
    for (eGameEntity* unit : units) {
      // A cannon must be in state 1 ("move") before it is hitched: "fire" 0 and "trailing" 2 are
      // both switched to 1. A negative state is left alone.
      const int32_t cannon = ActorControlCalls().getCannonState(unit);
      if (cannon >= 0 && cannon != 1) ActorControlCalls().setCannonState(unit, 1);
      (void)Entity::eLinker::LinkTrailer(&container, unit, false);
    }
    return;
  }
  if (placeType == PlaceFlexible) {
    for (eGameEntity* unit : units) (void)Entity::eStructureRoot::Link(unit, &container);
    return;
  }
  // Places that are neither blocked (disabled, broken) nor occupied.
  constexpr uint32_t kBlocked = Entity::ePlacer::FlagDisabled | Entity::ePlacer::FlagBroken;
  Entity::ePlacer& placer = container.GetPlacer();
  size_t next = 0;
  // Walks the places once, in index order. The unit index advances only when TakePlace succeeds,
  // so a unit refused at one place is offered the next fitting one. With place 0 occupied and 1
  // and 2 free, two accepted units land in 1 and 2. Units left over when the places run out stay
  // unlinked.
  for (size_t index = 0; index < placer.Size() && next < units.size(); ++index) {
    const Entity::ePlacer::ePlace& place = placer.GetPlaces()[index];
    if (place.Has(kBlocked) || place.GetOccupant() || !NameFits(place.name)) continue;
    if (placer.TakePlace(units[next], static_cast<int32_t>(index))) ++next;
  }
}

void eCmd_linker::Unlink(eGameEntity& container) {
  Entity::ePlacer& placer = container.GetPlacer();
  // With no units named, the places themselves are chosen by type and name. A trailer hitch is no
  // place, so that type has nothing to free here.
  if (entities.IsDefault()) {
    if (placeType == PlaceTrailer) return;
    // Collected first: freeing a place may change what the others hold.
    std::vector<int32_t> places;
    for (size_t index = 0; index < placer.Size(); ++index) {
      const Entity::ePlacer::ePlace& place = placer.GetPlaces()[index];
      // Flexible places are known by their flag, not their name.
      const bool fits = placeType == PlaceFlexible ? place.Has(Entity::ePlacer::FlagFlexible) : NameFits(place.name);
      if (fits) places.push_back(static_cast<int32_t>(index));
    }
    for (int32_t index : places) placer.FreePlace(index);
    return;
  }
  // With units named, the place type and name play no part.
  for (eGameEntity* unit : entities.SelectEntities(nullptr)) {
    if (!unit) continue;
    // A hitched unit is released through its own linker rather than a place, and then moved with
    // its own world matrix, read after the unlink.
    if (unit->GetLinker().GetLinkKind() == Entity::eLinker::LinkHitched) {
      unit->GetLinker().Unlink();
      unit->MoveOwner(unit->GetWorldMatrix());
      continue;
    }
    // A unit that sits in no place of this container is left as it is.
    const int16_t place = placer.FindPlaceIndexOf(unit->GetId());
    if (place >= 0) placer.FreePlace(place);
  }
}

// ---------------------------------------------------------------------------
// "board"

void eCmd_board::ExecuteOn(const eCommandTarget& target) {
  if (!target.actor) return;
  eGameEntity* chosen = nullptr;
  for (eGameEntity* candidate : vehicle.SelectEntities(nullptr)) {
    if (!candidate) continue;
    // A radius below 1 counts as no radius: the first vehicle that exists is taken, wherever it
    // stands.
    if (target.radius < 1.0f) {
      chosen = candidate;
      break;
    }
    const Vec3& at = candidate->GetPosition();
    // The distance ignores height, and the first vehicle inside wins, not the nearest. With radius
    // 5 around (0, 0), one at (3, 3) fits (about 4.24), one at (3, 4) does not, as 5 is not below
    // 5.
    if (std::hypot(at.x - target.x, at.y - target.y) < target.radius) {
      chosen = candidate;
      break;
    }
  }
  // No vehicle found means no order, and the unit carries on.
  if (chosen) HandOver(target.actor, OrderMakerCalls().newBoard(chosen, place));
}

eCmd_board::eCmd_board() { vehicle.Init(DomainEntities, SourceStandart); }

void eCmd_board::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  SelectorGroup("vehicle", vehicle);
  TagParameter("place", place);
}

void eCmd_board::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  vehicle.VisitNames(search);
}

}  // namespace Helper
