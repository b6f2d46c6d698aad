// The scene's signals mark their type in the zones that hold the point they
// were sent from.
#include "core/service.h"
#include "mission/zones.h"
#include "scene/play_services.h"
#include "scene/signal.h"

namespace {

void MarkSignalInZones(const Scene::eSignalInfo& signal) {
  Helper::eZones::Instance().TestSignal(signal.type, signal.position);
}

const Core::tBinding g_zoneSignals(Scene::ZoneCalls().testSignal, &MarkSignalInZones);

}  // namespace
