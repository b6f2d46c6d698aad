/*
 * Serves a profile's settings through one handler, with the display name at the top level and the
 * multiplayer choices in the group "mp".
 */
#include "user/settings.h"

#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"

namespace User {
namespace {

DDA::eParamHints WrittenWhen(bool written) {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, written);
  return hints;
}

}  // namespace

void eSettings::DDA_Handle() {
  DDA::NonEmptyStringParameter("name", &name);
  if (!DDA::BeginGroup("mp")) return;
  DDA::NonEmptyStringParameter("game", &game);
  DDA::NonEmptyStringParameter("map", &map);
  // An empty field clears the write flag in its own hints, so team, army, tunes and rates are each
  // decided separately, before the field is served.
  const DDA::eParamHints teamHints = WrittenWhen(!team.IsEmpty());
  DDA::Parameter<eTag>("team", &team, &teamHints);
  const DDA::eParamHints armyHints = WrittenWhen(!army.IsEmpty());
  DDA::Parameter<eTag>("army", &army, &armyHints);
  const DDA::eParamHints tunesHints = WrittenWhen(!tunes.IsEmpty());
  DDA::Parameter<eTag>("tunes", &tunes, &tunesHints);
  const DDA::eParamHints ratesHints = WrittenWhen(!rates.empty());
  DDA::Parameter<std::vector<eStringKey>>("rates", &rates, &ratesHints);
  DDA::EndGroup();
}

}  // namespace User
