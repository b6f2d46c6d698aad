// The terms "arrival", "inventory" and "waypoint_canmove".
#include <memory>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/command_context.h"
#include "mission/selection/selection_engine.h"
#include "mission/selection/selection_filter.h"
#include "mission/selection/selection_properties.h"
#include "mission/squad_services.h"
#include "mission/terms/unit_terms.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoint_iterator.h"
#include "scene/actor_services.h"

namespace {

constexpr int32_t kCarryTermStandart = 1;

// The strings are the spellings the parameter "where" goes by, blanks included, so renaming one
// changes what its readers must supply. The null entry closes the table and has to stay last.
const DDA::eEnumEntry kInventoryWheres[] = {{"box", Helper::eTerm_inventory::WhereBox},
                                            {"right hand", Helper::eTerm_inventory::WhereRightHand},
                                            {"all holders", Helper::eTerm_inventory::WhereAllHolders},
                                            {"filling", Helper::eTerm_inventory::WhereFilling},
                                            {"fuel", Helper::eTerm_inventory::WhereFuel},
                                            {nullptr, 0}};
const DDA::eEnumEntry kInventoryCompares[] = {{"greater", Helper::eTerm_inventory::CompareGreater},
                                              {"equal", Helper::eTerm_inventory::CompareEqual},
                                              {"less", Helper::eTerm_inventory::CompareLess},
                                              {nullptr, 0}};

// A stack matches when no tags are asked for or its stuff has them all
// (tags asked for are never all found without a stuff).
bool InventoryMatches(const eTags& stuffTags, const eTags& item) { return stuffTags.ContainsAll(item); }

// A holder's content: its amount when no tags are asked for, else only a
// stack of matching stuff with a non-zero amount counts.
bool InventoryHolderPasses(const Helper::eTerm_inventory& term, const Helper::eBoxItem& content) {
  // With no tags asked for, the stored amount is compared as it is, zero included: an amount of 0
  // passes "equal" 0.
  if (term.item.IsEmpty()) return term.Passes(content.amount);
  // Once tags are asked for, a zero amount is refused before the comparison. Without this test, an
  // emptied stack of the right stuff would satisfy "less" 5 with its 0.
  if (content.amount == 0 || !InventoryMatches(content.stuffTags, term.item)) return false;
  return term.Passes(content.amount);
}

// Sums the matching stacks first and compares the total once. Matching amounts of 30, 0 and -1
// give 30 + 0 + 1 = 31, which passes "greater" 30. When nothing matches, the total 0 is still
// compared, so a box without the item passes "equal" 0 and "less" 0.
bool InventoryBoxPasses(const Helper::eTerm_inventory& term, eGameEntity* unit) {
  int32_t count = 0;
  for (const Helper::eBoxItem& stack : Helper::InventoryCalls().getBoxItems(unit)) {
    // An item of no amount of its own (a weapon) counts once.
    if (InventoryMatches(stack.stuffTags, term.item)) count += stack.amount < 0 ? 1 : stack.amount;
  }
  return term.Passes(count);
}

// The order of the tests matters: the null check has to come before the two calls on the route.
bool CanMoveAlong(const Helper::eWaypointIterator* route) {
  return route != nullptr && route->GetCurrent() != nullptr && !route->IsSuspended();
}

}  // namespace

// Both specialisations must stand ahead of the DDA_Handle that passes these enumerations to
// EnumParameter, since C++ requires a specialisation to be declared before the use that would
// instantiate the template.
template <>
struct DDA::eEnumTraits<Helper::eTerm_inventory::eWhere> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration wheres{kInventoryWheres, nullptr};
    return wheres;
  }
};
template <>
struct DDA::eEnumTraits<Helper::eTerm_inventory::eCompare> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration compares{kInventoryCompares, nullptr};
    return compares;
  }
};

namespace Helper {

// --- arrival -------------------------------------------------------------------------------

void eTerm_arrival::DDA_Handle() {
  eTerm::DDA_Handle();
  filter.DDA_Handle();
}

void eTerm_arrival::Describe(eTextBuilder& builder) {
  // Each sign and each term's text stands as a word of its own.
  for (const Selection::eFilterTerm* term : filter.include) {
    // One included and one excluded term read as "+", the first text, "-", the second text; all
    // the included ones come first.
    builder.Word("+");
    builder.Word(term->Describe());
  }
  for (const Selection::eFilterTerm* term : filter.exclude) {
    builder.Word("-");
    builder.Word(term->Describe());
  }
}

void eTerm_arrival::Search(eSearch& search) {
  eTerm::Search(search);
  filter.VisitNames(search);
}

bool eTerm_arrival::Check(const eCommandContext& context) {
  if (context.actor == nullptr) return false;
  // dynamic_cast gives null both for a null entity and for one that is no eGameEntity, so the
  // single test below covers both before the filter runs.
  auto* unit = dynamic_cast<eGameEntity*>(Scene::ActorCalls().toEntity(context.actor));
  return unit != nullptr && filter.Matches(unit);
}

// --- inventory -----------------------------------------------------------------------------

eTerm_inventory::eTerm_inventory() { selector.Init(1, kCarryTermStandart); }

void eTerm_inventory::DDA_Handle() {
  eTerm::DDA_Handle();
  if (DDA::BeginGroup("selector")) {
    selector.DDA_Handle();
    DDA::EndGroup();
  }
  // The hints here and below leave a property unwritten while it holds its initial value from the
  // class. Each comparison must therefore agree with that member's initialiser: if the two drift
  // apart, a term saved without the property comes back with a different setting.
  const DDA::eParamHints whereHints(DDA::eParamHints::FlagWrite, where != WhereBox);
  DDA::EnumParameter("where", &where, &whereHints);
  Selection::DeclareTagList("item", item);
  const DDA::eParamHints compareHints(DDA::eParamHints::FlagWrite, compare != CompareGreater);
  DDA::EnumParameter("compare", &compare, &compareHints);
  const DDA::eParamHints amountHints(DDA::eParamHints::FlagWrite, amount != 0);
  DDA::Parameter<int>("amount", &amount, &amountHints);
}

void eTerm_inventory::Describe(eTextBuilder& builder) {
  if (!item.IsEmpty()) builder.Word(item.ToString(' '));
  selector.Describe(builder);
}

void eTerm_inventory::Search(eSearch& search) {
  eTerm::Search(search);
  selector.VisitNames(search);
}

// With an amount of 5, a count of 6 passes only "greater", 5 passes "equal" and "less", and 4
// passes only "less". A value outside the enumeration passes nothing.
bool eTerm_inventory::Passes(int32_t count) const {
  switch (compare) {
    case CompareGreater:
      return count > amount;
    case CompareEqual:
      return count == amount;
    case CompareLess:
      return count <= amount;
    default:
      return false;
  }
}

// The first unit that passes decides the result. Units are never added together: two units with 3
// items each do not pass "greater" 5. An empty selection gives false even for "less" or "equal" 0,
// because no unit is there to compare.
bool eTerm_inventory::Check(const eCommandContext&) {
  eInventoryCalls& inventory = InventoryCalls();
  for (eGameEntity* unit : selector.SelectEntities(nullptr)) {
    switch (where) {
      case WhereBox:
        if (InventoryBoxPasses(*this, unit)) return true;
        break;
      case WhereRightHand: {
        eBoxItem content;
        // The content is read only after the call reports success. A unit for which it fails does
        // not pass under any comparison, whereas an empty box is still compared as 0.
        if (inventory.getHolderItem(unit, "hand_right", content) && InventoryHolderPasses(*this, content)) return true;
        break;
      }
      case WhereAllHolders:
        // The box and each holder are compared apart, never summed.
        if (InventoryBoxPasses(*this, unit)) return true;
        for (const eBoxItem& content : inventory.getHolderItems(unit)) {
          if (InventoryHolderPasses(*this, content)) return true;
        }
        break;
      case WhereFilling: {
        eBoxItem ground;
        // This break leaves the switch, not the loop: a unit without this state is passed over and
        // the next one is tried. The tags compared next are those of the filling, not of the
        // stuff.
        if (!inventory.getGroundItemState(unit, ground)) break;
        if (InventoryMatches(ground.fillingTags, item) && Passes(ground.filling)) return true;
        break;
      }
      case WhereFuel: {
        eTags fuelTags;
        int32_t fuel = 0;
        // The actor test comes first, so getFuel is called only for actors. As with the filling, a
        // failed call skips the unit instead of comparing a fuel of 0.
        if (!Selection::IsActorEntity(unit) || !ChassisCalls().getFuel(unit, fuelTags, fuel)) break;
        if (InventoryMatches(fuelTags, item) && Passes(fuel)) return true;
        break;
      }
      default:
        break;
    }
  }
  return false;
}

// --- waypoint_canmove ----------------------------------------------------------------------

eTerm_waypoint_canmove::eTerm_waypoint_canmove() { who.HideUseCurrent(); }

void eTerm_waypoint_canmove::DDA_Handle() {
  eTerm::DDA_Handle();
  if (DDA::BeginGroup("who")) {
    who.DDA_Handle();
    DDA::EndGroup();
  }
}

void eTerm_waypoint_canmove::Describe(eTextBuilder& builder) { builder.Word(who.GetText()); }

void eTerm_waypoint_canmove::Search(eSearch& search) {
  eTerm::Search(search);
  who.Search(search);
}

// For actors, one unit with a usable route is enough, and an empty selection gives false. For a
// squad, the route asked for is the squad's own; its members are not looked at. Any other type
// gives false.
bool eTerm_waypoint_canmove::Check(const eCommandContext&) {
  if (who.type == eWaypointSelector::TypeActor) {
    eBrainCalls& brains = BrainCalls();
    for (eGameEntity* unit : who.selector.SelectActors(nullptr)) {
      if (CanMoveAlong(brains.getRoute(unit))) return true;
    }
    return false;
  }
  if (who.type == eWaypointSelector::TypeSquad) {
    Actor::eSquad* squad = SquadCalls().findSquad(who.squad);
    // Returning here keeps a null squad from reaching getRoute below.
    if (squad == nullptr) {
      Error::WarningFmt("eHelperWaypointSelector", 41, eFormat("Squad \"%1%\" not found") << who.squad.GetText());
      return false;
    }
    return CanMoveAlong(SquadCalls().getRoute(squad));
  }
  return false;
}

}  // namespace Helper
