// The resource layer's calls into the subsystems above it: loading the
// localised texts has the actors' talk table reloaded, since talk lines
// refer to text keys, and only the actors know their table. One service
// group (core/service.h), bound by the actors when they are linked in:
//
//   const Core::tBinding g_talk(IO::Services::Actors().loadTalkTable, &Actor::LoadTalkTable);
//
// Unbound, nothing is reloaded. The entry is called on the thread that loads
// the texts.
#pragma once

#include "core/service.h"

namespace IO::Services {

struct eActorServices : Core::eServiceGroup {
  eActorServices();

  // Clears and reloads the actor talk table; called after every load of the
  // localised texts.
  Core::eCall loadTalkTable;
};

eActorServices& Actors();

}  // namespace IO::Services
