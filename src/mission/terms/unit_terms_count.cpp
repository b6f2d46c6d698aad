// The terms "entities", "near", "crew" and "linked", and the registration
// of every term kind on units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/objects/vars.h"
#include "mission/selection/selection_engine.h"
#include "mission/selection/selection_properties.h"
#include "mission/terms/unit_terms.h"
#include "mission/terms/var_reference.h"
#include "mission/text_builder.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"

namespace {

constexpr int32_t kCountTermStandart = 1;
// The near term multiplies its distance by this before comparing it with gaps between positions,
// so a distance of 5 gives a reach of 100 world units.
constexpr float kWorldUnitsPerMetre = 20.0f;

// Gives the registrars one function pointer type for every kind: the new term comes back as a
// pointer to the base, so each registered class needs a default constructor.
template <class T>
std::unique_ptr<Helper::eTerm> MakeUnitTerm() {
  return std::make_unique<T>();
}

// Every kind on units, registered here together so that the editor offers
// them in this order.
const Helper::eTermKindRegistrar g_entitiesTermKind("entities", &MakeUnitTerm<Helper::eTerm_entities>);
const Helper::eTermKindRegistrar g_nearTermKind("near", &MakeUnitTerm<Helper::eTerm_near>);
const Helper::eTermKindRegistrar g_crewTermKind("crew", &MakeUnitTerm<Helper::eTerm_crew>);
const Helper::eTermKindRegistrar g_linkedTermKind("linked", &MakeUnitTerm<Helper::eTerm_linked>);
const Helper::eTermKindRegistrar g_seeEnemyTermKind("see_enemy", &MakeUnitTerm<Helper::eTerm_see_enemy>);
const Helper::eTermKindRegistrar g_seeActorsTermKind("see_actors", &MakeUnitTerm<Helper::eTerm_see_actors>);
const Helper::eTermKindRegistrar g_arrivalTermKind("arrival", &MakeUnitTerm<Helper::eTerm_arrival>);
const Helper::eTermKindRegistrar g_inventoryTermKind("inventory", &MakeUnitTerm<Helper::eTerm_inventory>);
const Helper::eTermKindRegistrar g_canMoveTermKind("waypoint_canmove", &MakeUnitTerm<Helper::eTerm_waypoint_canmove>);

// The same names serve the file, the editor's list and the description. The entry with the null
// name closes the table. An operator added here also needs a case in CountTermCompare, otherwise
// Check answers false for it.
const DDA::eEnumEntry kCountTermOps[] = {{"==", Helper::eVar::CmpEqual},
                                         {"!=", Helper::eVar::CmpNotEqual},
                                         {"<<", Helper::eVar::CmpLess},
                                         {"<<=", Helper::eVar::CmpLessEqual},
                                         {">", Helper::eVar::CmpGreater},
                                         {">=", Helper::eVar::CmpGreaterEqual},
                                         {nullptr, 0}};

// Works from the table that also names the operator in the file, so the names offered and the
// names read stay the same.
void ListCountTermOps(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kCountTermOps, nullptr}, argument, list);
}

// With no current request the answer is false, the same as for a request in another mode than
// Unpack.
bool CountTermIsReading() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  return request != nullptr && request->Mode() == DDA::eRequest::Unpack;
}

// A selector as a group of the term's block.
void CountTermSelectorGroup(const char* name, Helper::eSelector& selector) {
  // EndGroup belongs only to a group that BeginGroup opened; when it answers false the selector is
  // not handled at all.
  if (DDA::BeginGroup(name)) {
    selector.DDA_Handle();
    DDA::EndGroup();
  }
}

// The entity count is on the left and the operand on the right, so CmpLess with 3 and 5 is true.
// An operator outside the six gives false whatever the numbers are.
bool CountTermCompare(int32_t op, int32_t left, int32_t right) {
  switch (op) {
    case Helper::eVar::CmpEqual:
      return left == right;
    case Helper::eVar::CmpNotEqual:
      return left != right;
    case Helper::eVar::CmpLess:
      return left < right;
    case Helper::eVar::CmpLessEqual:
      return left <= right;
    case Helper::eVar::CmpGreater:
      return left > right;
    case Helper::eVar::CmpGreaterEqual:
      return left >= right;
    default:
      return false;
  }
}

// Ids 4 and 7 give "4 7"; an empty list gives an empty text.
std::string CountTermIds(const Helper::eMids& ids) {
  std::string text;
  for (uint16_t id : ids) {
    if (!text.empty()) text += ' ';
    text += std::to_string(id);
  }
  return text;
}

// No actor, no entity for the actor, or an entity that is not an eGameEntity all come out as null,
// which eTerm_crew::Check takes as having no carrier.
eGameEntity* CountTermEntityOf(eActor* actor) {
  return actor ? dynamic_cast<eGameEntity*>(Scene::ActorCalls().toEntity(actor)) : nullptr;
}

}  // namespace

namespace Helper {

// --- entities ------------------------------------------------------------------------------

eTerm_entities::eTerm_entities() {
  selector.Init(1, kCountTermStandart);
  // The amount of a counting selection is neither shown nor saved.
  if (Selection::eEngine* engine = selector.GetEngine()) engine->EnableAmount(false);
}

void eTerm_entities::DDA_Handle() {
  eTerm::DDA_Handle();
  CountTermSelectorGroup("selector", selector);
  // Older files hold the selection's properties in the term's own block.
  if (CountTermIsReading()) selector.DDA_Handle();
  if (DDA::BeginGroup("count")) {
    // Operator and value share one flag, because either alone would be misleading: ">= 0" sets it
    // for both, while the plain "> 0" clears it for both.
    const bool write = op != eVar::CmpGreater || value != "0";
    DDA::eParamHints opHints = DDA::EnumHints(&ListCountTermOps, op);
    opHints.SetFlag(DDA::eParamHints::FlagWrite, write);
    DDA::HandleEnumeration("op", &typeid(int32_t), op, {kCountTermOps, nullptr}, opHints, false);
    DDA::eParamHints valueHints;
    // Whatever the list offers, Check resolves the text as a variable reference, so a constant
    // such as "3" or a functor such as "players:count@" works as well as "count$".
    valueHints.SetListCallback(&eVars::ListVariables, 0);
    valueHints.SetFlag(DDA::eParamHints::FlagWrite, write);
    DDA::Parameter<std::string>("value", &value, &valueHints);
    DDA::EndGroup();
  }
}

void eTerm_entities::Describe(eTextBuilder& builder) {
  selector.Describe(builder);
  // An operator that is not in the table gives an empty word, so the lookup's null result is never
  // dereferenced.
  const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kCountTermOps, op);
  builder.Word(entry ? entry->name : "");
  builder.Word(value);
}

void eTerm_entities::Search(eSearch& search) {
  eTerm::Search(search);
  selector.VisitNames(search);
  // The operand is kept as plain text, so it is wrapped for the visit and then copied back, which
  // is how a rename reaches it. The cached reference needs no Forget here: Resolve compares the
  // text and looks it up again when it differs.
  eVarReference reference(value);
  reference.Visit(search);
  value = reference.GetText();
}

bool eTerm_entities::Check(const eCommandContext&) {
  // Made signed before the comparison, as a variable may be negative: 0 > -1 has to be true, while
  // with an unsigned count the -1 would turn into a huge number.
  const auto count = static_cast<int32_t>(selector.SelectEntities(nullptr).size());
  const eVar* variable = resolved_.Resolve(value);
  // IsInteger tells about the last Resolve, so it has to be asked after it, and the cast below
  // relies on it. A missing or non-integer variable makes the term false for every operator, "!="
  // included.
  if (variable == nullptr || !resolved_.IsInteger()) return false;
  return CountTermCompare(op, count, static_cast<const eVarInt*>(variable)->GetValue());
}

// --- near ----------------------------------------------------------------------------------

eTerm_near::eTerm_near() {
  units.Init(2, kCountTermStandart);
  nearTo.Init(1, kCountTermStandart);
}

void eTerm_near::DDA_Handle() {
  eTerm::DDA_Handle();
  CountTermSelectorGroup("units", units);
  CountTermSelectorGroup("near_to", nearTo);
  // A distance closer to zero than 0.00001 counts as zero for the write flag; fabs keeps a
  // negative one from being dropped.
  const DDA::eParamHints distanceHints(DDA::eParamHints::FlagWrite, std::fabs(distance) >= 0.00001f);
  DDA::Parameter<float>("distance", &distance, &distanceHints);
  DDA::SwitchParameter("high_precision", &highPrecision);
}

void eTerm_near::Describe(eTextBuilder& builder) {
  units.Describe(builder);
  nearTo.Describe(builder);
  if (distance != 0.0f) {
    // "%g" prints at most six significant digits, so 12.5 reads "12.5", 5 reads "5", and even an
    // exponent form fits in the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(distance));
    builder.Word(text);
  }
}

void eTerm_near::Search(eSearch& search) {
  eTerm::Search(search);
  units.VisitNames(search);
  nearTo.VisitNames(search);
}

bool eTerm_near::Check(const eCommandContext&) {
  // One list for every term of the kind, kept between tests.
  static Selection::eSelectionList s_units;
  // The assignment replaces what another near term left in the shared list, so one Check has to
  // finish before the next one starts.
  s_units = units.SelectActors(nullptr);
  const Selection::eHeldSelection targets = nearTo.SelectEntities(nullptr);
  if (s_units.empty() || targets.empty()) return false;
  const float reach = distance * kWorldUnitsPerMetre;
  for (eGameEntity* target : targets) {
    for (eGameEntity* unit : s_units) {
      // The gap runs from surface to surface: centres 130 apart with radii 10 and 20 leave 100. A
      // gap equal to the reach does not count, so with a distance of 0 the two spheres have to
      // overlap.
      const float gap = std::sqrt(Vec3::DistanceSquared(unit->GetPosition(), target->GetPosition())) -
                        (unit->GetRadius() + target->GetRadius());
      if (gap >= reach) continue;
      // The cheap sphere test comes first in both modes. With high precision the volume distance
      // is worked out just for pairs that passed it, and a pair it rejects does not end the
      // search.
      if (!highPrecision || unit->GetVolumeDistance(*target) < reach) return true;
    }
  }
  return false;
}

// --- crew ----------------------------------------------------------------------------------

eTerm_crew::eTerm_crew() {
  vehicleSelector.Init(2, kCountTermStandart);
  units.Init(2, kCountTermStandart);
}

void eTerm_crew::DDA_Handle() {
  eTerm::DDA_Handle();
  // Ids given here win over the vehicle selector: both Describe and Check turn to the selector
  // only when this list is empty.
  Selection::DeclareMids("vehicle", vehicle);
  CountTermSelectorGroup("vehicle_selector", vehicleSelector);
  CountTermSelectorGroup("units", units);
  DDA::SwitchParameter("at_least_one", &atLeastOne);
}

void eTerm_crew::Describe(eTextBuilder& builder) {
  if (!vehicle.empty()) {
    builder.Word("V[" + CountTermIds(vehicle) + "]");
  } else {
    vehicleSelector.Describe(builder);
  }
  units.Describe(builder);
}

void eTerm_crew::Search(eSearch& search) {
  eTerm::Search(search);
  vehicleSelector.VisitNames(search);
  units.VisitNames(search);
  search.VisitMids(vehicle);
}

bool eTerm_crew::Check(const eCommandContext&) {
  eGameEntity* carrier = nullptr;
  // Only the first id is used. When it leads to no entity the selector is not tried instead: the
  // carrier stays null and the term is false.
  if (!vehicle.empty()) {
    carrier = CountTermEntityOf(Scene::FindActor(vehicle.front()));
  } else {
    const Selection::eHeldSelection vehicles = vehicleSelector.SelectActors(nullptr);
    if (!vehicles.empty()) carrier = vehicles[0];
  }
  if (carrier == nullptr) return false;
  const Selection::eHeldSelection crew = units.SelectActors(nullptr);
  // Without this return, no selected units and nobody aboard would compare as 0 == 0 below and
  // make the term true.
  if (crew.empty()) return false;
  const Entity::ePlacer& placer = carrier->GetPlacer();
  size_t aboard = 0;
  for (int16_t index : placer.GetWorkerPlaces()) {
    const Entity::ePlacer::ePlace* place = placer.GetPlace(index);
    eGameEntity* occupant = place ? place->GetOccupant() : nullptr;
    // An occupant that is no actor leaves the place empty.
    if (occupant == nullptr || (occupant->GetKind() & eEntity::KindActor) == 0) continue;
    if (std::find(crew.begin(), crew.end(), occupant) != crew.end()) ++aboard;
  }
  // Normally every selected unit has to be aboard: with two of three in their places the term is
  // false, but true once atLeastOne is set.
  return (aboard > 0 && atLeastOne) || aboard == crew.size();
}

// --- linked --------------------------------------------------------------------------------

eTerm_linked::eTerm_linked() {
  source.Init(1, kCountTermStandart);
  destination.Init(1, kCountTermStandart);
}

void eTerm_linked::DDA_Handle() {
  eTerm::DDA_Handle();
  CountTermSelectorGroup("source", source);
  CountTermSelectorGroup("destination", destination);
}

void eTerm_linked::Describe(eTextBuilder& builder) {
  source.Describe(builder);
  destination.Describe(builder);
}

void eTerm_linked::Search(eSearch& search) {
  eTerm::Search(search);
  source.VisitNames(search);
  destination.VisitNames(search);
}

bool eTerm_linked::Check(const eCommandContext&) {
  if (source.IsDefault() || destination.IsDefault()) return false;
  // Copied in this order: a selection may draw random numbers.
  const Selection::eSelectionList parents = destination.SelectEntities(nullptr);
  // Leaving before the source is selected means that no random numbers are drawn for it when there
  // is no parent.
  if (parents.empty()) return false;
  const Selection::eSelectionList entities = source.SelectEntities(nullptr);
  const Selection::eSelectionList actors = source.SelectActors(nullptr);
  // Compares the direct parent only: with A linked to B and B linked to C, A matches B but not C.
  // IsLinked is asked first, so the linker is read just for entities that have a link.
  const auto linkedTo = [](const Selection::eSelectionList& list, const eGameEntity* parent) {
    for (eGameEntity* entity : list) {
      if (entity->IsLinked() && entity->GetLinker().GetParent() == parent) return true;
    }
    return false;
  };
  for (eGameEntity* parent : parents) {
    if (linkedTo(entities, parent) || linkedTo(actors, parent)) return true;
  }
  return false;
}

}  // namespace Helper
