/*
 * Builds, edits, runs and describes a selection made of an ordered item list. A run walks the
 * groups first, each lending its filter to the shared run state while its gatherers fill the
 * output; sorting and cutting follow on the finished list, wherever those items stand among the
 * groups. The item list keeps direct pointers to its one sort and one amount, so creating and
 * deleting items must keep list and pointers in step. Searches take the same path through groups
 * and sort to reach the names they hold.
 */
#include "mission/selection/selection_advanced.h"

#include <algorithm>
#include <string_view>

#include "dda/dispatcher.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "mission/remapable_id_parameter.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"
#include "mission/waypoints/waypoint.h"

namespace Helper::Selection {

namespace {

const Core::eNamedEntry<int32_t> kSortTypes[] = {{"-", eSort::TypeNone},
                                                 {"shuffle", eSort::TypeShuffle},
                                                 {"waypoint", eSort::TypeWaypoint},
                                                 {"entity", eSort::TypeEntity},
                                                 {nullptr, 0}};

const Core::eNamedEntry<int32_t> kSortModes[] = {{"nearest", SortNearest}, {"farthest", SortFarthest}, {nullptr, 0}};

// The gatherer of a group without gatherers.
eGatherer& AllActors() {
  // One instance, built on the first call, serves every group without gatherers.
  static eGatherer all;
  return all;
}

}  // namespace

// --- Items ---------------------------------------------------------------------------

void eGroup::DDA_Handle() {
  if (DDA::BeginGroup("select")) {
    gatherers.DDA_Handle();
    DDA::EndGroup();
  }
  // The qualified name matters: a plain call would enter this method again.
  eFilter::DDA_Handle();
}

eSort::eSort() { entity.Init(DomainEntities, SourceStandart); }

void eSort::DDA_Handle() {
  DeclareNamedValue("type", type, kSortTypes, type != TypeNone);
  if (type == TypeWaypoint) {
    DDA::eParamHints hints;
    hints.SetFlag(DDA::eParamHints::FlagWrite, !waypoint.IsEmpty());
    DDA::Parameter<eRemapableId>("wpid", &waypoint, &hints);
  }
  // The type is tested first, so the group is opened only for an entity sort and closed only if it
  // was opened.
  if (type == TypeEntity && DDA::BeginGroup("entity")) {
    entity.DDA_Handle();
    DDA::EndGroup();
  }
  DeclareNamedValue("mode", mode, kSortModes, mode != SortNearest);
}

void eSort::Apply(eSelectionList& list) const {
  switch (type) {
    case TypeShuffle:
      Shuffle(list);
      return;
    case TypeWaypoint:
      // A waypoint that is not found leaves the list in the order it had.
      if (const eWaypoint* found = eWaypoint::Find(waypoint)) SortByDistance(list, found->GetPosition(), mode);
      return;
    case TypeEntity: {
      const int32_t source = entity.GetSource();
      eEngine* engine = entity.GetEngine();
      if ((source != SourceStandart && source != SourceAdvanced) || !engine) return;
      eSelectionList nearTo;
      // The reference selection goes into its own list, so it adds nothing to the one being
      // sorted; only its first entry gives the position, and an empty result keeps the order.
      engine->Select(nearTo, false);
      if (!nearTo.empty()) SortByDistance(list, nearTo.front()->GetPosition(), mode);
      return;
    }
    default:
      return;
  }
}

eASE_Items::eASE_Items() {
  SetCapabilities(CapExpanded | CapAdd | CapDelete);
  SetOptions(OptAddFromList | OptMove | OptBareNames);
}

void eASE_Items::Drop(eASE_Item* item) {
  auto found = std::find(begin(), end(), item);
  // Taken out before deletion, so the list never holds a pointer to a deleted item.
  if (found != end()) erase(found);
  DeleteItem(item);
}

DDA::eServer* eASE_Items::CreateItem(const char* name) {
  const std::string_view kind(name ? name : "");
  if (kind == "group") return new eGroup();
  if (kind == "sort") {
    // The old sort must go before the new one is stored: DeleteItem clears the pointer by item
    // kind, and would otherwise forget the new sort.
    if (sort_) Drop(sort_);
    sort_ = new eSort();
    return sort_;
  }
  if (kind == "amount") {
    if (amount_) Drop(amount_);
    amount_ = new eASE_Amount();
    return amount_;
  }
  return nullptr;
}

void eASE_Items::DeleteItem(DDA::eServer* item) {
  auto* own = static_cast<eASE_Item*>(item);
  const std::string_view kind(own->GetName());
  if (kind == "sort") sort_ = nullptr;
  if (kind == "amount") amount_ = nullptr;
  delete own;
}

void eASE_Items::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<eASE_Item*>(item)->GetName());
}

void eASE_Items::ListNewItemNames(DDA::eBrowseItems& names) {
  names.Add("group");
  if (!sort_) names.Add("sort");
  if (!amount_) names.Add("amount");
}

// --- Engine --------------------------------------------------------------------------

void eASE_Custom::Select(eSelectionList& out, bool actorsOnly) {
  {
    // The run ends with this inner block, before the sort below, which may call another engine's
    // Select.
    eRunScope run(out, actorsOnly);
    for (eASE_Item* item : items) {
      if (!item->IsGroup()) continue;
      auto* group = static_cast<eGroup*>(item);
      // Set before any gathering, since the gatherers are not handed the filter as an argument.
      run.State().filter = group;
      if (group->gatherers.empty()) {
        AllActors().Gather();
      } else {
        for (eGatherer* gatherer : group->gatherers) gatherer->Gather();
      }
    }
  }
  if (const eSort* sort = items.GetSort()) sort->Apply(out);
  if (const eASE_Amount* amount = items.GetAmount()) {
    // Without a sort item the cut takes a random choice: of 10 gathered with an amount of 3, any
    // three may stay. A sort item suppresses this shuffle even when its type is none, so the cut
    // then works on gathering order.
    if (!items.GetSort() && amount->IsSet()) Shuffle(out);
    amount->Apply(out);
  }
}

void eASE_Custom::Describe(eTextBuilder& builder) const {
  if (items.empty()) {
    builder.Word("Adv");
    return;
  }
  bool first = true;
  for (const eASE_Item* item : items) {
    if (!first) builder.Prefix(",");
    first = false;
    if (!item->IsGroup()) continue;
    const auto* group = static_cast<const eGroup*>(item);
    for (const eGatherer* gatherer : group->gatherers) builder.Prefix("*").Word(gatherer->Describe());
    group->eFilter::Describe(builder);
  }
  if (items.GetSort()) builder.Word("sort");
  if (const eASE_Amount* amount = items.GetAmount()) amount->eAmount::Describe(builder);
}

void eASE_Custom::VisitNames(eSearch& search) {
  for (eASE_Item* item : items) {
    if (!item->IsGroup()) continue;
    auto* group = static_cast<eGroup*>(item);
    for (eGatherer* gatherer : group->gatherers) gatherer->VisitNames(search);
    group->eFilter::VisitNames(search);
  }
  if (eSort* sort = items.GetSort()) {
    // Only the reference the current type uses is visited; a waypoint kept from an earlier type is
    // neither found nor replaced.
    if (sort->type == eSort::TypeWaypoint) search.VisitWaypoint(sort->waypoint);
    if (sort->type == eSort::TypeEntity) sort->entity.VisitNames(search);
  }
}

}  // namespace Helper::Selection
