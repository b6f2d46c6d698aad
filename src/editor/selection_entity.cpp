/*
 * Keeps the picked entities as an ordered list of soft links and serves the editing mode's calls
 * on them by index. Box and point picks are filtered by Accept and reach the list through
 * SelectFiltered, while Select adds a game entity without that filter. Additions and removals end
 * in OnChanged, which sends the change event unless notify_ is 0, so batch work switches it off
 * and sends one event itself. Links can turn null between calls, so walks test them, and Update
 * compacts the list on each quant.
 */
#include "editor/selection_entity.h"

#include <algorithm>
#include <cmath>

#include "bone/skeleton.h"
#include "core/rect.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/entity_type_tags.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_patch.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/editing_layer.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/terrain/line_trace.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"

namespace SceneEditor {

namespace {

// Entity event 9: the transform changed.
constexpr int32_t kEntityTransformChanged = 9;
constexpr int kEventSceneDestroying = 1013;
constexpr int kEventQuant = 1023;

eGameEntity* AsGameEntity(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

// The kind bit is tested first, so the actor service is asked only about entities that claim to be
// actors; null means no actor.
eActor* ActorOf(eEntity* entity) {
  if (!entity || !(entity->GetKind() & eEntity::KindActor)) return nullptr;
  return Scene::ActorCalls().fromEntity(entity);
}

// All three axes count and the borders do not: a box whose min.z equals its max.z holds nothing,
// so a screen box needs depth as well as width and height.
bool StrictlyInside(const Vec3& p, const Box3& box) {
  return box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z && p.z < box.max.z;
}

// Gives the point in the perspective camera's projected space, the space the screen boxes must be
// given in.
Vec3 Projected(const Vec3& point) {
  Vec3 out;
  ProjectPoint(out, point, eCamera::Perspective().GetViewProjection());
  return out;
}

}  // namespace

bool IsOwnActor(eEntity* entity) {
  const eActor* actor = ActorOf(entity);
  return actor && Services::Actors().hasPlayerBit(actor, Scene::GetCurrentPlayer().Get());
}

eSelectionEntity::eSelectionEntity() {
  Subscribe(kEventSceneDestroying);
  Subscribe(kEventQuant);
}

eSelectionEntity::~eSelectionEntity() {
  // Runs while this class's overrides are still in force; a derived class's OnChanged or
  // NotifyChanged is no longer reached from here.
  Clear();
  Subscribe(kEventSceneDestroying, false);
  Subscribe(kEventQuant, false);
}

void eSelectionEntity::HandleEvent(eEvent& event) {
  if (event.id == kEventSceneDestroying) {
    Clear();
  } else if (event.id == kEventQuant) {
    Update();
  }
}

// Refusals come first, then one layer test must pass. With flags 0x9 (FilterMap and
// FilterOwnActors) an own actor on layer 1 passes, while the same actor on layer 2 or another
// player's actor on layer 1 is refused. Flags without a layer bit accept nothing.
bool eSelectionEntity::Accept(eEntity* entity, int flags) {
  if (!entity || !entity->HasState(eEntity::StateShown) || entity->HasState(eEntity::StateHidden)) return false;
  eGameEntity* game = AsGameEntity(entity);
  // This flag skips the landscape, land and player tests below, so only the shown state, the kind
  // and the layer decide.
  if (flags & FilterVisibleGameEntity) {
    if (!game) return false;
  } else {
    const bool landscape = game && game->GetTags().Contains(Entity::TypeTags().landscape);
    // The two sides must agree: with FilterLandscape only tagged entities go on, without it only
    // untagged ones. An entity that is no game entity counts as untagged.
    if (landscape != ((flags & FilterLandscape) != 0)) return false;
    // The land itself is never picked this way, nor is a patch already applied to the map mesh.
    if (game && game == Scene::Land()) return false;
    if (game && Entity::eLandPatchExtender::IsAppliedToMapMesh(game)) return false;
    if (const eActor* actor = ActorOf(entity)) {
      const bool own = Services::Actors().hasPlayerBit(actor, Scene::GetCurrentPlayer().Get());
      if (own && !(flags & FilterOwnActors)) return false;
      if (!own && !(flags & FilterOtherActors)) return false;
    }
  }
  const int layer = entity->GetLayer();
  if ((flags & FilterMap) && layer == 1) return true;
  if ((flags & FilterMission) && layer == 2) return true;
  return (flags & FilterShownThroughFog) && layer == 0 && entity->HasState(eEntity::StateShownThroughFog);
}

// A null argument would match the first dead link, so callers rule out null before they ask.
int eSelectionEntity::Find(const eEntity* entity) const {
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i].Get() == entity) return static_cast<int>(i);
  }
  return -1;
}

bool eSelectionEntity::Contains(const eEntity* entity) const { return entity && Find(entity) >= 0; }

// The index must be valid. The entity is noted in current_ before the erase so that an OnChanged
// override can still see what left; it is null for a dead link. Later entries move down by one.
void eSelectionEntity::RemoveAt(int index) {
  current_ = (*this)[static_cast<size_t>(index)].Get();
  erase(begin() + index);
}

bool eSelectionEntity::SelectFiltered(eEntity* entity, bool add, int flags) {
  if (!entity) return false;
  if ((flags & FilterStructureOwner) && AsGameEntity(entity)) {
    // Accept is asked again here because the caller's filter saw the part, not the owner that
    // takes its place. A part without a root stays itself.
    if (const Entity::eStructureBone* part = Entity::eStructureBone::Find(entity)) {
      if (eGameEntity* owner = part->GetRoot()) {
        if (!Accept(owner, flags)) return false;
        entity = owner;
      }
    }
  }
  const int index = Find(entity);
  if (add && index < 0) {
    emplace_back(entity);
    // Set only around OnChanged: listeners to the event can read the added entity through
    // GetCurrent, and it is null again afterwards.
    current_ = entity;
    OnChanged(add);
    current_ = nullptr;
    return true;
  }
  // Adding a present entity or removing an absent one falls through to false and sends no event.
  if (!add && index >= 0) {
    RemoveAt(index);
    OnChanged(false);
    current_ = nullptr;
    return true;
  }
  return false;
}

void eSelectionEntity::Select(void* object, bool add) {
  // Only game entities are selected; the caller hands any resource.
  auto* resource = static_cast<eResource*>(object);
  // Gives null for a null pointer and for other resources. The cast before it makes no adjustment,
  // so the caller must have turned an eResource pointer into the void pointer.
  auto* game = dynamic_cast<eGameEntity*>(resource);
  if (!game) return;
  const int index = Find(game);
  if (add && index < 0) {
    emplace_back(game);
    current_ = game;
    OnChanged(add);
    current_ = nullptr;
  } else if (!add && index >= 0) {
    RemoveAt(index);
    OnChanged(false);
    current_ = nullptr;
  }
}

void eSelectionEntity::OnChanged(bool keepCurrent) {
  changed_ = 1;
  // Cleared before the event goes out, so on a removal listeners find no current entity, while on
  // an addition they find the new one.
  if (!keepCurrent) current_ = nullptr;
  if (notify_) NotifyChanged();
}

void eSelectionEntity::NotifyChanged() {
  eEvent event;
  event.id = kEventSelectionChanged;
  eEvent::Send(event);
}

void eSelectionEntity::Update() {
  // Earlier changes have had their own event, so the flag is restarted and an event is sent below
  // only when this pass drops an entry.
  changed_ = 0;
  stale_ = 0;
  const int layer = Scene::GetEditingLayer();
  // Only layers 1 and 2 restrict the set; with any other editing layer just the shown state
  // counts. While layer 2 is edited, entities of layers 0 and 2 stay and one of layer 1 is
  // dropped.
  const bool checkLayer = layer == 1 || layer == 2;
  size_t kept = 0;
  for (size_t i = 0; i < size(); ++i) {
    eEntity* entity = (*this)[i].Get();
    const bool keep = entity && entity->HasState(eEntity::StateShown) &&
                      (!checkLayer || entity->GetLayer() == 0 || entity->GetLayer() == layer);
    if (!keep) {
      changed_ = 1;
      continue;
    }
    // Survivors slide down over the gaps, which keeps the selection order. For A, dead, C the link
    // to C is copied from place 2 to place 1 and the list is cut to two entries.
    if (kept != i) (*this)[kept] = (*this)[i];
    ++kept;
  }
  resize(kept);
  if (changed_) NotifyChanged();
}

void eSelectionEntity::Clear() {
  const uint8_t notify = notify_;
  const bool wasEmpty = empty();
  // Each removal still runs OnChanged, so overrides see every entity leave, but only the one event
  // below is sent.
  notify_ = 0;
  // Walking from the back means each erase takes the last entry and shifts nothing.
  for (int i = static_cast<int>(size()) - 1; i >= 0; --i) {
    RemoveAt(i);
    OnChanged(false);
  }
  current_ = nullptr;
  notify_ = notify;
  if (!wasEmpty && notify_) {
    NotifyChanged();
    // The list is empty by now, so this only resets the changed and stale flags and sends no
    // second event.
    Update();
  }
}

void eSelectionEntity::DeleteItems() {
  notify_ = 0;
  // The list keeps its length during this pass; entries are taken out afterwards, so entities
  // destroyed along the way cannot upset the index.
  for (size_t i = 0; i < size(); ++i) {
    eEntity* entity = (*this)[i].Get();
    if (!entity) continue;
    if (eActor* actor = ActorOf(entity)) {
      // Marking an actor also marks those it carries, so a carried actor that is selected too is
      // not announced and marked a second time.
      if (!Services::Actors().isMarkedDeleted(actor)) {
        eEvent event;
        event.id = 1062;
        event.data = reinterpret_cast<intptr_t>(actor);
        // Sent before the mark is set, so listeners still find the actor unmarked.
        eEvent::Send(event);
        Services::Actors().markDeleted(actor);
      }
    }
    // Removing may destroy entities held elsewhere in the list: their links
    // read null afterwards.
    entity->Remove(1);
  }
  for (int i = static_cast<int>(size()) - 1; i >= 0; --i) {
    RemoveAt(i);
    OnChanged(false);
  }
  current_ = nullptr;
  notify_ = 1;
  NotifyChanged();
  Update();
}

// Offsets are matched by index alone, so the attached list must follow the order of the selection
// it was made for.
void eSelectionEntity::SetPosition(int index, const Vec3& position) {
  if (index < 0 || static_cast<size_t>(index) >= size()) return;
  eEntity* entity = (*this)[static_cast<size_t>(index)].Get();
  if (!entity) return;
  // An offset list shorter than the selection gives the missing items the
  // identity, rather than reading past its end.
  const Mat34& offset = offsets_ && static_cast<size_t>(index) < offsets_->size()
                            ? (*offsets_)[static_cast<size_t>(index)]
                            : Mat34::Identity;
  entity->SetPlacementOffset(offset, &position);
  entity->SendEvent(kEntityTransformChanged);
}

Vec3 eSelectionEntity::GetPosition(int index) {
  if (index < 0 || static_cast<size_t>(index) >= size()) return Vec3::Zero;
  const eEntity* entity = (*this)[static_cast<size_t>(index)].Get();
  return entity ? entity->GetPosition() : Vec3::Zero;
}

void eSelectionEntity::Rotate(int index, float angle) {
  if (index < 0 || static_cast<size_t>(index) >= size()) return;
  eEntity* entity = (*this)[static_cast<size_t>(index)].Get();
  if (!entity) return;
  // Turns the x and y of the three axis rows and leaves their z and the translation alone, so the
  // entity turns on the spot. A quarter turn takes the row (1, 0, 0) to (0, 1, 0).
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Mat34& world = entity->WorldMatrix();
  for (Vec3* row : {&world.R0, &world.R1, &world.R2}) {
    // Both old values are kept because the new y needs the x from before the turn.
    const float x = row->x;
    const float y = row->y;
    row->x = c * x - s * y;
    row->y = s * x + c * y;
  }
  // The matrix was written directly through the reference, so the entity has to be told of the new
  // rotation before the event goes out.
  entity->OnTransformChanged(eEntity::ChangedRotation, 0);
  entity->SendEvent(kEntityTransformChanged);
}

DDA::eServer* eSelectionEntity::GetServer(int index) { return GetEntity(index); }

eEntity* eSelectionEntity::GetEntity(int index) {
  if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
  return (*this)[static_cast<size_t>(index)].Get();
}

eGameEntity* eSelectionEntity::GetGameEntity(int index) { return AsGameEntity(GetEntity(index)); }

eActor* eSelectionEntity::GetActor(int index) { return ActorOf(GetEntity(index)); }

// Dead links are left out, so places here may differ from selection indexes: with the second of
// three dead, the third stands at index 1.
std::vector<eEntity*> eSelectionEntity::GetEntities() const {
  std::vector<eEntity*> entities;
  entities.reserve(size());
  for (const SoftLink<eEntity>& link : *this) {
    if (link) entities.push_back(link.Get());
  }
  return entities;
}

bool eSelectionEntity::IsInBox(eEntity* entity, const Box3& screenBox) {
  // A game entity counts when any corner of its hit volumes shows inside the
  // box, so a long vehicle is caught by its tail; the points are kept in
  // one scratch list that grows once.
  if (eGameEntity* game = AsGameEntity(entity)) {
    static std::vector<Vec3> points;
    points.clear();
    for (Entity::eVolume* volume : game->GetVolumeSet().Volumes()) {
      if (!volume->traceVolume) continue;
      // Brought up to date before its world matrix is read for the outline.
      volume->Sync();
      volume->traceVolume->AppendOutline(volume->world, points);
    }
    for (const Vec3& point : points) {
      if (StrictlyInside(Projected(point), screenBox)) return true;
    }
  }
  // Also reached when no corner fell inside, so a box drawn around the position alone, within a
  // large outline, still catches the entity. The entity must not be null.
  return StrictlyInside(Projected(entity->GetPosition()), screenBox);
}

void eSelectionEntity::GatherInBox(std::vector<eEntity*>& out, const Box3& screenBox, int flags) {
  for (const tRef<eGameEntity>& listed : Scene::EntityList()) {
    eGameEntity* entity = listed.Get();
    if (!Accept(entity, flags)) continue;
    // The part and its holder must both pass the filter, and the box is then tested against the
    // holder. Two parts of one holder append it twice; SelectFiltered takes it once.
    if (entity->IsLinked()) {
      entity = Entity::GetOutermostHolder(entity);
      if (!entity || !Accept(entity, flags)) continue;
    }
    if (IsInBox(entity, screenBox)) out.push_back(entity);
  }
}

void eSelectionEntity::SelectInBox(const Box3& screenBox, int flags) {
  static std::vector<eEntity*> gathered;
  gathered.clear();
  // Fifty entities caught by one box give a single event instead of fifty.
  notify_ = 0;
  GatherInBox(gathered, screenBox, flags);
  for (eEntity* entity : gathered) SelectFiltered(entity, true, flags);
  notify_ = 1;
  NotifyChanged();
  Update();
}

void eSelectionEntity::PickAt(const Vec3& screenPoint, int flags) {
  // Depth 0 and depth 1 at the same screen place are taken back to the world, which gives the two
  // ends of the pick line. The z of the given point is not used.
  const Mat44& inverse = eCamera::Perspective().GetInverseViewProjection();
  Vec3 nearPoint;
  Vec3 farPoint;
  ProjectPoint(nearPoint, Vec3(screenPoint.x, screenPoint.y, 0.0f), inverse);
  ProjectPoint(farPoint, Vec3(screenPoint.x, screenPoint.y, 1.0f), inverse);
  eEntity* picked = nullptr;
  {
    Scene::eLineTrace trace(Scene::eLineTrace::kTestEntities, nullptr, 0);
    trace.SetSegment(nearPoint, farPoint);
    std::vector<Scene::eTraceHit> hits;
    // Only the front hit is considered: if the filter refuses it, the hits behind it are not tried
    // and the search goes on with the radius test.
    if (trace.Run(&hits) && !hits.empty() && Accept(hits.front().entity, flags)) picked = hits.front().entity;
  }
  if (!picked) {
    Vec3 direction;
    farPoint.Minus(direction, nearPoint);
    const float length = direction.Length();
    if (length > 0.0f) direction.Scale(1.0f / length);
    // Scene order decides, not distance.
    for (const tRef<eGameEntity>& listed : Scene::EntityList()) {
      eGameEntity* entity = listed.Get();
      if (!Accept(entity, flags)) continue;
      Vec3 offset;
      entity->GetPosition().Minus(offset, nearPoint);
      // The offset is split into a part along the line and the rest across it. For direction (1,
      // 0, 0) and offset (10, 3, 0), along is 10 and the distance from the line is 3, so a radius
      // above 3 picks the entity.
      const float along = offset.x * direction.x + offset.y * direction.y + offset.z * direction.z;
      const Vec3 across(offset.x - direction.x * along, offset.y - direction.y * along, offset.z - direction.z * along);
      if (across.Length() < entity->GetRadius()) {
        picked = entity;
        break;
      }
    }
  }
  if (!picked) {
    // An entity without hit volumes (a plain prop) is caught by neither
    // test above unless the click lands within its radius of the point it
    // stands on: the nearest model whose drawn box the pick line meets is
    // what the designer clicked on.
    Vec3 direction;
    farPoint.Minus(direction, nearPoint);
    const float length = direction.Length();
    if (length > 0.0f) direction.Scale(1.0f / length);
    // Starting at the full length means a box must be entered before the far end to count.
    float nearest = length;
    for (const tRef<eGameEntity>& listed : Scene::EntityList()) {
      eGameEntity* entity = listed.Get();
      const eSkeleton* model = entity->GetSkeleton();
      if (!model || !Accept(entity, flags)) continue;
      const Box3& box = model->GetBounds();
      float entry = 0.0f;
      float exit = 0.0f;
      // An equal entry does not replace the earlier one: of entries 40, 25 and 25 the second wins,
      // so scene order settles ties.
      if (!Scene::ClipSegmentToBox(nearPoint, direction, length, box.min, box.max, entry, exit) || entry >= nearest) {
        continue;
      }
      nearest = entry;
      picked = entity;
    }
  }
  if (picked) SelectFiltered(picked, !Contains(picked), flags);
  // Runs even when nothing was hit, so stale entries are dropped by a click on empty ground too.
  Update();
}

void eSelectionEntity::Draw(Render::eContext& context) {
  // Has to come before the walk, because Update may shorten the list being walked.
  if (stale_) Update();
  for (const SoftLink<eEntity>& link : *this) {
    eEntity* entity = link.Get();
    if (!entity) continue;
    const Vec3& position = entity->GetPosition();
    const Vec3 centre(position.x, position.y, position.z + 5.0f);
    // The fraction is cut off: a radius of 12.7 draws as 12 for an own actor and is raised to 20
    // for anything else. The facing line is then 24 or 40 long for a facing row of unit length.
    int radius = static_cast<int>(entity->GetRadius());
    uint32_t colour = 0xFFFFFFFF;
    if (!IsOwnActor(entity)) {
      colour = 0xFF00FFFF;
      radius = std::max(radius, 20);
    }
    Mat34 placed = Mat34::Identity;
    placed.T = centre;
    // Ring and line on the same 3D layer, over the ground.
    eShapeArea ring;
    ring.CreateEllipse(Rect(-radius, -radius, radius, radius)).SetColor(colour).Draw(context, -1, placed);
    const Vec3& facing = entity->GetWorldMatrix().R0;
    const float reach = 2.0f * static_cast<float>(radius);
    Render::DrawLine(context, centre,
                     Vec3(centre.x + facing.x * reach, centre.y + facing.y * reach, centre.z + facing.z * reach),
                     colour);
  }
}

}  // namespace SceneEditor
