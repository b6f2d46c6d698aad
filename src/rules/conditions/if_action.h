// The if-action: branches of an action list, each guarded by a condition
// (or by nothing, which always holds) and optionally negated with "not";
// the first branch whose guard holds runs, with the same context. There is
// no "else if": a later branch is "else" followed directly by its
// condition, a last branch without one is "else" and its actions.
//
//   {if "opened" {log "open"} else not dead {log "alive"} else {log "dead"}}
//
// A branch written "else not" without a condition is never chosen. The
// if-action does nothing on the delayed path.
#pragma once

#include <memory>
#include <vector>

#include "interaction/action.h"

namespace Interaction {

class eAction_If : public eAction {
 public:
  struct eBranch {
    std::unique_ptr<eCondition> condition;  // null: always holds
    bool negate = false;
    std::unique_ptr<eComplexAction> actions;
  };

  void Execute(eInfo& info) override;
  // The branches up to the if block's end, which is left for the caller.
  // Fatal: "unknown condition", "'else' expected".
  void Parse(eSDLReader& reader) override;

  const std::vector<eBranch>& Branches() const { return branches_; }

 private:
  // What Execute walks: the branches laid out flat, the flag test (the
  // guard of nearly every first branch) made inline; an if runs on every
  // event it guards.
  struct eStep {
    eCondition* condition = nullptr;  // null: always holds (unless a flag)
    bool (*test)(eCondition&, const eInfo&) = nullptr;  // the condition's Check, called directly
    int flag = -1;                                       // the flag test's index, or -1
    bool negate = false;
    eAction* only = nullptr;  // the one action of a list of one
    eComplexAction* actions = nullptr;
  };

  std::vector<eBranch> branches_;
  std::vector<eStep> steps_;
};

// The flag test, written as a quoted string: the entity's named interaction
// flag (the program-wide flag names) is set. The entity's interaction state
// is made when it has none.
class eCondition_Flag : public eCondition {
 public:
  bool Check(const eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  int Index() const { return index_; }
  // The test itself, for the if-action's own inline use.
  static bool Test(const eInfo& info, int index);

 private:
  int index_ = 0;
};

}  // namespace Interaction
