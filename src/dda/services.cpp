/*
 * Builds the single group of renderer questions on first use and gives each a fallback that
 * answers yes while nothing is bound.
 */
#include "dda/services.h"

namespace DDA::Services {
namespace {

bool EveryChoice(int32_t) { return true; }

}  // namespace

eRenderServices::eRenderServices()
    : eServiceGroup("Rendering (for the options)"),
      supportsMultisample(*this, "Render::SupportsMultisample", "every multisample type counts as supported",
                          &EveryChoice),
      supportsShadowType(*this, "Render::SupportsShadowType", "every shadow type counts as supported", &EveryChoice),
      supportsShaderVersion(*this, "Render::SupportsShaderVersion", "every shader version counts as supported",
                            &EveryChoice) {}

eRenderServices& Render() {
  static eRenderServices* group = new eRenderServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

// Calls Render() during static initialization; the function-local static there makes the order in
// which source files initialize irrelevant.
const Core::eReportedGroups g_reportedRenderGroup{&Render()};

}  // namespace

}  // namespace DDA::Services
