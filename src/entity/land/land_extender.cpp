/*
 * Puts a terrain change into the territory and takes it out again as its entity refreshes, moves,
 * hides, is switched or leaves. Apply and Remove follow the same order: collect the entities in
 * the area, change the territory, invalidate the path grid, then settle or restore what was
 * collected. The area comes from GetArea, which a kind may derive from transform_, the pose of the
 * last write, so that pose must stay untouched until the old change is out. applied_ records
 * whether there is anything to remove.
 */
#include "entity/land/land_extender.h"

#include <cmath>

#include "bone/skeleton.h"
#include "core/console.h"
#include "dda/handlers.h"
#include "entity/entity_api.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_services.h"
#include "entity/placement/placement_collection.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/layer_registry.h"
#include "view/shape_draw.h"

namespace Entity {

namespace {

eSDLKeyword* g_landKeywords = nullptr;
const eSDLKeyword g_landOn(g_landKeywords, "On", eLandExtender::kOn);
const eSDLKeyword g_landUpdateEntities(g_landKeywords, "UpdateEntities", eLandExtender::kUpdateEntities);

Core::eConsoleVariable v_areaLand("v_areaLand", 0);

constexpr int32_t kLandLoadingScene = 2;
constexpr int32_t kLandDyingScene = 3;
// The editor document of a map.
constexpr int32_t kLandMapDocument = 1;
// A move smaller than this in every element of the matrix is no move.
constexpr float kLandMoveTolerance = 0.00001f;
// How far around the area the path grid recomputes.
constexpr float kLandPathMargin = 30.0f;

// Compares all twelve floats of the matrix, so a turn or a change of scale counts as much as a
// shift. A shift of 0.00002 along one axis is a move; one of 0.000005 is not.
bool DiffersFrom(const Mat34& a, const Mat34& b) {
  const auto* x = reinterpret_cast<const float*>(&a);
  const auto* y = reinterpret_cast<const float*>(&b);
  for (int i = 0; i < 12; ++i) {
    if (std::fabs(x[i] - y[i]) > kLandMoveTolerance) return true;
  }
  return false;
}

// The upright rectangle around the oriented area. It is larger than a turned area: a 10 by 10
// square turned by 45 degrees gives about 14.1 by 14.1, so entities near its corners count as
// inside.
Box2 AreaRect(const eLandExtender& extender) {
  eBoundingObb2 area;
  extender.GetArea(area);
  eBoundingBox2 box;
  area.GetBoundingRect(box);
  return Box2(box.min, box.max);
}

}  // namespace

eLandExtender::eLandExtender() {
  for (const int32_t bit : {int32_t{4}, int32_t{EventRefresh}, int32_t{EventShutdown}, int32_t{EventDraw},
                            int32_t{EventTransform}, int32_t{3}, int32_t{2}, int32_t{EventState}}) {
    eExtender::Subscribe(bit, true);
  }
}

// --- The extender --------------------------------------------------------------------

void eLandExtender::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      if (on_) Apply();
      break;
    case EventShutdown:
      // In a dying scene the change is left in place, as removing it would re-place or drop
      // entities that are going away themselves.
      if (SceneCalls().getState() != kLandDyingScene && applied_) Remove();
      break;
    case EventTransform:
      OnMoved();
      break;
    case EventDraw:
      DrawArea(event.argument);
      break;
    case EventState:
      if (!on_ || !GetOwner()) break;
      if (GetOwner()->HasState(eEntity::StateHidden)) {
        Remove();
      } else {
        Apply();
      }
      break;
    default:
      break;
  }
}

void eLandExtender::OnMoved() {
  eGameEntity* owner = GetOwner();
  // moving_ stops recursion: re-placing entities during Remove and Apply may send a transform
  // event back here.
  if (!owner || moving_ || !on_ || !owner->HasState(eEntity::StateSpawned)) return;
  if (EditorCalls().isDragging()) return;
  // The comparison is with the pose last written, not the previous event's, so many tiny steps add
  // up until they pass the tolerance.
  if (!DiffersFrom(owner->GetWorldMatrix(), transform_)) return;
  moving_ = true;
  // Remove must come first: it still works on the old pose, so the entities and paths of the place
  // being left are updated before those of the new one.
  Remove();
  Apply();
  moving_ = false;
}

void eLandExtender::DrawArea(intptr_t context) const {
  if (!v_areaLand.GetInt() || !context) return;
  eBoundingObb2 area;
  GetArea(area);
  Vec2 corners[4];
  area.GetCorners(corners);
  auto& target = *reinterpret_cast<Render::eContext*>(context);
  const eSceneCalls& scene = SceneCalls();
  for (int i = 0; i < 4; ++i) {
    const Vec2& a = corners[i];
    // The modulo joins corner 3 back to corner 0. Heights are taken at the corners only, so a line
    // may run through a hill between them.
    const Vec2& b = corners[(i + 1) % 4];
    Vec3 from(a.x, a.y, 0.0f);
    Vec3 to(b.x, b.y, 0.0f);
    from.z = scene.getTerrainHeight(from);
    to.z = scene.getTerrainHeight(to);
    Render::DrawLine(target, from, to, 0xFFFFFF00u, Render::LAYER_DEBUG);
  }
}

void eLandExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_landKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kOn:
      on_ = reader.GetBool();
      break;
    case kUpdateEntities:
      updateEntities_ = reader.GetBool();
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

void eLandExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  const auto* other = dynamic_cast<const eLandExtender*>(reference);
  writer.PushKeywordList(g_landKeywords);
  const auto put = [&](int32_t key, bool value) {
    writer.OpenBlock(key).Stream().WriteInt(value ? 1 : 0);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  };
  // Without a reference of this type both keys are written; otherwise only differing ones, so On 0
  // appears when the reference is on and this one is off.
  if (!other || other->on_ != on_) put(kOn, on_);
  if (!other || other->updateEntities_ != updateEntities_) put(kUpdateEntities, updateEntities_);
  writer.PopKeywordList();
}

// The pose and applied_ are not copied: a copy starts unapplied and enters the territory through
// its own Apply.
eResource* eLandExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eLandExtender*>(&source)) {
    on_ = other->on_;
    updateEntities_ = other->updateEntities_;
  }
  return this;
}

void eLandExtender::DDA_Handle() {
  // The handler edits a local copy, so a real change can be told from an untouched value and
  // applied or removed once. The other flag needs no such step, as it is read at the next
  // collection.
  bool on = on_;
  if (DDA::Parameter<bool>("on", &on) && on != on_) {
    on_ = on;
    Update();
  }
  DDA::Parameter<bool>("update_entities", &updateEntities_);
}

// --- The kind's operations ---------------------------------------------------------------

void eLandExtender::Update() {
  if (on_) {
    Apply();
  } else {
    Remove();
  }
}

void eLandExtender::GetArea(eBoundingObb2& out) const { out = eBoundingObb2(); }

bool eLandExtender::Modify(const Rect* rect) {
  (void)rect;
  return false;
}

bool eLandExtender::Refresh(bool settle) {
  (void)settle;
  return false;
}

void eLandExtender::Apply() {
  eGameEntity* owner = GetOwner();
  if (!owner || owner->HasState(eEntity::StateHidden) || !owner->HasState(eEntity::StatePositionGiven)) return;
  ePlacementCollection collection;
  // The entities of the new area: the area follows the stored transform.
  const Mat34 stored = transform_;
  // CollectEntities finds its area through transform_, so the new pose is lent to it for this
  // call. The old one is put back because the previous change, if any, is still in the territory
  // at that pose.
  transform_ = owner->GetWorldMatrix();
  CollectEntities(collection);
  transform_ = stored;
  eTerritoryCalls& territory = TerritoryCalls();
  if (territory.hasTerritory()) {
    // The territory lists an extender once per add: applied again, it
    // takes its old change out first.
    if (applied_) territory.removeLandExtender(this);
    territory.addLandExtender(this);
  }
  InvalidateArea();
  // Set even without a territory; Remove then skips the territory but still updates paths and
  // entities.
  applied_ = true;
  SettleEntities(collection);
  if (eSkeleton* skeleton = owner->GetSkeleton();
      skeleton && (skeleton->GetSkeletonFlags() & eSkeleton::DecalTargets) != 0) {
    const Box3& bounds = skeleton->GetBounds();
    RestampDecalsInBox(Box3(bounds.min, bounds.max));
  }
  // Does work only in the map editor: elsewhere SettleEntities has already let the entities fall
  // and emptied the collection.
  collection.Restore();
}

// Collecting comes before the territory changes, while the entities still stand on the altered
// ground their offsets are measured from.
void eLandExtender::Remove() {
  if (!applied_) return;
  ePlacementCollection collection;
  CollectEntities(collection);
  eTerritoryCalls& territory = TerritoryCalls();
  if (territory.hasTerritory()) territory.removeLandExtender(this);
  InvalidateArea();
  applied_ = false;
  SettleEntities(collection);
  collection.Restore();
}

void eLandExtender::CollectEntities(ePlacementCollection& collection) const {
  if (!updateEntities_ || SceneCalls().getState() == kLandLoadingScene) return;
  if (!TerritoryCalls().getCells().IsValid()) return;
  eGameEntity* owner = GetOwner();
  // A structure's part moves with its structure: the structure stays.
  const eStructureBone* part = eStructureBone::Find(owner);
  const eEntity* structure = part ? part->GetRoot() : nullptr;
  const Box2 area = AreaRect(*this);
  // The scene's list stands in for a query of the area storage, which
  // holds zones rather than entities.
  for (eEntity* entity : SceneCalls().getEntities()) {
    if (!entity || entity == owner || entity == structure || !entity->HasState(eEntity::StateShown)) continue;
    const eSkeleton* skeleton = entity->GetSkeleton();
    if (!skeleton) continue;
    const Box3& box = skeleton->GetBounds();
    // An overlap test in the plane that ignores height; touching edges count. With an area from x
    // = 0 to 10, a box starting at 10 is collected and one starting at 10.1 is not.
    if (box.max.x < area.min.x || box.min.x > area.max.x || box.max.y < area.min.y || box.min.y > area.max.y) continue;
    collection.Add(entity);
  }
}

void eLandExtender::SettleEntities(ePlacementCollection& collection) const {
  if (EditorCalls().getDocumentKind() == kLandMapDocument) return;
  for (size_t i = 0; i < collection.Size(); ++i) {
    if (auto* game = dynamic_cast<eGameEntity*>(collection.At(i))) Falldown(*game);
  }
  collection.Clear();
}

void eLandExtender::InvalidateArea() const {
  if (SceneCalls().getState() == kLandLoadingScene) return;
  // An area from x = 100 to 140 is recomputed from 70 to 170.
  Box2 area = AreaRect(*this);
  area.min = Vec2(area.min.x - kLandPathMargin, area.min.y - kLandPathMargin);
  area.max = Vec2(area.max.x + kLandPathMargin, area.max.y + kLandPathMargin);
  PathfindingCalls().invalidateGrids(area);
}

Rect eLandExtender::GetCellRect() const {
  const Box2 box = AreaRect(*this);
  return Rect(static_cast<int32_t>(box.min.x - 1.0f), static_cast<int32_t>(box.min.y - 1.0f),
              static_cast<int32_t>(box.max.x + 1.0f), static_cast<int32_t>(box.max.y + 1.0f));
}

eLandExtender* eLandExtender::Find(eEntity* entity) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return nullptr;
  // The order sets the precedence. The tags are made once and never freed, so a late call during
  // shutdown still finds them.
  static const eTag* const kinds[] = {new eTag("land"), new eTag("land_patch"), new eTag("land_patch_height")};
  for (const eTag* kind : kinds) {
    if (auto* land = dynamic_cast<eLandExtender*>(game->FindExtender(*kind))) return land;
  }
  return nullptr;
}

void SetLandPatchesApplied(eEntity* entity, int32_t mode) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return;
  // A copy: applying may re-place and so relink nothing, but a child's
  // removal must not shift the list under the walk.
  const std::vector<eGameEntity*> children = game->GetLinker().GetChildren();
  // Children go first, each with its own subtree, so the deepest changes are switched before those
  // of the entity itself.
  for (eGameEntity* child : children) SetLandPatchesApplied(child, mode);
  eLandExtender* land = eLandExtender::Find(game);
  // An extender that is off is skipped in both modes, even if its change is still applied.
  if (!land || !land->IsOn()) return;
  if (mode == 1 && !land->IsApplied()) {
    land->Apply();
  } else if (mode == 0 && land->IsApplied()) {
    land->Remove();
  }
}

}  // namespace Entity
