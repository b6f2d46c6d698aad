/*
 * Parses an if block into guarded branches and, when executed, runs the first branch whose guard
 * holds. Parse fills two parallel lists: branches_, which owns the conditions and actions, and
 * steps_, which holds plain pointers to them and is all that Execute reads. The objects sit on the
 * heap, so the pointers survive growth of branches_, but replacing a branch's condition or actions
 * afterwards would leave its step dangling.
 */
#include "rules/conditions/if_action.h"

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/sdl_reader.h"
#include "rules/conditions/condition_registry.h"

namespace Interaction {

inline bool eCondition_Flag::Test(const eInfo& info, int index) {
  auto* entity = static_cast<eGameEntity*>(info.GetEntity());
  if (!entity) return false;
  const eEntityHandler* state = entity->GetInteractionHandler();
  return (state ? state : entity->CreateInteractionHandler())->TestFlag(index);
}

namespace {

// Whether the step's guard lets its branch run.
template <class eStep>
inline bool Chooses(const eStep& step, const eInfo& info) {
  // A flag guard bypasses the condition object. For a negated flag that is not set, result is
  // false and negate true; they differ, so the branch runs.
  const bool result =
      step.flag >= 0 ? eCondition_Flag::Test(info, step.flag) : !step.condition || step.test(*step.condition, info);
  return result != step.negate;
}

template <class eStep>
inline void RunBranch(const eStep& step, eInfo& info) {
  if (step.only) {
    step.only->Execute(info);
    return;
  }
  eComplexAction& actions = *step.actions;
  for (size_t i = 0, n = actions.Size(); i < n; ++i) actions.At(i)->Execute(info);
}

}  // namespace

void eAction_If::Execute(eInfo& info) {
  // The first branches each at a call and branch site of their own, as an
  // if written in code would be: the processor then predicts each guard by
  // its own history rather than by one site's shared one.
  const eStep* step = steps_.data();
  const eStep* const end = step + steps_.size();
#pragma GCC unroll 6
  for (int unrolled = 0; unrolled < 6; ++unrolled) {
    if (step == end) return;
    if (Chooses(*step, info)) return RunBranch(*step, info);
    ++step;
  }
  // Takes the branches from the seventh on: of eight, six are tested above and two here.
  for (; step != end; ++step) {
    if (Chooses(*step, info)) return RunBranch(*step, info);
  }
}

void eAction_If::Parse(eSDLReader& reader) {
  for (;;) {
    eBranch& branch = branches_.emplace_back();
    if (reader.Peek(eSDLToken::Ident)) {
      if (reader.GetIdent(true) == "not") {
        branch.negate = true;
      } else {
        // The identifier is the condition's own word, so FindCondition must be able to read it
        // again.
        reader.PutBack();
      }
    }
    eConditionTest test = nullptr;
    branch.condition = FindCondition(reader, &test);
    branch.actions = std::make_unique<eComplexAction>();
    branch.actions->Parse(reader);
    const auto* flag = dynamic_cast<const eCondition_Flag*>(branch.condition.get());
    // Can be read only once the actions are parsed.
    eAction* only = branch.actions->Size() == 1 ? branch.actions->At(0) : nullptr;
    steps_.push_back({branch.condition.get(), test, flag ? flag->Index() : -1, branch.negate, only, branch.actions.get()});
    if (!reader.Peek(eSDLToken::Ident)) return;
    if (reader.GetIdent(true) != "else") ERROR_REPORT("'else' expected");
  }
}

bool eCondition_Flag::Check(const eInfo& info) { return Test(info, index_); }

void eCondition_Flag::Parse(eSDLReader& reader) { index_ = GetFlagIndex(eTag(reader.GetString())); }

namespace {
const tActionRegistrar<eAction_If> g_if("if");
}  // namespace

}  // namespace Interaction
