// libFuzzer target: arbitrary bytes as clipboard text pasted into a mission
// of three waypoints linked in a ring, one of them selected (so a paste that
// succeeds also links from it). A refused paste must leave exactly the three
// waypoints with their links; any paste must leave them all with every link
// of theirs resolving, and no fatal error raised. A crash, a hang or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "editor/control/pick_point.h"
#include "editor/mission/waypoint_manager.h"
#include "gui/device_state.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/fuzz_run.h"

namespace {

GUI::eDeviceReads g_reads;

Helper::eWaypoint* Make(float x) {
  Helper::eWaypoint* waypoint = Helper::eWaypoints::Instance().Create();
  waypoint->SetPositionRaw(Vec3(x, 0.0f, 0.0f));
  return waypoint;
}

void Link(Helper::eWaypoint* from, const Helper::eWaypoint* to) {
  Helper::eWaypointLink link;
  link.target = to->GetWaypointName();
  from->AddLink(link);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("waypoint-paste");
  g_reads.mousePosition = [] { return tPoint2<int>(10, 10); };
  g_reads.keyModifiers = [] { return uint32_t{0}; };
  GUI::SetDeviceReadsForTests(&g_reads);
  Scene::SetPickForTests([](const tPoint2<int>&, Vec3& out) {
    out = Vec3(100.0f, 100.0f, 0.0f);
    return true;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* mode = new SceneEditor::eWaypointManager();
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  mode->Selection().Clear();
  waypoints.Clear();
  Helper::eWaypoint* ring[3] = {Make(0.0f), Make(50.0f), Make(100.0f)};
  for (int i = 0; i < 3; ++i) Link(ring[i], ring[(i + 1) % 3]);
  mode->Selection().Add(ring[2]);
  const bool pasted = mode->PasteText(std::string(reinterpret_cast<const char*>(data), size));
  if (Error::IsReported()) std::abort();
  if (!pasted && waypoints.GetWaypoints().size() != 3) std::abort();
  for (int i = 0; i < 3; ++i) {
    if (waypoints.Find(Helper::eRemapableId(std::to_string(i))) != ring[i]) std::abort();
    if (!pasted && ring[i]->GetLinks().size() != 1) std::abort();
    for (const Helper::eWaypointLink& link : ring[i]->GetLinks()) {
      if (waypoints.Find(link.target) == nullptr) std::abort();
    }
  }
  mode->Selection().Clear();
  waypoints.Clear();
  return 0;
}
