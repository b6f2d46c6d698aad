// The search visitor: every mission object that refers to others by name
// (triggers, waypoints, named functions, and inside them conditions, terms,
// selectors, statements and commands) reports each reference it holds to an
// eSearch, so that the editor can find where a zone, an event, a unit and so
// on is used and rename it everywhere. The name and list visits take the
// holder's own field, so a visitor that replaces writes straight into the
// mission object. Every operation of the base does nothing, so a visitor
// overrides only what it looks for.
//
// Around its references an object pushes the context it holds them in: a
// trigger, waypoint or function pushes ContextCommand around its actions, a
// condition ContextTerm around its terms. A visitor decides by the
// innermost context whether a visit counts. Every push is matched by one pop
// before the object's search returns; eSearchContext does both:
//
//   void eTrigger::Search(eSearch& search) {
//     const eSearchContext commands(search, eSearch::ContextCommand);
//     condition_.Search(search);   // pushes ContextTerm around its terms
//     actions_->Search(search);
//   }
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/tag.h"
#include "mission/remapable_id.h"

namespace Helper {

// A list of units by their mission ids (the 16-bit identifiers designers give
// actors).
using eMids = std::vector<uint16_t>;

class eSearch {
 public:
  // The contexts an object holds its references in.
  enum eContext : int32_t {
    ContextTerm = 1,     // inside a condition
    ContextCommand = 2,  // inside an action or statement block
  };

  virtual ~eSearch() = default;

  virtual void VisitZone(eRemapableId& name);
  virtual void VisitMids(eMids& mids);
  virtual void VisitTag(eTag& tag);
  virtual void VisitTrigger(eRemapableId& name);
  virtual void VisitEvent(eRemapableId& name);
  virtual void VisitWaypoint(eRemapableId& name);
  virtual void VisitSquad(eRemapableId& name);
  virtual void VisitVar(eRemapableId& name);
  virtual void VisitCamera(eRemapableId& name);
  // The kind name of a command, term or statement (never replaced).
  virtual void VisitCommand(std::string_view name);
  // A message text or localisation key (never replaced).
  virtual void VisitText(const std::string& text);
  virtual void PushContext(int32_t context);
  virtual void PopContext();
};

// Pushes a context for its lifetime, so every push meets its pop whatever
// way the walk leaves.
class eSearchContext {
 public:
  eSearchContext(eSearch& search, int32_t context) : search_(search) { search_.PushContext(context); }
  ~eSearchContext() { search_.PopContext(); }
  eSearchContext(const eSearchContext&) = delete;
  eSearchContext& operator=(const eSearchContext&) = delete;

 private:
  eSearch& search_;
};

}  // namespace Helper
