/*
 * Carries out the commands that change the state of the whole mission. A command keeps its
 * parameters in plain fields: DDA_Handle exchanges them with the editor and the mission file,
 * BuildText makes a short label of them, Search offers the names and texts to a visitor, and
 * Process applies them to the shared services for scenario step, timer, game progress, tasks, fog
 * and speed. Where a command also sends an event itself, it stores the new state first, so that a
 * subscriber asking the scene finds it in place.
 */
#include "mission/commands/scenario_commands.h"

#include <cstdint>
#include <limits>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/string_helpers.h"
#include "dda/handlers.h"
#include "io/localised_text.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/objects/tasks.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"
#include "scene/play/fog_of_war.h"
#include "scene/play/game_progress.h"
#include "scene/play/message_history.h"
#include "scene/play/mission_timer.h"

namespace Helper {

namespace {

// Leaves a value equal to its default out of the file. The default given here must therefore match
// the field's initial value, or a step saved without the parameter would load differently.
void BoolWhen(const char* name, bool& value, bool byDefault) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, value != byDefault);
  DDA::Parameter<bool>(name, &value, &hints);
}

// The hints come by value, so the caller's copy stays as it was. Whatever write flag the caller
// gave is replaced: only a tag that is not empty is written.
void TagName(const char* name, eTag& tag, DDA::eParamHints hints) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, !tag.IsEmpty());
  DDA::Parameter<eTag>(name, &tag, &hints);
}

// A name held as a tag, visited as a mission-object name.
template <class tVisit>
void VisitTagName(eTag& tag, tVisit visit) {
  eRemapableId name(tag);
  visit(name);
  // The visitor works on a temporary name and may rename it; without this copy back the new name
  // would be lost.
  tag = name.GetTag();
}

}  // namespace

// ---------------------------------------------------------------------------
// "scenario"

void eCmd_scenario::DDA_Handle() {
  // The group is closed only when it was opened, so EndGroup has to stay inside the condition.
  if (DDA::BeginGroup("message")) {
    LocalStringParameter("text", step.text);
    const DDA::eParamHints soundHints = BrowserHints("sound_browser", !step.sound.empty());
    DDA::Parameter<std::string>("sound", &step.sound, &soundHints);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("camera")) {
    TagName("name", step.cameraName, ListedHints(&Scene::ListCameraPaths, true));
    DDA::SwitchParameter("loop", &step.loop);
    DDA::SwitchParameter("not_synced", &step.notSynced);
    DDA::SwitchParameter("disable_cancel", &step.disableCancel);
    BoolWhen("smooth_begin", step.smoothBegin, true);
    BoolWhen("smooth_end", step.smoothEnd, true);
    DDA::EndGroup();
  }
  // The default mode is left out of the file, and a word the table does not know also reads as
  // that mode.
  WordListParameter("quant_mode", step.quantMode, Scene::eScenarioMessage::kQuantModeNames,
                    step.quantMode != Scene::eScenarioMessage::QuantEnable, Scene::eScenarioMessage::QuantEnable);
  TagName("event_on_next", step.eventOnNext, BrowserHints("helper_event_browser", true));
  TagName("event_on_cancel", step.eventOnCancel, BrowserHints("helper_event_browser", true));
  TagName("trigger_on_next", step.triggerOnNext, BrowserHints("trigger_browser", true));
  TagName("trigger_on_cancel", step.triggerOnCancel, BrowserHints("trigger_browser", true));
  DDA::SwitchParameter("do_not_store_camera", &step.doNotStoreCamera);
  DDA::SwitchParameter("do_not_restore_camera", &step.doNotRestoreCamera);
  DDA::SwitchParameter("force_auto_complete", &step.forceAutoComplete);
}

// The letter in front tells the parts apart: a camera path named fly1 gives the word C"fly1".
// Parts that are empty add nothing.
void eCmd_scenario::BuildText(eTextBuilder& text) const {
  if (!step.cameraName.IsEmpty()) text.Word("C" + Quoted(step.cameraName.GetText()));
  if (!step.text.empty()) text.Word("T" + Quoted(step.text));
  if (!step.sound.empty()) text.Word("S" + Quoted(step.sound));
}

void eCmd_scenario::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(step.text);
  // Names go through VisitTagName because the step holds them as tags while the search takes
  // mission-object names. Empty ones are visited too.
  VisitTagName(step.eventOnCancel, [&search](eRemapableId& name) { search.VisitEvent(name); });
  VisitTagName(step.eventOnNext, [&search](eRemapableId& name) { search.VisitEvent(name); });
  VisitTagName(step.cameraName, [&search](eRemapableId& name) { search.VisitCamera(name); });
  // A renamed trigger must not leave the step pointing at the old name.
  VisitTagName(step.triggerOnNext, [&search](eRemapableId& name) { search.VisitTrigger(name); });
  VisitTagName(step.triggerOnCancel, [&search](eRemapableId& name) { search.VisitTrigger(name); });
}

void eCmd_scenario::Process(const eCommandContext&) {
  // The whole step is copied before the event goes out. The event is given no data, so a
  // subscriber has to read the step from the scene.
  Scene::CurrentScenarioMessage() = step;
  eEvent started;
  started.id = kEventScenarioStep;
  eEvent::Send(started);
  // A step without text, such as a bare camera flight, ends here: it is announced but leaves no
  // history entry and plays no voice.
  if (step.text.empty()) return;
  // No author: the mission tells it.
  Scene::MessageHistory().Add(Core::GetText(step.text.c_str()), nullptr);
  // The voice line is named after the text's key.
  PlayExclusiveSound(step.text);
}

// ---------------------------------------------------------------------------
// "timer"

void eCmd_timer::DDA_Handle() {
  DDA::SwitchParameter("hide", &hide);
  DDA::NonEmptyStringParameter("time", &time);
  LocalStringParameter("title", title);
}

void eCmd_timer::BuildText(eTextBuilder& text) const {
  if (hide) {
    text.Word("hide");
    return;
  }
  // The question mark makes a missing time visible in the label.
  text.Word(time.empty() ? std::string("?") : time);
  if (!title.empty()) text.Word(Quoted(title));
}

void eCmd_timer::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(title);
}

// Splits at the first colon; without one the whole text counts as seconds. "1:30" gives (1 * 60 +
// 30) * 1000 = 90000, the same as "90". Seconds are not held below 60, so "1:90" gives 150000.
int32_t eCmd_timer::ParseTime(const std::string& text) {
  int minutes = 0;
  int seconds = 0;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    Core::StringToInt(seconds, text.c_str());
  } else {
    Core::StringToInt(minutes, text.substr(0, colon).c_str());
    Core::StringToInt(seconds, text.substr(colon + 1).c_str());
  }
  // Wide enough for any two parts; a span past the timer's range stops at
  // its ends rather than wrapping into a time in the past.
  const int64_t ms = (static_cast<int64_t>(minutes) * 60 + seconds) * 1000;
  // 35791 minutes are 2147460000 ms and still fit; 35792 minutes would be 2147520000 and become
  // 2147483647. The lower end is the same number negated.
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms > kLargest ? kLargest : ms < -kLargest ? -kLargest : ms);
}

void eCmd_timer::Process(const eCommandContext&) {
  // Hiding wins over a time or title that is also set.
  if (hide) {
    Scene::MissionTimer::Clear();
    return;
  }
  // The timer tells its subscribers itself (event 1057).
  Scene::MissionTimer::Set(ParseTime(time), title);
}

// ---------------------------------------------------------------------------
// "gameover"

const char* const eCmd_gameover::kResults[] = {"", "loose", "win", nullptr};

void eCmd_gameover::DDA_Handle() {
  // The stored number is the index in kResults, so the order of that table fixes what 1 and 2 mean
  // in Process.
  WordListParameter("result", result, kResults, result != 0, 0);
  LocalStringParameter("message", message);
}

void eCmd_gameover::BuildText(eTextBuilder& text) const {
  // The range check keeps the index off the closing null entry at 3, and off 0, whose word is
  // empty.
  if (result > 0 && result < 3) text.Word(kResults[result]);
  if (!message.empty()) text.Word(Quoted(message));
}

void eCmd_gameover::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(message);
}

void eCmd_gameover::Process(const eCommandContext&) {
  // Word index and outcome number run crosswise: result 1 ("loose") becomes OutcomeLost, which is
  // 2, and result 2 ("win") becomes OutcomeWon, which is 1. Passing the result straight on would
  // swap victory and defeat.
  const int32_t outcome = result == 1 ? OutcomeLost : result == 2 ? OutcomeWon : OutcomeRunning;
  // Repeating the present outcome sends no second event. An empty result counts as running, so it
  // does nothing in a mission that has not ended.
  if (outcome == Scene::GameProgress::GetGameOver()) return;
  Scene::GameProgress::SetGameOver(outcome);
  eGameOverInfo info;
  info.won = outcome == OutcomeWon;
  info.message = message;
  eEvent ended;
  ended.id = kEventGameOver;
  // The data points to a local object that is gone once Process returns; a subscriber must copy
  // what it wants to keep.
  ended.data = reinterpret_cast<intptr_t>(&info);
  eEvent::Send(ended);
}

// ---------------------------------------------------------------------------
// "gamestatus"

const char* const eCmd_gamestatus::kStatuses[] = {"-", "1", "2", "3", "4", "5", nullptr};

void eCmd_gamestatus::DDA_Handle() { WordListParameter("status", status, kStatuses, status != 0, 0); }

void eCmd_gamestatus::BuildText(eTextBuilder& text) const {
  // The index equals the number its word shows, so the table is not needed here.
  if (status != 0) text.Word(std::to_string(status));
}

void eCmd_gamestatus::Process(const eCommandContext&) { Scene::GameProgress::SetGameStatus(status); }

// ---------------------------------------------------------------------------
// "task"

const char* const eCmd_task::kStates[] = {"show", "hide", "complete", "fail", nullptr};

void eCmd_task::DDA_Handle() {
  const DDA::eParamHints nameHints = ListedHints(&ListTaskNames, !name.IsEmpty());
  DDA::HandleRemapableIdParameter("name", &name, &nameHints);
  // The index in kStates is also the number Process compares with and stores in the task's state,
  // so the words cannot be reordered freely.
  WordListParameter("state", state, kStates, state != 0, 0);
}

void eCmd_task::BuildText(eTextBuilder& text) const {
  if (!name.IsEmpty()) text.Word(Quoted(name.GetText()));
  // Parallel to kStates: state 2, "complete", shows as C. A new state needs an entry here and a
  // wider check below.
  static const char* const kCodes[] = {"S", "H", "C", "F"};
  if (state >= 0 && state < 4) text.Word(kCodes[state]);
}

void eCmd_task::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  if (name.IsEmpty()) return;
  const int index = Tasks().FindByName(name.GetText().c_str());
  if (index < 0) return;
  // The texts belong to the task, not to this command, and are reached through a const reference.
  const eTask& task = *Tasks()[static_cast<size_t>(index)];
  search.VisitText(task.GetName());
  search.VisitText(task.desc);
}

void eCmd_task::Process(const eCommandContext&) {
  if (name.IsEmpty()) return;
  const int index = Tasks().FindByName(name.GetText().c_str());
  if (index < 0) return;
  eTask& task = *Tasks()[static_cast<size_t>(index)];
  // A task already in this state is left alone, so running the command twice neither stamps the
  // activation again nor tells the listeners again.
  if (task.state == state) return;
  task.state = state;
  // Stamps an activation and tells every listener (event 119).
  task.Notify();
}

// ---------------------------------------------------------------------------
// "fog_mode", "fog_in_zone"

namespace {

// Shared by both fog commands; an unset switch adds no word, which keeps it distinct from "off".
void AppendFogSwitch(eTextBuilder& text, DDA::eTriFlag enable) {
  if (enable != DDA::TriUnset) text.Word(enable == DDA::TriOn ? "E+" : "E-");
}

}  // namespace

void eCmd_fog_mode::DDA_Handle() { DDA::EnumParameter("enable", &enable); }

void eCmd_fog_mode::BuildText(eTextBuilder& text) const { AppendFogSwitch(text, enable); }

void eCmd_fog_in_zone::DDA_Handle() {
  const DDA::eParamHints zoneHints = Selection::ZoneNameHints(!zone.IsEmpty());
  DDA::HandleRemapableIdParameter("zone", &zone, &zoneHints);
  DDA::EnumParameter("enable", &enable);
}

void eCmd_fog_mode::Process(const eCommandContext&) {
  // Unset leaves the fog base as it is, while "off" sets it to 0.
  if (enable != DDA::TriUnset) Scene::FogOfWar::SetBase(enable == DDA::TriOn ? 1 : 0);
}

void eCmd_fog_in_zone::BuildText(eTextBuilder& text) const {
  if (!zone.IsEmpty()) text.Word(Quoted(zone.GetText()));
  AppendFogSwitch(text, enable);
}

void eCmd_fog_in_zone::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitZone(zone);
}

void eCmd_fog_in_zone::Process(const eCommandContext&) {
  // Without a zone name or a switch there is nothing to apply, and no warning is given; only a
  // name that finds no zone is reported.
  if (zone.IsEmpty() || enable == DDA::TriUnset) return;
  eZone* found = eZones::Instance().Find(zone);
  if (!found) {
    ERROR_WARNING_FMT(eFormat("Unknown zone %1%") << zone.GetText());
    return;
  }
  VisibilityCalls().setZoneOpen(found->GetArea(), zone, enable == DDA::TriOff);
}

// ---------------------------------------------------------------------------
// "game_speed"

void eCmd_game_speed::DDA_Handle() { DDA::EnumParameter("mode", &mode); }

void eCmd_game_speed::BuildText(eTextBuilder& text) const {
  if (mode == kGameSpeedUnset) return;
  // The label takes its word from the same enum table the type's traits supply; a mode without an
  // entry there adds nothing.
  if (const DDA::eEnumEntry* entry = DDA::FindEnumEntry(DDA::eEnumTraits<eQuantSpeedInfo::eId>::Get().table, mode)) {
    text.Word(entry->name);
  }
}

void eCmd_game_speed::Process(const eCommandContext&) {
  eQuantControl& control = Core::GetQuantControl();
  // The owner is derived from the control itself, not from this command. All game_speed commands
  // therefore act under one owner, and an unset one can remove the request an earlier one made.
  const eQuantControl::eId owner = eQuantControl::IdOf(&control);
  if (mode == kGameSpeedUnset) {
    // Back at the end of the list: normal speed within one quant.
    control.RemoveRequest(owner);
    control.ResetSpeed();
    return;
  }
  control.SetRequest(owner, eQuantControl::GetSpeedFactor(mode), 20.0f);
}

}  // namespace Helper
