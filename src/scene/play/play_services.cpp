/*
 * Builds the three service groups on first use and hands out references to them. Owners bind their
 * functions to the entries, and the play code calls through the same objects.
 */
#include "scene/play/play_services.h"

#include "core/tag.h"

namespace Scene {

eZoneCalls::eZoneCalls() : eServiceGroup("Mission zones (for the scene's signals)") {}
eMoraleCalls::eMoraleCalls() : eServiceGroup("Brains and sensors (for the scene's statistics)") {}
eIdentityCalls::eIdentityCalls() : eServiceGroup("Humans, names and thrown bodies (for the scene's identities)") {}

// Never destroyed: late callers stay safe.
eZoneCalls& ZoneCalls() {
  static auto* group = new eZoneCalls();
  return *group;
}

eMoraleCalls& MoraleCalls() {
  static auto* group = new eMoraleCalls();
  return *group;
}

eIdentityCalls& IdentityCalls() {
  static auto* group = new eIdentityCalls();
  return *group;
}

namespace {

// Calling the three accessors here builds the groups during static initialisation even if nobody
// has used them yet.
const Core::eReportedGroups g_reportedPlayGroups{&ZoneCalls(), &MoraleCalls(), &IdentityCalls()};

}  // namespace

}  // namespace Scene
