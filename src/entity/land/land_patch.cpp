/*
 * Puts a patch's land meshes into the territory's heightmap and drapes its align meshes over the
 * ground. Modify is the centre: it stores the owner's matrix, moves the hit volumes if asked,
 * drapes with AlignMesh and then presses with PressMesh, the last two on the views
 * CollectLandViews finds in the bone tree. The flag aligned_ holds back a second drape, and
 * visibilityRegistered_ says that the visibility grid was given the patch's box. Heights must be
 * pressed before ApplyToMapMesh runs, since the height kind copies them into the map mesh. Copying
 * carries the settings over, not this running state.
 */
#include "entity/land/land_patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/tags.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/land/land_heightmap_extender.h"
#include "entity/land/land_press.h"
#include "entity/land/land_services.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace Entity {

namespace {

// The head that the keywords below are built with. Read and Write push it and pop it on each path
// out, and the base's own reading and writing run while it is not pushed.
eSDLKeyword* g_patchKeywords = nullptr;
const eSDLKeyword g_patchRandomRotate(g_patchKeywords, "RandomRotate", eLandPatchExtender::kRandomRotate);
const eSDLKeyword g_patchAlignEnabled(g_patchKeywords, "AlignEnabled", eLandPatchExtender::kAlignEnabled);
const eSDLKeyword g_patchAlignStacked(g_patchKeywords, "AlignStacked", eLandPatchExtender::kAlignStacked);
const eSDLKeyword g_patchAlignVolumes(g_patchKeywords, "AlignVolumes", eLandPatchExtender::kAlignVolumes);
const eSDLKeyword g_patchTerrainType(g_patchKeywords, "TerrainType", eLandPatchExtender::kTerrainType);
const eSDLKeyword g_patchNoNormals(g_patchKeywords, "NoNormals", eLandPatchExtender::kNoNormals);

// The names must stay equal to what GetServerName returns and to the tags IsAppliedToMapMesh looks
// up.
const eExtenderRegistrar g_patchCutKind("land_patch", &MakeExtender<eLandPatchCutExtender>);
const eExtenderRegistrar g_patchHeightKind("land_patch_height", &MakeExtender<eLandPatchHeightExtender>);

// In this scene state a refresh does not draw a new random turn, so the patch keeps the one it
// has.
constexpr int32_t kPatchLoadingScene = 2;
// A first row shorter than this (squared) gives no direction: x is taken.
constexpr float kPatchShortAxis = 0.00001f;
// Draped vertices stand this far over the ground.
constexpr float kPatchAlignLift = 0.5f;

// The tag is made on first use and never deleted, so it stays valid even for code that runs while
// statics are being destroyed. The helpers below follow the same rule.
const eTag& LandTag() {
  static const eTag* const tag = new eTag("land");
  return *tag;
}
const eTag& AlignTag() {
  static const eTag* const tag = new eTag("align");
  return *tag;
}
const eTag& CutTag() {
  static const eTag* const tag = new eTag("cut");
  return *tag;
}
const eTags& CutTags() {
  static const eTags* const tags = [] {
    auto* made = new eTags();
    made->Add(CutTag());
    return made;
  }();
  return *tags;
}

// The id of a terrain-type name: an unknown name gives 1.
uint16_t TerrainId(int32_t found) { return found < 0 ? 1 : static_cast<uint16_t>(found & 0xFF); }

// Every triangle of the mesh (its sub-meshes' ranges) with its corners
// placed by the matrix.
template <class F>
void ForEachPlacedTriangle(eMultiMesh& mesh, const Mat34& world, F&& visit) {
  // Each vertex starts with its position, three floats, so a stride under 12 bytes cannot be read.
  if (mesh.vertexCount <= 0 || mesh.stride < 12 || mesh.indexCount < 3) return;
  const auto stride = static_cast<size_t>(mesh.stride);
  const auto vertexTotal = static_cast<size_t>(mesh.vertexCount);
  // Every vertex is placed once up front. Triangles that share a corner reuse the result, and the
  // vertex buffer is unlocked before the index buffer is locked.
  std::vector<Vec3> placed(vertexTotal);
  const auto* vertices = static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, 0, 0));
  if (!vertices) return;
  for (size_t v = 0; v < vertexTotal; ++v) {
    Vec3 p;
    std::memcpy(&p, vertices + v * stride, sizeof p);
    TransformPoint(placed[v], p, world);
  }
  mesh.UnlockVertices();
  const int32_t indexSize = mesh.GetIndexSize();
  const auto* indices = static_cast<const uint8_t*>(mesh.LockIndices(eVideoMesh::LockRead, 0, 0));
  if (!indices) return;
  // The count runs to the end of the furthest sub-mesh and is then capped by the index buffer.
  // Sub-meshes of 10 triangles from 0 and 5 from 10 give 15; with only 36 indices that becomes 12.
  // Without any sub-mesh info nothing is visited.
  size_t triangles = 0;
  for (const eMultiMesh::eSubMesh& sub : mesh.subMeshes) {
    if (sub.info) triangles = std::max<size_t>(triangles, size_t{sub.info->firstTriangle} + sub.info->triangleCount);
  }
  triangles = std::min(triangles, static_cast<size_t>(mesh.indexCount) / 3);
  const auto index = [&](size_t i) -> size_t {
    if (indexSize == 4) {
      uint32_t value;
      std::memcpy(&value, indices + 4 * i, 4);
      return value;
    }
    // Any index size other than 4 is read as 16 bits.
    uint16_t value;
    std::memcpy(&value, indices + 2 * i, 2);
    return value;
  };
  for (size_t t = 0; t < triangles; ++t) {
    const size_t a = index(3 * t), b = index(3 * t + 1), c = index(3 * t + 2);
    // An index past the vertices drops its triangle, so placed is not read out of bounds.
    if (a >= vertexTotal || b >= vertexTotal || c >= vertexTotal) continue;
    // The index buffer is still locked while the visitor runs, so the visitor must not leave by an
    // exception or lock this buffer itself.
    visit(placed[a], placed[b], placed[c]);
  }
  mesh.UnlockIndices();
}

void CollectFromBone(eBone& bone, std::vector<eLandPatchExtender::eLandView>& out);

}  // namespace

// --- The extender --------------------------------------------------------------------------

void eLandPatchExtender::HandleEvent(const eExtenderEvent& event) {
  if (event.kind == EventRefresh) {
    // The turn comes before the base handles the event, so the base already finds the turned
    // matrix.
    if (randomRotate_ && SceneCalls().getState() != kPatchLoadingScene) RotateAtRandom();
    eLandExtender::HandleEvent(event);
    if (eGameEntity* owner = GetOwner()) owner->EnableZones(CutTags(), true);
    // This comes last: the cut kind needs its zone, and the height kind reads terrain heights that
    // must already be pressed. An active editor leaves the map mesh whole.
    if (!TerritoryCalls().isEditorActive()) ApplyToMapMesh();
    return;
  }
  // Once the map mesh is cut a move of the patch no longer moves the cut.
  if (event.kind == EventTransform && event.argument == 3 && appliedToMapMesh_) return;
  eLandExtender::HandleEvent(event);
}

void eLandPatchExtender::RotateAtRandom() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // One draw: (r - 2^23 + 0.5) x 2^-23 x pi, in [-pi, pi).
  const float angle = Core::RandomSigned() * std::numbers::pi_v<float>;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Mat34& world = owner->WorldMatrix();
  // Only the three axis rows turn, about the vertical; the position row is left out, so the patch
  // turns on the spot. At 90 degrees a row (1, 0) becomes (0, 1), and z is untouched.
  for (Vec3* row : {&world.R0, &world.R1, &world.R2}) {
    const float x = row->x;
    const float y = row->y;
    row->x = x * c - y * s;
    row->y = x * s + y * c;
  }
  // The turn is the patch's own: it is applied below, not as a move.
  const bool moving = moving_;
  // The flag is up while the owner announces the change and then gets its earlier value back, not
  // plain false, so a move already under way stays marked.
  moving_ = true;
  owner->OnTransformChanged(eEntity::ChangedRotation, 0);
  moving_ = moving;
}

void eLandPatchExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eLandExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_patchKeywords);
  // Without a keyword the patch list is popped first, and the base then reads the block with its
  // own lists.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eLandExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kRandomRotate:
      randomRotate_ = reader.GetBool();
      break;
    case kAlignEnabled:
      alignEnabled_ = reader.GetBool();
      break;
    case kAlignStacked:
      alignStacked_ = reader.GetBool();
      break;
    case kAlignVolumes:
      alignVolumes_ = reader.GetBool();
      break;
    case kNoNormals:
      noNormals_ = reader.GetBool();
      break;
    case kTerrainType: {
      // Both names must be read, in this order, to consume the whole key. The first id fills the
      // low byte and the second the high byte: ids 3 and 5 give 3 + 5 * 256 = 1283. With the
      // second name unknown its id is 1, and the result is 259.
      const std::string pp = reader.GetIdent(true);
      const std::string fx = reader.GetIdent(true);
      const eTerritoryCalls& territory = TerritoryCalls();
      terrainType_ =
          static_cast<uint16_t>(TerrainId(territory.findTerrainPP(pp)) | (TerrainId(territory.findTerrainFX(fx)) << 8));
      break;
    }
    default:
      break;
  }
  reader.PopKeywordList();
}

void eLandPatchExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eLandExtender::Write(writer, reference);
  const auto* other = dynamic_cast<const eLandPatchExtender*>(reference);
  writer.PushKeywordList(g_patchKeywords);
  // Without a patch as reference all four flags are written, false ones too. With one, only a flag
  // that differs is written, so a flag turned off against the description is stored as 0 and is
  // not lost.
  const auto put = [&](int32_t key, bool value, bool differs) {
    if (other && !differs) return;
    writer.OpenBlock(key).Stream().WriteInt(value ? 1 : 0);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  };
  put(kNoNormals, noNormals_, other && other->noNormals_ != noNormals_);
  put(kRandomRotate, randomRotate_, other && other->randomRotate_ != randomRotate_);
  put(kAlignEnabled, alignEnabled_, other && other->alignEnabled_ != alignEnabled_);
  put(kAlignStacked, alignStacked_, other && other->alignStacked_ != alignStacked_);
  writer.PopKeywordList();
}

eResource* eLandPatchExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eLandExtender::CopyFrom(source, flags);
  // appliedToMapMesh_, aligned_, visibilityRegistered_ and box_ are not taken over here, because
  // they tell what the source has done to the terrain, not how it is set up.
  if (const auto* other = dynamic_cast<const eLandPatchExtender*>(&source)) {
    randomRotate_ = other->randomRotate_;
    alignEnabled_ = other->alignEnabled_;
    alignStacked_ = other->alignStacked_;
    alignVolumes_ = other->alignVolumes_;
    noNormals_ = other->noNormals_;
    terrainType_ = other->terrainType_;
  }
  return this;
}

void eLandPatchExtender::DDA_Handle() {
  eLandExtender::DDA_Handle();
  DDA::Parameter<bool>("random_rotate", &randomRotate_);
  DDA::Parameter<bool>("align_enabled", &alignEnabled_);
  DDA::Parameter<bool>("align_stacked", &alignStacked_);
  DDA::Parameter<bool>("no_normals", &noNormals_);
  switch (DDA::DeclareFunction("Patch", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall:
      if (DDA::EndFunction()) ApplyToMapMesh();
      break;
    case DDA::FunctionExecute:
      ApplyToMapMesh();
      break;
    default:
      break;
  }
}

bool eLandPatchExtender::IsAppliedToMapMesh(eEntity* entity) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return false;
  // The order decides: the first kind found answers alone, even when its flag is false.
  static const eTag* const kinds[] = {new eTag("land_patch"), new eTag("land_patch_height")};
  for (const eTag* kind : kinds) {
    if (auto* patch = dynamic_cast<eLandPatchExtender*>(game->FindExtender(*kind))) return patch->appliedToMapMesh_;
  }
  return false;
}

// --- The land operations ----------------------------------------------------------------------

void eLandPatchExtender::Update() {
  eLandExtender::Update();
  // A patch that is off forgets its drape, so the next Modify fits the align meshes to the ground
  // as it is then.
  if (!on_) aligned_ = false;
}

void eLandPatchExtender::Remove() {
  eLandExtender::Remove();
  // The flag is cleared before the call, so IsVisibilityRegistered already answers false while the
  // grid is updated. box_ still holds the area of the last Modify, which is the one to recompute.
  if (visibilityRegistered_) {
    visibilityRegistered_ = false;
    VisibilityCalls().updateGridArea(GetOwner(), box_);
  }
}

bool eLandPatchExtender::Refresh(bool settle) {
  if (!applied_) return false;
  // Clearing the flag forces a new drape in the Modify that follows, whether it is called here or
  // reached through Apply.
  aligned_ = false;
  if (settle) {
    Remove();
    Apply();
    return applied_;
  }
  return Modify(nullptr);
}

namespace {

void CollectFromBone(eBone& bone, std::vector<eLandPatchExtender::eLandView>& out) {
  // A bone with both tags counts as land, and its mesh is first draped and then pressed. A bone
  // with neither adds no views, but its children are still searched.
  const bool land = bone.HasParameter(LandTag());
  if (land || bone.HasParameter(AlignTag())) {
    for (const ViewEntry& entry : bone.GetViews()) {
      eView* view = entry.view.Get();
      if (!view || view->GetKind() != eView::KindPoly || view->HasFlag(eView::FlagHidden)) continue;
      auto* poly = dynamic_cast<ePolyView*>(view);
      if (poly && poly->GetMesh()) out.push_back({poly, &bone, land});
    }
  }
  for (const tRef<eBone>& child : bone.GetChildren()) CollectFromBone(*child, out);
}

}  // namespace

bool eLandPatchExtender::CollectLandViews(std::vector<eLandView>& out) const {
  out.clear();
  const eGameEntity* owner = GetOwner();
  eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
  if (!skeleton) return false;
  CollectFromBone(*skeleton, out);
  // Align views alone give false although out is filled, so callers can drape a patch that presses
  // nothing.
  return std::any_of(out.begin(), out.end(), [](const eLandView& entry) { return entry.land; });
}

void eLandPatchExtender::GetArea(eBoundingObb2& out) const {
  Vec2 axis(transform_.R0.x, transform_.R0.y);
  // This is the squared length, so the limit of 0.00001 stands for a row about 0.0032 long.
  const float length = axis.x * axis.x + axis.y * axis.y;
  if (length > kPatchShortAxis) {
    const float scale = 1.0f / std::sqrt(length);
    axis = Vec2(axis.x * scale, axis.y * scale);
  } else {
    axis = Vec2::UnitX;
  }
  std::vector<eLandView> views;
  eGameEntity* owner = GetOwner();
  if (!owner || !CollectLandViews(views)) {
    // Without a land mesh the box has no extent and lies at the origin, not at the patch.
    out = eBoundingObb2(Vec2(0.0f, 0.0f), axis, 0.0f, 0.0f);
    return;
  }
  // The owner's present matrix is taken out and transform_ put in its place, so the area is where
  // the patch was last stamped, even if the owner has moved since.
  Mat34 ownerInverse;
  if (!InvertMat34(ownerInverse, owner->GetWorldMatrix())) ownerInverse = Mat34::Identity;
  float alongMin = 1e38f, alongMax = -1e38f, acrossMin = 1e38f, acrossMax = -1e38f;
  for (const eLandView& entry : views) {
    // The bone relative to the owner, then placed by the stored transform.
    Mat34 relative, placed;
    MultiplyMat34(relative, entry.bone->GetWorldMatrix(), ownerInverse);
    MultiplyMat34(placed, relative, transform_);
    const Box3& box = entry.view->GetMesh()->bounds;
    for (int corner = 0; corner < 8; ++corner) {
      // The three bits of the corner number choose min or max for x, y and z: corner 5 is max x,
      // min y, max z. All eight are needed, since under a turn any of them can be the outermost.
      const Vec3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                       (corner & 4) ? box.max.z : box.min.z);
      Vec3 p;
      TransformPoint(p, local, placed);
      const float along = p.x * axis.x + p.y * axis.y;
      // The across direction is (axis.y, -axis.x), and the centre below must be rebuilt with the
      // same signs. For axis (0, 1), y from 2 to 6 and x from -1 to 3 give midpoints 4 and 1, so
      // the centre is (1, 4) with half extents 2 and 2.
      const float across = p.x * axis.y - p.y * axis.x;
      alongMin = std::min(alongMin, along);
      alongMax = std::max(alongMax, along);
      acrossMin = std::min(acrossMin, across);
      acrossMax = std::max(acrossMax, across);
    }
  }
  const float along = (alongMin + alongMax) * 0.5f;
  const float across = (acrossMin + acrossMax) * 0.5f;
  // The point whose projections are the two midpoints.
  const Vec2 centre(along * axis.x + across * axis.y, along * axis.y - across * axis.x);
  out = eBoundingObb2(centre, axis, (alongMax - alongMin) * 0.5f, (acrossMax - acrossMin) * 0.5f);
}

bool eLandPatchExtender::Modify(const Rect* rect) {
  eTerritoryCalls& territory = TerritoryCalls();
  eGameEntity* map = territory.getMapEntity();
  eGameEntity* owner = GetOwner();
  if (!map || !owner) return false;
  if (owner->HasState(eEntity::StateSpawnedInFog)) {
    owner->SetState(eEntity::StateSpawnedInFog, false);
    owner->UpdateFogState();
  }
  transform_ = owner->GetWorldMatrix();
  // This is not held back by aligned_ and runs on every Modify. It can, because the shift is
  // measured from where the volume stands now and comes to zero once it is in place.
  if (alignEnabled_ && alignVolumes_) AlignVolumes(*map);
  std::vector<eLandView> views;
  const bool hasLand = CollectLandViews(views);
  // Draping comes before pressing: a mesh tagged both ways is pressed in its draped shape, and the
  // drape reads the ground as it was before this call's press.
  if (!aligned_) {
    aligned_ = true;
    if (alignEnabled_) {
      const eLandHeightmapExtender* mapLand = eLandHeightmapExtender::Find(map);
      for (const eLandView& entry : views) {
        if (entry.bone->HasParameter(AlignTag())) AlignMesh(*entry.view, *entry.bone, mapLand);
      }
    }
    // The editor drapes on every change.
    if (territory.isEditorActive()) aligned_ = false;
  }
  // The list holds align views too; PressMesh turns away those whose bone has no "land" tag.
  for (const eLandView& entry : views) PressMesh(*entry.view, *entry.bone, rect);
  if (hasLand) {
    if (eSkeleton* skeleton = owner->GetSkeleton()) {
      // The volumes are brought up to date before the bounds are read, because draping may have
      // changed the meshes. box_ is kept for Remove, which must hand the grid the same area.
      skeleton->UpdateVolumes(true);
      const Box3& bounds = skeleton->GetBounds();
      box_ = Box2(Vec2(bounds.min.x, bounds.min.y), Vec2(bounds.max.x, bounds.max.y));
    }
    visibilityRegistered_ = true;
    VisibilityCalls().updateGridArea(GetOwner(), box_);
  }
  return hasLand;
}

void eLandPatchExtender::AlignVolumes(eGameEntity& map) {
  eGameEntity* owner = GetOwner();
  const eLandHeightmapExtender* land = eLandHeightmapExtender::Find(&map);
  if (!owner || !land || !land->GetHeightmap()) return;
  Mat34 mapInverse;
  if (!InvertMat34(mapInverse, map.GetWorldMatrix())) return;
  const auto* prototype = dynamic_cast<eGameEntity*>(Raw::GetPrototype(owner->GetDescName()));
  const eTerritoryCalls& territory = TerritoryCalls();
  for (eVolume* volume : owner->GetVolumeSet().Volumes()) {
    if (!volume || !volume->bone || !volume->UpdateMatrix()) continue;
    // The volume stands as high over the map's own ground as it stood in
    // the description.
    float rise = 0.0f;
    // The description's volume of the same name gives the height to keep. Without a prototype or
    // such a volume the rise is 0 and the volume is set right on the ground.
    if (eVolume* model = prototype ? prototype->GetVolumeSet().Find(volume->GetName()) : nullptr) {
      if (model->bone && model->UpdateMatrix()) rise = model->world.T.z;
    }
    Vec3 onMap;
    TransformPoint(onMap, volume->world.T, mapInverse);
    // The lookup is done in the map entity's own space, so its height is added back to get a world
    // height.
    const float ground = territory.getHeight(land->GetHeightmap(), onMap.x, onMap.y) + map.GetWorldMatrix().T.z;
    Mat34 boneWorld = volume->bone->GetWorldMatrix();
    // The bone moves by what the volume lacks. With ground 120, rise 30 and the volume at 100 it
    // goes up by 50, which puts the volume at 150 whatever its offset from the bone.
    boneWorld.T.z += ground + rise - volume->world.T.z;
    volume->bone->SetWorldMatrix(boneWorld);
    volume->UpdateMatrix();
  }
  owner->RefreshHandler();
}

void eLandPatchExtender::PressMesh(ePolyView& view, eBone& bone, const Rect* rect) {
  if (!bone.HasParameter(LandTag()) || !view.GetMesh()) return;
  eTerritoryCalls& territory = TerritoryCalls();
  const eHeightCells cells = territory.getCells();
  if (!cells.IsValid()) return;
  eLandPress::eMode mode;
  mode.replaces = ReplacesHeights();
  mode.noNormals = noNormals_;
  mode.terrainType = terrainType_;
  mode.waterCode = [&territory](float height) { return territory.getWaterCode(height); };
  eLandPress press(cells, std::move(mode));
  // The limit has to be set before the first triangle is pressed.
  if (rect) press.LimitTo(*rect);
  ForEachPlacedTriangle(*view.GetMesh(), bone.GetWorldMatrix(),
                        [&](const Vec3& a, const Vec3& b, const Vec3& c) { press.Press(a, b, c); });
  // The height range is only ever widened here, and only by heights that were really written.
  if (press.HasWritten()) territory.widenHeightRange(press.GetLowest(), press.GetHighest());
  if (press.HasTouched()) {
    // This is done once for the whole touched area after the last triangle, rather than per
    // triangle.
    territory.rebuildLevels(press.GetTouched());
    territory.updateSlopes(press.GetTouched());
  }
}

void eLandPatchExtender::AlignMesh(ePolyView& view, eBone& bone, const eLandHeightmapExtender* map) {
  eGameEntity* owner = GetOwner();
  eMultiMesh* target = view.GetMesh();
  if (!owner || !target) return;
  // The description's mesh of the same bone is the undraped shape.
  eEntity* prototype = Raw::GetPrototype(owner->GetDescName());
  eSkeleton* model = prototype ? prototype->GetSkeleton() : nullptr;
  eBone* sourceBone = model ? model->FindBone(bone.GetTag()) : nullptr;
  eMultiMesh* source = nullptr;
  if (sourceBone) {
    // The first poly view with a mesh stands for the whole bone in the description.
    for (const ViewEntry& entry : sourceBone->GetViews()) {
      auto* poly = dynamic_cast<ePolyView*>(entry.view.Get());
      if (poly && poly->GetMesh()) {
        source = poly->GetMesh();
        break;
      }
    }
  }
  if (!source) return;
  // Vertices are matched by number and copied by stride, so both meshes must have the same layout;
  // 12 bytes is the size of the position.
  if (source->vertexCount != target->vertexCount || source->stride != target->stride || target->stride < 12) {
    ERROR_WARNING_FMT(eFormat("Align mesh of %1% skipped: vertex count differs") << GetDebugName(owner));
    return;
  }
  // The ground: the territory's composed heightmap, or the map's own placed
  // by the map entity.
  const eHeightmap* heightmap = nullptr;
  Mat34 placement = Mat34::Identity;
  // With AlignStacked the scene's terrain height is used, which includes other patches, and
  // placement stays the identity. Otherwise the map's own heightmap is sampled in the map entity's
  // space.
  if (!alignStacked_) {
    if (!map || !map->GetHeightmap() || !map->GetOwner()) return;
    heightmap = map->GetHeightmap();
    placement = map->GetOwner()->GetWorldMatrix();
  }
  Mat34 inverse;
  if (!InvertMat34(inverse, placement)) return;
  const Mat34& boneWorld = bone.GetWorldMatrix();
  Mat34 toGround;
  MultiplyMat34(toGround, boneWorld, inverse);

  const auto stride = static_cast<size_t>(target->stride);
  const auto count = static_cast<size_t>(target->vertexCount);
  // Starting from the description's vertices each time keeps repeated drapes from adding up. The
  // copy also lets the source be unlocked before the target is locked.
  std::vector<uint8_t> copy(count * stride);
  const void* from = source->LockVertices(eVideoMesh::LockRead, 0, 0);
  if (!from) return;
  std::memcpy(copy.data(), from, copy.size());
  source->UnlockVertices();
  auto* to = static_cast<uint8_t*>(target->LockVertices(eVideoMesh::LockWrite, 0, 0));
  if (!to) return;
  const eTerritoryCalls& territory = TerritoryCalls();
  const eSceneCalls& scene = SceneCalls();
  Box3 bounds;
  for (size_t v = 0; v < count; ++v) {
    Vec3 local;
    std::memcpy(&local, copy.data() + v * stride, sizeof local);
    Vec3 p;
    TransformPoint(p, local, toGround);
    const float ground = heightmap ? territory.getHeight(heightmap, p.x, p.y) : scene.getTerrainHeight(p);
    // The mesh keeps its own relief, since dz is measured from the bone and not from the vertex.
    // For an upright bone at 100 over ground at 120, dz is 20.5, and a vertex at local height 2
    // ends up at 122.5 in the world.
    const float dz = ground + placement.T.z - boneWorld.T.z + kPatchAlignLift;
    const Vec3 moved(local.x + toGround.R2.x * dz, local.y + toGround.R2.y * dz, local.z + toGround.R2.z * dz);
    // Only the position is written; the rest of each vertex stays as the target has it.
    std::memcpy(to + v * stride, &moved, sizeof moved);
    // The first vertex starts the box, so no default corner can stretch it. GetArea reads these
    // bounds later.
    if (v == 0) {
      bounds = Box3(moved, moved);
    } else {
      bounds.min =
          Vec3(std::min(bounds.min.x, moved.x), std::min(bounds.min.y, moved.y), std::min(bounds.min.z, moved.z));
      bounds.max =
          Vec3(std::max(bounds.max.x, moved.x), std::max(bounds.max.y, moved.y), std::max(bounds.max.z, moved.z));
    }
  }
  target->UnlockVertices();
  if (count > 0) target->bounds = bounds;
}

}  // namespace Entity
