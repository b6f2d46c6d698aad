#include "mission/search_processor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/remapable_id.h"
#include "mission/selection/selection_properties.h"
#include "mission/terms/term.h"
#include "mission/threads/functions.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "scene/play/scenario_message.h"

namespace Helper::Processor {

namespace {

const DDA::eEnumEntry kProcessorOperations[] = {
    {"search", OperationSearch}, {"replace", OperationReplace}, {nullptr, 0}};

// In the order the editor offers them.
const DDA::eEnumEntry kProcessorAtoms[] = {{"choose...", AtomNone},
                                           {"mids", AtomMids},
                                           {"tag", AtomTag},
                                           {"zone", AtomZone},
                                           {"event", AtomEvent},
                                           {"trigger", AtomTrigger},
                                           {"waypoint", AtomWaypoint},
                                           {"squad", AtomSquad},
                                           {"var", AtomVar},
                                           {"camera", AtomCamera},
                                           {"text", AtomText},
                                           {"command", AtomCommand},
                                           {nullptr, 0}};

DDA::eParamHints ProcessorListHints(DDA::eListCallback list) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo);
  hints.SetListMode(DDA::eParamHints::ListText);
  hints.SetListCallback(list, 0);
  return hints;
}

DDA::eParamHints ProcessorBrowserHints(const char* browser) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, browser);
  return hints;
}

// The value of one kind, edited as the kind's names are chosen elsewhere.
void DeclareAtomValue(const char* property, eAtomType atom, eAtomValue& value) {
  switch (atom) {
    case AtomMids:
      Selection::DeclareMids(property, value.mids);
      return;
    case AtomTag: {
      const DDA::eParamHints hints = Selection::TagNameHints(true);
      DDA::Parameter<eTag>(property, &value.tag, &hints);
      return;
    }
    case AtomZone: {
      const DDA::eParamHints hints = Selection::ZoneNameHints(true);
      DDA::Parameter<eTag>(property, &value.zone, &hints);
      return;
    }
    case AtomEvent: {
      const DDA::eParamHints hints = ProcessorBrowserHints("helper_event_browser");
      DDA::Parameter<eTag>(property, &value.event, &hints);
      return;
    }
    case AtomTrigger: {
      const DDA::eParamHints hints = ProcessorBrowserHints("trigger_browser");
      DDA::Parameter<eTag>(property, &value.trigger, &hints);
      return;
    }
    case AtomWaypoint:
      DDA::Parameter<eTag>(property, &value.waypoint);
      return;
    case AtomSquad:
      DDA::Parameter<eTag>(property, &value.squad);
      return;
    case AtomVar: {
      const DDA::eParamHints hints = ProcessorListHints(&eVars::ListVariables);
      DDA::Parameter<eTag>(property, &value.var, &hints);
      return;
    }
    case AtomCamera: {
      const DDA::eParamHints hints = ProcessorListHints(&Scene::ListCameraPaths);
      DDA::Parameter<eTag>(property, &value.camera, &hints);
      return;
    }
    case AtomCommand:
      DDA::Parameter<std::string>(property, &value.command);
      return;
    case AtomText:
      DDA::Parameter<std::string>(property, &value.text);
      return;
    case AtomNone:
      return;
  }
}

// Each find id takes the first occurrence no earlier find id took, in the
// list as it was visited: replacing 3, 7 by 7, 3 swaps them instead of
// turning the first replacement back. Without replacements the taken
// entries are removed. True when an id was taken. Kept apart from the
// visit, which most lists leave before any of this.
[[gnu::noinline]] bool ReplaceMids(const eMids& find, const eMids& replaceWith, eMids& mids) {
  uint16_t* const list = mids.data();
  const size_t size = mids.size();
  // The taken entries: bits for the short lists missions hold, bytes past
  // that.
  constexpr size_t kBits = 64;
  uint64_t bits = 0;
  std::vector<uint8_t> bytes(size > kBits ? size : 0);
  const auto taken = [&](size_t at) { return size > kBits ? bytes[at] != 0 : ((bits >> at) & 1) != 0; };
  bool took = false;
  for (size_t i = 0; i < find.size(); ++i) {
    for (size_t at = 0; at < size; ++at) {
      if (taken(at) || list[at] != find[i]) continue;
      if (size > kBits) {
        bytes[at] = 1;
      } else {
        bits |= uint64_t{1} << at;
      }
      // A taken entry is never compared again, so it can change at once.
      if (!replaceWith.empty()) list[at] = replaceWith[i];
      took = true;
      break;
    }
  }
  if (replaceWith.empty()) {
    eMids kept;
    for (size_t at = 0; at < size; ++at) {
      if (!taken(at)) kept.push_back(list[at]);
    }
    mids.swap(kept);
  }
  return took;
}

// Visits the helpers of a collection in its order, asking the cache for
// what their searches read some steps ahead: a helper's block some helpers
// before it is visited, then the block's entries, first item and command
// two steps apart as it comes nearer (eBlock::PrefetchList and after). The
// reads of a helper then overlap the searches of the ones before it, where
// a walk would wait for each in turn. `helperOf` takes an entry of the
// collection to its helper, `blockOf` a helper to its block; `enter` asks
// for whatever else a helper's search reads first.
template <class tCollection, class tHelperOf, class tBlockOf, class tEnter, class tVisit>
void WalkAhead(const tCollection& collection, tHelperOf helperOf, tBlockOf blockOf, tEnter enter, tVisit visit) {
  // How many steps ahead each level is asked for.
  constexpr size_t kList = 7;
  constexpr size_t kEntries = 5;
  constexpr size_t kFirstItem = 3;
  constexpr size_t kFirstHeld = 1;
  // The levels of the entry `ahead` steps ahead that are due now.
  const auto ask = [&](const auto& entry, size_t ahead) {
    const auto helper = helperOf(*entry);
    if (ahead == kList) {
      enter(helper);
      blockOf(helper).PrefetchList();
    } else if (ahead == kEntries) {
      blockOf(helper).PrefetchEntries();
    } else if (ahead == kFirstItem) {
      blockOf(helper).PrefetchFirstItem();
    } else {
      blockOf(helper).PrefetchFirstHeld();
    }
  };
  if constexpr (std::random_access_iterator<decltype(collection.begin())>) {
    // A list: the helpers ahead are at hand by index.
    const auto begin = collection.begin();
    const size_t size = collection.size();
    for (size_t at = 0; at < size; ++at) {
      const auto here = begin + static_cast<std::ptrdiff_t>(at);
      if (at + kList < size) ask(here + kList, kList);
      if (at + kEntries < size) ask(here + kEntries, kEntries);
      if (at + kFirstItem < size) ask(here + kFirstItem, kFirstItem);
      if (at + kFirstHeld < size) ask(here + kFirstHeld, kFirstHeld);
      visit(helperOf(*here));
    }
  } else {
    // A map: the entries ahead are kept in a ring, the next one first.
    using tIterator = decltype(collection.begin());
    constexpr size_t kRing = 8;
    static_assert(kList < kRing);
    std::array<tIterator, kRing> ring{};
    size_t first = 0;
    size_t count = 0;
    auto next = collection.begin();
    const auto end = collection.end();
    while (true) {
      for (; count < kRing && next != end; ++next, ++count) ring[(first + count) % kRing] = next;
      if (count == 0) return;
      if (kList < count) ask(ring[(first + kList) % kRing], kList);
      if (kEntries < count) ask(ring[(first + kEntries) % kRing], kEntries);
      if (kFirstItem < count) ask(ring[(first + kFirstItem) % kRing], kFirstItem);
      if (kFirstHeld < count) ask(ring[(first + kFirstHeld) % kRing], kFirstHeld);
      const tIterator here = ring[first];
      first = (first + 1) % kRing;
      --count;
      visit(helperOf(*here));
    }
  }
}

}  // namespace

const char* AtomName(eAtomType atom) {
  const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kProcessorAtoms, atom);
  return entry ? entry->name : kProcessorAtoms[0].name;
}

eAtomType AtomOfName(std::string_view name) {
  return static_cast<eAtomType>(DDA::EnumNameToValue(kProcessorAtoms, std::string(name).c_str()));
}

eTag* eAtomValue::Name(eAtomType atom) { return const_cast<eTag*>(static_cast<const eAtomValue*>(this)->Name(atom)); }

const eTag* eAtomValue::Name(eAtomType atom) const {
  switch (atom) {
    case AtomTag:
      return &tag;
    case AtomZone:
      return &zone;
    case AtomEvent:
      return &event;
    case AtomTrigger:
      return &trigger;
    case AtomWaypoint:
      return &waypoint;
    case AtomSquad:
      return &squad;
    case AtomVar:
      return &var;
    case AtomCamera:
      return &camera;
    default:
      return nullptr;
  }
}

void eParams::DDA_Handle() {
  // A new request or kind changes which rows follow, so the editor writes
  // them at once and lists the rows again.
  DDA::eParamHints requestHints;
  requestHints.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true);
  DDA::EnumParameter("request", &request, &requestHints);
  if (DDA::BeginGroup("atom")) {
    // The kind sits on the group's own row. As a node it has a path of its
    // own ("atom/"), so no row below it ("atom/find") is taken for it.
    DDA::eParamHints kindHints;
    kindHints.SetFlag(DDA::eParamHints::FlagNode, true).SetFlag(DDA::eParamHints::FlagApplyAtOnce, true);
    const eAtomType listed = atom;
    DDA::EnumParameter("", &atom, &kindHints);
    // Values written together with a new kind belong to the old one, whose
    // type may differ: they are dropped.
    if (atom == listed) {
      DeclareAtomValue("find", atom, find);
      if (request == OperationReplace) DeclareAtomValue("replace with", atom, replaceWith);
    }
    DDA::EndGroup();
  }
  DDA::eParamHints commandsHints;
  DDA::MakeSwitchHints(commandsHints, processCommands);
  DDA::Parameter<bool>("process_commands", &processCommands, &commandsHints);
  DDA::eParamHints termsHints;
  DDA::MakeSwitchHints(termsHints, processTerms);
  DDA::Parameter<bool>("process_terms", &processTerms, &termsHints);
}

bool eParams::IsValid() const {
  switch (atom) {
    case AtomNone:
      return false;
    case AtomMids:
      if (find.mids.empty()) return false;
      return request != OperationReplace || replaceWith.mids.empty() || replaceWith.mids.size() == find.mids.size();
    case AtomCommand:
      return !find.command.empty();
    case AtomText:
      return !find.text.empty();
    default: {
      const eTag* name = find.Name(atom);
      return name && !name->IsEmpty();
    }
  }
}

void eParams::BeginPass() {
  uint32_t takes = 0;
  if (atom == AtomCommand) takes |= TakesKinds;
  // Contexts left open before the pass decide too.
  if (!processCommands || !processTerms || !contexts_.empty()) takes |= TakesContexts;
  SetTakes(takes);
}

void eParams::PushContext(int32_t context) {
  contexts_.push_back(context);
  // A context of no known kind allows nothing: from here on every context
  // counts again.
  if (context != ContextTerm && context != ContextCommand) SetTakes(TakesAll);
}

void eParams::PopContext() {
  if (!contexts_.empty()) contexts_.pop_back();
}

void eParams::VisitTag(eTag& tag) {
  if (tag.IsEmpty() || !IsActive(AtomTag) || !(tag == find.tag)) return;
  found_ = true;
  if (request == OperationReplace) tag = replaceWith.tag;
}

void eParams::VisitChosenMids(eMids& mids) {
  if (mids.empty() || !IsActive(AtomMids)) return;
  // Plain loops: the lists are a few ids long.
  const uint16_t* const list = mids.data();
  const size_t size = mids.size();
  const auto holds = [list, size](uint16_t id) {
    for (size_t at = 0; at < size; ++at) {
      if (list[at] == id) return true;
    }
    return false;
  };
  if (request != OperationReplace) {
    for (uint16_t id : find.mids) {
      if (!holds(id)) return;
    }
    found_ = true;
    return;
  }
  // Most lists hold none of the ids: nothing to claim.
  for (uint16_t id : find.mids) {
    if (holds(id)) {
      if (ReplaceMids(find.mids, replaceWith.mids, mids)) found_ = true;
      return;
    }
  }
}

void eParams::VisitCommand(std::string_view name) {
  if (!IsActive(AtomCommand) || name != find.command) return;
  MatchUnreplaceable(AtomCommand);
}

void eParams::VisitText(const std::string& text) {
  if (text.empty() || !IsActive(AtomText)) return;
  if (!eResourceName::MatchMaskOf(text, find.text) &&
      !eResourceName::MatchMaskOf(Core::GetText(text.c_str()), find.text)) {
    return;
  }
  MatchUnreplaceable(AtomText);
}

void eParams::MatchUnreplaceable(eAtomType kind) {
  found_ = true;
  if (request == OperationReplace) ERROR_WARNING_FMT(eFormat("Replacing %1% failed: not supported") << AtomName(kind));
}

bool Run(eParams& params) { return Run(params, nullptr); }

bool Run(eParams& params, const std::function<void(eMatchedIn kind, const std::string& name)>& matched) {
  if (!params.IsValid()) return false;
  struct ePass {
    explicit ePass(eParams& params) : params(params) { params.BeginPass(); }
    ~ePass() { params.EndPass(); }
    eParams& params;
  } const pass(params);
  // A helper's name is only looked at when it matched: most do not.
  const auto found = [&params, &matched] {
    const bool report = params.IsFound() && matched;
    params.ClearFound();
    return report;
  };
  WalkAhead(
      Triggers(), [](eTrigger* trigger) { return trigger; },
      [](eTrigger* trigger) -> const Thread::eBlock& { return trigger->GetActions(); },
      [](eTrigger* trigger) {
        // The search reads the condition's terms before the actions.
        const std::vector<eTerm*>& terms = trigger->GetCondition();
        __builtin_prefetch(&terms);
      },
      [&](eTrigger* trigger) {
        trigger->Search(params);
        if (found()) matched(eMatchedIn::Trigger, trigger->GetName().GetText());
      });
  WalkAhead(
      eWaypoints::Instance().GetWaypoints(), [](const auto& entry) { return entry.second.Get(); },
      [](eWaypoint* waypoint) -> const Thread::eBlock& { return waypoint->GetCommands(); }, [](eWaypoint*) {},
      [&](eWaypoint* waypoint) {
        waypoint->Search(params);
        if (found()) matched(eMatchedIn::Waypoint, waypoint->GetWaypointName().GetText());
      });
  WalkAhead(
      Functions(), [](C_Function* function) { return function; },
      [](C_Function* function) -> const Thread::eBlock& { return function->GetCode(); }, [](C_Function*) {},
      [&](C_Function* function) {
        function->Search(params);
        if (found()) matched(eMatchedIn::Function, function->GetName());
      });
  return true;
}

void ReplaceName(eAtomType atom, const eTag& from, const eTag& to) {
  eParams params;
  params.request = OperationReplace;
  params.atom = atom;
  eTag* found = params.find.Name(atom);
  if (!found) return;
  *found = from;
  *params.replaceWith.Name(atom) = to;
  Run(params);
}

void NotifyRenamed() {
  eEvent event;
  event.id = kEventRenamed;
  eEvent::Send(event);
}

}  // namespace Helper::Processor

const DDA::eEnumeration& DDA::eEnumTraits<Helper::Processor::eOperation>::Get() {
  static const DDA::eEnumeration enumeration{Helper::Processor::kProcessorOperations, nullptr};
  return enumeration;
}

const DDA::eEnumeration& DDA::eEnumTraits<Helper::Processor::eAtomType>::Get() {
  static const DDA::eEnumeration enumeration{Helper::Processor::kProcessorAtoms, nullptr};
  return enumeration;
}
