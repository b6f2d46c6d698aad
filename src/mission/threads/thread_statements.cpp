/*
 * Repeats a body, holds a thread until a deadline, gives it a selection or carries out a mission
 * command. Settings live in the statement and are shared by the threads running it, while passes
 * left and due times live in each thread's runtime data, reached through the current executer. Of
 * these statements only the loop and the delay make a thread wait; the others finish at once.
 */
#include "mission/threads/thread_statements.h"

#include "core/game_time.h"
#include "core/quant_timer.h"
#include "core/random.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/threads/thread_executer.h"

namespace Helper::Thread {

namespace {

const eStatementKindRegistrar<eStatementLoop> g_loopKind("loop");
const eStatementKindRegistrar<eStatementDelay> g_delayKind("delay");
const eStatementKindRegistrar<eStatementSelect> g_selectKind("select");

}  // namespace

// ---------------------------------------------------------------------------
// "loop"

namespace {

// The passes a loop has left in the current thread, starting from its count.
int32_t* LoopPasses(eStatement* loop, int32_t count) {
  eExecState* executer = CurrentExecuter();
  if (!executer) return nullptr;
  // The count is copied only on the first request in a thread; later requests return the same
  // number, so used passes stay used.
  if (int32_t* passes = executer->FindData<int32_t>(loop)) return passes;
  int32_t& passes = executer->Data<int32_t>(loop);
  passes = count;
  return &passes;
}

}  // namespace

void eStatementLoop::DDA_Handle() {
  if (IsStateIO()) {
    if (int32_t* passes = LoopPasses(this, count_)) DDA::Parameter<int>("count", passes);
    return;
  }
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, count_ != 0);
  DDA::Parameter<int>("", &count_, &hints);
  eBlock::DDA_Handle();
}

bool eStatementLoop::Execute() {
  int32_t* passes = LoopPasses(this, count_);
  if (!passes || *passes <= 0) return true;
  // The pass is counted before the body runs, because a body that waits is resumed inside it. The
  // result is false even if the body finished: with a count of 2, two calls leave 1 and 0 passes,
  // and the third returns true.
  --*passes;
  Run();
  return false;
}

eStatement* eStatementLoop::Next(eStatement* child) {
  eStatement* next = eBlock::Next(child);
  // After the last item the thread returns to the loop itself, whose Execute decides whether a
  // pass is left.
  return next ? next : this;
}

// ---------------------------------------------------------------------------
// "delay"

void eStatementDelay::DDA_Handle() {
  if (IsStateIO()) {
    eExecState* executer = CurrentExecuter();
    eQuantTimer* due = executer->FindData<eQuantTimer>(this);
    const bool running = due && due->IsRunning();
    switch (DDA::DeclareBlock("delay", running)) {
      case DDA::eOperation::Unpack:
        Core::LoadDeadline(&executer->Data<eQuantTimer>(this).Due(), DDA::CurrentOperation()->Reader());
        break;
      case DDA::eOperation::Pack:
        Core::SaveDeadline(&due->Due(), DDA::CurrentOperation()->Writer());
        break;
      default:
        break;
    }
    return;
  }
  switch (DDA::DeclareBlock("time", time_ != eRandomParameter())) {
    case DDA::eOperation::Unpack:
      time_.Load(DDA::CurrentOperation()->Reader());
      break;
    case DDA::eOperation::Pack:
      time_.Save(DDA::CurrentOperation()->Writer());
      break;
    default:
      break;
  }
}

void eStatementDelay::GetDescription(std::string& text) const { text = time_.ToString(); }

bool eStatementDelay::Execute() {
  eExecState* executer = CurrentExecuter();
  if (!executer) return true;
  eQuantTimer& due = executer->Data<eQuantTimer>(this);
  // The deadline is set once and kept while the timer runs; a new one each quant would keep moving
  // the end away. With center 5, spread 2 and a draw of 0.5, the wait is 5 + 2 * 0.5 = 6 seconds.
  if (!due.IsRunning()) {
    const float duration = time_.spread == 0.0f ? time_.center : time_.center + time_.spread * Core::RandomSigned();
    due.Due() = Core::DeadlineAfter(Core::SecondsToMs(duration));
  }
  return due.Passed();
}

// ---------------------------------------------------------------------------
// "select"

eStatementSelect::eStatementSelect() : eStatement("select") { selector_.Init(DomainEntities, SourceStandart); }

// Must happen before the selector member is destroyed, as threads hold its plain address.
eStatementSelect::~eStatementSelect() { ForgetSelector(&selector_); }

void eStatementSelect::DDA_Handle() {
  if (!IsStateIO()) selector_.DDA_Handle();
}

void eStatementSelect::Search(eSearch& search) { selector_.VisitNames(search); }

bool eStatementSelect::Execute() {
  // Passed as not owned, because the selector is a member of this statement and a thread must not
  // delete it.
  if (eExecState* executer = CurrentExecuter()) executer->SetSelector(&selector_, false);
  return true;
}

// ---------------------------------------------------------------------------
// A command

eCommandWrapper::eCommandWrapper(std::unique_ptr<eCommand> command)
    : eStatement("(command)"), command_(std::move(command)) {}

void eCommandWrapper::DDA_Handle() {
  if (!IsStateIO()) command_->DDA_Handle();
}

bool eCommandWrapper::Execute() {
  eExecState* executer = CurrentExecuter();
  // Without a thread the command gets an empty context.
  command_->Process(executer ? executer->GetContext() : eCommandContext{});
  return true;
}

}  // namespace Helper::Thread
