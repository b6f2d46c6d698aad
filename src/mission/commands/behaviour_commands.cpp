/*
 * Runs commands that make a unit switch a component's state, play an animation, speak or perform
 * an interface action. DDA_Handle describes the parameters for loading and saving, BuildText forms
 * the label, and Search, where present, shows names and texts to a visitor. Names are kept as
 * written and looked up when ExecuteOnActor runs, so a missing component or action shows up then,
 * as a warning, and the command ends. An animation is handed to the unit as an order, while the
 * other commands act through direct service calls.
 */
#include "mission/commands/behaviour_commands.h"

#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/target_point.h"
#include "io/localised_text.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoint.h"
#include "scene/play/message_history.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/text_builder.h"
#include "platform/char_table.h"

namespace Helper {

namespace {

// The tolerance keeps rounding noise out of the saved data: with default 1, a value of 1.000001 is
// not written.
void FloatUnlessNear(const char* name, float& value, float byDefault) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, std::fabs(value - byDefault) > 0.00001f);
  DDA::Parameter<float>(name, &value, &hints);
}

// The caller's hints are copied, so their list and editor settings are kept while the write flag
// is replaced by the tag's own test.
void TagWhenSet(const char* name, eTag& tag, const DDA::eParamHints* extra = nullptr) {
  DDA::eParamHints hints;
  if (extra) hints = *extra;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !tag.IsEmpty());
  DDA::Parameter<eTag>(name, &tag, &hints);
}

// These words are offered by the editor and must match the ones FlagWord compares. The null ends
// the table.
const char* const kAnimationFlagWords[] = {"loop", "random", nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// "actor_component"

void eCmd_actor_component::DDA_Handle() {
  eActorCommand::DDA_Handle();
  TagWhenSet("component", component);
  DDA::EnumParameter("state", &state);
}

// The state's name goes ahead of the common actor text. An unset state, or one the enumeration
// table does not list, adds no word.
void eCmd_actor_component::BuildText(eTextBuilder& text) const {
  if (const DDA::eEnumEntry* entry =
          state == Actor::ComponentUnset
              ? nullptr
              : DDA::FindEnumEntry(DDA::eEnumTraits<Actor::eComponentState>::Get().table, state)) {
    text.Word(entry->name);
  }
  eActorCommand::BuildText(text);
}

// ---------------------------------------------------------------------------
// "animation"

int32_t eCmd_animation::FlagWord(const std::string& words) {
  // Splits at single spaces and joins the bits, so "loop random" gives 0x100 | 0x8000 = 0x8100.
  // Case does not matter, repeats do no harm, and unknown words or the empty ones between double
  // spaces add nothing.
  int32_t word = 0;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string name = Platform::ToLowerCopy(words.substr(start, end - start));
    if (name == "loop") word |= 0x100;
    if (name == "random") word |= 0x8000;
    // At the last word this steps past the end of the text, which ends the loop.
    start = end + 1;
  }
  return word;
}

void eCmd_animation::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::NonEmptyStringParameter("collage", &collage);
  // The defaults given here and for totalTime decide what is left out of the data, so they must
  // agree with the members' initial values; otherwise a skipped value would load back as another.
  FloatUnlessNear("speed", speed, 1.0f);
  RandomParameter("cicledelay", cicledelay, true);
  RandomParameter("delay", delay, true);
  FloatUnlessNear("totalTime", totalTime, -1.0f);
  DDA::eParamHints flagHints;
  flagHints.SetEditor(DDA::eParamHints::EditorSet)
      .SetStringTable(kAnimationFlagWords)
      .SetFlag(DDA::eParamHints::FlagWrite, !flags.empty());
  DDA::Parameter<std::string>("flags", &flags, &flagHints);
}

void eCmd_animation::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!collage.empty()) text.Word("\"" + collage + "\"");
}

// ---------------------------------------------------------------------------
// "talk"

void eCmd_talk::DDA_Handle() {
  eActorCommand::DDA_Handle();
  const DDA::eParamHints sayHints = ListedHints(&ListTalkPhrases, !say.empty());
  DDA::Parameter<std::string>("say", &say, &sayHints);
  LocalStringParameter("text", text);
}

void eCmd_talk::BuildText(eTextBuilder& builder) const {
  eActorCommand::BuildText(builder);
  if (!say.empty()) builder.Word("S(" + say + ")");
  if (!text.empty()) builder.Word("T(\"" + text + "\")");
}

// A text parameter added to this command has to be visited here as well, or a search will miss it.
void eCmd_talk::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitText(say);
  search.VisitText(text);
}

// ---------------------------------------------------------------------------
// "action"

eCmd_action::eCmd_action() { target.Init(DomainEntities, SourceStandart); }

void eCmd_action::DDA_Handle() {
  eActorCommand::DDA_Handle();
  // The write condition is tested here and again in TagWhenSet, with the same result; the list of
  // actions is what these hints add.
  const DDA::eParamHints actionHints = ListedHints(&ListInterfaceActions, !action.IsEmpty());
  TagWhenSet("action", action, &actionHints);
  SelectorGroup("target", target);
  TagWhenSet("volume", volume);
  WaypointParameter("waypoint", waypoint);
}

void eCmd_action::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!action.IsEmpty()) text.Word(action.GetText());
  target.Describe(text);
  if (!waypoint.IsEmpty()) text.Word("W:" + waypoint.GetText());
}

void eCmd_action::Search(eSearch& search) {
  eActorCommand::Search(search);
  target.VisitNames(search);
  search.VisitWaypoint(waypoint);
}

// ---------------------------------------------------------------------------
// Running them

void eCmd_actor_component::ExecuteOnActor(const eCommandTarget& target) {
  // The component is checked before the state, so a unit that lacks it gets that warning even when
  // the state is unset too.
  bool found = false;
  for (const eComponentState& one : ComponentCalls().getComponents(target.entity)) {
    found = found || eTag(one.name) == component;
  }
  if (!found) {
    ERROR_WARNING_FMT(eFormat("Component \"%1%\" not found in %2%") << component.GetText()
                      << Entity::GetName(target.entity));
    return;
  }
  if (state == Actor::ComponentUnset) {
    ERROR_WARNING_FMT(eFormat("Invalid state for component \"%1%\" in %2%") << component.GetText()
                      << Entity::GetName(target.entity));
    return;
  }
  ActorControlCalls().setComponentState(target.actor, component, state);
}

void eCmd_animation::ExecuteOnActor(const eCommandTarget& target) {
  eOrderMakerCalls::ePlayRecord play;
  play.collage = collage;
  play.speed = speed;
  play.totalTime = totalTime;
  play.cicledelay = cicledelay;
  play.delay = delay;
  // The flags stay as words in the command and become bits here, so a misspelt word is dropped
  // without a warning.
  play.flags = FlagWord(flags);
  HandOver(target.actor, OrderMakerCalls().newPlayAnimations(play));
}

void eCmd_talk::ExecuteOnActor(const eCommandTarget& target) {
  // The phrase and the text are independent; a command may give both, and the phrase goes first.
  if (!say.empty()) TalkCalls().sayPhrase(target.actor, say);
  if (text.empty()) return;
  // The speech that goes with the text is named after its key.
  const bool speaking = PlayExclusiveSound(text);
  const char* line = Core::FindText(text.c_str());
  // Without a line for the key there is nothing to show, but a sound found under that key has
  // already been started.
  if (!line || !*line) return;
  // The line is shown when no speech plays or when subtitles are on. With speech and subtitles off
  // it goes to the message history alone.
  if (!speaking || OptionCalls().subtitles()) TalkLineCalls().addTalk(target.actor, line);
  Scene::MessageHistory().Add(line, target.entity);
}

void eCmd_action::ExecuteOnActor(const eCommandTarget& target) {
  if (action.IsEmpty()) return;
  GameControl::eAction* found = InterfaceActionCalls().findAction(action);
  if (!found) {
    ERROR_WARNING_FMT(eFormat("Action \"%1%\" not found") << action.GetText());
    return;
  }
  Entity::eTargetPoint point;
  // The parameter hides the member of the same name, hence "this->". A default selector means the
  // waypoint gives the point; if none is named or found, the command ends without a warning.
  if (this->target.IsDefault()) {
    const eWaypoint* at = waypoint.IsEmpty() ? nullptr : eWaypoint::Find(waypoint);
    if (!at) return;
    point.SetPoint(at->GetPosition());
  } else {
    eGameEntity* first = nullptr;
    // The first entity that is not null is taken: from null, A, B it is A. The others are ignored.
    for (eGameEntity* entity : this->target.SelectEntities(nullptr)) {
      if (entity) {
        first = entity;
        break;
      }
    }
    if (first) {
      point.SetEntity(first, volume);
    } else {
      // A selector that finds nobody does not cancel the action; it is aimed at the acting unit's
      // own position. The volume plays no part then.
      point.SetPoint(target.entity->GetPosition());
    }
  }
  InterfaceActionCalls().perform(found, target.actor, point, 1);
}

}  // namespace Helper
