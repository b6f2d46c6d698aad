#include "mission/commands/scene_commands.h"

#include <cmath>

#include "dda/handlers.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/objects/vars.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/text_builder.h"

namespace {
const DDA::eEnumEntry kDirectionWords[] = {{"-", -1}, {"forward", 0}, {"backward", 1}, {nullptr, 0}};
}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eCmd_waypoint::eDirection>::Get() {
  static const DDA::eEnumeration words{kDirectionWords, nullptr};
  return words;
}

namespace Helper {

namespace {

void NameParameter(const char* name, eRemapableId& id, DDA::eParamHints hints) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, !id.IsEmpty());
  DDA::HandleRemapableIdParameter(name, &id, &hints);
}

// An empty entry, then every mission variable as its name and "$"; with
// functors, every functor as its name and "@" before them.
void ListVarReferences(DDA::eBrowseItems& list, bool functors) {
  list.Add("");
  if (functors) {
    for (const std::string& name : VarFunctorNames()) list.Add((name + "@").c_str());
  }
  for (eVarInt* variable : Vars()) list.Add((variable->GetName() + "$").c_str());
}
void ListVarTargets(DDA::eBrowseItems& list, intptr_t, int) { ListVarReferences(list, false); }
void ListVarValues(DDA::eBrowseItems& list, intptr_t, int) { ListVarReferences(list, true); }

bool VarReferenceParameter(const char* name, eVarReference& reference, DDA::eListCallback list) {
  std::string text = reference.GetText();
  const DDA::eParamHints hints = ListedHints(list, !text.empty());
  const bool assigned = DDA::Parameter<std::string>(name, &text, &hints);
  // A read from the file changes the copy as a set does.
  reference.SetText(text);
  return assigned;
}

}  // namespace

// ---------------------------------------------------------------------------
// "event"

const char* const eCmd_event::kModes[] = {"reset", "set", "toggle", nullptr};

void eCmd_event::DDA_Handle() {
  NameParameter("event", event, BrowserHints("helper_event_browser", true));
  WordListParameter("mode", mode, kModes, mode != 1, -1);
  RandomParameter("delay", delay, delay != eRandomParameter());
}

void eCmd_event::BuildText(eTextBuilder& text) const {
  const char* sign = mode == 0 ? "-" : mode == 2 ? "^" : "+";
  text.Word(sign + event.GetText());
  if (delay.center != 0.0f || delay.spread != 0.0f) text.Word(delay.ToString());
}

void eCmd_event::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitEvent(event);
}

// ---------------------------------------------------------------------------
// "trigger"

void eCmd_trigger::DDA_Handle() {
  NameParameter("name", name, BrowserHints("trigger_browser", true));
  DDA::SwitchParameter("on", &on);
}

void eCmd_trigger::BuildText(eTextBuilder& text) const {
  text.Word(on ? "on" : "off");
  if (!name.IsEmpty()) text.Word(Quoted(name.GetText()));
}

void eCmd_trigger::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitTrigger(name);
}

// ---------------------------------------------------------------------------
// "set_i"

const char* const eCmd_set_i::kOperations[] = {"=", "+", "-", "*", "/", nullptr};

void eCmd_set_i::DDA_Handle() {
  VarReferenceParameter("var", var, &ListVarTargets);
  WordListParameter("op", op, kOperations, op != 0, -1);
  VarReferenceParameter("value", value, &ListVarValues);
}

void eCmd_set_i::BuildText(eTextBuilder& text) const {
  if (!var.GetText().empty()) var.AppendText(text);
  if (op >= 0 && op < 5) text.Word(kOperations[op]);
  if (!value.GetText().empty()) value.AppendText(text);
}

void eCmd_set_i::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  var.Visit(search);
  value.Visit(search);
}

// ---------------------------------------------------------------------------
// "spawn", "environment", "set_clip", "con"

void eCmd_spawn::DDA_Handle() {
  const DDA::eParamHints entityHints = BrowserHints("entity_browser", !entity.empty());
  DDA::Parameter<std::string>("entity", &entity, &entityHints);
  WaypointParameter("waypoint", waypoint);
  DDA::SwitchParameter("in_camera", &inCamera);
}

void eCmd_spawn::BuildText(eTextBuilder& text) const {
  if (!entity.empty()) text.Word(Quoted(entity));
}

void eCmd_spawn::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

void eCmd_environment::DDA_Handle() { DDA::NonEmptyStringParameter("name", &name); }

void eCmd_environment::BuildText(eTextBuilder& text) const {
  if (!name.empty()) text.Word(Quoted(name));
}

namespace {

void ListCameraClippers(DDA::eBrowseItems& list, intptr_t, int) { list.Add(""); }

}  // namespace

void eCmd_set_clip::DDA_Handle() {
  const DDA::eParamHints nameHints = ListedHints(&ListCameraClippers, !name.IsEmpty());
  DDA::Parameter<eTag>("name", &name, &nameHints);
}

void eCmd_set_clip::BuildText(eTextBuilder& text) const {
  if (!name.IsEmpty()) text.Word(Quoted(name.GetText()));
}

void eCmd_con::DDA_Handle() { DDA::NonEmptyStringParameter("text", &text); }

void eCmd_con::BuildText(eTextBuilder& builder) const {
  if (!text.empty()) builder.Word(Quoted(text));
}

void eCmd_con::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(text);
}

// ---------------------------------------------------------------------------
// "call"

void eCmd_call::DDA_Handle() {
  NameParameter("function", function, ListedHints(&ListFunctionNames, true));
  if (DDA::BeginGroup("context")) {
    DDA::SwitchParameter("specified", &specified);
    if (specified) SelectorGroup("selector", selector);
    DDA::EndGroup();
  }
}

void eCmd_call::BuildText(eTextBuilder& text) const {
  if (!function.IsEmpty()) text.Word(Quoted(function.GetText()));
  if (!specified) return;
  text.Prefix(":");
  selector.Describe(text);
}

void eCmd_call::Init() {
  selector.Init(DomainActors, SourceNone);
  selector.InitFromCommand(this);
  selector.Offer(SourceCurrent);
}

// ---------------------------------------------------------------------------
// "thread"

void eCmd_thread::DDA_Handle() { block.DDA_Handle(); }

void eCmd_thread::Init() { block.SetCommandMode(GetPlacement()); }

void eCmd_thread::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  block.Search(search);
}

// ---------------------------------------------------------------------------
// "waypoint"

const char* const eCmd_waypoint::kActions[] = {"start", "suspend", "resume", nullptr};

void eCmd_waypoint::DDA_Handle() {
  if (DDA::BeginGroup("who")) {
    who.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("action")) {
    WordListParameter("type", type, kActions, type != ActionStart, -1);
    if (type == ActionStart) {
      WaypointParameter("waypoint", waypoint);
      if (who.type == eWaypointSelector::TypeActor) {
        DDA::SwitchParameter("clone", &clone);
        WordListParameter("approach", approach, eCmd_actor_to_waypoint::kApproaches, approach != 0, 0);
      }
    }
    if (type == ActionResume) DDA::EnumParameter("direction", &direction);
    DDA::EndGroup();
  }
}

void eCmd_waypoint::BuildText(eTextBuilder& text) const {
  const std::string whoText = who.GetText();
  if (!whoText.empty()) text.Word(whoText);
  static const char* const kCodes[] = {"W", "U", "R"};
  if (type >= 0 && type < 3) text.Word(kCodes[type]);
  if (type == ActionStart) {
    if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
    if (clone) text.Word("C");
    static const char* const kApproachCodes[] = {"Af", "At", "At+r", "As"};
    if (approach >= 1 && approach <= 4) text.Word(kApproachCodes[approach - 1]);
  }
  if (direction == DirectionForward) text.Word("Forw");
  if (direction == DirectionBackward) text.Word("Back");
}

void eCmd_waypoint::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  who.Search(search);
  search.VisitWaypoint(waypoint);
}

void eCmd_waypoint::Init() {
  if (GetPlacement() == 1) who.SetUseCurrentDefault(true);
}

}  // namespace Helper
