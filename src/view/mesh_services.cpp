#include "view/services.h"

namespace View {

eMeshBoneCalls::eMeshBoneCalls() : eServiceGroup("Bones (for meshes)") {}

eMeshBoneCalls& MeshBoneCalls() {
  static eMeshBoneCalls* group = new eMeshBoneCalls();  // never destroyed: late callers stay safe
  return *group;
}

eMeshSceneCalls::eMeshSceneCalls() : eServiceGroup("Scene (for meshes)") {}

eMeshSceneCalls& MeshSceneCalls() {
  static eMeshSceneCalls* group = new eMeshSceneCalls();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedMeshGroups{&MeshBoneCalls(), &MeshSceneCalls()};

}  // namespace

}  // namespace View
