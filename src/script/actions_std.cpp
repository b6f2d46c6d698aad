/*
 * Turns the built-in statements into objects that are parsed once and can run many times. Load
 * stores the arguments in members, with value expressions left unevaluated; Run computes them
 * against the current context. Statements that need a host do nothing without one. Delays hand
 * themselves to the host and do their work in Fire, while call and inherited re-enter the host's
 * handler table on the same context and then put back the arguments or the row.
 */
#include "script/actions_std.h"

#include <typeinfo>

#include "core/error.h"
#include "core/log_message.h"
#include "core/random.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "io/sdl_reader.h"
#include "script/function_table.h"
#include "script/handler.h"
#include "script/registry.h"
#include "script/script_context.h"
#include "script/script_core.h"
#include "script/tagged_flags.h"

namespace Script {

namespace {

// The host of the running handler, or null outside every handler.
eHandler* RunningHost() {
  eContext* context = GetContext();
  return context ? context->host : nullptr;
}

}  // namespace

float DrawSeconds(const eRandomParameter& time) {
  if (time.spread == 0.0f) return time.center;
  const uint32_t draw = Core::Random();
  // The half step makes draws 0 to 16777215 symmetric about 0 and strictly between -1 and 1. With
  // centre 2 and spread 0.5, draw 12582912 gives a unit just above 0.5, so about 2.25 seconds.
  const long double unit = (static_cast<long double>(draw) - 8388608.0L + 0.5L) * 0x1p-23L;
  return static_cast<float>(static_cast<long double>(time.center) + static_cast<long double>(time.spread) * unit);
}

eRandomParameter ReadTime(eSDLReader& reader) {
  eRandomParameter time;
  // A lone number is the centre, so a spread cannot be written without one.
  if (reader.Peek(eSDLToken::Number)) time.center = reader.GetFloat();
  if (reader.Peek(eSDLToken::Number)) time.spread = reader.GetFloat();
  return time;
}

// --- log, con ----------------------------------------------------------------

void eAction_Log::Load(eSDLReader& reader) { value_ = ReadValue(reader); }

void eCon::Load(eSDLReader& reader) { value_ = ReadValue(reader); }

void eCon::Run() {
  std::string text = text_;
  if (value_) {
    DDA::eValue value;
    value_->Evaluate(value);
    text = value.UnpackStr(&typeid(std::string));
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << text << "\n";
}

const eActionRegistrar g_log("log", CreateKind<eAction_Log, eAction>);
const eActionRegistrar g_con("con", CreateKind<eCon, eAction>);

// --- set ---------------------------------------------------------------------

void eAction_Set::Load(eSDLReader& reader) {
  name_ = reader.GetString();
  if (name_.empty()) ERROR_REPORT("set must have a name");
  value_ = ReadValue(reader);
  // "$score" is kept as "score", with index -1 to send Run down the variable path. This returns
  // before the value check because a variable may be set without a value.
  if (name_[0] == '$') {
    name_.erase(0, 1);
    flagIndex_ = -1;
    return;
  }
  // A flag is set from an int, so a flag without one cannot run.
  if (!value_) ERROR_REPORT("unexpected token");
  flagIndex_ = eTaggedFlags::FindOrAdd(eTag(name_));
}

void eAction_Set::Run() {
  eHandler* host = RunningHost();
  if (!host) return;
  if (flagIndex_ < 0) {
    DDA::eValue& variable = host->variables.try_emplace(VariableKey(name_)).first->second;
    // Without a value the statement only makes sure the variable exists; one that already holds a
    // value keeps it.
    if (!value_) return;
    // Evaluated aside first: the expression may read this very variable.
    DDA::eValue value;
    value_->Evaluate(value);
    variable = std::move(value);
    return;
  }
  DDA::eValue value;
  value_->Evaluate(value);
  int32_t number = 0;
  value.Unpack(&number, &typeid(int), sizeof number);
  host->flags.Set(flagIndex_, number != 0);
}

const eActionRegistrar g_set("set", CreateKind<eAction_Set, eAction>);

// --- delays ------------------------------------------------------------------

void eAction_Delay::Load(eSDLReader& reader) {
  time_ = ReadTime(reader);
  if (reader.Peek(eSDLToken::String)) name_.InitFromString(reader.GetString());
  eActionComplex::Load(reader);
}

void eAction_Delay::Run() {
  eContext* context = GetContext();
  if (!context || !context->host) return;
  std::unique_ptr<eContext> copy;
  // The copy shares the argument frame, so "#N" in the delayed actions still reads the arguments
  // of the original call. Without keepContext the host receives a null context.
  if (keepContext_) {
    copy = std::make_unique<eContext>(context->host);
    copy->arguments = context->arguments;
    copy->state = context->state | eContext::kDelayedCopy;
  }
  context->host->AddDelay(this, std::move(copy), DrawSeconds(time_), name_);
}

// Names the base version explicitly: a plain Run() would schedule the delay again instead of
// running the list.
void eAction_Delay::Fire() { eActionComplex::Run(); }

const eActionRegistrar g_delay("delay", CreateKind<eAction_Delay, eAction>);
const eActionRegistrar g_delayEx("delay_ex", CreateKind<eAction_DelayEx, eAction>);

void eAction_DelayEffect::Load(eSDLReader& reader) {
  time_ = ReadTime(reader);
  name_.InitFromString(reader.GetString());
}

void eAction_DelayEffect::Run() {
  if (eHandler* host = RunningHost()) host->AddEffectDelay(name_, DrawSeconds(time_));
}

const eActionRegistrar g_delayEffect("delay_effect", CreateKind<eAction_DelayEffect, eAction>);

void eAction_KillDelay::Load(eSDLReader& reader) {
  name_.InitFromString(reader.GetString());
  if (name_.IsEmpty()) ERROR_REPORT("delay must have a name");
}

void eAction_KillDelay::Run() {
  if (eHandler* host = RunningHost()) host->KillDelay(name_);
}

const eActionRegistrar g_killDelay("kill_delay", CreateKind<eAction_KillDelay, eAction>);

// --- call, inherited ---------------------------------------------------------

void eAction_Call::Load(eSDLReader& reader) {
  event_ = GetLoadingCore().ParseEvent(reader);
  ReadValues(reader, arguments_);
}

void eAction_Call::Run() {
  eContext* context = GetContext();
  if (!context || !context->host || !context->host->GetTable()) return;
  const int column = context->host->GetTable()->FindColumn(event_);
  // The host's table has no column for this event, so the call ends before the arguments are
  // touched.
  if (column < 0) return;

  // The arguments go back to the caller's also when the handler ends with an
  // error.
  struct eRestore {
    eContext* context;
    eArguments saved;
    ~eRestore() { context->arguments = std::move(saved); }
  } restore{context, context->arguments};

  auto frame = std::make_shared<eArgumentFrame>();
  // The expressions are passed unevaluated, and the frame only borrows the list, so this action
  // must outlive it. Each "#N" read evaluates its expression against outer: after a call with
  // "#1", the handler's "#0" yields the caller's argument 1.
  frame->list = &arguments_;
  frame->outer = restore.saved;
  context->arguments = std::move(frame);
  context->ExecuteIfBound(static_cast<uint8_t>(column));
}

const eActionRegistrar g_call("call", CreateKind<eAction_Call, eAction>);

void eAction_Inherited::Run() {
  eContext* context = GetContext();
  if (!context || !context->host || !context->host->GetTable()) return;
  const int row = context->Row();
  // Row 0 is the lowest layer, with nothing beneath it to inherit.
  if (row == 0) return;
  context->host->GetTable()->ExecuteFrom(context->Column(), row - 1);
  // Restores the row, so a second inherited in the same handler starts from row - 1 again,
  // whatever the lower layers left there.
  context->SetRow(row);
}

const eActionRegistrar g_inherited("inherited", CreateKind<eAction_Inherited, eAction>);

// --- dda ---------------------------------------------------------------------

void eAction_DDA::Load(eSDLReader& reader) {
  path_ = reader.GetString();
  value_ = ReadValue(reader);
}

void eAction_DDA::Run() {
  eContext* context = GetContext();
  DDA::eServer* server = context ? context->GetServer() : nullptr;
  if (!server) return;
  const DDA::ePath path(path_);
  DDA::eValue value;
  // A missing value reaches DDA::Set as the empty value.
  eEvaluator::EvaluateInto(value_.get(), value);
  DDA::Set(*server, path, value, nullptr);
}

const eActionRegistrar g_dda("dda", CreateKind<eAction_DDA, eAction>);

// --- if ----------------------------------------------------------------------

void eAction_If::Load(eSDLReader& reader) {
  for (;;) {
    auto branch = std::make_unique<eIfBranch>();
    if (reader.Peek(eSDLToken::Ident)) {
      if (reader.GetIdent(true) == "not") {
        branch->negate = 1;
      } else {
        reader.PutBack();
      }
    }
    // ReadValue takes a block as an evaluator, so the first block after "if" is the condition and
    // the following ones are actions. With no condition the constant stays 0, and the branch runs
    // only under "not".
    branch->condition = ReadValue(reader);
    branch->actions.Load(reader);
    branches_.push_back(std::move(branch));

    if (!reader.Peek(eSDLToken::Ident)) return;
    const std::string word = reader.GetIdent(true);
    if (word == "elif") continue;
    if (word != "else") ERROR_REPORT("'else' or 'elif' expected");
    auto last = std::make_unique<eIfBranch>();
    // With no condition and no negation, this makes the branch run whenever the earlier ones were
    // passed over.
    last->constant = 1;
    last->actions.Load(reader);
    branches_.push_back(std::move(last));
    return;
  }
}

void eAction_If::Run() {
  for (const std::unique_ptr<eIfBranch>& branch : branches_) {
    bool truth = branch->constant != 0;
    if (branch->condition) {
      DDA::eValue value;
      branch->condition->Evaluate(value);
      uint8_t byte = 0;
      value.Unpack(&byte, &typeid(bool), sizeof byte);
      truth = byte != 0;
    }
    // A true condition under "not" compares 1 with 1 and is skipped; a false one compares 0 with 1
    // and runs. Conditions after the chosen branch are not evaluated.
    if (truth != (branch->negate != 0)) {
      branch->actions.Run();
      return;
    }
  }
}

const eActionRegistrar g_if("if", CreateKind<eAction_If, eAction>);

}  // namespace Script
