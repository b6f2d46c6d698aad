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
// A visitor may say that it takes neither kind names nor contexts (Takes):
// the walk then leaves out naming and reporting each command, term and
// statement's kind (VisitCommand) and the contexts eSearchContext would
// push, which are most of a walk's work when one name is looked for. Every
// visitor takes both unless it says otherwise.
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

  // What a visitor takes beside the name and list visits (bits).
  enum eTakes : uint32_t {
    TakesKinds = 1u << 0,     // VisitCommand with a kind name
    TakesContexts = 1u << 1,  // the pushes and pops of eSearchContext
    TakesAll = TakesKinds | TakesContexts,
  };

  virtual ~eSearch() = default;

  bool Takes(uint32_t what) const { return (takes_ & what) != 0; }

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

 protected:
  void SetTakes(uint32_t takes) { takes_ = takes; }

 private:
  uint32_t takes_ = TakesAll;
};

// Pushes a context for its lifetime, so every push meets its pop whatever
// way the walk leaves; nothing when the visitor takes no contexts.
class eSearchContext {
 public:
  eSearchContext(eSearch& search, int32_t context) : search_(search), pushed_(search.Takes(eSearch::TakesContexts)) {
    if (pushed_) search_.PushContext(context);
  }
  ~eSearchContext() {
    if (pushed_) search_.PopContext();
  }
  eSearchContext(const eSearchContext&) = delete;
  eSearchContext& operator=(const eSearchContext&) = delete;

 private:
  eSearch& search_;
  bool pushed_;
};

}  // namespace Helper
