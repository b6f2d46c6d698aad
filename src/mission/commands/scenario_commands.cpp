#include "mission/commands/scenario_commands.h"

#include "dda/handlers.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/objects/tasks.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace Helper {

namespace {

void BoolWhen(const char* name, bool& value, bool byDefault) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, value != byDefault);
  DDA::Parameter<bool>(name, &value, &hints);
}

void TagName(const char* name, eTag& tag, DDA::eParamHints hints) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, !tag.IsEmpty());
  DDA::Parameter<eTag>(name, &tag, &hints);
}

// A name held as a tag, visited as a mission-object name.
template <class tVisit>
void VisitTagName(eTag& tag, tVisit visit) {
  eRemapableId name(tag);
  visit(name);
  tag = name.GetTag();
}

}  // namespace

// ---------------------------------------------------------------------------
// "scenario"

void eCmd_scenario::DDA_Handle() {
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

void eCmd_scenario::BuildText(eTextBuilder& text) const {
  if (!step.cameraName.IsEmpty()) text.Word("C" + Quoted(step.cameraName.GetText()));
  if (!step.text.empty()) text.Word("T" + Quoted(step.text));
  if (!step.sound.empty()) text.Word("S" + Quoted(step.sound));
}

void eCmd_scenario::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(step.text);
  VisitTagName(step.eventOnCancel, [&search](eRemapableId& name) { search.VisitEvent(name); });
  VisitTagName(step.eventOnNext, [&search](eRemapableId& name) { search.VisitEvent(name); });
  VisitTagName(step.cameraName, [&search](eRemapableId& name) { search.VisitCamera(name); });
  // A renamed trigger must not leave the step pointing at the old name.
  VisitTagName(step.triggerOnNext, [&search](eRemapableId& name) { search.VisitTrigger(name); });
  VisitTagName(step.triggerOnCancel, [&search](eRemapableId& name) { search.VisitTrigger(name); });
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
  text.Word(time.empty() ? std::string("?") : time);
  if (!title.empty()) text.Word(Quoted(title));
}

void eCmd_timer::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(title);
}

// ---------------------------------------------------------------------------
// "gameover"

const char* const eCmd_gameover::kResults[] = {"", "loose", "win", nullptr};

void eCmd_gameover::DDA_Handle() {
  WordListParameter("result", result, kResults, result != 0, 0);
  LocalStringParameter("message", message);
}

void eCmd_gameover::BuildText(eTextBuilder& text) const {
  if (result > 0 && result < 3) text.Word(kResults[result]);
  if (!message.empty()) text.Word(Quoted(message));
}

void eCmd_gameover::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(message);
}

// ---------------------------------------------------------------------------
// "gamestatus"

const char* const eCmd_gamestatus::kStatuses[] = {"-", "1", "2", "3", "4", "5", nullptr};

void eCmd_gamestatus::DDA_Handle() { WordListParameter("status", status, kStatuses, status != 0, 0); }

void eCmd_gamestatus::BuildText(eTextBuilder& text) const {
  if (status != 0) text.Word(std::to_string(status));
}

// ---------------------------------------------------------------------------
// "task"

const char* const eCmd_task::kStates[] = {"show", "hide", "complete", "fail", nullptr};

void eCmd_task::DDA_Handle() {
  const DDA::eParamHints nameHints = ListedHints(&ListTaskNames, !name.IsEmpty());
  DDA::HandleRemapableIdParameter("name", &name, &nameHints);
  WordListParameter("state", state, kStates, state != 0, 0);
}

void eCmd_task::BuildText(eTextBuilder& text) const {
  if (!name.IsEmpty()) text.Word(Quoted(name.GetText()));
  static const char* const kCodes[] = {"S", "H", "C", "F"};
  if (state >= 0 && state < 4) text.Word(kCodes[state]);
}

void eCmd_task::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  if (name.IsEmpty()) return;
  const int index = Tasks().FindByName(name.GetText().c_str());
  if (index < 0) return;
  const eTask& task = *Tasks()[static_cast<size_t>(index)];
  search.VisitText(task.GetName());
  search.VisitText(task.desc);
}

// ---------------------------------------------------------------------------
// "fog_mode", "fog_in_zone"

namespace {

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

void eCmd_fog_in_zone::BuildText(eTextBuilder& text) const {
  if (!zone.IsEmpty()) text.Word(Quoted(zone.GetText()));
  AppendFogSwitch(text, enable);
}

void eCmd_fog_in_zone::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitZone(zone);
}

// ---------------------------------------------------------------------------
// "game_speed"

void eCmd_game_speed::DDA_Handle() { DDA::EnumParameter("mode", &mode); }

void eCmd_game_speed::BuildText(eTextBuilder& text) const {
  if (mode == kGameSpeedUnset) return;
  if (const DDA::eEnumEntry* entry = DDA::FindEnumEntry(DDA::eEnumTraits<eQuantSpeedInfo::eId>::Get().table, mode)) {
    text.Word(entry->name);
  }
}

}  // namespace Helper
