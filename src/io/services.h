// The resource layer's calls into the subsystems above it, one service
// group (core/service.h) each:
//
// - loading the localised texts has the actors' talk table reloaded, since
//   talk lines refer to text keys, and only the actors know their table;
//   bound by the actors when they are linked in:
//
//     const Core::tBinding g_talk(IO::Services::Actors().loadTalkTable, &Actor::LoadTalkTable);
//
//   Unbound, nothing is reloaded. Called on the thread that loads the texts.
// - whether a picture exists for a bitmap name (Repository::ImageExists) is
//   the renderer's bitmap look-up, which knows descriptions, image kinds,
//   aliases and numbered frames; bound by the renderer. Unbound, the name
//   itself must be registered. Called on the loading thread.
#pragma once

#include <string>

#include "core/service.h"

namespace IO::Services {

struct eActorServices : Core::eServiceGroup {
  eActorServices();

  // Clears and reloads the actor talk table; called after every load of the
  // localised texts.
  Core::eCall loadTalkTable;
};

eActorServices& Actors();

struct eImageServices : Core::eServiceGroup {
  eImageServices();

  // Whether a bitmap description or image file exists for the bitmap name.
  Core::tService<bool(const std::string& name)> imageExists;
};

eImageServices& Images();

}  // namespace IO::Services
