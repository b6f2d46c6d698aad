#include "device/render_services.h"

namespace Device::Services {

eRenderServices& Render() {
  static eRenderServices* group = new eRenderServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedRenderGroup{&Render()};

}  // namespace

}  // namespace Device::Services
