#include "perception/visibility.h"

#include "perception/fog_manager.h"
#include "perception/visibility_heightmap.h"
#include "scene/scene_object.h"
#include "view/fog/fog_vision_mesh.h"

namespace Visibility {

void Init() {
  GetHeightmap().Build();
  // The vision meshes of the last scene's sectors are keyed by objects that
  // are gone.
  Render::Fog::ClearMeshCache();
  GetFogManager().Init(Scene::GetWorldRectangle());
}

void Done() {
  GetFogManager().Done();
  GetHeightmap().Free();
}

}  // namespace Visibility
