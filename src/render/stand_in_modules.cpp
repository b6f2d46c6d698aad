// The render modules that the start-up and shut-down call but that are not
// built yet: the fog-of-war overlay. Each does the least its caller needs
// (nothing: there is nothing to make, release or choose) and says so once in
// the log (Core::NoteStandIn); the module that is built replaces its lines
// here.
#include <cstdint>
#include <string>

#include "core/service.h"
#include "render/fog_overlay.h"

namespace Render {

namespace Fog {
void CreateOverlay() { Core::NoteStandIn("Render: the fog-of-war overlay is not built yet: no overlay"); }
void ReleaseOverlay() { Core::NoteStandIn("Render: the fog-of-war overlay is not built yet: no overlay to release"); }
void AddToLayer(eContext&, const ePrimitive&) {
  Core::NoteStandIn("Render: the fog-of-war overlay is not built yet: meshes add nothing to the fog-of-war layer");
}
}  // namespace Fog

}  // namespace Render
