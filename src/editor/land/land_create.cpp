// A new map's landscape (CreateLand): the tools lay out the mesh, the
// heightmaps and the terrain types follow, then grass, camera and paths.
#include "core/log_message.h"
#include "editor/history.h"
#include "editor/land/grass_tool.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "math/mat34.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

constexpr float kCreateUnitsPerMetre = 20.0f;
// The terrain types are painted a little past the map.
constexpr float kCreateTerrainMargin = 100.0f;

bool HasLiveFaces(const eBigMesh& mesh) {
  if (mesh.grid.faceWords.size() != mesh.GetFaceCount()) return mesh.GetFaceCount() > 0;
  for (const uint16_t word : mesh.grid.faceWords) {
    if (!(word & eBigMesh::FaceRemoved)) return true;
  }
  return false;
}

}  // namespace

void eLandEditor::CreateLand(const eLandCreateInfo& info) {
  if (!land_->bigMesh) {
    Core::eLogMessage(Core::eLogMessage::Error) << "LandEditor: the map has no land mesh; no landscape is made\n";
    return;
  }
  eBigMesh& mesh = *land_->bigMesh;
  eLandEditorTool* polygon = GetTool(kToolPolygon);
  if (HasLiveFaces(mesh)) {
    if (polygon) polygon->OnNewLand(info);
    RefreshDecals();
  } else {
    const Vec2 metres = info.GetMapSize();
    const float w = metres.x * kCreateUnitsPerMetre;
    const float h = metres.y * kCreateUnitsPerMetre;
    const eBoundingBox2 box(Vec2(-w * 0.5f, -h * 0.5f), Vec2(w * 0.5f, h * 0.5f));

    Scene::eClippers& clippers = Scene::Clippers();
    clippers.EnsureAuto();
    Scene::eClipper& first = *clippers.front();
    first.world = Box2(box.min, box.max);
    first.pather = Box2(box.min, box.max);
    first.camera = Box2(box.min, box.max);
    clippers.Recompute();
    dirtyBox_ = box;

    if (eLandEditorTool* texture = GetTool(kToolTexture)) texture->OnNewLand(info);
    if (polygon) polygon->OnNewLand(info);

    (void)land_->GetViewMatrix();
    eTerritory* territory = Scene::GetCurrentTerritory();
    if (territory && territory->GetHeightmap()) {
      GrowHeightmapToBox(*territory->GetHeightmap(), Mat34::Identity, box);
      HeightmapFromMesh(*territory->GetHeightmap(), Mat34::Identity, box);
    }
    if (eHeightmap* landHeights = land_->GetHeightmap(); landHeights && land_->landEntity) {
      GrowHeightmapToBox(*landHeights, land_->landEntity->GetWorldMatrix(), box);
      HeightmapFromMesh(*landHeights, land_->landEntity->GetWorldMatrix(), box);
    }

    const eBoundingBox2 grown(Vec2(box.min.x - kCreateTerrainMargin, box.min.y - kCreateTerrainMargin),
                              Vec2(box.max.x + kCreateTerrainMargin, box.max.y + kCreateTerrainMargin));
    if (eLandEditorTool* terrain = GetTool(kToolTerrain)) {
      terrain->OnNewLand(info);
      terrain->ApplyArea(grown, eBrushParams{1, 1.0f});
    }
    if (territory) territory->UpdateBounds();
    // The grass grid takes the map's size.
    if (auto* grass = dynamic_cast<eLE_GrassTool*>(GetTool(kToolGrass))) grass->FitGridToLand();
    eCamera::Perspective().SetPosition(Vec3(0.0f, 0.0f, 0.0f));
    Services::Pathfinding().releaseNetworks();
    Services::Pathfinding().createNetworks();
  }
  UpdateMeshNormals();
  // Binding the land starts its flags afresh: the new mesh and heights are
  // marked after it, so that the next save writes them (a grass change
  // marked before is kept).
  const uint32_t kept = land_->changedFlags;
  BindLand();
  land_->changedFlags |= kept | eLandContext::kChangedMesh | eLandContext::kChangedHeights;
  // A new landscape is not in the history: the map counts as changed until
  // it is saved.
  History::MarkChangedOutside(History::kKindMap);
}

}  // namespace SceneEditor
