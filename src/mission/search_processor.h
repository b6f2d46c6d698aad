// The search-and-replace processor: the one visitor (mission/search.h) that
// looks for one kind of reference ("atom") through every trigger, waypoint
// and named function, and optionally puts another name in its place. The
// editor's processing console fills its properties and runs it, listing the
// objects after which the found flag is set; renaming a camera path or a
// mission event runs it to make every reference follow the new name:
//
//   Helper::Processor::eParams params;
//   params.request = Helper::Processor::OperationReplace;
//   params.atom = Helper::Processor::AtomCamera;
//   params.find.camera = oldName;
//   params.replaceWith.camera = newName;
//   Helper::Processor::Run(params);
//
// Which visits count is decided by the innermost context the objects push
// (IsActive): a search can be kept to the commands of action blocks or to
// the terms of conditions. Command names and texts are only ever searched:
// a replace reports every match as not supported and changes nothing.
//
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tag.h"
#include "dda/enumeration.h"
#include "dda/server.h"
#include "mission/search.h"

namespace Helper {

namespace Processor {

enum eOperation : int32_t { OperationSearch = 0, OperationReplace = 1 };

enum eAtomType : int32_t {
  AtomNone = -1,  // "choose...": nothing chosen
  AtomMids = 0,
  AtomTag = 1,
  AtomZone = 2,
  AtomEvent = 3,
  AtomTrigger = 4,
  AtomWaypoint = 5,
  AtomSquad = 6,
  AtomVar = 7,
  AtomCamera = 8,
  AtomCommand = 9,
  AtomText = 10,
};

// The name of a kind ("zone"); "choose..." for none or an unknown value.
const char* AtomName(eAtomType atom);
// The kind of a name, without regard to case; AtomNone for an unknown name.
eAtomType AtomOfName(std::string_view name);

// One value of every kind; only the chosen kind's is used.
struct eAtomValue {
  eMids mids;
  eTag tag;
  eTag zone;
  eTag event;
  eTag trigger;
  eTag waypoint;
  eTag var;
  eTag camera;
  eTag squad;
  std::string text;
  std::string command;

  // The interned name of a name kind (tag to squad); null for mids, command,
  // text and none.
  eTag* Name(eAtomType atom);
  const eTag* Name(eAtomType atom) const;
};

// The kind of helper a pass found a match in.
enum class eMatchedIn { Trigger, Waypoint, Function };

class eParams : public DDA::eServer, public eSearch {
 public:
  const char* GetServerName() const override { return "processor"; }
  // "request"; a group "atom" holding the kind (unnamed), then "find" and,
  // when replacing, "replace with", each edited as its kind is; then
  // "process_commands" and "process_terms".
  void DDA_Handle() override;

  // A kind is chosen and its find value set (mids: at least one id; names:
  // not empty; command and text: not empty), and a replace of mids has a
  // replace list that is empty (remove) or exactly as long as the find list.
  bool IsValid() const;
  // Whether a visit of the kind counts: it is the chosen kind, and the
  // innermost context allows it (none: yes; a term: process_terms; a
  // command: process_commands; any other: no).
  bool IsActive(eAtomType kind) const {
    if (kind != atom) return false;
    if (contexts_.empty()) return true;
    switch (contexts_.back()) {
      case ContextTerm:
        return processTerms;
      case ContextCommand:
        return processCommands;
      default:
        return false;
    }
  }

  // Set by every visit that matched since the last clear.
  bool IsFound() const { return found_; }
  void ClearFound() { found_ = false; }

  // A visit of another kind than the chosen one never counts: it is left
  // at once.
  void VisitZone(eRemapableId& name) override {
    if (atom == AtomZone) VisitName(AtomZone, name, find.zone, replaceWith.zone);
  }
  void VisitMids(eMids& mids) override {
    if (atom == AtomMids) VisitChosenMids(mids);
  }
  void VisitTag(eTag& tag) override;
  void VisitTrigger(eRemapableId& name) override {
    if (atom == AtomTrigger) VisitName(AtomTrigger, name, find.trigger, replaceWith.trigger);
  }
  void VisitEvent(eRemapableId& name) override {
    if (atom == AtomEvent) VisitName(AtomEvent, name, find.event, replaceWith.event);
  }
  void VisitWaypoint(eRemapableId& name) override {
    if (atom == AtomWaypoint) VisitName(AtomWaypoint, name, find.waypoint, replaceWith.waypoint);
  }
  void VisitSquad(eRemapableId& name) override {
    if (atom == AtomSquad) VisitName(AtomSquad, name, find.squad, replaceWith.squad);
  }
  void VisitVar(eRemapableId& name) override {
    if (atom == AtomVar) VisitName(AtomVar, name, find.var, replaceWith.var);
  }
  void VisitCamera(eRemapableId& name) override {
    if (atom == AtomCamera) VisitName(AtomCamera, name, find.camera, replaceWith.camera);
  }
  void VisitCommand(std::string_view name) override;
  void VisitText(const std::string& text) override;
  void PushContext(int32_t context) override;
  void PopContext() override;

  eOperation request = OperationSearch;
  eAtomType atom = AtomNone;
  eAtomValue find;
  eAtomValue replaceWith;
  bool processCommands = true;
  bool processTerms = true;

 private:
  friend bool Run(eParams& params, const std::function<void(eMatchedIn kind, const std::string& name)>& matched);
  // For the length of a pass: what the walk must report. Kind names only
  // when commands are searched; contexts only when a switch is off (with
  // both on, every context allows every visit) or one is open already.
  // After it, everything again, so that objects searched one by one report
  // all they hold.
  void BeginPass();
  void EndPass() { SetTakes(TakesAll); }

  // A name visit of the chosen kind; `wanted` and `replacement` are that
  // kind's find and replace-with names. The same record first: most names
  // are another one, and telling so reads neither record. An empty name
  // never matches.
  void VisitName(eAtomType kind, eRemapableId& name, const eTag& wanted, const eTag& replacement) {
    if (!(name == wanted) || wanted.IsEmpty() || !IsActive(kind)) return;
    found_ = true;
    if (request == OperationReplace && !(name == replacement)) name.SetTag(replacement);
  }
  void VisitChosenMids(eMids& mids);
  // A match of a kind that cannot be replaced: recorded, and refused when
  // replacing.
  void MatchUnreplaceable(eAtomType atom);

  std::vector<int32_t> contexts_;
  bool found_ = false;
};

// Walks, in this order, every trigger of the trigger list, every waypoint in
// the order of the waypoint map and every named function in list order,
// clearing the found flag after each; false, and nothing walked, when the
// parameters are not valid.
bool Run(eParams& params);
// Run, telling `matched` the kind and name of every helper whose walk
// matched, in the walk's order. The walk reads some helpers ahead of the
// one it reports: `matched` leaves the trigger list, the waypoints and the
// functions as they are.
bool Run(eParams& params, const std::function<void(eMatchedIn kind, const std::string& name)>& matched);

// Sent to all subscribers when mission objects were renamed.
inline constexpr int kEventRenamed = 1074;

// Replaces every reference to a renamed camera path or mission event by
// the new name (a replace of that kind over every object).
void ReplaceName(eAtomType atom, const eTag& from, const eTag& to);
// Event 1074, which the renaming collection sends after the replace.
void NotifyRenamed();

}  // namespace Processor
}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::Processor::eOperation> {
  static const DDA::eEnumeration& Get();
};
template <>
struct DDA::eEnumTraits<Helper::Processor::eAtomType> {
  static const DDA::eEnumeration& Get();
};
