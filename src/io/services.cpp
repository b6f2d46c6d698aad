/*
 * Builds the two service groups on first request and hands both to the reported-groups object at
 * start-up.
 */
#include "io/services.h"

#include "io/repository.h"
#include "io/resource_name.h"

namespace IO::Services {

eActorServices::eActorServices()
    : eServiceGroup("Actors (for the localised texts)"),
      loadTalkTable(*this, "Actor::LoadTalkTable", "no talk table to reload") {}

eActorServices& Actors() {
  static eActorServices* group = new eActorServices();  // never destroyed: late callers stay safe
  return *group;
}

eImageServices::eImageServices()
    : eServiceGroup("Pictures (for the resource look-ups)"),
      imageExists(*this, "Bitmap::FindBitmapFile", "only the name itself counts as a picture",
                  [](const std::string& name) { return Repository::Exists(eResourceName(name)); }) {}

eImageServices& Images() {
  static eImageServices* group = new eImageServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

// The accessors are called here, so both groups exist by the time this initialiser takes their
// addresses, whatever order other source files initialise in.
const Core::eReportedGroups g_reportedActorGroup{&Actors(), &Images()};

}  // namespace

}  // namespace IO::Services
