/*
 * Carries out the mission commands that act on events, triggers, variables, the scene, mission
 * threads and routes, and supports their editing, display and search. DDA_Handle passes a
 * command's fields to the parameter system, BuildText turns them into short text, Search hands
 * over the references they hold, and Process does the work from the same fields. Names are looked
 * up when Process runs, so a missing event, trigger, variable or function ends the command without
 * a change. "call" and "thread" start a thread on a changed copy of the caller's context, while
 * "waypoint" steers a squad as a whole or its actors one by one.
 */
#include "mission/commands/scene_commands.h"

#include <cmath>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "entity/spawn.h"
#include "geometry/bounding_area.h"
#include "math/frustum.h"
#include "mission/command_context.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/objects/events.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "mission/threads/functions.h"
#include "mission/threads/thread_executer.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoint_iterator.h"
#include "platform/char_table.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"

namespace {
// The numbers must stay equal to those of eCmd_waypoint::eDirection, so "-" stands for
// DirectionKeep (-1). The entry with the null name ends the table.
const DDA::eEnumEntry kDirectionWords[] = {{"-", -1}, {"forward", 0}, {"backward", 1}, {nullptr, 0}};
}  // namespace

// The enumeration is built on the first call and later calls return the same object, so the
// reference stays valid.
const DDA::eEnumeration& DDA::eEnumTraits<Helper::eCmd_waypoint::eDirection>::Get() {
  static const DDA::eEnumeration words{kDirectionWords, nullptr};
  return words;
}

namespace Helper {

// A spread of 0 returns before the draw, so a fixed value does not advance the random generator.
// With centre 5 and spread 2, a draw of -0.5 gives 5 + 2 * -0.5 = 4.
float DrawRandomParameter(const eRandomParameter& value) {
  if (value.spread == 0.0f) return value.center;
  return value.center + value.spread * Core::RandomSigned();
}

namespace {

// The hints are taken by value, so the change to the write flag stays within this call. The flag
// follows the id alone: on while the id holds something, off while it is empty.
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
  // The "$" is the ending eCmd_set_i::Process demands of its target, so a variable picked from
  // this list passes that test.
  for (eVarInt* variable : Vars()) list.Add((variable->GetName() + "$").c_str());
}
// The target list leaves the functors out because a functor's result is a scratch value that
// cannot be assigned to; the value list offers both.
void ListVarTargets(DDA::eBrowseItems& list, intptr_t, int) { ListVarReferences(list, false); }
void ListVarValues(DDA::eBrowseItems& list, intptr_t, int) { ListVarReferences(list, true); }

// Edits a reference through a copy of its text. SetText runs even when nothing was assigned, and
// then puts back the text the reference already had.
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

// The conditions repeat the field defaults of the class, mode 1 and a default delay. Whoever
// changes a default there has to change it here too.
void eCmd_event::DDA_Handle() {
  NameParameter("event", event, BrowserHints("helper_event_browser", true));
  WordListParameter("mode", mode, kModes, mode != 1, -1);
  RandomParameter("delay", delay, delay != eRandomParameter());
}

void eCmd_event::BuildText(eTextBuilder& text) const {
  // A mode other than 0 and 2 shows as "+", in line with Process, which sets 1 for it. An event
  // "alarm" in mode 2 reads "^alarm".
  const char* sign = mode == 0 ? "-" : mode == 2 ? "^" : "+";
  text.Word(sign + event.GetText());
  if (delay.center != 0.0f || delay.spread != 0.0f) text.Word(delay.ToString());
}

void eCmd_event::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitEvent(event);
}

void eCmd_event::Process(const eCommandContext&) {
  Event::eState* state = Events().Find(event);
  if (!state) return;
  // A toggle writes 0 straight into the stored state before the delayed set, so an event that is
  // already 1 goes through 0 again. With mode 2 and a fixed delay of 3 the state is 0 now and Set
  // receives the value 1 with 3 seconds.
  if (mode == 2) *state = 0;
  const float seconds = DrawRandomParameter(delay);
  Events().Set(event, mode == 0 ? 0 : 1, seconds);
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

// The trigger is looked up by tag on each run, and a name that matches none leaves everything as
// it was.
void eCmd_trigger::Process(const eCommandContext&) {
  // The trigger keeps its state when it is disabled, already so, or the
  // mission is lost.
  if (eTrigger* trigger = Triggers().Find(name.GetTag())) trigger->SetState(on);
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
  // The check keeps the index within the five words; index 5 is the null that ends the table. An
  // operation out of range is left out of the text.
  if (op >= 0 && op < 5) text.Word(kOperations[op]);
  if (!value.GetText().empty()) value.AppendText(text);
}

void eCmd_set_i::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  var.Visit(search);
  value.Visit(search);
}

void eCmd_set_i::Process(const eCommandContext&) {
  // Constants and functor values come back in shared scratch variables: only
  // a reference that names a variable has anything to change.
  const std::string& target = var.GetText();
  // The ending is tested on the text before anything is resolved. "score$" passes, while "12", a
  // functor such as "roll@" and a lone "$", which has no name before it, stop here.
  if (target.size() < 2 || target.back() != '$') return;
  eVar* variable = var.Resolve();
  if (!variable) return;
  const eVar* operand = value.Resolve();
  // A value that names nothing leaves the variable as it is.
  if (!operand) return;
  // Its number is taken before the change: the next resolution of the same
  // kind reuses the scratch variable.
  eVarInt taken;
  // Integer operands are copied, others are passed on as resolved. The copy is declared outside
  // this branch because operand points to it until Modify returns.
  if (const auto* number = dynamic_cast<const eVarInt*>(operand)) {
    taken.SetValue(number->GetValue());
    operand = &taken;
  }
  // The operation goes over as its index in kOperations, so "*" arrives as 3. Reordering that
  // table would change what existing commands compute.
  variable->Modify(op, operand);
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
  // The waypoint and the camera condition do not appear in the text.
  if (!entity.empty()) text.Word(Quoted(entity));
}

void eCmd_spawn::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

void eCmd_spawn::Process(const eCommandContext&) {
  const eWaypoint* point = eWaypoint::Find(waypoint);
  if (!point) return;
  const Vec3& centre = point->GetPosition();
  Vec2 drawn;
  // The draw covers x and y; the height comes from the waypoint. A centre at z 2 with offsetz 3
  // puts the entity at z 5 wherever in the circle it lands.
  eBoundingCircle2(Vec2(centre.x, centre.y), point->radius).GetRandomPoint(drawn);
  const Vec3 position(drawn.x, drawn.y, centre.z + point->offsetz);
  // The test takes the drawn point, not the whole circle, and there is no second draw. Where the
  // circle is partly in view, the same command may therefore spawn on one run and not on the next.
  // It comes before the spawn, so nothing has to be undone.
  if (inCamera && !eCamera::Perspective().GetFrustum().ContainsPoint(position)) return;
  const tRef<eEntity> spawned = Entity::eSpawn().SetName(entity).SetPosition(position).SpawnGameEntity();
  // The cast gives null both for a spawn that produced nothing and for an entity that is no
  // eGameEntity; neither has its simulation started.
  if (auto* made = dynamic_cast<eGameEntity*>(spawned.Get())) made->StartSimulation(1, "???");
}

void eCmd_environment::DDA_Handle() { DDA::NonEmptyStringParameter("name", &name); }

void eCmd_environment::BuildText(eTextBuilder& text) const {
  if (!name.empty()) text.Word(Quoted(name));
}

// The name is lowered in a copy, so the field and its text keep the case they were entered with.
// An empty name becomes an empty tag and is still applied.
void eCmd_environment::Process(const eCommandContext&) {
  // The scene warns about a preset it lacks, applies the defaults and tells
  // every subscriber either way.
  Scene::Environment::ApplyPreset(name.empty() ? eTag() : eTag(Platform::ToLowerCopy(name).c_str()));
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

// An empty name is not filtered out but handed on like the others.
void eCmd_set_clip::Process(const eCommandContext&) { Scene::Clippers().SetForAll(name); }

void eCmd_con::DDA_Handle() { DDA::NonEmptyStringParameter("text", &text); }

void eCmd_con::BuildText(eTextBuilder& builder) const {
  if (!text.empty()) builder.Word(Quoted(text));
}

void eCmd_con::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitText(text);
}

// The text is logged, not executed; an empty text still writes its line end.
void eCmd_con::Process(const eCommandContext&) {
  Core::eLogMessage(Core::eLogMessage::Message) << text << "\n";
}

// ---------------------------------------------------------------------------
// "call"

void eCmd_call::DDA_Handle() {
  NameParameter("function", function, ListedHints(&ListFunctionNames, true));
  if (DDA::BeginGroup("context")) {
    DDA::SwitchParameter("specified", &specified);
    // The switch has to be handled before this test, which reads its new value. While it is off,
    // the selector's settings are not passed to the parameter system at all.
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
  // The selector starts without a source; InitFromCommand has to follow because it derives the
  // default from this command's placement.
  selector.Init(DomainActors, SourceNone);
  selector.InitFromCommand(this);
  selector.Offer(SourceCurrent);
}

void eCmd_call::Process(const eCommandContext& context) {
  if (function.IsEmpty()) return;
  C_Function* called = Functions().Find(function.GetTag());
  // An empty function name ends the command silently above, whereas a name that finds nothing is
  // reported.
  if (!called) {
    ERROR_WARNING_FMT(eFormat("Unknown function call \"%1%\"") << function.GetText());
    return;
  }
  // Changes go into a copy, so the caller's own context keeps its code and selector. The copy
  // receives pointers to this command's selector and to the function's code, which must therefore
  // live as long as they are used through it.
  eCommandContext started = context;
  if (specified) started.selector = &selector;
  started.code = &called->GetCode();
  Thread::Start(started);
}

// ---------------------------------------------------------------------------
// "thread"

void eCmd_thread::DDA_Handle() { block.DDA_Handle(); }

void eCmd_thread::Init() { block.SetCommandMode(GetPlacement()); }

void eCmd_thread::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  block.Search(search);
}

void eCmd_thread::Process(const eCommandContext& context) {
  // An empty block starts no thread. Otherwise the thread runs this command's own block, by
  // pointer, with the caller's selector unchanged.
  if (IsEmpty()) return;
  eCommandContext started = context;
  started.code = &block;
  Thread::Start(started);
}

// ---------------------------------------------------------------------------
// "waypoint"

const char* const eCmd_waypoint::kActions[] = {"start", "suspend", "resume", nullptr};

// The order matters: "who" and "type" are handled first because they decide which of the later
// parameters appear. The clone switch and the approach are offered for starting single actors
// alone.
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
  // The letters follow the order of eAction: W for start, U for suspend, R for resume.
  if (type >= 0 && type < 3) text.Word(kCodes[type]);
  if (type == ActionStart) {
    if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
    if (clone) text.Word("C");
    static const char* const kApproachCodes[] = {"Af", "At", "At+r", "As"};
    // Approach 0 is the default and shows nothing, so the codes are shifted by one: approach 3
    // reads "At+r".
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

namespace {

// Suspends or resumes a route; a resume with a direction turns it.
void SteerRoute(eWaypointIterator* route, int32_t action, int32_t direction) {
  // An actor or squad that follows no route is passed over.
  if (!route) return;
  if (action == eCmd_waypoint::ActionSuspend) {
    route->Suspend();
    return;
  }
  route->Resume();
  // DirectionKeep leaves the route heading the way it was before the resume.
  if (direction != eCmd_waypoint::DirectionKeep) route->SetDirection(direction);
}

}  // namespace

void eCmd_waypoint::Process(const eCommandContext& context) {
  if (type < ActionStart || type > ActionResume) return;
  // A squad that is not there is warned about by the selector.
  const eWaypointSelector::eResolved resolved = who.Resolve(context);
  // A squad is steered through its own single route, not through its members' routes. The clone
  // and approach settings play no part here.
  if (who.type == eWaypointSelector::TypeSquad) {
    Actor::eSquad* squad = resolved.squad;
    if (!squad) return;
    if (type == ActionStart) {
      // The members are made active before the squad as a whole is sent to the waypoint.
      for (eActor* member : SquadCalls().members(squad)) {
        SetEntityInactive(EntityOfActor(member), false);
      }
      SquadControlCalls().followWaypoint(squad, waypoint);
      return;
    }
    SteerRoute(SquadCalls().getRoute(squad), type, direction);
    return;
  }
  for (eActor* actor : resolved.actors) {
    if (type == ActionStart) {
      ActorToWaypoint(actor, waypoint, clone, approach);
      continue;
    }
    // Suspend and resume need the actor's entity to reach its route; an actor without one is
    // skipped and the loop goes on.
    const eGameEntity* entity = EntityOfActor(actor);
    if (entity) SteerRoute(BrainCalls().getRoute(entity), type, direction);
  }
}

// ---------------------------------------------------------------------------
// "autosave"

void eCmd_autosave::Process(const eCommandContext&) {
  // The command saves nothing itself. It sends an event that carries its id, and the saving is
  // left to whoever handles that id.
  eEvent event;
  event.id = kEventAutosave;
  eEvent::Send(event);
}

}  // namespace Helper
