#include "mission/objects/trigger.h"

#include <cmath>
#include <typeinfo>

#include "core/game_time.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "dda/server_value.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/command_context.h"
#include "mission/mission_command.h"
#include "mission/objects/triggers.h"
#include "mission/search.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "scene/play_flag.h"

namespace {

// The property editor's mission-state view.
constexpr int32_t kStateViewMode = 1;

// Whether the game time has reached the due time, across the wrap of the
// 32-bit clock.
bool TriggerDue(int32_t now, int32_t due) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(due)) >= 0;
}

}  // namespace

namespace Helper {

eTrigger::eTrigger() {
  // Trigger actions are created in the trigger blocks' command mode.
  actions_.SetCommandMode(0);
}

// The threads of its actions stand on the action block deleted with it.
eTrigger::~eTrigger() { Thread::EndThreadsOf(this); }

void eTrigger::SetName(const char* name) { name_.InitFromCString(name); }

void eTrigger::SetState(bool on) {
  if (IsDisabled() || GetMissionOutcome() == kOutcomeLost) return;
  if (IsOn() == on) return;
  SetFlag(FlagOn, on);
  if (on) {
    eCommandContext context;
    context.trigger = this;
    context.code = &actions_;
    Thread::Start(context);
    // A command among the actions may have switched the trigger off again:
    // then it goes on as a switch to off.
    if (IsOn()) return;
  }
  condition_.Reset();
}

void eTrigger::Update() {
  const int32_t now = Core::GetTime();
  if (nextCheck_ != 0) {
    if (!TriggerDue(now, nextCheck_)) return;
    nextCheck_ += kPeriodMs;
  } else {
    // The first test falls at once; the schedule starts at a random phase
    // so that triggers loaded together spread over different quanta.
    // DeadlineAfter keeps a phase of 0 at game time 0 from reading as
    // "not scheduled" (and drawing again at the next quant).
    const float phase = Core::RandomUnit();
    nextCheck_ = Core::DeadlineAfter(static_cast<int32_t>(std::floor(phase * static_cast<float>(kPeriodMs))));
  }
  if (IsDisabled()) return;
  if (IsAutoreset()) {
    SetState(condition_.Evaluate(name_.GetText()));
    return;
  }
  if (IsOn()) return;
  if (condition_.Evaluate(name_.GetText())) SetState(true);
}

void eTrigger::Search(eSearch& search) {
  const eSearchContext commands(search, eSearch::ContextCommand);
  // Without terms a condition reports nothing but its context.
  if (!condition_.empty() || search.Takes(eSearch::TakesContexts)) condition_.Search(search);
  actions_.Search(search);
}

void eTrigger::DDA_Handle() {
  if (Triggers().GetPropertyMode() == kStateViewMode) {
    HandleStateSwitch();
    return;
  }
  // The handlers change the copies, from a file as from the editor; the
  // bits follow. "disabled" is read, never written: the vector's "#" mark
  // says it in files. "on" is the bit alone: no actions run, the condition
  // is not reset.
  static const DDA::eParamHints kNotWritten(DDA::eParamHints::FlagWrite, false);
  bool disabled = IsDisabled();
  DDA::Parameter<bool>("disabled", &disabled, &kNotWritten);
  SetFlag(FlagDisabled, disabled);
  bool on = IsOn();
  DDA::SwitchParameter("on", &on);
  SetFlag(FlagOn, on);
  bool autoreset = IsAutoreset();
  DDA::SwitchParameter("autoreset", &autoreset);
  SetFlag(FlagAutoreset, autoreset);
  HandleCheckSchedule(nextCheck_);
  HandleCondition();

  // The action block's statements, inside "actions"; an empty block writes
  // nothing.
  static const DDA::eParamHints kBlockHints = [] {
    DDA::eParamHints hints;
    DDA::MakeBrowserHints(hints, nullptr);
    return hints;
  }();
  DDA::eServer* actions = &actions_;
  switch (DDA::DeclareParameter("actions", &typeid(DDA::eServer*), kBlockHints)) {
    case DDA::eOperation::Pack: {
      DDA::eOperation& operation = *DDA::CurrentOperation();
      eSDLWriter& writer = operation.Writer();
      writer.MarkOptional();
      const DDA::eFreshRecord fresh;
      DDA::PackServer(writer, actions, kBlockHints);
      break;
    }
    case DDA::eOperation::Unpack: {
      eSDLReader& reader = DDA::CurrentOperation()->Reader();
      const DDA::eFreshRecord fresh;
      DDA::UnpackServerIfSet(reader, &actions, kBlockHints);
      break;
    }
    case DDA::eOperation::Get:
      DDA::Parameter<DDA::eServer*>::Get(actions);
      break;
    case DDA::eOperation::Set:
      DDA::Parameter<DDA::eServer*>::Set(actions);
      break;
    default:
      break;
  }
}

void eTrigger::HandleStateSwitch() {
  bool on = IsOn();
  DDA::SwitchParameter("", &on);
  if (on != IsOn()) SetState(on);
}

void eTrigger::HandleCondition() {
  // A pseudo-property: the condition reads and writes its own blocks inside
  // "condition" (the editor shows it as a button that opens the condition).
  static const DDA::eParamHints kConditionHints = [] {
    DDA::eParamHints hints;
    hints.SetEditor(DDA::eParamHints::EditorPlain);
    return hints;
  }();
  switch (DDA::DeclareParameter("condition", &typeid(eCondition), kConditionHints)) {
    case DDA::eOperation::Pack: {
      eSDLWriter& writer = DDA::CurrentOperation()->Writer();
      writer.MarkOptional();
      const DDA::eFreshRecord fresh;
      condition_.Write(writer, 0);
      break;
    }
    case DDA::eOperation::Unpack: {
      eSDLReader& reader = DDA::CurrentOperation()->Reader();
      const DDA::eFreshRecord fresh;
      condition_.Load(reader);
      break;
    }
    default:
      break;
  }
}

}  // namespace Helper
