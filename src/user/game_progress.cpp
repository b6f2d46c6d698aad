/*
 * Serves the training level directly and the mission results inside a "missions" group, where each
 * result declares its own fields.
 */
#include "user/game_progress.h"

#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"

namespace User {

void eMissionResult_::DDA_Handle() {
  DDA::SwitchParameter("passed", &passed);
  DDA::SwitchParameter("completed", &completed);
  const DDA::eParamHints hex(DDA::eParamHints::FlagHex, true);
  DDA::Parameter<int32_t>("time", &time, &hex);
  DDA::NonEmptyStringParameter("outro", &outro);
  DDA::NonEmptyStringParameter("stat", &stat);
}

void eGameProgress::DDA_Handle() {
  DDA::Parameter<int32_t>("training_level", &trainingLevel);
  // EndGroup pairs only with a BeginGroup that returned true, so a refused group leaves at once.
  if (!DDA::BeginGroup("missions")) return;
  missions.DDA_Handle();
  DDA::EndGroup();
}

}  // namespace User
