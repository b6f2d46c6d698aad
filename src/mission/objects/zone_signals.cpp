// The scene's signals mark their type in the zones that hold the point they
// were sent from.
#include "core/service.h"
#include "mission/objects/zones.h"
#include "scene/play/play_services.h"
#include "scene/play/signal.h"

namespace {

void MarkSignalInZones(const Scene::eSignalInfo& signal) {
  Helper::eZones::Instance().TestSignal(signal.type, signal.position);
}

const Core::tBinding g_zoneSignals(Scene::ZoneCalls().testSignal, &MarkSignalInZones);

}  // namespace
