/*
 * Supplies the terrain change of a whole heightmap: it loads the map named in the description,
 * reports the rectangle its cells cover and stamps them into the territory at the owner's pose.
 * Copies share the loaded map by reference count, while applying, moving and removing stay with
 * the base class. Without a heightmap the area is the base's empty one and nothing is stamped.
 */
#include "entity/land/land_heightmap_extender.h"

#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_services.h"
#include "geometry/bounding_area.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace Entity {

namespace {

eSDLKeyword* g_heightmapKeywords = nullptr;
const eSDLKeyword g_heightmapName(g_heightmapKeywords, "Heightmap", eLandHeightmapExtender::kHeightmap);

const eExtenderRegistrar g_landKind("land", &MakeExtender<eLandHeightmapExtender>);

// The half extent of a cell as the area measures it.
constexpr float kHeightmapHalfCell = 5.0f;

}  // namespace

eLandHeightmapExtender::~eLandHeightmapExtender() { Release(); }

void eLandHeightmapExtender::Release() {
  if (heightmap_) TerritoryCalls().releaseHeightmap(heightmap_);
  heightmap_ = nullptr;
}

tRef<eResource> eLandHeightmapExtender::New() const {
  return tRef<eResource>(new eLandHeightmapExtender(eBare{}), kAdoptRef);
}

// The new reference is added before the old one is released. A source without a heightmap leaves
// the present one in place.
eResource* eLandHeightmapExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eLandExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eLandHeightmapExtender*>(&source);
  if (other && other->heightmap_ && other->heightmap_ != heightmap_) {
    TerritoryCalls().addHeightmapRef(other->heightmap_);
    Release();
    heightmap_ = other->heightmap_;
  }
  return this;
}

void eLandHeightmapExtender::OnAttach() {
  if (GetOwner()) GetOwner()->SetConstraint(eEntity::ConstrainNone);
}

void eLandHeightmapExtender::HandleEvent(const eExtenderEvent& event) {
  eGameEntity* owner = GetOwner();
  // The description's prototype holds the whole map's heightmap once more:
  // it goes with the map entity.
  if (event.kind == EventShutdown && owner && !owner->HasState(eEntity::StatePrototype)) {
    // This extender holds its own reference, so its heightmap outlives the prototype and the base
    // can still remove the change below. A prototype is excluded, or its own shutdown would ask
    // for its release again.
    Raw::ReleasePrototype(owner->GetDescName());
  }
  eLandExtender::HandleEvent(event);
}

void eLandHeightmapExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eLandExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_heightmapKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eLandExtender::Read(phase, reader);
    return;
  }
  (void)reader.GetKeywordId();
  const eResourceName name(reader.GetString());
  reader.PopKeywordList();
  eHeightmap* loaded = TerritoryCalls().loadHeightmap(name.str());
  // The old heightmap goes whatever the load returned; null leaves the extender without one, which
  // GetArea and Modify both allow for.
  Release();
  heightmap_ = loaded;
}

void eLandHeightmapExtender::GetArea(eBoundingObb2& out) const {
  const eHeightCells grid = heightmap_ ? TerritoryCalls().getHeightmapCells(heightmap_) : eHeightCells();
  if (!grid.IsValid()) {
    eLandExtender::GetArea(out);
    return;
  }
  const float halfX = kHeightmapHalfCell * static_cast<float>(grid.width);
  const float halfY = kHeightmapHalfCell * static_cast<float>(grid.height);
  // The offset moves the grid's origin: a width of 200 cells gives halfX = 1000, and an offsetX of
  // 1000 puts the local centre at x = 0 before the transform. The half extents are passed on
  // without the matrix's scale.
  Vec3 centre(halfX - grid.offsetX, halfY - grid.offsetY, 0.0f);
  TransformPoint(centre, centre, transform_);
  out = eBoundingObb2(Vec2(centre.x, centre.y), Vec2(transform_.R0.x, transform_.R0.y), halfX, halfY);
}

bool eLandHeightmapExtender::Modify(const Rect* rect) {
  if (!heightmap_) return false;
  // The pose is stored before stamping, so GetArea and the base's move check afterwards refer to
  // the place actually written. Without an owner the last pose is used again.
  if (GetOwner()) transform_ = GetOwner()->GetWorldMatrix();
  TerritoryCalls().stamp(heightmap_, transform_, rect);
  return true;
}

// Narrower than the base's Find: the patch kinds are not looked up, so an entity with only a patch
// gives null.
eLandHeightmapExtender* eLandHeightmapExtender::Find(eEntity* entity) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return nullptr;
  static const eTag* const kind = new eTag("land");
  return dynamic_cast<eLandHeightmapExtender*>(game->FindExtender(*kind));
}

}  // namespace Entity
