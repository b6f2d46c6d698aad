#include "io/services.h"

namespace IO::Services {

eActorServices::eActorServices()
    : eServiceGroup("Actors (for the localised texts)"),
      loadTalkTable(*this, "Actor::LoadTalkTable", "no talk table to reload") {}

eActorServices& Actors() {
  static eActorServices* group = new eActorServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedActorGroup{&Actors()};

}  // namespace

}  // namespace IO::Services
