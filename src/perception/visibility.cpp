#include "perception/visibility.h"

#include "core/service.h"
#include "perception/visibility_heightmap.h"

namespace Visibility {

namespace {

// The fog of war's half of the scene's set-up and tear-down, filled when
// the fog of war is built.
void InitFog() { Core::NoteStandIn("Perception: the fog of war is not built yet: no fog is set up"); }
void DoneFog() {}

}  // namespace

void Init() {
  GetHeightmap().Build();
  InitFog();
}

void Done() {
  DoneFog();
  GetHeightmap().Free();
}

}  // namespace Visibility
