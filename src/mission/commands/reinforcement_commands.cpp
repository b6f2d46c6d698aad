#include "mission/commands/reinforcement_commands.h"

#include "dda/handlers.h"
#include "mission/text_builder.h"

namespace Helper {

void eCmd_autoassign::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::SwitchParameter("nearest", &nearest);
}

void eCmd_mp_event::DDA_Handle() {
  const DDA::eParamHints eventHints(DDA::eParamHints::FlagWrite, !event.IsEmpty());
  DDA::Parameter<eTag>("event", &event, &eventHints);
  const DDA::eParamHints teamHints(DDA::eParamHints::FlagWrite, !team.IsEmpty());
  DDA::Parameter<eTag>("team", &team, &teamHints);
}

void eCmd_mp_event::BuildText(eTextBuilder& text) const {
  if (team.IsEmpty()) return;
  text.Word(team.GetText());
  text.Word("\"" + event.GetText() + "\"");
}

}  // namespace Helper
