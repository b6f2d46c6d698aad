/*
 * Reads the generic rule words and runs them on the entity found in the interaction context. Parse
 * turns the text into stored arguments, and Execute applies them whenever the rule fires. Flags,
 * delays and effects are kept by the entity's interaction handler, not by the actions. A delay
 * takes two steps: Execute queues the action with the handler, and ExecuteDelayed runs the nested
 * actions. Other words act on the context directly, to run another handler, remove the entity or
 * swap it with the effector.
 */
#include "rules/generic/generic_actions.h"

#include <utility>

#include "core/error.h"
#include "core/log_message.h"
#include "core/random.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/context.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "io/sdl_reader.h"
#include "items/item.h"

namespace Interaction {

namespace {

// Gives null when the context has no game entity, so callers test the result and turn the word
// into a no-op.
eEntityHandler* HandlerOf(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  return entity ? entity->CreateInteractionHandler() : nullptr;
}

}  // namespace

// With centre 2 and spread 0.5, a draw of -1 gives 1.5 and a draw of 0 gives 2. A fixed delay
// leaves the generator's sequence untouched.
float DrawDelay(const eRandomParameter& delay) {
  return delay.spread == 0.0f ? delay.center : delay.center + delay.spread * Core::RandomSigned();
}

eRandomParameter ParseDelay(eSDLReader& reader) {
  eRandomParameter delay;
  if (reader.Peek(eSDLToken::Number)) {
    delay.center = reader.GetFloat();
    // Read only after a centre was found, so a lone number is always the centre.
    if (reader.Peek(eSDLToken::Number)) delay.spread = reader.GetFloat();
  }
  return delay;
}

// --- log, con, set, rtfunc --------------------------------------------------------------------

void eAction_Log::Parse(eSDLReader& reader) { text_ = reader.GetString(); }

// The text was stored by the Parse inherited from eAction_Log; only the output differs.
void eCon::Execute(eInfo&) { Core::eLogMessage(Core::eLogMessage::Debug) << text_ << "\n"; }

void eAction_SetFlag::Parse(eSDLReader& reader) {
  // The name is resolved to an index once, at parse time, so Execute needs no lookup.
  flag_ = Interaction::GetFlagIndex(eTag(reader.GetString()));
  value_ = reader.GetBool();
}

void eAction_SetFlag::Execute(eInfo& info) {
  if (eEntityHandler* handler = HandlerOf(info)) handler->SetFlag(flag_, value_);
}

void eAction_RTFunc::Parse(eSDLReader& reader) {
  const std::string path = reader.GetString();
  size_t start = 0;
  // Splits at slashes and drops empty parts: "a//b/" gives "a" and "b", and the closing slash
  // survives only in endsWithSlash_. When start equals the size, the last pass finds no slash and
  // leaves the loop.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) path_.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  endsWithSlash_ = !path.empty() && path.back() == '/';
  if (reader.Peek(eSDLToken::String)) parameters_ = reader.GetString();
}

void eAction_RTFunc::Execute(eInfo&) { ERROR_WARNING("Interaction rt_func does not work"); }

// --- Delays -----------------------------------------------------------------------------------------

void eAction_Delay::Parse(eSDLReader& reader) {
  delay_ = ParseDelay(reader);
  if (reader.Peek(eSDLToken::String)) name_ = eTag(reader.GetString());
  // The nested actions come last in the text, so the delay and the name must be taken off the
  // reader first.
  eComplexAction::Parse(reader);
}

void eAction_Delay::Execute(eInfo& info) {
  eEntityHandler* handler = HandlerOf(info);
  if (!handler) return;
  // Stays null for a plain delay. For delay_ex the copy has to be made now, since info belongs to
  // the caller and may be gone when the delay ends.
  std::unique_ptr<eInfo> kept;
  if (keepContext_) {
    kept = std::make_unique<eInfo>(info);
    kept->Freeze(true);
  }
  // The move hands ownership of the copy to the handler. The delay is drawn on each run, so one
  // action with a spread can wait a different time each time.
  handler->AddCall(this, std::move(kept), DrawDelay(delay_), name_);
}

// Calls the base version by name: this class's own Execute would queue the actions again instead
// of running them.
void eAction_Delay::ExecuteDelayed(eInfo& info) { eComplexAction::Execute(info); }

void eAction_DelayEffect::Parse(eSDLReader& reader) {
  delay_ = ParseDelay(reader);
  name_ = eTag(reader.GetString());
}

void eAction_DelayEffect::Execute(eInfo& info) {
  if (eEntityHandler* handler = HandlerOf(info)) handler->AddEffect(name_, DrawDelay(delay_));
}

void eAction_KillDelay::Parse(eSDLReader& reader) {
  name_ = eTag(reader.GetString());
  // A name is optional on a delay, but here it is the only way to pick what to cancel, so an empty
  // one is refused while parsing.
  if (name_.IsEmpty()) ERROR_REPORT("delay must have a name");
}

void eAction_KillDelay::Execute(eInfo& info) {
  if (eEntityHandler* handler = HandlerOf(info)) handler->KillDelay(name_);
}

// --- call, inherited ------------------------------------------------------------------------

void eAction_Call::Parse(eSDLReader& reader) { pattern_ = ParseEvent(reader); }

void eAction_Call::Execute(eInfo& info) {
  const eEntityInfo* table = TableOf(info);
  if (!table) return;
  for (size_t column = 0; column < table->ColumnCount(); ++column) {
    // Compares pointers, not contents, so a match relies on ParseEvent and the table using the
    // same event object. The first matching column is run and the search ends; without a match
    // nothing happens.
    if (table->GetColumnEvent(column) == pattern_) {
      info.RunIfValid(static_cast<int>(column));
      return;
    }
  }
}

void eAction_Inherited::Execute(eInfo& info) { info.RunInherited(); }

// --- delete -------------------------------------------------------------------------------------

void eAction_Delete::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // Held while it goes: the drop may hand the entity's last reference on.
  const tRef<eGameEntity> keep(entity);
  // The cast gives null both for a missing extender and for one of another type, so entities that
  // hold no item go straight to removal.
  if (auto* holder = dynamic_cast<Entity::eStuffExtender*>(entity->FindExtender(eTag("stuff")))) {
    if (Inventory::eItem* item = holder->GetItem()) item->DropOut(nullptr);
  }
  entity->Remove(0);
}

// --- with_effector ------------------------------------------------------------------------------

void eAction_WithEffector::Execute(eInfo& info) {
  // Without an effector the swap would leave the context without an entity:
  // the actions are skipped and the context stays as it was.
  if (!info.Has(eInfo::FlagEffector) || !info.GetEffector()) return;
  // Kept aside because SetEntity overwrites it, and it is still needed as the new effector.
  Physics::eSimulatedEntity* entity = info.GetEntity();
  info.SetEntity(info.GetEffector());
  info.SetEffector(entity);
  eComplexAction::Execute(info);
}

namespace {

const tActionRegistrar<eAction_Log> g_log("log");
const tActionRegistrar<eAction_SetFlag> g_set("set");
const tActionRegistrar<eAction_RTFunc> g_rtfunc("rtfunc");
const tActionRegistrar<eAction_Delay> g_delay("delay");
const tActionRegistrar<eAction_DelayEx> g_delayEx("delay_ex");
const tActionRegistrar<eAction_DelayEffect> g_delayEffect("delay_effect");
const tActionRegistrar<eAction_KillDelay> g_killDelay("kill_delay");
const tActionRegistrar<eAction_Call> g_call("call");
const tActionRegistrar<eAction_Inherited> g_inherited("inherited");
const tActionRegistrar<eCon> g_con("con");
const tActionRegistrar<eAction_Delete> g_delete("delete");
const tActionRegistrar<eAction_WithEffector> g_withEffector("with_effector");

}  // namespace

}  // namespace Interaction
