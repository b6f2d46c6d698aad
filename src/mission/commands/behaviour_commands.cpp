#include "mission/commands/behaviour_commands.h"

#include <cmath>

#include "dda/handlers.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/text_builder.h"
#include "platform/char_table.h"

namespace Helper {

namespace {

void FloatUnlessNear(const char* name, float& value, float byDefault) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, std::fabs(value - byDefault) > 0.00001f);
  DDA::Parameter<float>(name, &value, &hints);
}

void TagWhenSet(const char* name, eTag& tag, const DDA::eParamHints* extra = nullptr) {
  DDA::eParamHints hints;
  if (extra) hints = *extra;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !tag.IsEmpty());
  DDA::Parameter<eTag>(name, &tag, &hints);
}

const char* const kAnimationFlagWords[] = {"loop", "random", nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// "actor_component"

void eCmd_actor_component::DDA_Handle() {
  eActorCommand::DDA_Handle();
  TagWhenSet("component", component);
  DDA::EnumParameter("state", &state);
}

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
  int32_t word = 0;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string name = Platform::ToLowerCopy(words.substr(start, end - start));
    if (name == "loop") word |= 0x100;
    if (name == "random") word |= 0x8000;
    start = end + 1;
  }
  return word;
}

void eCmd_animation::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::NonEmptyStringParameter("collage", &collage);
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

}  // namespace Helper
