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

void eAction_If::Execute(eInfo& info) {
  for (const eStep& step : steps_) {
    const bool result = step.flag >= 0 ? eCondition_Flag::Test(info, step.flag)
                                       : !step.condition || step.condition->Check(info);
    if (result != step.negate) {
      if (step.only) {
        step.only->Execute(info);
        return;
      }
      // The list's own loop, inline.
      eComplexAction& actions = *step.actions;
      for (size_t i = 0, n = actions.Size(); i < n; ++i) actions.At(i)->Execute(info);
      return;
    }
  }
}

void eAction_If::Parse(eSDLReader& reader) {
  for (;;) {
    eBranch& branch = branches_.emplace_back();
    if (reader.Peek(eSDLToken::Ident)) {
      if (reader.GetIdent(true) == "not") {
        branch.negate = true;
      } else {
        reader.PutBack();
      }
    }
    branch.condition = FindCondition(reader);
    branch.actions = std::make_unique<eComplexAction>();
    branch.actions->Parse(reader);
    const auto* flag = dynamic_cast<const eCondition_Flag*>(branch.condition.get());
    eAction* only = branch.actions->Size() == 1 ? branch.actions->At(0) : nullptr;
    steps_.push_back({branch.condition.get(), flag ? flag->Index() : -1, branch.negate, only, branch.actions.get()});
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
